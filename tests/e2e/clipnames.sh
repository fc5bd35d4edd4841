#!/usr/bin/env bash
# Copying names to the clipboard reaches the terminal's clipboard (OSC 52): tmux keeps what the
# program copied as its newest paste buffer.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: clipnames.sh BUILD_DIR}
program=$(realpath "$build/tests/clipdemo")
socket=qdr-clipnames-$$
folder=$(mktemp -d "${TMPDIR:-/tmp}/qdrclip.XXXXXX")

. "$(dirname "$0")/lib/tmux.sh"
trap 'tmx kill-server 2>/dev/null || true; rm -rf "$folder"' EXIT

echo a >"$folder/alpha.txt"
buffer_is() { [ "$(tmx show-buffer 2>/dev/null)" = "$1" ]; }

tmx start-server
tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$folder" -e QDR_AUTODRIVES=0 "$program"
wait_until "the prompt" screen_has "Copy to clipboard:"

tmx send-keys -t t -l "n"
wait_until "the copy" screen_has "Copied N"
wait_until "the name in the terminal's clipboard" buffer_is "alpha.txt"

tmx send-keys -t t -l "f"
wait_until "the second copy" screen_has "Copied F"
wait_until "the full path, as other programs name it, in the terminal's clipboard" buffer_is "$folder/alpha.txt"

tmx send-keys -t t Escape
wait_until "the program to end" pane_dead
echo "clipnames: ok"
