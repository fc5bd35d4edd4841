#!/usr/bin/env bash
# Autoview in the real program: F7 in a file window shows the cursor file's text beside the names
# column, Down shows the next file's, a Shift letter switches the view to hex, F7 again gives the
# plain list back exactly as it was, and Esc returns to the tree as it does without Autoview.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: autoview.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-autoview-$$
# QDR.HST (which remembers the viewer's mode) lives beside the program: a private copy of the
# program keeps other runs' choices out, and the home is private too.
mkdir -p "$work/bin" "$work/home"
cp "$build/qdr64" "$work/bin/qdr64"
program=$work/bin/qdr64

. "$(dirname "$0")/lib/tmux.sh"

tree=$work/tree
mkdir -p "$tree/files"
printf 'apple first line\napple second line\n' > "$tree/files/apple.txt"
printf 'banana only line\n' > "$tree/files/banana.txt"
printf 'cherry\n' > "$tree/files/cherry.txt"

# The screen below the clock row (row 0 holds the time), without the left frame column, where
# Autoview leaves the scroll track it draws.
below_clock() { tmx capture-pane -p -t t | sed -e 1d -e 's/^.//'; }

start_shell 110 32 "cd $work/home; " "QDRDRIVES=T=$tree" "HOME=$work/home" "XDG_DATA_HOME=$work/home/.local/share" \
  "XDG_CONFIG_HOME=$work/home/.config" "XDG_CACHE_HOME=$work/home/.cache"
tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has "files"
press Down
wait_until "the bar on files" path_is 'T:\files'
shows() { [ "$(below_clock)" = "$1" ]; }
# The screen once it stayed the same for a second (a look may fall in the middle of a redraw,
# and a redraw takes longer on a busy machine); at most $wait_seconds.
settled() {
  local a b since=$SECONDS deadline=$((SECONDS + ${wait_seconds:-30}))
  a=$(below_clock)
  while ((SECONDS - since < 2 && SECONDS < deadline)); do
    sleep 0.1
    b=$(below_clock)
    [ "$a" = "$b" ] || since=$SECONDS
    a=$b
  done
  printf '%s' "$a"
}
# What Esc from the file window gives without Autoview, to compare with at the end.
press Enter
wait_until "the file window" screen_has "Current File"
press Escape
wait_until "the tree" screen_has "Current Directory"
tree_screen=$(settled)
press Enter
wait_until "the file window" screen_has "Current File"
list_screen=$(settled)

press F7
wait_until "the first file's text" screen_has "apple first line"
wait_until "the second line of the first file" screen_has "apple second line"
wait_until "the AUTOVIEW key bar" screen_has "AUTOVIEW"
wait_until "the file's path in the title" screen_has 'T:\files\apple.txt'
wait_until "the statistics panel gives way to the view" screen_lacks "Current File"

press Down
wait_until "the next file's text" screen_has "banana only line"
wait_until "the first file's text is gone" screen_lacks "apple first line"

press H
wait_until "the hex view of the file" screen_has "00000000  62 61 6E 61"
wait_until "the file window's bar after a viewer command" screen_has "AUTOVIEW"

press F7
wait_until "the plain list" screen_has "Current File"
wait_until "the view is gone after F7" screen_lacks "banana only line"
wait_until "the hex rows are gone after F7" screen_lacks "62 61 6E 61"
# With the cursor back on apple.txt the window is the one before Autoview, cell for cell.
press Up
wait_until "the file window whole again after F7" shows "$list_screen"

press Escape
wait_until "the tree whole again after Esc" shows "$tree_screen"
echo "autoview: ok"
