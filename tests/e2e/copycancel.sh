#!/usr/bin/env bash
# Stopping a tagged copy in a real terminal. The destination is a folder passed through a small
# FUSE file system that holds every write back (lib/slowfs.py), so that the copy lasts long enough
# on any machine to watch its progress line and press Esc. First a Ctrl-Copy of 300 tagged files:
# the progress line shows "Left:", Esc asks "Cancel operation?", Yes ends the run; then, in
# directory-entries mode, a Ctrl-Copy of tagged directories stopped the same way. After each,
# every file that stands under a final name is whole and no temporary name is left. The mounts
# live in a mount namespace of the script's own: it needs root, /dev/fuse and python3-fusepy,
# else it is passed over (exit 77), saying why.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: copycancel.sh BUILD_DIR}
skip() {
  echo "copycancel: passed over: $*"
  exit 77
}
python=/usr/bin/python3
[ "$(id -u)" -eq 0 ] || skip "needs root for its mounts"
[ -c /dev/fuse ] || skip "no /dev/fuse"
"$python" -c 'import fusepy' 2>/dev/null || skip "no python3-fusepy"
if [ -z "${COPYCANCEL_PRIVATE:-}" ]; then
  COPYCANCEL_PRIVATE=1 exec unshare -m bash -c 'mount --make-rprivate / && exec bash "$0" "$@"' "$0" "$@"
fi

program=$(realpath "$build/qdr64")
slowfs=$(realpath "$(dirname "$0")/lib/slowfs.py")
work=$(mktemp -d)
socket=qdr-copycancel-$$
# A busy machine draws slowly: generous limits, which only end a run that has gone wrong.
wait_seconds=120

. "$(dirname "$0")/lib/tmux.sh"
slow_pid=""
cleanup_mounts() {
  tmx kill-server 2>/dev/null || true
  umount -l "$work/tree/slow" 2>/dev/null || true
  if [ -n "$slow_pid" ]; then wait "$slow_pid" 2>/dev/null || true; fi
  cleanup
}
trap cleanup_mounts EXIT

type_text() { tmx send-keys -t t -l "$1"; }
files_in() { find "$1" -type f | wc -l; }
# No temporary name and no cut file below folder $1: every file equals the one at the same place
# below folder $2.
all_whole() {
  local f rel
  if find "$1" -name '.qdr*' | grep -q .; then fail "a temporary name was left in $1"; fi
  while IFS= read -r -d '' f; do
    rel=${f#"$1"/}
    cmp -s "$f" "$2/$rel" || fail "$rel is not whole"
  done < <(find "$1" -type f -print0)
}

tree=$work/tree
mkdir -p "$tree/slow" "$tree/src" "$tree/dirs" "$work/backing" "$work/home"
n=0
while IFS= read -r -d '' f; do
  n=$((n + 1))
  printf -v name 'doc%03d.txt' "$n"
  cp "$f" "$tree/src/$name"
  [ "$n" -ge 300 ] && break
done < <(find /usr/share/doc -type f -size -64k -size +1k -print0 2>/dev/null)
# A machine with few documents: the rest are generated.
while [ "$n" -lt 300 ]; do
  n=$((n + 1))
  printf -v name 'doc%03d.txt' "$n"
  head -c $((2000 + n * 37)) /dev/urandom > "$tree/src/$name"
done
# Three directories of 100 files each, one holding a folder of its own.
for d in d1 d2 d3; do
  mkdir -p "$tree/dirs/$d/inner"
  for i in $(seq -w 1 50); do
    head -c $((3000 + 10#$i * 41)) /dev/urandom > "$tree/dirs/$d/f$i.bin"
    head -c $((2000 + 10#$i * 29)) /dev/urandom > "$tree/dirs/$d/inner/g$i.bin"
  done
done

# Every write onto T:\slow waits 40 ms: 300 files take 12 seconds at the least.
"$python" "$slowfs" "$work/backing" "$tree/slow" 40 &
slow_pid=$!
wait_until "the slow folder's mount" mountpoint -q "$tree/slow"
echo "copycancel: a slow FUSE folder"

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" "$program /LF T:"
wait_until "the tree" screen_has "└──src"

# Ctrl-Copy of the 300 files onto the slow folder, stopped with Esc.
press End
press Enter
wait_until "the file window" screen_has "doc001.txt"
press C-t
press C-c
wait_until "the copy prompt" screen_has "COPY 300 tagged files as"
press Enter
wait_until "the destination prompt" screen_has "to:"
type_text 'T:\slow'
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press y
wait_until "the copy's progress line" screen_has "COPYING:"
wait_until "the time left on the progress line" screen_has "Left:"
press Escape
wait_until "the cancel question" screen_has "Cancel operation?"
copied=$(files_in "$work/backing")
press y
wait_until "the run's end" screen_lacks "COPYING:"
copied=$(files_in "$work/backing")
[ "$copied" -lt 300 ] || fail "the copy ran to its end: $copied files"
all_whole "$work/backing" "$tree/src"
echo "copycancel: the file copy stopped after $copied of 300 files"

# Ctrl-Copy of the three directories in directory-entries mode, stopped with Esc.
rm -rf "${work:?}/backing/"*
press Escape
wait_until "the tree again" screen_has "└──src"
press Home
wait_until "the bar on the root" path_is 'T:\'
press Down
wait_until "the bar on dirs" path_is 'T:\dirs'
press w
press Enter
wait_until "the directory list" screen_has "d3"
press C-t
press C-c
wait_until "the directory copy prompt" screen_has "tagged"
press Enter
wait_until "the destination prompt of the directories" screen_has "to:"
type_text 'T:\slow'
press Enter
wait_until "the replace question of the directories" screen_has "Automatically replace existing files?"
press y
wait_until "the directory copy's progress line" screen_has "COPYING:"
wait_until "a file copied" afresh '[ "$(files_in "$work/backing")" -gt 0 ]'
press Escape
wait_until "the cancel question of the directory copy" screen_has "Cancel operation?"
press y
wait_until "the directory run's end" screen_lacks "COPYING:"
copied=$(files_in "$work/backing")
[ "$copied" -lt 300 ] || fail "the directory copy ran to its end: $copied files"
all_whole "$work/backing" "$tree/dirs"
echo "copycancel: the directory copy stopped, $copied whole files left of 300"
echo "copycancel: ok"
