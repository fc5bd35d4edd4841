#!/usr/bin/env bash
# The destination prompt without highlighted defaults (the option file turns them off): the last
# destination stands in the field as plain text; a name typed there goes on it, and a host path
# typed there takes its place, so that the file goes to that folder and not to a folder of the
# same name below the last destination.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: copyhost.sh BUILD_DIR}
fixtures=$(realpath "$(dirname "$0")/../cfg")
work=$(mktemp -d)
work=$(realpath "$work")
socket=qdr-copyhost-$$

. "$(dirname "$0")/lib/tmux.sh"

type_text() { tmx send-keys -t t -l "$1"; }

# T:\ > dst (sub), src (a.txt, b.txt, c.txt); the host folder out lies outside the drive.
tree=$work/tree
mkdir -p "$tree/dst/sub" "$tree/src" "$work/out" "$work/home"
for f in a b c; do echo "$f" > "$tree/src/$f.txt"; done

# A copy of the program reads the option file beside it: defaults are not highlighted.
cp "$build/qdr64" "$work/qdr64"
cp "$fixtures/current.ini" "$work/QDR.INI"
printf '\000' | dd of="$work/QDR.INI" bs=1 seek=$((0x1D)) conv=notrunc status=none

start_shell 110 32 "cd $work; " "QDRDRIVES=T=$tree" "HOME=$work/home" "XDG_CONFIG_HOME=$work/home/.config"
tmx send-keys -t t "./qdr64 /LF T:" Enter
wait_until "the tree" screen_has "└──src"
press End Enter
wait_until "the file window" screen_has "a.txt"

# copy_current DESTINATION-KEYS...: 'c' on the current file, Enter at the name, the given text
# typed at "to:" and Enter.
copy_current() {
  press c
  wait_until "the copy prompt" screen_has "COPY file:"
  press Enter
  wait_until "the destination prompt" screen_has "to:"
  type_text "$1"
  press Enter
}

copy_current 'T:\dst'
wait_until "a.txt in dst" test -e "$tree/dst/a.txt"
wait_until "the file window after the copy" screen_has "COMMANDS"

press Down
copy_current '\sub'
wait_until "b.txt below the last destination" test -e "$tree/dst/sub/b.txt"
wait_until "the file window after the copy" screen_has "COMMANDS"

press Down
copy_current "$work/out"
wait_until "c.txt in the host folder" test -e "$work/out/c.txt"
[ ! -e "$tree/dst/${work#/}" ] || fail "the host path was made below the last destination"
cmp -s "$tree/src/c.txt" "$work/out/c.txt" || fail "the copy differs"
echo "copyhost: ok"
