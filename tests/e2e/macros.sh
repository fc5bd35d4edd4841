#!/usr/bin/env bash
# Keyboard macros in the real program, as a new user meets them: F12 and "@demo" play demo.qtm of
# the data folder ("DOWN,DOWN,t" tags the third file); Ctrl+F12 records (the R blinks on the
# message line), Ctrl+F12 again offers qsave.qtm, and Alt+F12 plays the recording again; a run with
# /KBR leaves its keys in the data folder's qkeys.log between "Logging Started" and "Logging
# Ended", readable by its owner alone.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: macros.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-macros-$$

. "$(dirname "$0")/lib/tmux.sh"

# The program in a folder of its own: that folder is its data folder.
mkdir -p "$work/prog" "$work/tree/docs"
cp "$build/qdr64" "$work/prog/"
program=$work/prog/qdr64
tree=$work/tree
for name in a1 b2 c3 d4 e5; do printf 'x\n' > "$tree/docs/$name.txt"; done
printf 'DOWN,DOWN,t\n' > "$work/prog/demo.qtm"

# The R that blinks in the message line's last column while recording (seen within the wait).
recording_mark() { tmx capture-pane -p -t t | tail -1 | grep -q 'R *$'; }
# The tagged count of the file window's statistics.
tagged_is() { tmx capture-pane -p -t t | grep -A1 -F "Tagged" | grep -qE "Files +$1[^0-9]"; }

start_shell 110 32 "unset DISPLAY WAYLAND_DISPLAY; " "QDRDRIVES=T=$tree" "HOME=$work"
tmx send-keys -t t "$program /KBR /LF T:" Enter
wait_until "the tree" screen_has "docs"
press Down
wait_until "the bar on docs" path_is 'T:\docs'
press Enter
wait_until "the file window" screen_has "e5.txt"
press Home

# F12: the macro prompt; @demo plays demo.qtm of the data folder.
press F12
wait_until "the macro prompt" screen_has "Enter macro or @filename.qtm"
tmx send-keys -t t -l "@demo"
press Enter
wait_until "the third file tagged" tagged_is 1
screen_lacks "Unable to open macro file" || fail "demo.qtm was not found"

# Ctrl+F12 records: Down and t tag the next file; Ctrl+F12 again offers qsave.qtm.
press Home
press C-F12
wait_until "the recording mark" recording_mark
press Down
press t
wait_until "the second file tagged" tagged_is 2
press C-F12
wait_until "the save prompt" screen_has "Save macro to filename.qtm"
press Enter
wait_until "qsave.qtm written" test -s "$work/prog/qsave.qtm"
[ "$(cat "$work/prog/qsave.qtm")" = ",DOWN,t," ] || fail "qsave.qtm holds: $(cat "$work/prog/qsave.qtm")"

# Alt+F12 plays the recording back on the third file: Down and t tag the fourth.
press Home
press Down
press Down
press M-F12
wait_until "the recording played" tagged_is 3

press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press y
wait_until "the program to end" mode_is '#{alternate_on}' 0
wait_until "qkeys.log in the data folder" grep -q "Logging Ended" "$work/prog/qkeys.log"
grep -q "Logging Started" "$work/prog/qkeys.log" || fail "no Logging Started in qkeys.log"
grep -q "Logging Ended" "$work/prog/qkeys.log" || fail "no Logging Ended in qkeys.log"
grep -q "Key = \[0128\] DOWN" "$work/prog/qkeys.log" || fail "the keys are not in qkeys.log"
[ "$(stat -c %a "$work/prog/qkeys.log")" = 600 ] || fail "qkeys.log is mode $(stat -c %a "$work/prog/qkeys.log")"
echo "macros: ok"
