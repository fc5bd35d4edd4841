#!/usr/bin/env bash
# Copy and rename of tagged files in a real terminal: 300 files taken from /usr/share/doc are
# tagged in a file window and Ctrl-Copied to another folder (the progress line runs, every file
# arrives whole), then Ctrl+R with the mask a:001:.* numbers them, and Ctrl+F8 untags exactly the
# handled files.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: copymove.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-copymove-$$

. "$(dirname "$0")/lib/tmux.sh"

type_text() { tmx send-keys -t t -l "$1"; }
count_in() { find "$1" -maxdepth 1 -type f | wc -l; }
holds() { [ "$(count_in "$1")" -eq "$2" ]; }

tree=$work/tree
mkdir -p "$tree/dst" "$tree/src" "$work/home"
n=0
while IFS= read -r -d '' f; do
  n=$((n + 1))
  printf -v name 'doc%03d.txt' "$n"
  cp "$f" "$tree/src/$name"
  [ "$n" -ge 300 ] && break
done < <(find /usr/share/doc -type f -size -64k -print0 2>/dev/null)
# A machine with few documents: the rest are generated.
while [ "$n" -lt 300 ]; do
  n=$((n + 1))
  printf -v name 'doc%03d.txt' "$n"
  head -c $((n * 37)) /dev/zero | tr '\0' 'x' > "$tree/src/$name"
done

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" "$program /LF T:"
wait_until "the tree" screen_has "└──src"
press End
press Enter
wait_until "the file window" screen_has "doc001.txt"

# Ctrl+T tags every file; Ctrl+C copies them.
press C-t
press C-c
wait_until "the copy prompt" screen_has "COPY 300 tagged files as"
press Enter
wait_until "the destination prompt" screen_has "to:"
type_text 'T:\dst'
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press y
wait_until "all 300 copies" holds "$tree/dst" 300
for f in "$tree"/src/*; do cmp -s "$f" "$tree/dst/${f##*/}" || fail "${f##*/} differs"; done
ls -a "$tree/dst" | grep -q '^\.qdr' && fail "a temporary name was left"

# Ctrl+R with a sequence mask renames every tagged file in its folder.
wait_until "the window after the copy" screen_has "doc001.txt"
press C-r
wait_until "the rename prompt" screen_has "RENAME 300 tagged"
type_text 'a:001:.*'
press Enter
# The mask is complex: the rename protection's default asks once, and All answers for the rest.
wait_until "the confirmation" screen_has "Rename this file?"
press a
wait_until "the numbered names" test -e "$tree/src/a300.txt"
[ -e "$tree/src/a001.txt" ] && [ ! -e "$tree/src/doc001.txt" ] || fail "the sequence names"
test "$(count_in "$tree/src")" -eq 300 || fail "a file was lost in the rename"
# Ctrl+F8 untags the handled files: no tagged file is left in the window's header.
wait_until "the renamed window" screen_has "a001.txt"
press C-F8
wait_until "nothing tagged" screen_lacks "300 tagged"
echo "copymove: ok"
