#!/usr/bin/env bash
# The archive window in the real program, as a newcomer tries it: Alt+F5 on a ZIP archive with
# folders (made by 7z) shows its tree and "ARCHIVE Statistics", Enter on a folder opens that
# folder's files, Esc leaves the file window and Esc again gives the pane back as it was. An ARJ
# and an LZH archive open too, and a 7z archive cut into volumes shows the files it holds. Alt+F5 on
# a text file, no archive, shows it in the viewer with the viewer's own bar (tmux reports no key
# releases: the Alt of Alt+F5 is not held any more).
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: archivewindow.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-archivewindow-$$
mkdir -p "$work/bin" "$work/home"
cp "$build/qdr64" "$build/ARCHIVER.RO2" "$work/bin/"
program=$work/bin/qdr64

. "$(dirname "$0")/lib/tmux.sh"
need_tools 7z arj python3

tree=$work/tree
mkdir -p "$tree/arc" "$work/src/docs/notes" "$work/src/pics"
printf 'read me first\n' > "$work/src/readme.txt"
printf 'a note\n' > "$work/src/docs/notes/note1.txt"
printf 'the guide\n' > "$work/src/docs/guide.txt"
printf 'png?\n' > "$work/src/pics/cat.png"
(cd "$work/src" && 7z a -tzip "$tree/arc/demo.zip" readme.txt docs pics >/dev/null)
(cd "$work/src" && arj a "$tree/arc/old.arj" readme.txt >/dev/null)
# A 7z archive cut into volumes (zz.7z.001, .002, ...), last in the list: it opens as the archive
# the volumes hold.
head -c 200000 /dev/urandom > "$work/src/part-one.bin"
(cd "$work/src" && 7z a -bd -v60k "$tree/arc/zz.7z" part-one.bin readme.txt >/dev/null)
# A text file after the volumes: no archive.
printf 'only words here\n' > "$tree/arc/zzz-notes.txt"
# An LZH archive with one stored file (lhasa only reads them).
python3 - "$tree/arc/tiny.lzh" <<'PY'
import struct, sys
def crc16(data):
    c = 0
    for b in data:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c
data, name = b"hello lzh\n", b"hello.txt"
body = b"-lh0-" + struct.pack("<IIHHBBB", len(data), len(data), 0, 0x4A21, 0x20, 0, len(name)) + name
body += struct.pack("<H", crc16(data))
open(sys.argv[1], "wb").write(bytes([len(body), sum(body) & 0xFF]) + body + data + b"\0")
PY

below_clock() { tmx capture-pane -p -t t | sed -e 1d; }
# The screen once it stayed the same for two seconds.
settled() {
  local a b since=$SECONDS deadline=$((SECONDS + ${wait_seconds:-30}))
  a=$(below_clock)
  while ((SECONDS - since < 2 && SECONDS < deadline)); do
    sleep 0.1
    b=$(below_clock)
    [ "$a" = "$b" ] || since=$SECONDS
    a=$b
  done
  printf '%s' "$a"
}
shows() { [ "$(below_clock)" = "$1" ]; }

start_shell 110 32 "cd $work/home; " "QDRDRIVES=T=$tree" "HOME=$work/home" "XDG_DATA_HOME=$work/home/.local/share" \
  "XDG_CONFIG_HOME=$work/home/.config" "XDG_CACHE_HOME=$work/home/.cache"
tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has "arc"
press Down
wait_until "the bar on arc" path_is 'T:\arc'
press Enter
wait_until "the file window" screen_has "demo.zip"
list_screen=$(settled)

# Alt+F5 on the first file, demo.zip: its tree.
press M-F5
wait_until "the archive's statistics" screen_has "ARCHIVE Statistics"
wait_until "its folders" screen_has "docs"
wait_until "the nested folder" screen_has "notes"
wait_until "the archive tree's key bar" screen_has "ARC DIR"
press Down
wait_until "the bar on the first folder, its file below the tree" screen_has "guide "
press Enter
wait_until "the folder's files in a file window" screen_has "ARC FILE"
screen_has "guide " || fail "the folder's file is not listed"
# v shows the entry in the viewer, titled by its name (not by the copy the window extracted).
press v
wait_until "the entry in the viewer" screen_has "the guide"
title=$(tmx capture-pane -p -t t | head -1)
[[ "$title" =~ ^.guide\.txt( |$) ]] || fail "the viewer's title is not the entry's name: $title"
press Escape
wait_until "back in the folder's files" screen_has "ARC FILE"
press Escape
wait_until "back in the archive's tree" screen_has "ARC DIR"
press Escape
wait_until "the pane given back as it was" shows "$list_screen"

# old.arj and tiny.lzh (the list is sorted by name: demo.zip, old.arj, tiny.lzh).
press Down
press M-F5
wait_until "the ARJ archive's file" screen_has "readme.txt"
wait_until "its file window" screen_has "ARC FILE"
press Escape
wait_until "the pane back after the ARJ archive" screen_has "tiny.lzh"
press Down
press M-F5
wait_until "the LZH archive's file" screen_has "hello.txt"
press Escape
wait_until "the pane back after the LZH archive" screen_has "old.arj"
press Down
press M-F5
wait_until "the split archive's first file" screen_has "part-one "
screen_has "readme " || fail "the split archive's second file is not listed"
wait_until "its file window" screen_has "ARC FILE"
press Escape
wait_until "the pane back after the split archive" screen_has "zz.7z.001"

press End
wait_until "the bar on the text file" screen_has "zzz-notes.txt"
press M-F5
wait_until "the text file in the viewer" screen_has "only words here"
view_bar_first() { tmx capture-pane -p -t t | tail -3 | head -1 | grep -q '^VIEW '; }
wait_until "the viewer's own bar" view_bar_first
press Escape
wait_until "the pane back after the viewer" screen_has "zzz-notes.txt"
echo "archivewindow: ok"
