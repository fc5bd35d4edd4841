#!/usr/bin/env bash
# Alt+C of a branch as a new user does it, with no option file and no path-mode option: the
# "Source:" prompt offers Full paths and shows where the files go, and Enter copies every file of
# the branch below the destination with its whole path (less the drive).
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: altcopy.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-altcopy-$$

. "$(dirname "$0")/lib/tmux.sh"

# A private copy of the program: no option file beside it, and its history file stays here.
mkdir -p "$work/bin" "$work/home"
cp "$build/qdr64" "$work/bin/"
program=$work/bin/qdr64

tree=$work/tree
mkdir -p "$tree/proj/src/lib" "$tree/save"
printf 'main\n' >"$tree/proj/src/a.txt"
printf 'library\n' >"$tree/proj/src/lib/b.txt"

start_shell 110 32 "cd $work/home; " "QDRDRIVES=T=$tree" "HOME=$work/home" "XDG_CONFIG_HOME=$work/home/.config"
press "$program /LF T:" Enter
wait_until "the tree" screen_has "└──src"
press Down
wait_until "the bar on proj" path_is 'T:\proj'
press Down
wait_until "the bar on src" path_is 'T:\proj\src'
press b
wait_until "the branch's files" screen_has "b.txt"

press C-t
press M-c
wait_until "the copy prompt" screen_has "COPY 2 tagged files as"
press Enter
wait_until "the destination prompt" screen_has "to:"
tmx send-keys -t t -l 'T:\save'
press Enter
wait_until "the path mode" screen_has "Paths are ("
screen_has "Paths are (full)" || fail "the path mode is not Full"
screen_has 'T:\save\proj\src\*.*' || fail "the prompt does not show where the files go"
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press y
wait_until "the copies" test -f "$tree/save/proj/src/lib/b.txt"
wait_until "the window back" screen_has "FILE      Attributes"
cmp -s "$tree/proj/src/a.txt" "$tree/save/proj/src/a.txt" || fail "a.txt did not arrive whole"
cmp -s "$tree/proj/src/lib/b.txt" "$tree/save/proj/src/lib/b.txt" || fail "b.txt did not arrive whole"
[ "$(cd "$tree/save" && find . -type f | sort | tr '\n' ' ')" = "./proj/src/a.txt ./proj/src/lib/b.txt " ] ||
  fail "other files in the destination: $(cd "$tree/save" && find . | tr '\n' ' ')"
screen_lacks "Error" || fail "an error was shown"
echo "altcopy: ok"
