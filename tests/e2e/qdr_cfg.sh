#!/usr/bin/env bash
# QDR_CFG in a real terminal: at 80 x 34 it pages through all seven option pages (with the help of
# one of them from QDR.HLP beside the program), a changed value is saved by F3 into QDR.INI (exit
# status 0), QDR64 started afterwards shows a colour changed in QDR_CFG, QDR_CFG run from QDR64
# (Alt+F10) and saved lets the option file's viewer take over from the command line's, Esc with
# nothing changed leaves at once (27); in a terminal of 80 x 25 it names the size it needs and ends
# at a key (1), giving the terminal back.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: qdr_cfg.sh BUILD_DIR}
program=$(realpath "$build/qdr_cfg")
fixtures=$(realpath "$(dirname "$0")/../cfg")
work=$(mktemp -d)
socket=qdr-cfg-$$

. "$(dirname "$0")/lib/tmux.sh"

row_has() { tmx capture-pane -p -t t | sed -n "$(($1 + 1))p" | grep -qF -- "$2"; }
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }

# The colours are checked as plain ANSI colours, whatever the calling terminal asks for.
start_shell 80 34 "cd $work; stty -a > $work/stty.before; " NO_COLOR= COLORTERM=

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
  if [ "$page" = 3 ]; then
    # F1: the help file beside the program, opened at this page's section.
    tmx send-keys -t t F1
    wait_until "the help of page 3" row_has 1 "3.7.3 Configuration page 3"
    tmx send-keys -t t Escape
    wait_until "page 3 again" row_has 1 "Page 3 of 7"
  fi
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
[ ! -e "$work/QDR.INI".'$$$' ] || fail "the work file was left"

# QDR64 started afterwards shows what QDR_CFG saved: its frame in the new FRAMES colour. A copy of
# QDR64 in the folder reads the QDR.INI there (its data folder is its own).
cp "$build/qdr64" "$work/qdr64"
frame_sgr() { tmx capture-pane -e -p -t t | head -n 1 | grep -o $'^\e\[[0-9;]*m' | head -n 1; }
# q ends QDR64, with Y when the option file asks for the confirmation.
quit_qdr64() {
  tmx send-keys -t t q
  wait_until "QDR64 to end or ask" qdr64_gone_or_asking
  if screen_has "Are you sure you wish to exit?"; then tmx send-keys -t t y; fi
}
qdr64_gone_or_asking() { [ "$(tmx display -p -t t '#{alternate_on}')" = 0 ] || screen_has "Are you sure you wish to exit?"; }
tmx send-keys -t t "clear; ./qdr64 -- /tmp" Enter
wait_until "QDR64's frame" screen_has "Quadrl64 v"
[ "$(frame_sgr)" = $'\e[96m' ] || fail "the frames are not bright cyan on the default colours"
quit_qdr64
wait_until "QDR64 to end" mode_is '#{alternate_on}' 0
tmx send-keys -t t "clear; $program $work/QDR.INI; echo status=\$?" Enter
wait_until "page 1" row_has 1 "Page 1 of 7"
tmx send-keys -t t F4
wait_until "the colour setup" screen_has "Select item below"
tmx send-keys -t t f F5 F3
wait_until "page 1 again" row_has 1 "Page 1 of 7"
tmx send-keys -t t F3
wait_until "the exit status" screen_has "status=0"
[ "$(byte_at "$work/QDR.INI" $((0x21)))" = $((0x1C)) ] || fail "the FRAMES colour is not saved"
tmx send-keys -t t "clear; ./qdr64 -- /tmp" Enter
wait_until "QDR64's frame" screen_has "Quadrl64 v"
[ "$(frame_sgr)" = $'\e[91m' ] || fail "QDR64 does not show the new FRAMES colour (bright red)"
quit_qdr64
wait_until "QDR64 to end" mode_is '#{alternate_on}' 0

# QDR_CFG run from QDR64 (Alt+F10): once it saved, the option file's viewer (less) takes over from
# the one the command line named (a script that notes each file it is given).
need_tools less
cp "$build/qdr_cfg" "$work/qdr_cfg"
printf 'first line\nsecond line\n' >"$work/notes.txt"
printf '#!/bin/sh\necho "$1" >>"%s/viewed"\n' "$work" >"$work/noter"
chmod +x "$work/noter"
view_notes() {
  tmx send-keys -t t v
  wait_until "the VIEW prompt" screen_has "VIEW file:"
  tmx send-keys -t t -l notes.txt
  tmx send-keys -t t Enter
}
tmx send-keys -t t "clear; ./qdr64 '/V$work/noter %1' -- $work" Enter
wait_until "QDR64's frame" screen_has "Quadrl64 v"
view_notes
wait_until "the command line's viewer" test -s "$work/viewed"
grep -q 'notes.txt$' "$work/viewed" || fail "the command line's viewer was not given the file"
wait_until "QDR64 again" screen_has "Quadrl64 v"
tmx send-keys -t t M-F10
wait_until "QDR_CFG's first page" row_has 1 "Page 1 of 7"
for page in 2 3 4 5 6 7; do
  tmx send-keys -t t PageDown
  wait_until "page $page" row_has 1 "Page $page of 7"
done
tmx send-keys -t t a F3
wait_until "QDR64 after QDR_CFG" screen_has "Quadrl64 v"
view_notes
wait_until "less showing the file" screen_has "second line"
tmx send-keys -t t q
wait_until "QDR64 again" screen_has "Quadrl64 v"
[ "$(wc -l <"$work/viewed")" = 1 ] || fail "the command line's viewer ran again after QDR_CFG saved"
quit_qdr64
wait_until "QDR64 to end" mode_is '#{alternate_on}' 0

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
wait_until "no way on is named" screen_has "Make the window larger to go on, or press any key to leave."
tmx send-keys -t t x
wait_until "the exit status" screen_has "status=1"
mode_is '#{alternate_on}' 0 || fail "still on the alternate screen after the message"
tmx send-keys -t t "stty -a > $work/stty.after; clear" Enter
wait_until "the modes to be written" screen_is '$'
diff <(grep -v 'rows\|columns' "$work/stty.before") <(grep -v 'rows\|columns' "$work/stty.after") ||
  fail "stty -a differs"
echo "qdr_cfg: ok"
