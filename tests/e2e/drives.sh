#!/usr/bin/env bash
# The drives in a real terminal, with this machine's own mounts: 'l' opens the log-disk prompt,
# Up its picker, which lists every letter the prompt offers; a typed letter logs that drive
# (root only after F2) and the tree's key bar comes back; '/' shows the information screen of the
# current disk and Esc leaves it.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: drives.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-drives-$$

. "$(dirname "$0")/lib/tmux.sh"

screen() { tmx capture-pane -p -t t; }
bottom_has() { screen | tail -n 3 | grep -qF -- "$1"; }
mkdir -p "$work/tree/alpha/beta" "$work/tree/gamma"
echo data > "$work/tree/alpha/file"

# The machine's automatic letters are on for this check; T: is the test's own tree.
tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 -e QDR_AUTODRIVES=1 -e "QDRDRIVES=T=$work/tree" \
  "$program -- $work/tree/gamma"
wait_until "the tree of T:" screen_has "gamma"

tmx send-keys -t t l
wait_until "the log-disk prompt" screen_has "LOG DISK DRIVE (Logged drives: T)"
letters=$(screen | tail -n 1 | awk '{ for (i = 1; i <= NF && length($i) == 1 && $i ~ /[A-Z]/; i++) printf "%s", $i }')
case $letters in *C*T*) ;; *) fail "the prompt offers '$letters', not C: and T:" ;; esac

tmx send-keys -t t Up
wait_until "the drive picker" screen_has "All marked drives"
wait_until "no Fixed group" screen_has "Fixed"
for ((i = 0; i < ${#letters}; i++)); do
  letter=${letters:i:1}
  screen | grep -qE "[[ ]$letter[] ]: " || fail "the picker does not list $letter:"
done
wait_until "the logged T: is not bracketed" screen_has "[T]: "
tmx send-keys -t t Escape
wait_until "the prompt again" screen_has "LOG DISK DRIVE"
tmx send-keys -t t F2
wait_until "the root-only method" screen_has "F2 Method (root only)"
tmx send-keys -t t C
wait_until "C: logged" screen_has "DISK C:"
wait_until "the tree's key bar back" bottom_has "TREE"

tmx send-keys -t t /
wait_until "the information screen" screen_has "DISK STATISTICS"
wait_until "the information screen does not show C:" screen_has "Disk drive  C:"
wait_until "no system information" screen_has "SYSTEM INFORMATION"
tmx send-keys -t t Escape
wait_until "the tree again" bottom_has "TREE"
screen_has "DISK STATISTICS" && fail "the information screen stays"

tmx send-keys -t t q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
tmx send-keys -t t y
echo "drives: ok"
