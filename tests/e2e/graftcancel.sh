#!/usr/bin/env bash
# A graft to another drive stopped before its copy began, in a real terminal. T: holds the branch
# src\branch with a file and a subfolder; U: is a tmpfs with room for no further inode, holding
# keep\precious.txt. Alt+G on branch to U:\keep: the copy's first folder cannot be made, the error
# box shows "Disk Full", Esc stops the graft, and U:\keep with precious.txt is still there, byte
# for byte, as is the branch on T:. The mount lives in a mount namespace of the script's own: it
# needs root, else it is passed over (exit 77).
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: graftcancel.sh BUILD_DIR}
[ "$(id -u)" -eq 0 ] || { echo "graftcancel: passed over: needs root for its mount"; exit 77; }
if [ -z "${GRAFTCANCEL_PRIVATE:-}" ]; then
  GRAFTCANCEL_PRIVATE=1 exec unshare -m bash -c 'mount --make-rprivate / && exec bash "$0" "$@"' "$0" "$@"
fi

work=$(mktemp -d)
socket=qdr-graftcancel-$$

. "$(dirname "$0")/lib/tmux.sh"
cleanup_mount() {
  tmx kill-server 2>/dev/null || true
  umount -l "$work/u" 2>/dev/null || true
  cleanup
}
trap cleanup_mount EXIT

# QDR.HST lives beside the program: a private copy.
mkdir -p "$work/bin" "$work/tree/src/branch/sub" "$work/u"
cp "$build/qdr64" "$work/bin/"
program=$work/bin/qdr64
echo "a file of the branch" >"$work/tree/src/branch/a.txt"
echo "a file below it" >"$work/tree/src/branch/sub/b.txt"
# The root, keep and precious.txt take the three inodes there are.
mount -t tmpfs -o size=16m,nr_inodes=3 tmpfs "$work/u"
mkdir "$work/u/keep"
echo "precious, stood before" >"$work/u/keep/precious.txt"
before=$(cd "$work" && find tree u -exec sh -c 'if [ -f "$1" ]; then md5sum "$1"; else echo "$1"; fi' _ {} \; | sort)

start_shell 100 30 "cd $work/bin; " "QDRDRIVES=T=$work/tree;U=$work/u" "HOME=$work"
press "$program /LF T:" Enter
wait_until "the tree" screen_has "branch"

press End
wait_until "the bar on sub" path_is 'T:\src\branch\sub'
press Up
wait_until "the bar on branch" path_is 'T:\src\branch'
press M-g
wait_until "the GRAFT prompt" screen_has "GRAFT branch:"
press 'U:\keep' Enter
wait_until "the error box" screen_has "Disk Full"
press Escape
wait_until "the graft ended" screen_lacks "Disk Full"
wait_until "the tree again" path_is 'T:\src\branch'

after=$(cd "$work" && find tree u -exec sh -c 'if [ -f "$1" ]; then md5sum "$1"; else echo "$1"; fi' _ {} \; | sort)
[ -f "$work/u/keep/precious.txt" ] || fail "U:\\keep\\precious.txt is gone"
[ "$before" = "$after" ] || fail "the disks changed: $(diff <(echo "$before") <(echo "$after"))"

press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press y
wait_until "the shell" screen_has '$ '
