#!/usr/bin/env bash
# QDR_CFG in a real terminal: at 80 x 34 it pages through all seven option pages, a changed value
# is saved by F3 into QDR.INI (exit status 0), Esc with nothing changed leaves at once (27); in a
# terminal of 80 x 25 it names the size it needs and ends at a key (1), giving the terminal back.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: qdr_cfg.sh BUILD_DIR}
program=$(realpath "$build/qdr_cfg")
fixtures=$(realpath "$(dirname "$0")/../cfg")
conf=$(realpath "$(dirname "$0")/../tmux.conf")
work=$(mktemp -d)
socket=qdr-cfg-$$

. "$(dirname "$0")/lib/tmux.sh"
cleanup() {
  tmx kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

screen() { tmx capture-pane -p -t t | sed -e 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
screen_is() { [ "$(screen)" = "$1" ]; }
row_has() { tmx capture-pane -p -t t | sed -n "$(($1 + 1))p" | grep -qF -- "$2"; }
mode_is() { [ "$(tmx display -p -t t "$1")" = "$2" ]; }
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }

tmx new-session -d -x 80 -y 34 -s t -e LC_ALL=C.UTF-8 "bash --norc --noprofile"
tmx send-keys -t t "PS1='$ '; cd $work; stty -a > $work/stty.before; clear" Enter
wait_until "the shell's prompt" screen_is '$'

# Every page in turn, a change on page 7, F3.
cp "$fixtures/current.ini" "$work/QDR.INI"
tmx send-keys -t t "$program $work/QDR.INI; echo status=\$?" Enter
wait_until "page 1" row_has 1 "Quadrell - Configuration - v"
row_has 1 "Page 1 of 7" || fail "not on page 1"
row_has 33 "F4 Colors  1-7 Page#  A-Z/Enter Change     F1 Help  F3 Save & exit  Esc Cancel" || fail "no key bar"
mode_is '#{alternate_on}' 1 || fail "not on the alternate screen"
for page in 2 3 4 5 6 7; do
  tmx send-keys -t t PageDown
  wait_until "page $page" row_has 1 "Page $page of 7"
done
row_has 4 "A Ignore 2 second timestamp difference" || fail "page 7's first item"
row_has 4 "No" || fail "page 7's first value"
tmx send-keys -t t a
wait_until "the changed value" row_has 4 "Yes"
tmx send-keys -t t F3
wait_until "the exit status" screen_has "status=0"
mode_is '#{alternate_on}' 0 || fail "still on the alternate screen"
[ "$(byte_at "$work/QDR.INI" $((0x109)))" = 1 ] || fail "the change is not in QDR.INI"
cmp -s -n 265 "$work/QDR.INI" "$fixtures/current.ini" || fail "bytes before the change differ"
[ ! -e "$work/QDR.INI.new" ] || fail "the work file was left"

# Nothing changed: Esc leaves at once.
tmx send-keys -t t "clear; $program $work/QDR.INI; echo status=\$?" Enter
wait_until "page 1" row_has 1 "Page 1 of 7"
tmx send-keys -t t Escape
wait_until "the exit status" screen_has "status=27"

# A terminal that is too small.
tmx send-keys -t t "clear" Enter
wait_until "the prompt" screen_is '$'
tmx resize-window -t t -x 80 -y 25
tmx send-keys -t t "$program $work/QDR.INI; echo status=\$?" Enter
wait_until "the message" screen_has "QDR_CFG needs a window of 80 columns and 34 rows; this one has 80 x 25."
screen_has "Make the window larger to go on, or press any key to leave." || fail "no way on is named"
tmx send-keys -t t x
wait_until "the exit status" screen_has "status=1"
mode_is '#{alternate_on}' 0 || fail "still on the alternate screen after the message"
tmx send-keys -t t "stty -a > $work/stty.after; clear" Enter
wait_until "the modes to be written" screen_is '$'
diff <(grep -v 'rows\|columns' "$work/stty.before") <(grep -v 'rows\|columns' "$work/stty.after") ||
  fail "stty -a differs"
echo "qdr_cfg: ok"
