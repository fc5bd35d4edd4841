#!/usr/bin/env bash
# Busy mode in a real terminal: the spinner turns in the frame corners, the progress line moves
# on, Esc asks "Cancel operation?"; No goes on (with busy mode nested two levels deep, the work is
# not cancelled after all), Yes cancels; a run left alone completes. The terminal is given back.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: busy.sh BUILD_DIR}
program=$(realpath "$build/tests/busydemo")
socket=qdr-busy-$$

. "$(dirname "$0")/lib/tmux.sh"

line() { tmx capture-pane -p -t t | sed -n "${1}p"; }
screen_lacks() { ! screen_has "$1"; }
corner() {
  local l
  l=$(line 2)
  printf '%s' "${l:0:1}"
}
percent() { line 30 | grep -oE '[0-9]+%' | head -n 1 | tr -d '%' || true; }
spinner_shown() { case "$(corner)" in "│" | "\\" | "-" | "/") return 0 ;; esac; return 1; }
clock_shown() { line 1 | grep -qE '[0-9]:[0-9]{2}:[0-9]{2}'; }
corner_is_not() { [ "$(corner)" != "$1" ]; }
percent_above() { local p; p=$(percent); [ -n "$p" ] && [ "$p" -gt "$1" ]; }
# The elapsed time on the progress line, in seconds; a check may come long after any one second
# on a busy machine, so the waits compare instead of looking for one value.
elapsed() { line 30 | grep -oE 'Time: [0-9]+:[0-9]{2}' | head -n 1 | awk -F'[: ]+' '{ print $2 * 60 + $3 }' || true; }
elapsed_above() { local s; s=$(elapsed); [ -n "$s" ] && [ "$s" -gt "$1" ]; }

start_shell 100 30 ""

# A long run: 2,000 steps of 50 ms (100 s), still running however slowly the checks below go on a
# busy machine; Yes cancels it.
tmx send-keys -t t "$program 2000 50; echo status=\$?" Enter
wait_until "the progress line" screen_has "Esc Cancel"
wait_until "the first spinner frame" spinner_shown
first=$(corner)
wait_until "the spinner to turn" corner_is_not "$first"
wait_until "the elapsed time" elapsed_above 0
wait_until "the clock" clock_shown
start=$(percent)
wait_until "the progress to move on" percent_above "$start"

# Esc asks; No goes on.
tmx send-keys -t t Escape
wait_until "the cancel question" screen_has "Cancel operation?"
asked=$(percent)
line 30 | grep -qF "[No]  Yes  Esc Cancel" || fail "the No/Yes hints are missing"
sleep 0.3
[ "$(percent)" = "$asked" ] || fail "the work went on while the question waited"
tmx send-keys -t t n
wait_until "the question to go" screen_lacks "Cancel operation?"
wait_until "the work to go on after No" percent_above "$((asked + 1))"
screen_lacks "Cancelled" || fail "No cancelled the work"

# Esc again; Yes cancels.
tmx send-keys -t t Escape
wait_until "the cancel question again" screen_has "Cancel operation?"
tmx send-keys -t t y
wait_until "the cancelled run" screen_has "Cancelled after"
tmx send-keys -t t x
wait_until "the status" screen_has "status=2"
mode_is '#{alternate_on}' 0 || fail "still on the alternate screen"

# A short run left alone completes.
tmx send-keys -t t "clear; $program 20 10; echo status=\$?" Enter
wait_until "the completed run" screen_has "Completed 20 steps"
tmx send-keys -t t x
wait_until "the status" screen_has "status=0"
mode_is '#{alternate_on}' 0 || fail "still on the alternate screen"
echo "busy: ok"
