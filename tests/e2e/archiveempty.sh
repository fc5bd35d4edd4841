#!/usr/bin/env bash
# The last file of an archive deleted in its window, in the real program: Alt+F5 on a ZIP archive
# holding one file, d and Y delete the file through the shipped ZIP definition, the window asks
# "Delete empty Archive file?", and Y deletes the archive file itself and leaves the window; the
# folder's list no longer shows it. A second archive answered N stays, emptied.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: archiveempty.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-archiveempty-$$
mkdir -p "$work/bin" "$work/home"
cp "$build/qdr64" "$build/ARCHIVER.RO2" "$work/bin/"
program=$work/bin/qdr64

. "$(dirname "$0")/lib/tmux.sh"
need_tools zip unzip

tree=$work/tree
mkdir -p "$tree/arc" "$work/src"
printf 'the only file\n' > "$work/src/only.txt"
(cd "$work/src" && zip -q "$tree/arc/gone.zip" only.txt && zip -q "$tree/arc/kept.zip" only.txt)

start_shell 110 32 "cd $work/home; " "QDRDRIVES=T=$tree" "HOME=$work/home" "XDG_DATA_HOME=$work/home/.local/share" \
  "XDG_CONFIG_HOME=$work/home/.config" "XDG_CACHE_HOME=$work/home/.cache"
tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has "arc"
press Down
wait_until "the bar on arc" path_is 'T:\arc'
press Enter
wait_until "the file window" screen_has "gone.zip"

for answer in y n; do
  press M-F5
  wait_until "the archive's files" screen_has "ARC FILE"
  press d
  wait_until "the delete question" screen_has "Delete this file?"
  press y
  wait_until "the archive question" screen_has "Delete empty Archive file?"
  press "$answer"
  if [ "$answer" = y ]; then
    wait_until "back in the folder" screen_lacks "ARC FILE"
    wait_until "the archive gone from the list" screen_lacks "gone.zip"
    [ ! -e "$tree/arc/gone.zip" ] || fail "the emptied archive is still there"
    press Down
  else
    wait_until "the question answered" screen_lacks "Delete empty Archive file?"
    [ -e "$tree/arc/kept.zip" ] || fail "the archive answered N is gone"
    press Escape
    wait_until "back in the folder" screen_lacks "ARC FILE"
  fi
done

press Escape
wait_until "the tree" screen_has "TREE      Avail"
echo "archiveempty: ok"
