#!/usr/bin/env bash
# A prompt with a history in a real terminal: answers go to the history, Up opens it and Enter
# takes an entry back, an enabled function key hands the text back to the caller with the cursor
# mark, and the history survives a restart, also one after a termination signal.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: prompt.sh BUILD_DIR}
program=$(realpath "$build/tests/promptdemo")
work=$(mktemp -d)
socket=qdr-prompt-$$
history=$work/QDR.HST

. "$(dirname "$0")/lib/tmux.sh"


start() {
  tmx kill-session -t t 2>/dev/null || true
  tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 "$program $history"
  wait_until "the prompt" screen_has "NAME:"
}
answer() {
  tmx send-keys -t t -l "$1"
  tmx send-keys -t t Enter
  wait_until "the answer $1" screen_has "Answer 000D [$1]"
}

tmx start-server
start
answer first
answer second

# Up opens the history with the newest entry under the bar; Up again goes one older.
tmx send-keys -t t Up
wait_until "the history window" screen_has "Navigate"
wait_until "the newest entry is not shown" screen_has "second"
tmx send-keys -t t Up Enter
wait_until "the picked entry in the field" screen_has "NAME: first"
tmx send-keys -t t Enter
wait_until "the picked answer" screen_has "Answer 000D [first]"

# An enabled function key ends the input with the text and the cursor mark for the next call.
tmx send-keys -t t -l "abc"
tmx send-keys -t t Left F3
wait_until "the F3 hand-off" screen_has "Answer 0172 [abc|"
tmx send-keys -t t F5
wait_until "the F5 hand-off" screen_has "Answer 0174 [abc|"

# Esc ends the program; the history is saved and read again at the next start. The F3 answer
# (handed to the history, F5 is not) is the newest entry, without its cursor mark.
tmx send-keys -t t Escape
wait_until "the program to end" pane_dead
[ -s "$history" ] || fail "no history file"
start
tmx send-keys -t t Up Enter
wait_until "the newest entry after the restart" screen_has "NAME: abc"
screen_has "NAME: abc☺" && fail "the cursor mark went into the history"
tmx send-keys -t t Escape Escape
wait_until "the program to end" pane_dead

# A termination signal saves the history too.
start
answer third
pid=$(tmx display -p -t t '#{pane_pid}')
kill -TERM "$pid"
wait_until "the program to end after SIGTERM" pane_dead
start
tmx send-keys -t t Up Enter
wait_until "the answer given before the signal" screen_has "NAME: third"
tmx send-keys -t t Escape Escape
wait_until "the program to end" pane_dead
echo "prompt: ok"
