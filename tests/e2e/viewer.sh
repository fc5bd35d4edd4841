#!/usr/bin/env bash
# The built-in viewer in a real terminal: a text file opens as text, a binary file as a dump, a
# UTF-16 file as its text; the keys of the bar move the page and switch modes, and Esc returns to
# the screen as it was.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: viewer.sh BUILD_DIR}
program=$(realpath "$build/tests/viewfile")
work=$(mktemp -d)
socket=qdr-viewer-$$

. "$(dirname "$0")/lib/tmux.sh"

for i in $(seq 1 200); do printf 'line %03d of the text\n' "$i"; done >"$work/text.txt"
printf 'HEADER\0\0\0\0\0\0\0\0\x01\x02\xff binary tail' >"$work/data.bin"
printf '\xff\xfe' >"$work/wide.txt"
printf 'wide text here\r\nsecond wide line\r\n' | iconv -f UTF-8 -t UTF-16LE >>"$work/wide.txt"

view() {
  tmx kill-session -t t 2>/dev/null || true
  tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 "$program $1"
  wait_until "the viewer's key bar" screen_has "COMMANDS"
}
key() { tmx send-keys -t t "$@"; }

tmx start-server

view "$work/text.txt"
wait_until "the first line" screen_has "line 001 of the text"
wait_until "a text file opens in ALPHA" screen_has "ALPHA"
key Down
wait_until "one row down" afresh "! tmx capture-pane -p -t t | grep -qF 'line 001 of'"
key End
wait_until "the last line" screen_has "line 200 of the text"
key Home
wait_until "the top again" screen_has "line 001 of the text"
key 5
wait_until "the skip prompt" screen_has "Skip to line number:"
key 0 Enter
wait_until "line 50 at the top" screen_has "line 050 of the text"
screen_has "line 049 of the text" && fail "the page starts at line 50"
key Home
wait_until "the top again" screen_has "line 001 of the text"
key g
wait_until "the GATHER prompt" screen_has "to begin marking text"
key Down Down Enter
wait_until "the start fixed" screen_has "to Finish marking text"
wait_until "the marked-text keys" screen_has "F4 Copy marked to clipboard"
key Escape
# The marking bar also holds "COMMANDS": what tells the end of marking is its own line gone.
marking_ended() { screen_lacks "Finish marking text" && screen_has "COMMANDS"; }
wait_until "marking ended, the bar back" marking_ended
key h
wait_until "the hex view" screen_has " 00000000  6C 69 6E 65"
wait_until "the bar names HEX" screen_has "HEX"
key d
wait_until "the dump view" screen_has "DUMP"
key w
wait_until "the wrapped view" screen_has "WRAP"
key Escape
wait_until "the backdrop" screen_has "BACKDROP"
wait_until "the view returns 0" screen_has "Viewer returned 0"
screen_has "COMMANDS" && fail "the viewer's bar is gone after Esc"

view "$work/data.bin"
wait_until "the dump of a binary file" screen_has " 00000000  HEADER"
wait_until "a binary file opens as a dump" screen_has "DUMP"
key q
wait_until "the backdrop" screen_has "BACKDROP"

view "$work/wide.txt"
wait_until "the UTF-16 text" screen_has "wide text here"
wait_until "the second UTF-16 line" screen_has "second wide line"
wait_until "the bar names UTF-16LE" screen_has "UTF-16LE"
key Escape
wait_until "the backdrop" screen_has "BACKDROP"
key Escape
echo "viewer: ok"
