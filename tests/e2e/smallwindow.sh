#!/usr/bin/env bash
# The small file window under the tree in a real terminal (the option file opens directories small
# first): w lists the folder's subdirectories, '_' on one lets go of the branch below it and the
# tree above the window stops showing that branch at once; Enter enlarges the window, Enter again
# leaves it to the tree in its small form, so the next Enter opens it small again.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: smallwindow.sh BUILD_DIR}
fixtures=$(realpath "$(dirname "$0")/../cfg")
work=$(mktemp -d)
socket=qdr-smallwindow-$$

. "$(dirname "$0")/lib/tmux.sh"

# T:\ > files (one file) > sub > deepest.
tree=$work/tree
mkdir -p "$tree/files/sub/deepest"
echo x > "$tree/files/notes.txt"

# A copy of the program reads the option file beside it: the fixture's record with "directories
# open small" (byte 0x116) on, and seven empty command strings.
cp "$build/qdr64" "$work/qdr64"
cp "$build/QDR.HLP" "$work/" 2>/dev/null || true
{
  head -c 278 "$fixtures/current.ini"
  printf '\001'
  tail -c +280 "$fixtures/current.ini" | head -c 1
  printf '\0\0\0\0\0\0\0'
} >"$work/QDR.INI"

shell_back() { [ "$(screen | tail -n 1)" = '$' ]; }
# The small window's key bar offers Enter as "More"; the tree's and the enlarged window's do not.
small_window() { screen_has "◄─┘ More"; }

start_shell 110 32 "cd $work; " "QDRDRIVES=T=$tree"
tmx send-keys -t t "./qdr64 /LF T:" Enter
wait_until "the tree" screen_has "deepest"
press Down
wait_until "the bar on files" path_is 'T:\files'

# Enter opens the small window under the tree; w lists the subdirectory.
press Enter
wait_until "the small window" small_window
screen_has "notes.txt" || fail "the small window lists the folder's file"
screen_has "deepest" || fail "the tree above the window shows the branch to begin with"
press w
wait_until "the subdirectory listed" screen_lacks "notes.txt"

# '_' releases sub's branch: the tree above no longer shows it.
press _
wait_until "the released branch gone from the tree" screen_lacks "deepest"

# Back to the files; Enter enlarges, Enter again leaves to the tree, and Enter opens it small.
press w
wait_until "the files again" screen_has "notes.txt"
press Enter
wait_until "the enlarged window" screen_lacks "└──files"
press Enter
wait_until "the tree again" screen_has "◄─┘ File"
press Enter
wait_until "the small window again, not an enlarged one" small_window
screen_has "└──files" || fail "the tree above the small window"

press Escape
wait_until "the tree" screen_has "◄─┘ File"
press q
wait_until "the program to end or ask" afresh 'screen_has "exit" || shell_back'
if screen_has "exit"; then press y; fi
wait_until "the shell again" shell_back
echo "ok"
