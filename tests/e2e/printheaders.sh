#!/usr/bin/env bash
# The option file's "headers printed by default" in a real terminal: with it on, the PRINT options
# line of a file window starts with headers on (H switches them off there, and Esc leaves the
# choice as it was); with the option off the line starts with headers off.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: printheaders.sh BUILD_DIR}
fixtures=$(realpath "$(dirname "$0")/../cfg")
work=$(mktemp -d)
socket=qdr-printheaders-$$

. "$(dirname "$0")/lib/tmux.sh"

tree=$work/tree
mkdir -p "$tree/files"
printf 'a line\n' >"$tree/files/notes.txt"

# A copy of the program reads the option file beside it.
cp "$build/qdr64" "$work/qdr64"
cp "$build/QDR.HLP" "$work/" 2>/dev/null || true

# The option record of the fixture with the byte at 0x0B set, and seven empty command strings.
option_file() {
  {
    head -c 11 "$fixtures/current.ini"
    printf "\\$(printf '%03o' "$1")"
    tail -c +13 "$fixtures/current.ini" | head -c 268
    printf '\0\0\0\0\0\0\0'
  } >"$work/QDR.INI"
}

shell_back() { [ "$(screen | tail -n 1)" = '$' ]; }
shell_or_question() { screen_has "Are you sure" || shell_back; }
open_window() {
  tmx send-keys -t t "./qdr64 T:" Enter
  wait_until "the tree" screen_has "files"
  press Down
  wait_until "the bar on files" path_is 'T:\files'
  press Enter
  wait_until "the file window" screen_has "notes.txt"
}
print_line_starts() {
  press p
  wait_until "the PRINT options line" screen_has "PRINT:"
  wait_until "headers $1" screen_has "Headers ($1)"
}
quit_program() {
  press Escape
  wait_until "the PRINT line gone" screen_lacks "PRINT:"
  press q
  wait_until "the program to end or ask" shell_or_question
  if screen_has "Are you sure"; then press y; fi
  wait_until "the shell again" shell_back
}

start_shell 110 32 "cd $work; " "QDRDRIVES=T=$tree"

option_file 1
open_window
print_line_starts "on "
press H
wait_until "headers switched off" screen_has "Headers (off)"
press Escape
wait_until "the PRINT line gone" screen_lacks "PRINT:"
print_line_starts "on "
quit_program

option_file 0
tmx send-keys -t t clear Enter
wait_until "the shell's prompt" prompt_alone
open_window
print_line_starts "off"
quit_program
