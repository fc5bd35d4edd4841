#!/usr/bin/env bash
# A first session at each of three terminal sizes (80x25, 120x40, 200x60), with the date format
# yyyy-mm-dd and Enter opening the small file window under the tree. On /usr (as drive U:): the
# root line names the folder the letter reaches, the clock's date reads as a four-digit year
# first, and the statistics count the links as the README says (a link to a file is a file, a
# link to a folder is neither). On a tree of its own: Backspace goes up one level, the small file
# window leaves the tree drawn, the clock runs in it, F8 from the right pane's window keeps its
# tags and the tree above, and the frame follows a new size with the sort prompt open, on the
# information screen and during a log; quitting after all that leaves the shell's screen clean.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: newcomer.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-newcomer-$$
fixtures=$(realpath "$(dirname "$0")/../cfg")

. "$(dirname "$0")/lib/tmux.sh"

# A copy of the program reads the option file beside it: the date format yyyy-mm-dd (5, the word
# at 0x08) and Enter on a directory opening the small file window (0x116).
cp "$build/qdr64" "$work/qdr64"
cp "$fixtures/current.ini" "$work/QDR.INI"
printf '\005' | dd of="$work/QDR.INI" bs=1 seek=$((0x08)) conv=notrunc status=none
printf '\001' | dd of="$work/QDR.INI" bs=1 seek=$((0x116)) conv=notrunc status=none

# T:\ > alpha (f1, f2, f3, a link to f1; a1 > deep), beta (b.txt), a link to beta; B:\ holds
# 1,200 folders for a log that lasts a moment.
tree=$work/tree
mkdir -p "$tree/alpha/a1/deep" "$tree/beta"
for f in f1 f2 f3; do echo "$f" > "$tree/alpha/$f"; done
ln -s f1 "$tree/alpha/to-f1"
ln -s beta "$tree/to-beta"
echo b > "$tree/beta/b.txt"
mkdir -p "$work"/big/d{1..300}/a/b/c

with_commas() { sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }
# What a walk of /usr finds: its folders, and its files without the links to folders.
usr_dirs=$(find /usr -xdev -type d | wc -l | with_commas)
usr_files=$(($(find /usr -xdev ! -type d | wc -l) - $(find /usr -xdev -type l -xtype d | wc -l)))
usr_files=$(echo "$usr_files" | with_commas)

row() { screen_row "$1"; }
row_has() {
  local line
  line=$(row "$1")
  [[ $line == *"$2"* ]]
}
counter_is() { row_has 2 "┤$1├"; }
# The statistics panel's figure under a caption ("Logged", "Tagged"): its Files line.
panel_files() {
  tmx capture-pane -p -t t | awk -v cap="$1" '$0 ~ cap { t = 1; next } t && /Files/ { n = $NF; sub(/│$/, "", n); print n; exit }'
}
marks() { local s; s=$(tmx capture-pane -p -t t); grep -o '♦' <<< "$s" | wc -l; }
marks_are() { [ "$(marks)" = "$1" ]; }
tagged_are() { [ "$(panel_files Tagged)" = "$1" ] && marks_are "$1"; }
# The frame spans $1 columns and $2 rows: the top line on row 2 and the bottom line three rows
# above the last are as wide as the window, with their four corners.
frame_fits() {
  local top bottom
  top=$(row 2)
  bottom=$(row "$(($2 - 3))")
  [ "${#top}" -eq "$1" ] && [ "${top:0:1}" = "┌" ] && [ "${top: -1}" = "┐" ] &&
    [ "${#bottom}" -eq "$1" ] && [ "${bottom:0:1}" = "└" ] && [ "${bottom: -1}" = "┘" ]
}
resize() { tmx resize-window -t t -x "$1" -y "$2"; }
# The clock's corner of row 1: the date as yyyy-mm-dd of this year, then the time.
clock() {
  local line
  line=$(row 1)
  [[ $line =~ [0-9]{4}-[0-9]{2}-[0-9]{2}\ +[0-9]{1,2}:[0-9]{2}:[0-9]{2}$ ]] && echo "${BASH_REMATCH[0]}" || true
}
clock_is_not() { local now; now=$(clock); [ -n "$now" ] && [ "$now" != "$1" ]; }
quit() {
  press q
  wait_until "the quit question" screen_has "Are you sure you wish to exit?"
  press y
  wait_until "the program to end" mode_is '#{alternate_on}' 0
}

