#!/usr/bin/env bash
# Errors met while work runs, in a real terminal: a tree of 2,000 small files in 20 folders holds
# a broken link in each folder, spread through the name order. A tagged copy of one folder, a
# copy of the whole branch and a content search (Ctrl+S) over it each stop at the links with the
# error box standing over the progress screen, and once it is answered (N, or S and K for the
# same error from then on) the files after the link arrive or are searched.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: busyerrors.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-busyerrors-$$

. "$(dirname "$0")/lib/tmux.sh"

type_text() { tmx send-keys -t t -l "$1"; }
count_in() { find "$1" -maxdepth 1 -type f | wc -l; }
holds() { [ "$(count_in "$1")" -eq "$2" ]; }
# The figure under a caption of the statistics panel ("Tagged"): its Files line.
panel_files() {
  tmx capture-pane -p -t t | awk -v cap="$1" '$0 ~ cap { t = 1; next } t && /Files/ { n = $NF; sub(/│$/, "", n); print n; exit }'
}
# The error box of a broken link stands over the run: its error line, the link's path and the
# run's own rows below it ($2: the caption of the run's first command row).
box_over_run() {
  screen_has "Error: File Not Found [2]" && screen_has "$1" && screen_has "$2" && screen_has "Esc Cancel"
}

# T:\src\dNN holds dNN_f001.txt to dNN_f100.txt and the broken link dNN_fKKKb.txt, KKK = 4 NN + 5,
# so that the links fall between files all through the name order; every dNN_f100.txt, the last
# file of its folder and after its link, holds the word the search looks for.
tree=$work/tree
mkdir -p "$tree/all" "$tree/one" "$work/home"
for d in $(seq -w 1 20); do
  mkdir -p "$tree/src/d$d"
  for f in $(seq -w 1 100); do echo "file $f of folder $d" > "$tree/src/d$d/d${d}_f$f.txt"; done
  echo "a needle in folder $d" >> "$tree/src/d$d/d${d}_f100.txt"
  ln -s "$work/nowhere/gone" "$tree/src/d$d/d${d}_f$(printf '%03d' $((10#$d * 4 + 5)))b.txt"
done

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" "$program /LF T:"
wait_until "the tree" screen_has "├──all"

# A tagged copy of one folder: the box at its link, N, and every file after it arrives.
press End
press Enter
wait_until "the folder's files" screen_has "d20_f001.txt"
press C-t
press C-c
wait_until "the copy prompt of the folder" screen_has "COPY 101 tagged files as"
press Enter
wait_until "the destination prompt" screen_has "to:"
type_text 'T:\one'
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press y
wait_until "the box over the folder's copy" box_over_run 'T:\src\d20\d20_f085b.txt' "COPYING:"
press n
wait_until "the folder's 100 files" holds "$tree/one" 100
wait_until "the copy's end" screen_lacks "COPYING:"
screen_lacks "Error:" || fail "an error still on screen after the copy"
[ -e "$tree/one/d20_f100.txt" ] || fail "the last file of the folder did not arrive"

# A copy of the whole branch: the box at the first link (N), at the second (S, the same error
# skipped from then on), and all 2,000 files arrive.
press Enter
wait_until "the tree again" screen_has "TREE "
press Home
press Down Down Down
wait_until "src under the bar" path_is 'T:\src'
press b
wait_until "the branch window" screen_has "d01_f001.txt"
press C-t
press C-c
wait_until "the copy prompt of the branch" screen_has "COPY 2020 tagged files as"
press Enter
wait_until "the destination prompt" screen_has "to:"
type_text 'T:\all'
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press y
wait_until "the box at the first link" box_over_run 'T:\src\d01\d01_f009b.txt' "COPYING:"
press n
wait_until "the box at the second link" box_over_run 'T:\src\d02\d02_f013b.txt' "COPYING:"
press s
wait_until "the branch's 2,000 files" holds "$tree/all" 2000
wait_until "the branch copy's end" screen_lacks "COPYING:"
screen_lacks "Error:" || fail "an error still on screen after the branch copy"
[ -e "$tree/all/d20_f100.txt" ] || fail "the branch's last file did not arrive"

# The content search over the branch: the box at the first link (N untags it), at the second
# (K: the same error skipped from then on, the tags kept), and the files after them are
# searched: the 20 files with the word and the 19 links kept stay tagged.
press C-t
press C-s
wait_until "the search prompt" screen_has "SEARCH 2020 tagged files for:"
type_text needle
press Enter
wait_until "the box of the search at the first link" box_over_run 'T:\src\d01\d01_f009b.txt' "Searching for"
press n
wait_until "the box of the search at the second link" box_over_run 'T:\src\d02\d02_f013b.txt' "Searching for"
press k
wait_until "the search's end" screen_lacks "Searching for"
screen_lacks "Error:" || fail "an error still on screen after the search"
wait_until "the found files and the kept links tagged" afresh '[ "$(panel_files Tagged)" = 39 ]'
echo "busyerrors: ok"
