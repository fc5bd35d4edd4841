#!/usr/bin/env bash
# The line editor in a program of the lower layers only (tests/tools/lineedit links platform,
# settings and ui): typing, editing keys, the history of the run and its window (keys and a
# click on an entry), copying a selection to the clipboard, and Esc.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: lineedit.sh BUILD_DIR}
program=$(realpath "$build/tests/lineedit")
socket=qdr-lineedit-$$

. "$(dirname "$0")/lib/tmux.sh"

# The prompt row holds exactly this text in its field.
field_is() { tmx capture-pane -p -t t | grep -qx "NAME: $1 *"; }


tmx start-server
tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 "$program"
tmx set-option -t t remain-on-exit on
wait_until "the prompt" screen_has "NAME:"

tmx send-keys -t t -l "alpha"
tmx send-keys -t t Home Delete Enter
wait_until "the edited answer" screen_has "Answer 000D [lpha"

# Up opens the run's history; Enter takes the entry back into the field.
tmx send-keys -t t Up
wait_until "the history window" screen_has "Navigate"
tmx send-keys -t t Enter
wait_until "the entry in the field" screen_has "NAME: lpha"
tmx send-keys -t t End
tmx send-keys -t t -l "2"
tmx send-keys -t t Enter
wait_until "the second answer" screen_has "Answer 000D [lpha2"

# A click on an entry of the history window puts the bar there, wherever on its line it falls
# (at column 95 too, where the file windows keep their statistics panel).
tmx send-keys -t t Up
wait_until "the history window" screen_has "Navigate"
row=$(tmx capture-pane -p -t t | grep -n "lpha *│" | grep -v "lpha2" | head -1 | cut -d: -f1)
[ -n "$row" ] || fail "the older entry is not in the window"
at=$(printf '95;%d' "$row" | od -An -tx1 | tr -s ' \n' ' ')
# shellcheck disable=SC2086
tmx send-keys -t t -H 1b 5b 3c 30 3b $at 4d 1b 5b 3c 30 3b $at 6d
tmx send-keys -t t Enter
wait_until "the clicked entry in the field" field_is "lpha"
tmx send-keys -t t Enter
wait_until "the clicked entry as the answer" screen_has "Answer 000D [lpha]"

# Ctrl+C copies the part selected with Shift (not the whole text), Ctrl+V puts it in.
tmx send-keys -t t -l "beta"
tmx send-keys -t t Home S-Right S-Right C-c End C-v Enter
wait_until "the selection copied" screen_has "Answer 000D [betabe]"

tmx send-keys -t t Escape
wait_until "the program to end" pane_dead
echo "lineedit: ok"
