#!/usr/bin/env bash
# Editing and copying out of the viewer in a real terminal, on a tree mapped to its own letter:
# v in the tree asks "VIEW file:" (Esc leaves it), a typed name opens the built-in viewer; on a
# copy of a binary file h, e, 4 1, Tab, B, Enter and Y write the two bytes in place (od shows
# them, the rest of the file is unchanged); on a text file g, Enter, Down, Enter and a name write
# the two marked lines beside it; in line mode '.' offers the current line's number, and 7 typed
# there goes to line 7. Then with the Viewer command of QDR.INI set to "less %1", the
# VIEW prompt and the file window's v start less on the file, and q comes back to the same screen;
# Alt+V there opens the built-in viewer, whose e runs the editor ($VISUAL, a script that adds a
# line), and back in the window the file's details show its new size. Quitting then leaves the
# shell's prompt below the command that started the program.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: viewedit.sh BUILD_DIR}
fixtures=$(realpath "$(dirname "$0")/../cfg")
work=$(mktemp -d)
socket=qdr-viewedit-$$

. "$(dirname "$0")/lib/tmux.sh"

need_tools less

tree=$work/tree
mkdir -p "$tree/files"
head -c 4096 "$(command -v bash)" >"$tree/files/data.bin"
cp "$tree/files/data.bin" "$work/original.bin"
printf 'first line\nsecond line\nthird line\n' >"$tree/files/notes.txt"
for i in $(seq 1 200); do printf 'line %03d of the text\n' "$i"; done >"$tree/files/long.txt"

# A copy of the program reads the option file beside it (none at first: the built-in viewer).
cp "$build/qdr64" "$work/qdr64"
cp "$build/QDR.HLP" "$work/" 2>/dev/null || true

# The screen below its top row, which holds the clock.
below_clock() { screen | tail -n +2; }
below_clock_is() { [ "$(below_clock)" = "$1" ]; }
# The tree with T:\files under the bar.
open_tree() {
  tmx send-keys -t t "./qdr64 T:" Enter
  wait_until "the tree" screen_has "files"
  if screen_has "Are you sure"; then press n; fi
  press Down
  wait_until "the bar on files" path_is 'T:\files'
}
shell_back() { [ "$(screen | tail -n 1)" = '$' ]; }
shell_or_question() { screen_has "Are you sure" || shell_back; }
quit_program() {
  press q
  wait_until "the program to end or ask" shell_or_question
  if screen_has "Are you sure"; then press y; fi
  wait_until "the shell again" shell_back
}

# The editor: a script that adds a line to the file it is given.
printf '#!/bin/sh\nprintf "fourth line\\n" >> "$1"\n' >"$work/grow.sh"
chmod +x "$work/grow.sh"

start_shell 110 32 "cd $work; " "QDRDRIVES=T=$tree" "VISUAL=$work/grow.sh"
open_tree

# The VIEW prompt: Esc leaves it, a name opens the file in the built-in viewer.
press v
wait_until "the VIEW prompt" screen_has "VIEW file:"
wait_until "its hint" screen_has "Enter name of file to view"
press Escape
wait_until "the prompt gone" screen_lacks "VIEW file:"
press v
wait_until "the VIEW prompt" screen_has "VIEW file:"
press -l data.bin
press Enter
wait_until "the binary file's dump" screen_has "DUMP"

# The hex editor: 4 1 on byte 0, Tab and B on byte 1, saved with Enter and Y.
press h
wait_until "the HEX display" screen_has " 00000000  "
press e
wait_until "the editor's bar" screen_has "HEX EDIT"
wait_until "its keys" screen_has "save and exit"
press 4 1
wait_until "the cursor on byte 1" screen_has "00000001"
press Tab
press B
wait_until "the cursor on byte 2" screen_has "00000002"
press Enter
wait_until "the question" screen_has "Save modifications to disk?"
press y
wait_until "the viewer's bar" screen_has "COMMANDS"
screen_has "HEX EDIT" && fail "the editor is still open after the save"
wait_until "the saved bytes on screen" screen_has "41 42"
[ "$(od -An -tx1 -N2 "$tree/files/data.bin" | tr -d ' ')" = 4142 ] || fail "od does not show 41 42: $(od -An -tx1 -N4 "$tree/files/data.bin")"
cmp -s -i 2 "$tree/files/data.bin" "$work/original.bin" || fail "bytes after the two edited ones changed"
[ "$(stat -c %s "$tree/files/data.bin")" = 4096 ] || fail "the file's size changed"
press Escape
wait_until "the tree again" path_is 'T:\files'

