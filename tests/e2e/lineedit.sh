#!/usr/bin/env bash
# The line editor in a program of the lower layers only (tests/tools/lineedit links platform,
# settings and ui): typing, editing keys, the history of the run and its window, and Esc.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: lineedit.sh BUILD_DIR}
program=$(realpath "$build/tests/lineedit")
socket=qdr-lineedit-$$

. "$(dirname "$0")/lib/tmux.sh"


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

tmx send-keys -t t Escape
wait_until "the program to end" pane_dead
echo "lineedit: ok"
