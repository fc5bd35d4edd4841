#!/usr/bin/env bash
# Command lines run in the program's terminal: the child's output shows, Ctrl+C and Ctrl+\ end a
# child and leave the program running, and a child that dies by SIGKILL in raw mode on the
# alternate screen with mouse reports on leaves a program that still draws and reads keys, and a
# terminal as it was once the program ends.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: runchild.sh BUILD_DIR}
program=$(realpath "$build/tests/rundemo")
work=$(mktemp -d)
socket=qdr-runchild-$$

. "$(dirname "$0")/lib/tmux.sh"

modes() { tmx display-message -p -t t '#{alternate_on} #{mouse_any_flag}'; }
run() {
  tmx send-keys -t t -l "$1"
  tmx send-keys -t t Enter
}
ran() { wait_until "the program back after $1 (${3:-})" screen_has "Ran $2 [$1]"; }
# Whether a sleep runs in the terminal's session (a signal sent sooner would find no child yet).
sleeping() { ps -o comm= -s "$pid" | grep -qx sleep; }

tmx start-server
tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 "bash --norc --noprofile"
tmx set-option -t t remain-on-exit on
before=$(modes)
tmx send-keys -t t -l "cd $work && touch one-file && exec $program"
tmx send-keys -t t Enter
wait_until "the prompt" screen_has "CMD:"
pid=$(tmx display-message -p -t t '#{pane_pid}')

# The child's output is on the user's screen while it runs.
run "ls; sleep 30"
wait_until "the listing" screen_has "one-file"
wait_until "the child to run" sleeping
tmx send-keys -t t C-c
ran "ls; sleep 30" 130

# Ctrl+\ goes to the child's process group, which holds the program too: only the child ends.
run "sleep 30"
wait_until "the child to run" sleeping
tmx send-keys -t t 'C-\'
ran "sleep 30" 131 "Ctrl+\\"
kill -0 "$pid" || fail "the program ended"

# SIGINT and SIGQUIT sent to the program's whole process group while a child runs.
run "sleep 30"
wait_until "the child to run" sleeping
pgid=$(ps -o pgid= -p "$pid" | tr -d ' ')
kill -QUIT -- "-$pgid"
ran "sleep 30" 131 SIGQUIT
run "sleep 30"
wait_until "the child to run" sleeping
kill -INT -- "-$pgid"
ran "sleep 30" 130 SIGINT

# A child that leaves raw mode, the alternate screen and mouse reports behind, killed outright.
run "stty raw -echo; printf '\\033[?1049h\\033[?1000h\\033[?1003h'; kill -9 \$\$"
wait_until "the program back after the killed child" screen_has "Ran "
run "echo typed"
ran "echo typed" 0

tmx send-keys -t t Escape
wait_until "the program to end" pane_dead
[ "$(modes)" = "$before" ] || fail "modes after the end: $(modes), before: $before"
echo "runchild: ok"
