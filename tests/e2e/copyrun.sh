#!/usr/bin/env bash
# A tagged copy in a real terminal onto a small tmpfs that fills up: the full disk is reported,
# the error line's options take a new destination and the run goes on there from the file that
# failed, nothing lost or cut. The tmpfs is mounted in a mount namespace of the script's own: it
# needs root, else it is passed over (exit 77), saying why.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: copyrun.sh BUILD_DIR}
skip() {
  echo "copyrun: passed over: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root for its mounts"
if [ -z "${COPYRUN_PRIVATE:-}" ]; then
  COPYRUN_PRIVATE=1 exec unshare -m bash -c 'mount --make-rprivate / && exec bash "$0" "$@"' "$0" "$@"
fi

program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-copyrun-$$

. "$(dirname "$0")/lib/tmux.sh"
cleanup_mounts() {
  tmx kill-server 2>/dev/null || true
  umount -l "$work/small" 2>/dev/null || true
  cleanup
}
trap cleanup_mounts EXIT

type_text() { tmx send-keys -t t -l "$1"; }
count_in() { find "$1" -maxdepth 1 -type f | wc -l; }
# No temporary name and no cut file: every file in folder $1 equals its source in folder $2.
all_whole() {
  local f
  ls -a "$1" | grep -q '^\.qdr' && fail "a temporary name was left in $1"
  for f in "$1"/*; do
    [ -e "$f" ] || continue
    cmp -s "$f" "$2/$(basename "$f")" || fail "$f is not whole"
  done
}

# 24 files of 100 KiB, for a tmpfs of 1 MiB.
mkdir -p "$work/home" "$work/small" "$work/disk" "$work/many"
for i in $(seq -w 1 24); do head -c 102400 /dev/urandom > "$work/many/part$i.bin"; done

mount -t tmpfs -o size=1m tmpfs "$work/small" || fail "no tmpfs"
echo "copyrun: a tmpfs of 1 MiB"

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$work" \
  -e "HOME=$work/home" -e "XDG_CONFIG_HOME=$work/home/.config" "$program /LF T:"
# The tree lists disk, home and many (the mount point is another disk).
wait_until "the tree" screen_has "└──many"

# The full disk: Ctrl-Copy of the 24 parts onto T:\small fills it; the error line's options
# offer a new destination, and the run goes on there from the part that failed.
press End
press Enter
wait_until "the parts" screen_has "part01.bin"
press C-t
press C-c
wait_until "the copy prompt of the parts" screen_has "COPY 24 tagged files as"
press Enter
wait_until "the destination prompt" screen_has "Enter path"
type_text 'T:\small'
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press y
disk_full() { screen_has "Disk Full" || screen_has "Insufficient disk space"; }
wait_until "the full disk" disk_full
on_small=$(count_in "$work/small")
[ "$on_small" -gt 0 ] && [ "$on_small" -lt 24 ] || fail "$on_small parts on the small disk"
press Enter
wait_until "the options" screen_has "new destination"
press Enter
wait_until "the new destination prompt" screen_has "Enter path"
type_text 'T:\disk'
press Enter
wait_until "the replace question for the new destination" screen_has "Automatically replace existing files?"
press y
wait_until "every part somewhere" afresh '[ $(($(count_in "$work/small") + $(count_in "$work/disk"))) -ge 24 ]'
wait_until "the run's end" screen_lacks "COPYING:"
all_whole "$work/small" "$work/many"
all_whole "$work/disk" "$work/many"
for f in "$work"/many/*; do
  b=$(basename "$f")
  if [ -e "$work/small/$b" ] && [ -e "$work/disk/$b" ]; then fail "$b in both places"; fi
  [ -e "$work/small/$b" ] || [ -e "$work/disk/$b" ] || fail "$b was lost"
done
# The run went on from the part that failed: the first part on the new disk follows the last
# one that fits on the small one.
first_new=$(ls "$work/disk" | head -1)
last_small=$(ls "$work/small" | tail -1)
[ "$first_new" \> "$last_small" ] || fail "the new destination begins at $first_new, after $last_small"
echo "copyrun: ok"
