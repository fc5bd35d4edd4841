#!/usr/bin/env bash
# The viewer reached from the file window in the real program: v on a file shows it with the
# viewer's key bar and the entry's path in the title; Esc gives the file window back as it was.
# Ctrl+V with files tagged views the tagged files (the commands see the pane's tagged count).
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: viewfromlist.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-viewfromlist-$$

. "$(dirname "$0")/lib/tmux.sh"


tree=$work/tree
mkdir -p "$tree/files"
printf 'the apple file\nits second line\n' > "$tree/files/apple.txt"
echo notes > "$tree/files/notes.doc"

start_shell 110 32 "" "QDRDRIVES=T=$tree"
tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has "files"
press Down
wait_until "the bar on files" path_is 'T:\files'
press Enter
wait_until "the file window" screen_has "notes.doc"

press v
wait_until "the viewed text" screen_has "the apple file"
wait_until "the second line" screen_has "its second line"
wait_until "the entry's path in the title" screen_has 'T:\files\apple.txt'
wait_until "the viewer's key bar" screen_has "Charset"
press Escape
wait_until "the file window again" screen_has "notes.doc"
screen_has "the apple file" && fail "the viewed text is gone after Esc"
screen_has "Charset" && fail "the viewer's bar is gone after Esc"

press Home
press t
press t
press C-v
wait_until "the first tagged file viewed" screen_has "the apple file"
screen_has "no tagged files" && fail "Ctrl+V saw no tagged files"
press Escape
echo "viewfromlist: ok"
