#!/usr/bin/env bash
# A tagged file moved within its own folder onto a name another file holds: at the replace
# question "Src" gives it a new name. The list then shows the file under the new name and the
# other file once, as the folder holds them.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: movenewname.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-movenewname-$$

. "$(dirname "$0")/lib/tmux.sh"

# Ctrl+M as the terminal reports it with extended keys (plain Ctrl+M is Enter).
ctrl_m() { tmx send-keys -t t -H 1b 5b 31 30 39 3b 35 75; }
listed() { tmx capture-pane -p -t t | grep -o "$1" | wc -l; }

tree=$work/tree
mkdir -p "$tree/src" "$work/home"
echo moved > "$tree/src/alpha.txt"
echo stays > "$tree/src/bravo.txt"

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" "$program /LF T:"
wait_until "the tree" screen_has "└──src"
press End
press Enter
wait_until "the file window" screen_has "DIRECTORY Statistics"
wait_until "the files listed" screen_has "bravo.txt"
press t
ctrl_m
wait_until "the move prompt" screen_has "MOVE 1 tagged file as"
tmx send-keys -t t -l 'bravo.txt'
press Enter
wait_until "the destination prompt" screen_has "to:"
tmx send-keys -t t -l 'T:\src'
press Enter
wait_until "the replace policy question" screen_has "Automatically replace existing files?"
press n
wait_until "the file's question" screen_has "File exists, replace?"
press s
wait_until "the new name prompt" screen_has "as:"
tmx send-keys -t t -l 'charlie.txt'
press Enter
wait_until "the file under its new name" test -e "$tree/src/charlie.txt"
wait_until "the list with the new name" screen_has "charlie.txt"
wait_until "the other file listed once" afresh '[ "$(listed bravo.txt)" -eq 1 ]'
[ "$(cat "$tree/src/bravo.txt")" = "stays" ] || fail "the other file changed"
[ "$(cat "$tree/src/charlie.txt")" = "moved" ] || fail "the moved file is not under its new name"
echo "movenewname: ok"
