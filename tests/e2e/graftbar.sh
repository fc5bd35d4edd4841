#!/usr/bin/env bash
# A graft within one drive, in a real terminal: T: holds dst, src (with sub and a file) and zz.
# Alt+G on src to T:\dst moves it on disk, the logged branch follows under dst, and the bar goes
# to src's next sibling zz, not along with the moved branch.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: graftbar.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-graftbar-$$

. "$(dirname "$0")/lib/tmux.sh"
trap cleanup EXIT

# QDR.HST lives beside the program: a private copy.
mkdir -p "$work/bin" "$work/tree/dst" "$work/tree/src/sub" "$work/tree/zz"
cp "$build/qdr64" "$work/bin/"
program=$work/bin/qdr64
echo "a file of the branch" >"$work/tree/src/sub/a.txt"

start_shell 100 30 "cd $work/bin; " "QDRDRIVES=T=$work/tree" "HOME=$work"
press "$program /LF T:" Enter
wait_until "the tree" screen_has "zz"

press Down
wait_until "the bar on dst" path_is 'T:\dst'
press Down
wait_until "the bar on src" path_is 'T:\src'
press M-g
wait_until "the GRAFT prompt" screen_has "GRAFT branch:"
press 'T:\dst' Enter
wait_until "the bar on the next sibling" path_is 'T:\zz'
[ -f "$work/tree/dst/src/sub/a.txt" ] || fail "the branch did not arrive under dst"
[ ! -e "$work/tree/src" ] || fail "the branch is still at its old place"

press Up
wait_until "the moved branch under dst, shown" path_is 'T:\dst\src\sub'

press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press y
wait_until "the shell" screen_has '$ '
