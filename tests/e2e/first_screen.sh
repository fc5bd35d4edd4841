#!/usr/bin/env bash
# The first screen in a real terminal: the frame shows in the alternate screen with the program's
# title and the tree's key bar, q and the confirmation end the program, and the shell's screen,
# title and terminal modes are exactly as before. The same holds when the program is ended by SIGTERM or SIGHUP, and a stop and continue
# from the shell brings the frame back.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: first_screen.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-first-screen-$$

. "$(dirname "$0")/lib/tmux.sh"

last_line_is() { [ "$(screen | tail -n 1)" = "$1" ]; }
modes() { tmx display -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{pane_title}'; }
# The frame spans the whole window: its top line is as wide as the window, the message is on the
# last row.
frame_fits() {
  local top
  top=$(tmx capture-pane -p -t t | sed -n 2p | sed -e 's/ *$//')
  [ "${#top}" -eq "$1" ] && [ "${top: -1}" = "┐" ] &&
    tmx capture-pane -p -t t | sed -n "$(($2 - 2))p" | grep -qF "TREE"
}
# The later runs start on the script's own small folder, whose log is over at once; the tree's
# line of that folder shows once the log is done and the tree is drawn (the key bar shows from
# the first screen on, while the start entries are still being logged).
folder=$(basename "$work")
start_program() { tmx send-keys -t t "$program -- $work${1:-}" Enter; }
tree_shown() { screen_has "──$folder"; }
program_pid() { pgrep -P "$(tmx display -p -t t '#{pane_pid}')" -x qdr64; }
program_gone() { ! program_pid >/dev/null; }
# q, then Y at the confirmation, and the program's end: not only the main screen back (the
# program leaves the alternate screen before it ends, and drops what was typed meanwhile), but
# the process gone, so that keys typed next go to the shell.
quit_program() {
  tmx send-keys -t t q
  wait_until "the quit question" screen_has "Are you sure you wish to exit?"
  tmx send-keys -t t y
  wait_until "the program to end" program_gone
  wait_until "the main screen" mode_is '#{alternate_on}' 0
}

start_shell 100 30 "stty -a > $work/stty.before; "
tmx send-keys -t t "echo 'earlier output'" Enter
wait_until "the earlier output" screen_is "$(printf '%s\n' "$ echo 'earlier output'" 'earlier output' '$')"
before_screen=$(screen)
before_modes=$(modes)

# Start, look, press a key.
tmx send-keys -t t "$program -- /tmp" Enter
wait_until "the frame" screen_has "TREE  "
wait_until "no frame" screen_has "┌"
wait_until "the folder given is not in the tree" screen_has "──tmp"
mode_is '#{alternate_on}' 1 || fail "not on the alternate screen"
# The title and the frame may reach the terminal after the tree's lines: waited for, not looked at once.
title_is_tmp() { mode_is '#{pane_title}' 'Quadrl64 v2.9.12 - C:\tmp'; }
wait_until "the title Quadrl64 v2.9.12 - C:\\tmp" title_is_tmp
wait_until "the frame to fit the window" frame_fits 100 30
quit_program
wait_until "the prompt after the program" last_line_is '$'

# The earlier lines, the command at the prompt, the next prompt: nothing else (no stray text).
expected=$(printf '%s\n%s\n%s' "$(printf '%s\n' "$before_screen" | sed '$d')" "$ $program -- /tmp" '$')
[ "$(screen)" = "$expected" ] || fail "the shell's screen changed; expected:
$expected"
[ "$(modes)" = "$before_modes" ] || fail "modes $(modes), before $before_modes"
tmx send-keys -t t "stty -a > $work/stty.after; clear" Enter
wait_until "the modes to be written" screen_is '$'
diff "$work/stty.before" "$work/stty.after" || fail "stty -a differs"

# Ended by a signal from outside (SIGHUP while the terminal is still there): the terminal is
# given back all the same, and the shell learns the signal.
for signal in TERM HUP; do
  start_program "; echo status=\$?"
  wait_until "the tree" tree_shown
  kill -"$signal" "$(program_pid)"
  wait_until "the status line" screen_has "status=$((128 + $(kill -l "$signal")))"
  mode_is '#{alternate_on}' 0 || fail "still on the alternate screen after SIG$signal"
  [ "$(modes)" = "$before_modes" ] || fail "modes after SIG$signal $(modes)"
  tmx send-keys -t t "stty -a > $work/stty.$signal; clear" Enter
  wait_until "the modes to be written" screen_is '$'
  diff "$work/stty.before" "$work/stty.$signal" || fail "stty -a differs after SIG$signal"
done

# Stopped from outside and continued from the shell: the frame comes back.
start_program
wait_until "the tree" tree_shown
kill -TSTP "$(program_pid)"
wait_until "the shell after the stop" mode_is '#{alternate_on}' 0
wait_until "the job stopped" screen_has "Stopped"
tmx send-keys -t t "fg" Enter
wait_until "the frame again" mode_is '#{alternate_on}' 1
wait_until "the repaint" tree_shown
quit_program
tmx send-keys -t t "stty -a > $work/stty.stop; clear" Enter
wait_until "the modes to be written" screen_is '$'
diff "$work/stty.before" "$work/stty.stop" || fail "stty -a differs after a stop"
# The window resized while the program runs: the frame is drawn again for the new size. (tmux
# 3.3a itself leaves lines of any full-screen program on the shell's screen after such a
# resize, so only the modes are compared here.)
start_program
wait_until "the tree" tree_shown
tmx resize-window -t t -x 120 -y 35
wait_until "the frame drawn again for the new size" frame_fits 120 35
quit_program
# Nothing of the shell's has come after the program's last output here: its modes are waited for.
modes_as_before() { [ "$(modes)" = "$before_modes" ]; }
wait_until "the modes of before ($before_modes)" modes_as_before
tmx send-keys -t t "stty -a > $work/stty.resize; clear" Enter
wait_until "the modes to be written" screen_is '$'
diff <(grep -v 'rows\|columns' "$work/stty.before") <(grep -v 'rows\|columns' "$work/stty.resize") ||
  fail "stty -a differs after a resize"
echo "first screen: ok"
