#!/usr/bin/env bash
# Edit, Open and eXecute in the real program, as a new user meets them: e opens vi (EDITOR=vi,
# VISUAL unset) on the cursor file and the file window comes back with its cursor; o runs the
# TXT.BAT handler of the data folder, and without one xdg-open shows the file in less; x keeps
# `ls -l` on screen under its header, Up recalls it, %HOME% and %#QTHome% in a command are their
# values and $QTHome the program's folder, `cd ..` moves the prompt, C-c ends `sleep 30` and EXIT
# gives the file window back as it was; quitting then leaves the shell a clean screen.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: launching.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-launching-$$

. "$(dirname "$0")/lib/tmux.sh"

need_tools vi less xdg-open

# The program in a folder of its own: that folder is its data folder, where handlers are found.
mkdir -p "$work/prog" "$work/tree/docs"
cp "$build/qdr64" "$work/prog/"
program=$work/prog/qdr64
tree=$work/tree
printf 'first line\n' > "$tree/docs/note.txt"
printf 'other\n' > "$tree/docs/zeta.txt"

start_shell 110 32 "unset VISUAL DISPLAY WAYLAND_DISPLAY; " "QDRDRIVES=T=$tree" "EDITOR=vi" "HOME=$work"
tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has "docs"
press Down
wait_until "the bar on docs" path_is 'T:\docs'
press Enter
wait_until "the file window" screen_has "zeta.txt"
press Home

# Edit: vi on note.txt, a line typed and written.
press e
wait_until "vi shows the file" screen_has "first line"
press o
tmx send-keys -t t -l "typed in vi"
press Escape
tmx send-keys -t t -l ":wq"
press Enter
wait_until "the file window again" screen_has "zeta.txt"
grep -qx "typed in vi" "$tree/docs/note.txt" || fail "the file does not hold the typed line"
screen_has "first line" && fail "vi's text is still on screen"

# Open with a handler script of the data folder.
printf '#!/bin/sh\necho "$1" > "%s/marker"\n' "$work" > "$work/prog/TXT.BAT"
press o
wait_until "the handler ran" test -s "$work/marker"
grep -q "note.txt" "$work/marker" || fail "the handler did not get the file"
wait_until "the file window after the handler" screen_has "zeta.txt"

# Without a handler and without a display: xdg-open shows the file in the terminal (less).
rm "$work/prog/TXT.BAT"
press o
wait_until "less shows the file" screen_has "typed in vi"
press q
wait_until "the file window after less" screen_has "zeta.txt"

# eXecute. The prompt row without a command: the one before has ended.
prompt_empty() { tmx capture-pane -p -t t | sed -n 4p | grep -q '> *│$'; }
# Whether a sleep runs in the terminal's session.
sleeping() { ps -o comm= -s "$(tmx display -p -t t '#{pane_pid}')" | grep -qx sleep; }
press x
wait_until "the execute prompt" screen_has 'T:\docs>'
wait_until "the header" screen_has "Free Mem"
tmx send-keys -t t -l "ls -l"
press Enter
wait_until "ls output under the header" screen_has "zeta.txt"
screen_has "Free Mem" || fail "the header is gone after a command"
screen_has "ESC Cancel" || fail "the key bar is gone after a command"
press Up
wait_until "Up lists the command history" screen_has "Retrieve"
press Enter
wait_until "the command recalled" screen_has 'T:\docs> ls -l'
press Enter
wait_until "the recalled command ran" screen_has "zeta.txt"
# What is typed while a command runs is the command's.
wait_until "the recalled command to end" prompt_empty
# %NAME% stands for the variable's value, and sh (dash drops the names with '#') finds each #QT
# variable under its name without the '#'.
tmx send-keys -t t -l 'echo "[%HOME%]" {$QTHome} {%#QTHome%}'
press Enter
wait_until "the values of the variables" screen_has "[$work] {$work/prog} {$work/prog}"
wait_until "the prompt empty again" prompt_empty
tmx send-keys -t t -l "cd .."
press Enter
wait_until "cd moves the prompt" screen_has 'T:\>'
tmx send-keys -t t -l "sleep 30"
press Enter
# Ctrl+C sent before the sleep runs would find no child yet.
wait_until "the sleep to run" sleeping
press C-c
wait_until "C-c ended sleep" screen_has "Command ended by signal 2 (SIGINT)"
tmx send-keys -t t -l "EXIT"
press Enter
wait_until "the file window as it was" screen_has "zeta.txt"
screen_has "Free Mem" && fail "the execute header is still on screen"

# Quitting after the execute screen gives the shell a clean screen: no header, no key bar, the
# prompt at the top.
press q
wait_until "the quit question" screen_has "Are you sure"
press y
wait_until "the shell's prompt alone on a clean screen" prompt_alone
echo "launching: ok"
