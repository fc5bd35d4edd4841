#!/usr/bin/env bash
# Twenty tagged files moved with Ctrl+M to another drive letter: each file takes long enough there
# for the list to follow it, so when the sixth one's target exists and the question waits, the
# list no longer shows the five files already moved.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: movefollow.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-movefollow-$$

. "$(dirname "$0")/lib/tmux.sh"

# Ctrl+M as the terminal reports it with extended keys (plain Ctrl+M is Enter).
ctrl_m() { tmx send-keys -t t -H 1b 5b 31 30 39 3b 35 75; }

tree=$work/tree
other=$work/other
mkdir -p "$tree/src" "$other" "$work/home"
for i in $(seq 1 20); do
  printf 'file %02d\n' "$i" > "$tree/src/$(printf 'f%02d' "$i").txt"
done
echo old > "$other/f06.txt"

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree;U=$other" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" "$program /LF T:"
wait_until "the tree" screen_has "└──src"
press End
press Enter
wait_until "the file window" screen_has "DIRECTORY Statistics"
wait_until "the first file listed" screen_has "f01.txt"
for i in $(seq 1 20); do press t; done
ctrl_m
wait_until "the move prompt" screen_has "MOVE 20 tagged files as"
press Enter
wait_until "the destination prompt" screen_has "to:"
tmx send-keys -t t -l 'U:'
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press n
wait_until "the sixth file's question" screen_has "File exists, replace?"
screen_lacks "f01.txt" || fail "the list still shows a file already moved"
screen_lacks "f05.txt" || fail "the list still shows the fifth file, already moved"
press y
wait_until "every file moved" test -e "$other/f20.txt"
wait_until "the emptied list" screen_lacks "f20.txt"
[ "$(cat "$other/f06.txt")" = "file 06" ] || fail "the sixth file did not replace the old one"
echo "movefollow: ok"
