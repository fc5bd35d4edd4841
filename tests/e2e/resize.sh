#!/usr/bin/env bash
# Changes of the terminal's size: the frame follows the new size in the tree window, with a
# prompt open (Alt+S, whose rows stay on the bottom rows), on the information screen and after a
# log that was running; and quitting after several changes gives the shell's screen back with
# no cell of the program on it.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: resize.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-resize-$$

. "$(dirname "$0")/lib/tmux.sh"

last_line_is() { [ "$(screen | tail -n 1)" = "$1" ]; }
# The frame spans a window of $1 columns and $2 rows: its top line is as wide as the window and
# ends in the corner, and its bottom line stands three rows above the last.
frame_fits() {
  local grid top bottom
  grid=$(tmx capture-pane -p -t t)
  top=$(printf '%s\n' "$grid" | sed -n 2p | sed -e 's/ *$//')
  bottom=$(printf '%s\n' "$grid" | sed -n "$(($2 - 3))p" | sed -e 's/ *$//')
  [ "${#top}" -eq "$1" ] && [ "${top: -1}" = "┐" ] && [ "${#bottom}" -eq "$1" ] && [ "${bottom: -1}" = "┘" ]
}
# Row $1 (1-based) of the screen holds the text $2.
row_has() { tmx capture-pane -p -t t | sed -n "$1p" | grep -qF -- "$2"; }
resize() { tmx resize-window -t t -x "$1" -y "$2"; }

mkdir -p "$work/tree/one/inner" "$work/tree/two"
echo text > "$work/tree/one/note.txt"
for i in $(seq 1 300); do mkdir -p "$work/big/d$i/a/b/c"; done
start_shell 100 30 "" "QDRDRIVES=T=$work/tree;U=$work/big"
tmx send-keys -t t "echo 'earlier output'" Enter
wait_until "the earlier output" screen_has "earlier output"
before_screen=$(screen)

tmx send-keys -t t "$program /LF T:" Enter
wait_until "the frame" screen_has "TREE  "
frame_fits 100 30 || fail "the frame does not fit 100x30"

# In the tree window.
resize 120 40
wait_until "the frame at 120x40" frame_fits 120 40

# With the sort prompt open: its rows go to the new bottom and the prompt still answers.
press M-s
wait_until "the sort prompt" row_has 38 "SORT"
resize 90 28
wait_until "the sort prompt on the new bottom rows" row_has 26 "SORT"
wait_until "the frame at 90x28 under the prompt" frame_fits 90 28
wait_until "the tree under the prompt" row_has 4 "one"
press Escape
wait_until "the frame at 90x28 after the prompt" frame_fits 90 28
wait_until "the tree's key bar" row_has 26 "TREE"

# The same in split screen: both panes are drawn at the new size while the prompt stays open.
press F8
wait_until "the split screen" row_has 2 "<tree: *.*>"
press M-s
wait_until "the sort prompt in split screen" row_has 26 "SORT"
resize 100 30
wait_until "the sort prompt on the bottom rows of 100x30" row_has 28 "SORT"
wait_until "the frame at 100x30 under the prompt" frame_fits 100 30
split_fits() { row_has 1 "$(printf ' %-49s %s' 'T:\' 'T:\')"; }
wait_until "both panes' path lines at 100 columns" split_fits
press Escape
press F8
wait_until "the single screen" row_has 30 "F8 Split"

# On the information screen: drawn again for the new size, and the windows after it.
press /
wait_until "the information screen" screen_has "Used space"
resize 130 35
wait_until "the information screen at 130 columns" row_has 1 "$(printf '%*s' 27 '')Quadrl64"
press Escape
wait_until "the frame at 130x35 after the information screen" frame_fits 130 35

# During a log (the whole disk U: with its 1,200 folders): the windows take the size the log saw
# once it ends.
press l
wait_until "the log prompt" screen_has "LOG DISK DRIVE"
press U
resize 110 32
wait_until "the log to end" screen_has "1/1,201"
wait_until "the frame at 110x32 after the log" frame_fits 110 32

# Several more changes, then quit: the shell's screen is as before, with the command and a new
# prompt only.
for size in "80 25" "200 60" "100 30"; do
  resize ${size% *} ${size#* }
  wait_until "the frame at $size" frame_fits ${size% *} ${size#* }
done
press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press y
wait_until "the program to end" mode_is '#{alternate_on}' 0
wait_until "the prompt after the program" last_line_is '$'
if tmx capture-pane -p -t t | grep -q '[─│┌┐└┘░▓]'; then fail "a cell of the program stayed on the shell's screen"; fi
expected=$(printf '%s\n%s\n%s' "$(printf '%s\n' "$before_screen" | sed '$d')" "$ $program /LF T:" '$')
[ "$(screen)" = "$expected" ] || fail "the shell's screen changed; expected:
$expected"

echo "resize: ok"
