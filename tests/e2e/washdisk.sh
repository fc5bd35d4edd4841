#!/usr/bin/env bash
# Wash Disk in a real terminal: Alt+W on a small drive asks "WASH DISK Drive M:", F2 steps through
# the three patterns, Enter fills the free space while the second key-bar line counts kilobytes and
# shows samples, Esc asks "Cancel Wash operation?" with F3 to keep the fill files, N goes on, and
# "Washing complete" leaves the free space as it was and no fill file behind. The drive is a
# tmpfs of 16 MiB seen through a FUSE folder that holds every write back a little (lib/slowfs.py),
# so that the fill lasts long enough to watch on any machine. The mounts live in a mount namespace
# of the script's own: it needs root, /dev/fuse and python3-fusepy, else it is passed over (exit
# 77), saying why.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: washdisk.sh BUILD_DIR}
skip() {
  echo "washdisk: passed over: $*"
  exit 77
}
python=/usr/bin/python3
[ "$(id -u)" -eq 0 ] || skip "needs root for its mounts"
[ -c /dev/fuse ] || skip "no /dev/fuse"
"$python" -c 'import fusepy' 2>/dev/null || skip "no python3-fusepy"
if [ -z "${WASHDISK_PRIVATE:-}" ]; then
  WASHDISK_PRIVATE=1 exec unshare -m bash -c 'mount --make-rprivate / && exec bash "$0" "$@"' "$0" "$@"
fi

program=$(realpath "$build/qdr64")
slowfs=$(realpath "$(dirname "$0")/lib/slowfs.py")
work=$(mktemp -d)
socket=qdr-washdisk-$$
wait_seconds=120

. "$(dirname "$0")/lib/tmux.sh"
slow_pid=""
cleanup_mounts() {
  tmx kill-server 2>/dev/null || true
  umount -l "$work/m" 2>/dev/null || true
  if [ -n "$slow_pid" ]; then wait "$slow_pid" 2>/dev/null || true; fi
  umount -l "$work/backing" 2>/dev/null || true
  cleanup
}
trap cleanup_mounts EXIT

free_kib() { df -k --output=avail "$work/backing" | tail -1 | tr -d ' '; }
count_line() { tmx capture-pane -p -t t | grep -F "KBytes" || true; }

mkdir -p "$work/backing" "$work/m" "$work/home"
mount -t tmpfs -o size=16m tmpfs "$work/backing" || skip "no tmpfs"
"$python" "$slowfs" "$work/backing" "$work/m" 2 &
slow_pid=$!
wait_until "the slow folder's mount" mountpoint -q "$work/m"
before=$(free_kib)

tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=M=$work/m" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" "$program M:"
wait_until "the tree" screen_has "M:\\"

press M-w
# The prompt's pattern is drawn after its drive letter: the first pattern is waited for, not
# looked at once the letter shows.
wait_until "the prompt" screen_has "WASH DISK Drive M:"
wait_until "the first pattern, nulls" screen_has "F2 Pattern (nulls)"
press F2
wait_until "the second pattern" screen_has "(Random)"
press F2
wait_until "the third pattern" screen_has "(DoD Sanitize)"
press F2
wait_until "the patterns to come round" screen_has "(nulls)"
press F2
wait_until "the random pattern" screen_has "(Random)"
press Enter

# The count moves while the fill runs.
wait_until "the count" screen_has "KBytes"
first=$(count_line)
wait_until "the count to move" afresh '[ "$(count_line)" != "$first" ]'

press Escape
wait_until "the cancel question" screen_has "Cancel Wash operation?"
wait_until "the keep choice at no" screen_has "F3 Keep temp files (no )"
press F3
wait_until "the keep choice" screen_has "F3 Keep temp files (yes)"
press F3
wait_until "the keep choice back" screen_has "F3 Keep temp files (no )"
press n
wait_until "the washing to end" screen_has "Washing complete"
press Enter
wait_until "the tree again" screen_lacks "Washing complete"

# The fill files' space comes back once the FUSE folder has closed them, which it does after the
# program's close has returned: the free space is waited for.
free_is_back() { [ "$(free_kib)" = "$before" ]; }
wait_until "the free space of before ($before KiB)" free_is_back
leftovers=$(ls -A "$work/backing")
[ -z "$leftovers" ] || fail "left on the drive: $leftovers"
echo "washdisk: ok"
