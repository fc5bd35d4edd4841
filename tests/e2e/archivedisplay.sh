#!/usr/bin/env bash
# An archiver program run with "Display output" on: two files tagged, Ctrl+F5, the name "shown",
# a until the Info-ZIP archiver, d (Display output yes), Enter, Enter at its command line. The
# program's output stays in the terminal with "Press any key to continue..." until a key, then
# the file window comes back with the new archive, which unzip lists whole.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: archivedisplay.sh BUILD_DIR}
work=$(mktemp -d)
# A copy of its own beside the archiver definitions, started in a folder of its own: the program
# keeps QDR.HST (the dialog's remembered archiver) beside itself.
mkdir -p "$work/bin"
cp "$build/qdr64" "$build/ARCHIVER.RO2" "$work/bin/"
program=$work/bin/qdr64
socket=qdr-archivedisplay-$$

. "$(dirname "$0")/lib/tmux.sh"

need_tools zip unzip

tree=$work/tree
mkdir -p "$tree/files" "$work/home"
echo "the first" >"$tree/files/alpha.txt"
echo "the second" >"$tree/files/-beta."

tmx new-session -d -x 110 -y 32 -s t -c "$work/home" -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" -e "XDG_DATA_HOME=$work/home/data" "$program /LF T:"
wait_until "the tree" screen_has "files"
press End
press Enter
wait_until "the file window" screen_has "alpha.txt"

press t t
press C-F5
wait_until "the name prompt" screen_has "ARCHIVE 2 tagged files to:"
tmx send-keys -t t -l "shown"
press Enter
wait_until "the archive dialog" screen_has "Archiver:"
# The dialog's archiver line; each a shows the next archiver there.
archiver() { tmx capture-pane -p -t t | grep -m1 "Archiver:"; }
for _ in $(seq 1 20); do
  screen_has "Info-ZIP" && break
  shown=$(archiver)
  press a
  wait_until "the next archiver" afresh '[ "$(archiver)" != "$shown" ]'
done
wait_until "the Info-ZIP archiver" screen_has "Info-ZIP"
press d
wait_until "Display output on" screen_has "Display output (yes)"
press Enter
wait_until "the archiver's command line" screen_has "Command: zip"
press Enter
wait_until "the archive written" test -s "$tree/files/shown.zip"
wait_until "the output kept until a key" screen_has "Press any key to continue..."
press Space
wait_until "the archive in the file window" screen_has "shown.zip"
# The listing is read whole first: grep -q ending early would cut unzip off, and pipefail would
# take that for a failure.
listing=$(unzip -l "$tree/files/shown.zip")
grep -q -- "-beta\.$" <<<"$listing" || fail "unzip does not list -beta."
grep -q "alpha.txt" <<<"$listing" || fail "unzip does not list alpha.txt"
echo "archivedisplay: ok"
