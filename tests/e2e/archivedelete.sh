#!/usr/bin/env bash
# Deleting in the archive window of the real program, as a newcomer tries it: Alt+F5 on a ZIP
# archive with folders (made by `zip -r`) shows its tree, Enter on a folder opens its files, d on
# an entry asks, Y deletes it through the shipped ZIP definition's delete command: `unzip -Z1` no
# longer lists it, the folder's figures and the archive's size follow, and the key bar is back.
# Ctrl+T and Ctrl+D, answered "delete without asking", empty the folder in one run; Esc leaves.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: archivedelete.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-archivedelete-$$
mkdir -p "$work/bin" "$work/home"
cp "$build/qdr64" "$build/ARCHIVER.RO2" "$work/bin/"
program=$work/bin/qdr64

. "$(dirname "$0")/lib/tmux.sh"
need_tools zip unzip 7z

tree=$work/tree
mkdir -p "$tree/arc" "$work/src/docs/notes"
printf 'read me first\n' > "$work/src/readme.txt"
printf 'the guide\n' > "$work/src/docs/guide.txt"
printf 'old and gone\n' > "$work/src/docs/old.txt"
printf 'a note\n' > "$work/src/docs/notes/note1.txt"
(cd "$work/src" && zip -qr "$tree/arc/demo.zip" readme.txt docs)
archive=$tree/arc/demo.zip

# The archive's entry names; a failure while the archiver is still writing the archive anew. The
# whole listing is read before it is searched: unzip writes line by line, and a search that stops
# at its match would end the listing with SIGPIPE, which pipefail reports as a failure.
names() { unzip -Z1 "$archive" 2>/dev/null; }
# The entry is listed, or (unlisted) a complete listing lacks it; while the archive cannot be read
# neither holds, so a wait goes on.
listed() { local n; n=$(names) && grep -qxF -- "$1" <<<"$n"; }
unlisted() { local n; n=$(names) && ! grep -qxF -- "$1" <<<"$n"; }
# The figure on the statistics panel's row that begins with $1 (the first such row below $2).
figure() { tmx capture-pane -p -t t | sed -n "/$2/,\$p" | grep -m1 "│$1 " | sed -e 's/.*│'"$1"' *\([0-9,]*\)│.*/\1/'; }
size_shown() { tmx capture-pane -p -t t | grep -A2 '│ARCHIVE  ' | tail -1 | tr -dc '0-9'; }
archive_size() { stat -c %s "$archive"; }

start_shell 110 32 "cd $work/home; " "QDRDRIVES=T=$tree" "HOME=$work/home" "XDG_DATA_HOME=$work/home/.local/share" \
  "XDG_CONFIG_HOME=$work/home/.config" "XDG_CACHE_HOME=$work/home/.cache"
tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has "arc"
press Down
wait_until "the bar on arc" path_is 'T:\arc'
press Enter
wait_until "the file window" screen_has "demo.zip"

press M-F5
wait_until "the archive's tree" screen_has "ARC DIR"
press Down
wait_until "the bar on docs" screen_has "guide "
press Enter
wait_until "the folder's files" screen_has "ARC FILE"
[ "$(figure Files 'ARC Directory Stats')" = 2 ] || fail "docs should show two files"

# old.txt is the folder's second file.
press Down
press d
wait_until "the delete question" screen_has "Delete this file?"
screen_has "DELETE file: old.txt" || fail "the question names another file"
press y
wait_until "the entry gone from the archive" unlisted docs/old.txt
wait_until "the key bar back" screen_has "ARC FILE"
wait_until "the entry gone from the window" screen_lacks "old "
listed docs/guide.txt || fail "the other entry went too"
[ "$(figure Files 'ARC Directory Stats')" = 1 ] || fail "the folder's count did not follow"
[ "$(size_shown)" = "$(archive_size)" ] || fail "the archive's size shows $(size_shown), not $(archive_size)"
screen_lacks "DELETE file" || fail "the question stayed"

# The rest of the folder, tagged, in one run.
press C-t
press C-d
wait_until "the tagged delete question" screen_has "Confirm delete for each"
press n
wait_until "the folder emptied in the archive" unlisted docs/guide.txt
wait_until "back in the archive's tree" screen_has "ARC DIR"
listed readme.txt || fail "an untagged entry went"
listed docs/notes/note1.txt || fail "an entry of another folder went"

press Escape
wait_until "the pane given back" screen_has "FILE      Attributes"
echo "archivedelete: ok"
