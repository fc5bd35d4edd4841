#!/usr/bin/env bash
# Attributes, stamps and links as a user sees them in a real terminal: Ctrl+A +R makes every
# tagged file read-only, Ctrl+N in adjust mode moves every tagged file's time by a day, and h
# makes a symbolic link that the tree then shows in its folder.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: attrstamplink.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=o34a-attrstamplink-$$

. "$(dirname "$0")/lib/tmux.sh"

type_text() { tmx send-keys -t t -l "$1"; }
writable_count() { find "$1" -maxdepth 1 -type f -perm -u+w | wc -l; }
mtime() { stat -c %Y "$1"; }

tree=$work/tree
mkdir -p "$tree/files" "$tree/links" "$work/home"
for i in 1 2 3; do echo "file $i" > "$tree/files/f$i.txt"; done
touch -d '2024-01-31 10:00:00' "$tree/files/"f*.txt
before=$(mtime "$tree/files/f1.txt")

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" -e "XDG_DATA_HOME=$work/home/data" "$program /LF T:"
wait_until "the tree" screen_has "links"

# The file window of "files", everything tagged.
press Down
wait_until "the bar on files" screen_has "T:\\files"
press Enter
wait_until "the file window" screen_has "f1.txt"
press C-t

# Ctrl+A +R: every tagged file read-only.
press C-a
wait_until "the attribute prompt" screen_has "ATTRIBUTES for 3 tagged files"
type_text '+R'
press Enter
wait_until "three read-only files" afresh '[ "$(writable_count "$tree/files")" -eq 0 ]'
wait_until "the read-only mark shown" screen_has "r..."

# Ctrl+N, F9 (adjust), +1d: every time one day later, read-only files too.
press C-n
wait_until "the stamp prompt" screen_has "STAMP 3 tagged files"
press F9
wait_until "adjust mode" screen_has "adjust:"
type_text '+1d'
press Enter
# Confirm each is on by default: All answers for the rest.
wait_until "the question for the first file" screen_has "Stamp this file?"
press a
wait_until "one day later" afresh '[ "$(mtime "$tree/files/f3.txt")" -eq $((before + 86400)) ]'
for i in 1 2 3; do
  [ "$(mtime "$tree/files/f$i.txt")" -eq $((before + 86400)) ] || fail "f$i.txt not moved by a day"
done
wait_until "the new date shown" screen_has " 2-01-24"
[ "$(writable_count "$tree/files")" -eq 0 ] || fail "a stamped file is no longer read-only"

# h: F5 to SYMLINK, the name as proposed, the destination T:\links\; the link shows in the tree.
press h
wait_until "the link prompt" screen_has "Create SHORTCUT to file:"
press F5
wait_until "the symbolic link kind" screen_has "Create SYMLINK to file:"
press Enter
wait_until "the destination prompt" screen_has "Directory:"
type_text 'T:\links\'
press Enter
wait_until "the link on disk" test -L "$tree/links/f1.txt"
press Escape
wait_until "the tree again" screen_has "links"
press Down
wait_until "the bar on links" screen_has "T:\\links"
wait_until "the link in the tree's file list" screen_has "f1.txt"
echo "attrstamplink: ok"
