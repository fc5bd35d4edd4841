#!/usr/bin/env bash
# A download that the FTP server cuts short, in a real terminal: the plain test server lists
# big.bin at 1,048,576 bytes, sends 300,000 of them and answers "226" as if the file were whole.
# The copy of big.bin from the site to T:\dst reports it in the error box (the site's drive, the
# network error and the counts), and T:\dst holds neither big.bin nor a temporary file. The server
# drops the connection at the download of gone.bin: the box names the site's file and drive, not
# the local target. A copy of a file the server sends whole arrives whole.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: ftpcutshort.sh BUILD_DIR}
source_dir=$(realpath "$(dirname "$0")/../..")
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-ftpcutshort-$$

. "$(dirname "$0")/lib/tmux.sh"

/usr/bin/python3 -c "import pyftpdlib" 2>/dev/null || { echo "ftpcutshort: python3-pyftpdlib missing; skipped"; exit 77; }

server=""
cleanup_server() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  cleanup
}
trap cleanup_server EXIT
type_text() { tmx send-keys -t t -l "$1"; }

mkdir -p "$work/site" "$work/tree/dst" "$work/home"
head -c 1048576 /dev/urandom > "$work/site/big.bin"
head -c 70000 /dev/urandom > "$work/site/gone.bin"
head -c 70000 /dev/urandom > "$work/site/whole.bin"
coproc site { exec /usr/bin/python3 "$source_dir/tests/tools/plainftpd.py" "$work/site" --cut big.bin:300000 --drop gone.bin; }
server=$site_PID
read -r port <&"${site[0]}"

tmx new-session -d -x 110 -y 32 -s t -c "$work" -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$work/tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" "$program T:"
wait_until "the tree of T:" screen_has "dst"

press l
wait_until "the log-disk prompt" screen_has "LOG DISK DRIVE"
press F6
wait_until "the site dialog" screen_has "LOG FTP/MTP:"
type_text "ftp://user:secret@127.0.0.1:$port/"
press Enter
wait_until "the site logged" screen_has "big.bin"
press Enter
wait_until "the site's files" screen_has "whole.bin"

# The three files tagged and copied to T:\dst.
press C-t
press C-c
wait_until "the copy prompt" screen_has "COPY"
press Enter
wait_until "the destination prompt" screen_has "Enter path"
type_text 'T:\dst'
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press y
wait_until "the error box" screen_has "The transfer ended after 300000 of"
screen_has "Network Error [59]" || fail "the box names no network error"
screen_has "Disk drive Z:" || fail "the box does not name the site's drive"
[ ! -e "$work/tree/dst/big.bin" ] || fail "the cut-short download stands under its name"
# Next file: the server drops the connection at its download, twice.
press n
wait_until "the error box of the dropped download" screen_has "Network name not available"
screen_has "Disk drive Z:" || fail "the box of the dropped download does not name the site's drive"
screen_has $'\u2588 Z:\\gone.bin' || fail "the box of the dropped download does not name the site's file"
# Next file: it comes whole.
press n
wait_until "the whole file" cmp -s "$work/site/whole.bin" "$work/tree/dst/whole.bin"
wait_until "the run's end" screen_lacks "COPYING"
[ "$(ls -A "$work/tree/dst")" = "whole.bin" ] || fail "T:\\dst holds $(ls -A "$work/tree/dst" | tr '\n' ' ')"
echo "ftpcutshort: ok"
