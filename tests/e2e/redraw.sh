#!/usr/bin/env bash
# What stays on the screen after messages and changes, in a real terminal: the tree's key bar
# comes back after the refused new terminal window (Shift+F4 without a graphical session), after
# the note on the Trash (o without VEVID.BAT) and after an application-menu item ran; a long
# error of the site dialog wraps onto the rows above and ends before its "OK" at 80 columns; a
# hex save in the viewer at 120 columns leaves the view's rows free of the hidden statistics
# panel; and a smaller size during '*' on a big disk leaves nothing of the bigger screen below
# the new frame while the log goes on.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: redraw.sh BUILD_DIR}
# In memory where the machine offers it: the big disk below is 180,000 folders, whose removal on a
# disk with discard takes about a minute.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
socket=qdr-redraw-$$

. "$(dirname "$0")/lib/tmux.sh"

# The program in a folder of its own, whose data folder keeps the new menu.
mkdir -p "$work/prog" "$work/tree/files" "$work/tree/other" "$work/big"
cp "$build/qdr64" "$work/prog/"
printf 'first line\nsecond line\n' >"$work/tree/files/notes.txt"
# A disk big enough that its log is still running after the size changed.
(cd "$work/big" && seq 1 60000 | sed 's|.*|d&/a/b|' | xargs mkdir -p)

# Row $1 (1-based) of the screen.
row() { tmx capture-pane -p -t t | sed -n "$1p"; }
row_starts() { [[ "$(row "$1")" == "$2"* ]]; }
resize() { tmx resize-window -t t -x "$1" -y "$2"; }

start_shell 100 30 "unset DISPLAY WAYLAND_DISPLAY; PATH=/usr/bin:/bin; cd '$work/tree'; " \
  "QDRDRIVES=T=$work/tree;U=$work/big" "HOME=$work"
tmx send-keys -t t "$work/prog/qdr64 /LF T:" Enter
wait_until "the tree's bar" row_starts 30 "◄─┘ File"

# The bar comes back once the message is answered, before any other key.
press S-F4
wait_until "the refused terminal window" screen_has "Error: No terminal window can be opened"
press Enter
wait_until "the bar after the refused terminal window" row_starts 30 "◄─┘ File"
press o
wait_until "the note on the Trash" screen_has "Deleted files are in"
press Enter
wait_until "the bar after the note on the Trash" row_starts 30 "◄─┘ File"

# A menu item that runs a script: its "Generating batch script..." gives way to the menu's bar.
press F9
wait_until "no menu file yet" screen_has "QDR.QAM Not found!"
press Enter
wait_until "the banner" screen_has "Q U A D R  A P P L I C A T I O N  M E N U"
press M-a
wait_until "the item prompt" screen_has "Enter item description"
tmx send-keys -t t -l "Nothing"
press Enter
wait_until "the new item" screen_has "   Nothing"
press M-e
wait_until "the script editor" screen_has "Scroll through command script"
press e
wait_until "line editing" screen_has "EDIT line"
tmx send-keys -t t -l "true"
press Enter
wait_until "the line" screen_has "01 true"
press Escape
wait_until "the menu again" screen_has "Press first letter of menu item to jump"
press Enter
wait_until "the menu's bar after the run" row_starts 30 "◄─┘ Execute command"
screen_lacks "Generating batch script" || fail "the run's notice stayed"
press Escape
wait_until "the tree after the menu" row_starts 30 "◄─┘ File"

# A long error at 80 columns: wrapped, and nothing of it under the label.
resize 80 25
wait_until "the bar at 80 columns" row_starts 25 "◄─┘ File"
press l
wait_until "the log prompt" screen_has "LOG DISK DRIVE"
press F6
wait_until "the site dialog" screen_has "LOG FTP/MTP:"
tmx send-keys -t t -l '//server/share/'
press Enter
wait_until "the share's error" screen_has "◄─┘ OK"
wait_until "the error's last words" row_starts 25 "       share gets a drive letter of its own"
last=$(row 25)
[ "${last:71}" = "  ◄─┘ OK" ] || fail "the text runs into the label"
row_starts 24 'Error: \\server\share: Shares are mounted outside the program: a mounted' ||
  fail "the error's first row"
press Enter
press Escape
wait_until "the site dialog left" screen_lacks "LOG FTP/MTP:"
wait_until "the log prompt again" screen_has "LOG DISK DRIVE"
press Escape
wait_until "the tree at 80 columns" row_starts 25 "◄─┘ File"

# A hex save in the viewer at 120 columns: the rows beyond the dump stay blank.
resize 120 30
wait_until "the tree at 120 columns" row_starts 30 "◄─┘ File"
press Down
wait_until "the bar on files" path_is 'T:\files'
press Enter
wait_until "the file window" screen_has "notes.txt"
press v
wait_until "the viewer" screen_has "first line"
press h
wait_until "HEX mode" screen_has "00000000  66 69 72 73"
press e
wait_until "the hex editor" screen_has "HEX EDIT"
press 4 1 Enter
wait_until "the save question" screen_has "Save modifications to disk?"
press y
wait_until "the saved byte" screen_has "00000000  41 69 72 73"
wait_until "the viewer's bar" screen_has "F3 Reload"
for r in $(seq 3 26); do
  line=$(row "$r")
  beyond=${line:80}
  [ -z "${beyond// /}" ] || fail "row $r shows more than the dump"
done
press Escape
wait_until "the file window again" screen_has "notes.txt"
press Escape
wait_until "the tree again" row_starts 30 "◄─┘ File"

# '*' on the big disk at 120 x 40, then 80 x 24 while its log runs.
resize 120 40
wait_until "the tree at 120 x 40" row_starts 40 "◄─┘ File"
press l
wait_until "the log prompt" screen_has "LOG DISK DRIVE"
press U
wait_seconds=120 wait_until "U: logged" path_is 'U:\'
wait_until "the tree of U:" row_starts 40 "◄─┘ File"
press '*'
wait_until "the logo of the log" screen_has "A keyboard-driven file manager"
resize 80 24
# The screen keeps 25 rows, of which the terminal shows 24: the log's box now stands from row 2,
# column 14, the frame's bottom on row 22, and the two rows below it are the bar's.
logging_at_80() {
  local grid top
  grid=$(tmx capture-pane -p -t t)
  top=$(printf '%s\n' "$grid" | sed -n 2p)
  [ "${top:13:1}" = "╔" ] && printf '%s\n' "$grid" | grep -qF "A keyboard-driven file manager" || return 1
  below=$(printf '%s\n' "$grid" | sed -n '23,24p')
}
wait_until "the log's screen at 80 x 24" logging_at_80
if printf '%s' "$below" | grep -q '[─│┌┐└┘├┤║═╔╗╚╝░▓#]'; then fail "the old screen below the frame: $below"; fi
wait_seconds=120 wait_until "the log to end" screen_lacks "A keyboard-driven file manager"

resize 100 30
wait_until "the tree at 100 x 30" row_starts 30 "◄─┘ File"
press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press y
wait_until "the program to end" mode_is '#{alternate_on}' 0
echo "redraw: ok"
