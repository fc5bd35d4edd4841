#!/usr/bin/env bash
# Saved volumes in a real terminal: a generated tree on its own letter is logged, saved with Alt+Z
# "save and Quit", and the next start shows the same tree from TEMP.QLOG without logging the disk
# (a folder made in between does not appear), after which the file is gone.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: qlogvolumes.sh BUILD_DIR}
conf=$(realpath "$(dirname "$0")/../tmux.conf")
work=$(mktemp -d "${TMPDIR:-/tmp}/qdrqlog.XXXXXX")
# The data folder (where QDR.HST and TEMP.QLOG live) is the program's own folder: a private copy
# keeps the build folder and other scripts out of it; the session starts in the private home, so
# no QDR.HST of another folder is found first.
mkdir -p "$work/bin"
cp "$build/qdr64" "$work/bin/qdr64"
program=$work/bin/qdr64
socket=qdr-qlog-$$

. "$(dirname "$0")/lib/tmux.sh"
cleanup() {
  tmx kill-server 2>/dev/null || true
  remove_work
}
trap cleanup EXIT

pane_dead() { [ "$(tmx display -p -t t '#{pane_dead}')" = 1 ]; }
saved_file() { find "$work/bin" "$work/home" -name TEMP.QLOG | head -1; }
has_saved_file() { [ -n "$(saved_file)" ]; }
start() {
  tmx new-session -d -x 110 -y 32 -s t -c "$work/home" -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e QDR_AUTODRIVES=0 \
    -e "HOME=$work/home" -e "XDG_DATA_HOME=$work/home/.local/share" -e "XDG_CONFIG_HOME=$work/home/.config" \
    -e "XDG_CACHE_HOME=$work/home/.cache" "$program T:"
  tmx set-option -t t remain-on-exit on >/dev/null
}

# T:\ > alpha > inner, beta, gamma.
tree=$work/tree
mkdir -p "$tree/alpha/inner" "$tree/beta" "$tree/gamma" "$work/home/.config"
echo one > "$tree/alpha/f1.txt"

tmx start-server
start
wait_until "the tree" screen_has "└──gamma"
wait_until "the whole disk was not logged" screen_has "inner"

# Alt+Z, then Z: save and quit at once under the default name; the quit is confirmed.
tmx send-keys -t t M-z
wait_until "the volumes dialog" screen_has "QLOG VOLUMES:"
tmx send-keys -t t -l Z
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
tmx send-keys -t t -l y
wait_until "the program to end" pane_dead
has_saved_file || fail "TEMP.QLOG was not written"

# The next start restores the saved tree without reading the disk.
mkdir "$tree/delta"
tmx kill-session -t t
start
wait_until "the restored tree" screen_has "└──gamma"
wait_until "the restored tree lost a level" screen_has "inner"
screen_has "delta" && fail "the tree was logged from the disk, not restored"
has_saved_file && fail "the default file was not deleted after loading"

tmx send-keys -t t -l q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
tmx send-keys -t t -l y
wait_until "the program to end" pane_dead
echo "qlogvolumes: ok"