start_shell 80 25 "cd $work; " "QDRDRIVES=T=$tree;U=/usr;B=$work/big"
for size in "80 25" "120 40" "200 60"; do
  W=${size% *} H=${size#* }
  resize "$W" "$H"
  tmx send-keys -t t "clear" Enter
  wait_until "the shell's prompt at $size" prompt_alone

  # /usr: the root line, the date, and the figures of the statistics panel.
  tmx send-keys -t t "./qdr64 /LF U:" Enter
  wait_seconds=120 wait_until "/usr logged at $size" counter_is "1/$usr_dirs"
  row_has 3 'U:\ C:\usr' || fail "the root line at $size: $(row 3)"
  [[ "$(clock)" == "$(date +%Y)-"* ]] || fail "the date at $size: $(row 1)"
  [ "$(panel_files Logged)" = "$usr_files" ] || fail "/usr's files at $size: $(panel_files Logged), a walk finds $usr_files"
  quit

  tmx send-keys -t t "clear; ./qdr64 /LF T:" Enter
  wait_until "the tree at $size" screen_has "└──beta"
  # The link to a file is one of the five files; the link to a folder is no directory of the tree (root, alpha, a1, deep, beta).
  [ "$(panel_files Logged)" = 5 ] || fail "T:'s files at $size: $(panel_files Logged)"
  counter_is "1/5" || fail "T:'s directories at $size: $(row 2)"

  # Backspace goes up one level, and from a first-level directory to the root.
  press Down Down Down
  wait_until "deep" path_is 'T:\alpha\a1\deep'
  press BSpace
  wait_until "Backspace to a1" path_is 'T:\alpha\a1'
  press BSpace
  wait_until "Backspace to alpha" path_is 'T:\alpha'
  press BSpace
  wait_until "Backspace to the root" path_is 'T:\'

  # The small file window under the tree: the tree stays drawn, the clock runs.
  press Down Enter
  wait_until "the small window at $size" screen_has "to-f1"
  screen_has "├──alpha" && screen_has "└──beta" || fail "the tree above the small window at $size"
  first=$(clock)
  wait_seconds=5 wait_until "the clock to move on in the file window" clock_is_not "$first"

  # F8: both panes keep the tree above their windows. One file tagged on the left, two on the
  # right; F8 in the right pane joins the screen with that pane's tags, the tree still above.
  press F8
  wait_until "split screen at $size" screen_has "<directory: *.*>"
  [ "$(tmx capture-pane -p -t t | grep -o -- '├──alpha' | wc -l)" = 2 ] || fail "the trees above both windows at $size"
  press t
  wait_until "one tagged in the left pane" marks_are 1
  press Tab
  press t t
  wait_until "two more tagged in the right pane" marks_are 3
  press F8
  wait_until "one pane again at $size with the right pane's tags" tagged_are 2
  screen_has "├──alpha" || fail "the tree above the window after F8 at $size"
  press Escape
  wait_until "the tree's key bar" screen_has "COMMANDS"

  # A new size with the sort prompt open: its rows on the new bottom, the frame at that size.
  press M-s
  wait_until "the sort prompt" screen_has "SORT FILES BY:"
  resize $((W + 10)) $((H + 4))
  wait_until "the sort prompt on the new bottom rows" row_has $((H + 2)) "SORT FILES BY:"
  wait_until "the frame under the prompt" frame_fits $((W + 10)) $((H + 4))
  press Escape
  wait_until "the tree's key bar" row_has $((H + 2)) "TREE"
  resize "$W" "$H"
  wait_until "the frame at $size again" frame_fits "$W" "$H"

  # The information screen at a new size: centred on it, and the window after it at that size.
  press /
  wait_until "the information screen" screen_has "Used space"
  resize $((W + 20)) "$H"
  wait_until "the information screen centred" row_has 1 "$(printf '%*s' $(((W + 20 - 80) / 2 + 2)) '')Quadrl64"
  press Escape
  wait_until "the frame after the information screen" frame_fits $((W + 20)) "$H"

  # A log that a new size interrupts: the windows take the new size once it ends, with all four
  # corners of the frame.
  press l
  wait_until "the log prompt" screen_has "LOG DISK DRIVE"
  press B
  resize "$W" "$H"
  wait_until "the log of B: to end" screen_has "1/1,201"
  wait_until "the frame at $size after the log" frame_fits "$W" "$H"

  # Several more sizes, then quit: the shell's screen holds the command lines only.
  for other in "90 30" "$W $H"; do
    resize ${other% *} ${other#* }
    wait_until "the frame at $other" frame_fits ${other% *} ${other#* }
  done
  quit
  last_line_is_prompt() { [ "$(screen | tail -n 1)" = '$' ]; }
  wait_until "the prompt after the program" last_line_is_prompt
  if tmx capture-pane -p -t t | grep -q '[─│┌┐└┘░▓]'; then fail "a cell of the program stayed on the shell's screen"; fi
  echo "newcomer at $size: ok"
done
