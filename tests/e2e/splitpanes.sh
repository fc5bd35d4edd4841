#!/usr/bin/env bash
# Split screen as a user sees it in a real terminal: a file deleted in one pane's window leaves the
# other pane's window on the same folder too, and a file copied into the folder the other pane
# shows appears there, without a key pressed in that pane; a delete in Autoview keeps Autoview.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: splitpanes.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-splitpanes-$$

. "$(dirname "$0")/lib/tmux.sh"

# The text of the left and the right pane, row by row (the frame lines split the rows).
left_has() { tmx capture-pane -p -t t | sed -n '3,28p' | awk -F'│' '{print $1}' | grep -qF -- "$1"; }
right_has() { tmx capture-pane -p -t t | sed -n '3,28p' | awk -F'│' '{print $2}' | grep -qF -- "$1"; }

tree=$work/tree
mkdir -p "$tree/s" "$tree/t" "$work/home"
for n in one two three; do echo "$n" > "$tree/s/$n.txt"; done
echo keep > "$tree/t/keep.txt"

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" -e "XDG_DATA_HOME=$work/home/data" "$program /LF T:"
wait_until "the tree" screen_has "└──t"

# F8 splits with the right pane current: its window on s; then the left pane's window on s.
press F8
wait_until "the split screen" afresh '[ "$(tmx capture-pane -p -t t | sed -n 1p | grep -o "T:" | wc -l)" -eq 2 ]'
press Down
press Enter
wait_until "the right window on s" right_has "three.txt"
press Tab
press Down
press Enter
wait_until "the left window on s" left_has "three.txt"

# A delete in the left window: both windows lose the file.
press d
wait_until "the delete question" screen_has "Delete this file?"
press y
wait_until "one.txt deleted" test ! -e "$tree/s/one.txt"
wait_until "the left window without one.txt" afresh '! left_has one.txt'
wait_until "the right window without one.txt" afresh '! right_has one.txt'

# The right pane goes to t; a copy from the left window into t shows there.
# The row of the pane left behind keeps a "→" mark.
press Tab
wait_until "the right pane current" left_has "→"
press Escape
press Down
press Enter
wait_until "the right window on t" right_has "keep.txt"
press Tab
wait_until "the left window current" right_has "→"
press c
wait_until "the copy's name prompt" screen_has "as:"
press Enter
wait_until "the copy's destination prompt" screen_has "to:"
press Enter
wait_until "three.txt copied" test -e "$tree/t/three.txt"
wait_until "the right window shows the copy" right_has "three.txt"

# Autoview covers the other pane: a delete there leaves the view open.
press F7
wait_until "Autoview" screen_has "AUTOVIEW"
press d
wait_until "the delete question in Autoview" screen_has "Delete this file?"
press y
wait_until "three.txt deleted from s" test ! -e "$tree/s/three.txt"
wait_until "Autoview's key bar back after the delete" screen_has "AUTOVIEW"
echo "splitpanes: ok"
