#!/usr/bin/env bash
# Keys through a real terminal: tmux's key names and raw bytes reach the key reader as the key
# codes the program expects (function keys, Ctrl/Alt/Shift combinations, Esc, Alt+letter, kitty
# and modifyOtherKeys forms, sequences split over two writes), a click on a key-bar label gives
# its key, and a bracketed paste outside an input line is dropped.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: keys.sh BUILD_DIR}
program=$(realpath "$build/tests/keyshow")
socket=qdr-keys-$$
work=$(mktemp -d)

. "$(dirname "$0")/lib/tmux.sh"

count() { tmx capture-pane -p -t t | sed -n 's/^count: \([0-9]*\).*/\1/p'; }
last_is() { screen_has "last: 0x$1 "; }

# Sends what the arguments say (tmux send-keys arguments) and expects exactly one key with the
# code given (4 hex digits).
expect_key() {
  local code=$1
  shift
  local before
  before=$(count)
  tmx send-keys -t t "$@"
  wait_until "key $code after '$*'" last_is "$code"
  [ "$(count)" -eq $((before + 1)) ] || fail "'$*' gave $(($(count) - before)) keys, not one"
}

tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 "'$program'; echo \$? > '$work/status'"
wait_until "keyshow" screen_has "count: 0"
wait_until "the key bar" screen_has "COMMANDS"

# tmux's key names.
expect_key 0061 a
expect_key 0041 A
expect_key 0170 F1
expect_key 0174 F5
expect_key 017B F12
expect_key 0274 S-F5
expect_key 0470 C-F1
expect_key 0126 Up
expect_key 0326 S-Up
expect_key 0426 C-Up
expect_key 0826 M-Up
expect_key 0425 C-Left
expect_key 0625 C-S-Left
expect_key 0124 Home
expect_key 0123 End
expect_key 012D IC
expect_key 012E DC
expect_key 0121 PPage
expect_key 0122 NPage
expect_key 000D Enter
expect_key 0009 Tab
expect_key 0209 BTab
expect_key 0008 BSpace
expect_key 001B Escape
expect_key 0441 C-a
expect_key 045A C-z
expect_key 0420 C-Space
expect_key 0858 M-x
expect_key 0A41 M-A
expect_key 0835 M-5

# Raw bytes: kitty and modifyOtherKeys forms, UTF-8, Alt as an ESC prefix, a lone ESC.
expect_key 0441 -H 1b 5b 39 37 3b 35 75
expect_key 0409 -H 1b 5b 32 37 3b 35 3b 39 7e
expect_key 0609 -H 1b 5b 39 3b 36 75
expect_key 020D -H 1b 5b 31 33 3b 32 75
expect_key 00E9 -H c3 a9
expect_key 0842 -H 1b 62
expect_key 001B -H 1b

# A sequence split over two writes is one key.
before=$(count)
tmx send-keys -t t -H 1b 5b 31 3b
tmx send-keys -t t -H 35 42
wait_until "Ctrl+Down from a split sequence" last_is 0428
[ "$(count)" -eq $((before + 1)) ] || fail "a split sequence gave more than one key"

# A click on a key-bar label: "New date" on the second command row (row 29 of 30).
expect_key 006E -H 1b 5b 3c 30 3b 31 33 3b 32 39 4d 1b 5b 3c 30 3b 31 33 3b 32 39 6d

# A bracketed paste outside an input line is dropped; the key after it arrives.
before=$(count)
tmx set-buffer -b qdrpaste 'pasted text'
tmx paste-buffer -p -b qdrpaste -t t
expect_key 0062 b
[ "$(count)" -eq $((before + 1)) ] || fail "pasted text arrived as keys"

# Ctrl+Q ends the program, which gives the terminal back.
tmx send-keys -t t C-q
wait_until "the program to end" pane_dead
[ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
[ "$(tmx display -p -t t '#{alternate_on} #{mouse_any_flag}')" = "0 0" ] || fail "the terminal's modes were not given back"
echo "keys: ok"