# GATHER: the first two lines of the text file marked and appended to a new file beside it.
press v
wait_until "the VIEW prompt" screen_has "VIEW file:"
press -l notes.txt
press Enter
wait_until "the text" screen_has "second line"
press g
wait_until "the marking prompt" screen_has "to begin marking text"
press Enter
wait_until "marking started" screen_has "to Finish marking text"
press Down
press Enter
wait_until "the target prompt" screen_has "Append marked text to file:"
press -l gathered.txt
press Enter
wait_until "the viewer's bar" screen_has "COMMANDS"
wait_until "the written file" test -s "$tree/files/gathered.txt"
printf 'first line\nsecond line\n\r\n' >"$work/expected.txt"
cmp -s "$tree/files/gathered.txt" "$work/expected.txt" ||
  fail "gathered: $(od -c "$tree/files/gathered.txt" | head -5)"
press Escape
wait_until "the tree again" path_is 'T:\files'

# Line mode's go-to-line prompt: '.' shows the current line's number highlighted, and a typed
# number takes its place.
press v
wait_until "the VIEW prompt" screen_has "VIEW file:"
press -l long.txt
press Enter
wait_until "the long text" screen_has "line 001 of the text"
press 5 0 Enter
wait_until "line 50 on top" screen_has "line 050 of the text"
press l
wait_until "line mode on line 50" screen_has "┤      50├"
press .
wait_until "the number offered" screen_has "Skip to line number: 50"
press 7 Enter
wait_until "line 7 current" screen_has "┤       7├"
screen_has "line 001 of the text" || fail "line 7 is not on the first page"
press l
wait_until "line mode off" screen_lacks "┤       7├"
press Escape
wait_until "the tree again" path_is 'T:\files'
quit_program

# The Viewer command "less %1": the option record of the fixture with its command strings
# (Editor, Alt-Editor, Viewer, Alt-Viewer, Compare, Alt-Compare, the tools folder).
string() { printf "\\$(printf '%03o' ${#1})%s" "$1"; }
{
  head -c 280 "$fixtures/current.ini"
  string ""; string ""; string "less %1"; string ""; string ""; string ""; string 'C:\tools'
} >"$work/QDR.INI"
tmx send-keys -t t clear Enter
wait_until "the shell's prompt" prompt_alone
open_tree

# From the VIEW prompt.
press v
wait_until "the VIEW prompt" screen_has "VIEW file:"
press -l notes.txt
press Enter
wait_until "less showing the file" screen_has "third line"
screen_has "COMMANDS" && fail "the built-in viewer opened, not less"
press q
wait_until "the tree again" path_is 'T:\files'
wait_until "the tree's folders" screen_has "files"

# From the file window, on its last file (the statistics name the current one).
press Enter
wait_until "the file window" screen_has "FILE      "
press End
wait_until "the bar on the last file" screen_has "notes.txt"
before=$(below_clock)
press v
wait_until "less showing the file" screen_has "third line"
press q
wait_until "the file window as it was" below_clock_is "$before"

# Alt+V: the built-in viewer (no alternate viewer is set); e there grows notes.txt from 34 to 46
# bytes, and the window's details of the current file show 46 once the view ends.
current_bytes_are() { screen | grep -A2 "Current File" | grep -Eq "Bytes +$1([^0-9,]|$)"; }
wait_until "its size" current_bytes_are 34
# tmux reports no key releases: the Alt of Alt+V is not held any more, so the viewer's own bar shows.
view_bar_first() { tmx capture-pane -p -t t | tail -3 | head -1 | grep -q '^VIEW '; }
press M-v
wait_until "the built-in viewer with its plain bar" view_bar_first
press e
wait_until "the added line in the view" screen_has "fourth line"
[ "$(stat -c %s "$tree/files/notes.txt")" = 46 ] || fail "the editor did not add its line"
press Escape
wait_until "the file window again" screen_has "FILE      "
wait_until "the new size in its details" current_bytes_are 46

# Quitting after programs ran in the terminal gives the user's screen back with the cursor where
# the command left it: the shell's prompt follows on the next line instead of overwriting the top.
press q
wait_until "the program to end or ask" shell_or_question
if screen_has "Are you sure"; then press y; fi
wait_until "the shell's prompt below the command line" screen_is "$(printf '$ ./qdr64 T:\n$')"
echo "viewedit: ok"
