#!/usr/bin/env bash
# The clock at the top right of the tree and file windows runs while the window waits for a key.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: clock.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-clock-$$

. "$(dirname "$0")/lib/tmux.sh"

# The time text at the end of row 0 ("hh:mm:ss").
clock() { tmx capture-pane -p -t t | sed -n 1p | sed -e 's/ *$//' | grep -oE '[0-9]{1,2}:[0-9]{2}:[0-9]{2}$' || true; }
clock_is_not() { local now; now=$(clock); [ -n "$now" ] && [ "$now" != "$1" ]; }
tree_shown() { tmx capture-pane -p -t t | grep -qF "└──two"; }

mkdir -p "$work/tree/one" "$work/tree/two"
echo x > "$work/tree/one/note.txt"
tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$work/tree" "$program /LF T:"
wait_until "the tree" tree_shown
first=$(clock)
[ -n "$first" ] || fail "no clock on row 0"
wait_until "the clock to move on" clock_is_not "$first"

# In a file window too.
press Down Enter
file_window() { screen_has "note.txt" && screen_has "FILE"; }
wait_until "the file window" file_window
first=$(clock)
[ -n "$first" ] || fail "no clock on row 0 in the file window"
wait_seconds=5 wait_until "the clock to move on in the file window" clock_is_not "$first"

echo "clock: ok"
