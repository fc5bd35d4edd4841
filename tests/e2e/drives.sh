#!/usr/bin/env bash
# The drives in a real terminal, with this machine's own mounts: 'l' opens the log-disk prompt,
# Up its picker, which lists every letter the prompt offers in its groups; a typed letter logs
# that drive; '/' shows the information screen of the current disk and Esc leaves it. The
# commands run in tests/tools/drivesdemo, which calls them as the tree window does.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: drives.sh BUILD_DIR}
program=$(realpath "$build/tests/drivesdemo")
conf=$(realpath "$(dirname "$0")/../tmux.conf")
work=$(mktemp -d)
socket=qdr-drives-$$

. "$(dirname "$0")/lib/tmux.sh"
cleanup() {
  tmx kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

screen() { tmx capture-pane -p -t t; }
tmx_pane_dead() { [ "$(tmx display -p -t t '#{pane_dead}')" = 1 ]; }
mkdir -p "$work/tree/alpha/beta" "$work/tree/gamma"
echo data > "$work/tree/alpha/file"

# The machine's automatic letters are on for this check; T: is the test's own tree.
tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 -e QDR_AUTODRIVES=1 -e "QDRDRIVES=T=$work/tree" \
  "$program"
wait_until "the demo" screen_has "drivesdemo:"

tmx send-keys -t t l
wait_until "the log-disk prompt" screen_has "LOG DISK DRIVE"
letters=$(screen | tail -n 1 | awk '{ for (i = 1; i <= NF && length($i) == 1 && $i ~ /[A-Z]/; i++) printf "%s", $i }')
case $letters in *C*T*) ;; *) fail "the prompt offers '$letters', not C: and T:" ;; esac

tmx send-keys -t t Up
wait_until "the drive picker" screen_has "All marked drives"
screen_has "Fixed" || fail "no Fixed group"
for ((i = 0; i < ${#letters}; i++)); do
  letter=${letters:i:1}
  screen | grep -qE "[[ ]$letter[] ]: " || fail "the picker does not list $letter:"
done
tmx send-keys -t t Escape
wait_until "the prompt again" screen_has "LOG DISK DRIVE"
tmx send-keys -t t T
wait_until "T: logged" screen_has "Logged: T  current T:"

tmx send-keys -t t /
wait_until "the information screen" screen_has "DISK STATISTICS"
screen_has "Disk drive  T:" || fail "the information screen does not show T:"
screen_has "SYSTEM INFORMATION" || fail "no system information"
tmx send-keys -t t Escape
wait_until "the screen before" screen_has "drivesdemo:"
screen_has "DISK STATISTICS" && fail "the information screen stays"

tmx send-keys -t t q
wait_until "the end" tmx_pane_dead
echo "drives: ok"
