#!/usr/bin/env bash
# The ARCHIVE command as a user meets it, through the built-in engine: three files tagged with t,
# Ctrl+F5, the name "new.7z", Enter, l twice (the level "ultra"), Enter. The archive shows in the
# file window and the archiver's own tool lists the three files in it. Then the same files into
# "new.zip", typed over the name offered again: unzip gives each file its own mode back (rw-r--r--,
# rwxr-xr-x, rw-------).
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: archivecreate.sh BUILD_DIR}
work=$(mktemp -d)
# A copy of its own, started in a folder of its own: the program keeps QDR.HST (the dialog's
# remembered level) beside itself and looks for it in the current folder first.
mkdir -p "$work/bin"
cp "$build/qdr64" "$build/ARCHIVER.RO2" "$work/bin/"
program=$work/bin/qdr64
socket=a46-archivecreate-$$

. "$(dirname "$0")/lib/tmux.sh"

need_tools 7z unzip

tree=$work/tree
mkdir -p "$tree/files" "$work/home"
echo "the first" >"$tree/files/alpha.txt"
echo "the second" >"$tree/files/beta.txt"
echo "the third" >"$tree/files/gamma.txt"
chmod 644 "$tree/files/alpha.txt"
chmod 755 "$tree/files/beta.txt"
chmod 600 "$tree/files/gamma.txt"

tmx new-session -d -x 110 -y 32 -s t -c "$work/home" -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" -e "XDG_DATA_HOME=$work/home/data" "$program /LF T:"
wait_until "the tree" screen_has "files"
press End
press Enter
wait_until "the file window" screen_has "gamma.txt"

press t t t
press C-F5
wait_until "the name prompt" screen_has "ARCHIVE 3 tagged files to:"
tmx send-keys -t t -l "new.7z"
press Enter
wait_until "the dialog on the built-in 7z format" screen_has "7-Zip, built in: .7z"
screen_has "Level (normal " || fail "the level starts at normal"
press l l
wait_until "the level ultra" screen_has "Level (ultra "
press Enter
wait_until "the archive written" test -s "$tree/files/new.7z"
wait_until "the archive in the file window" screen_has "new.7z"
screen_has "alpha.txt" || fail "the archived files stay in the file window"
screen_has "gamma.txt" || fail "the archived files stay in the file window"

listing=$(7z l -slt -ba "$tree/files/new.7z")
for f in alpha.txt beta.txt gamma.txt; do
  grep -qx "Path = $f" <<<"$listing" || fail "7z l does not list $f"
done
7z t -bd "$tree/files/new.7z" >/dev/null || fail "the archive does not test whole"

press C-F5
wait_until "the name prompt again" screen_has "ARCHIVE 3 tagged files to:"
# The field offers the default name again, marked: the typed name replaces it.
tmx send-keys -t t -l "new.zip"
press Enter
wait_until "the dialog on the built-in zip format" screen_has "7-Zip, built in: .zip"
press Enter
wait_until "the zip written" test -s "$tree/files/new.zip"
mkdir "$work/unzipped"
unzip -q "$tree/files/new.zip" -d "$work/unzipped" || fail "unzip does not take the archive"
for want in "alpha.txt -rw-r--r--" "beta.txt -rwxr-xr-x" "gamma.txt -rw-------"; do
  set -- $want
  [ "$(stat -c %A "$work/unzipped/$1")" = "$2" ] || fail "unzip gives $1 the mode $(stat -c %A "$work/unzipped/$1"), not $2"
  cmp -s "$tree/files/$1" "$work/unzipped/$1" || fail "unzip gives $1 other data"
done
echo "archivecreate: ok"
