#!/usr/bin/env bash
# Deleting as a user sees it in a real terminal: Ctrl+D of 50 tagged files without a question per
# file, a directory of the list of directories sent to the Trash with d, and Alt+P pruning a
# branch for good after PRUNE is typed (the tree then deletes the emptied directory itself).
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: deletes.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=ops32-deletes-$$

. "$(dirname "$0")/lib/tmux.sh"

type_text() { tmx send-keys -t t -l "$1"; }
count_in() { find "$1" -maxdepth 1 -type f | wc -l; }
holds() { [ "$(count_in "$1")" -eq "$2" ]; }

tree=$work/tree
mkdir -p "$tree/a_br/sub1/deeper" "$tree/a_br/sub2" "$tree/b_dirs/gone" "$tree/b_dirs/keep" "$tree/c_src" "$work/home"
for i in $(seq -w 1 50); do echo "file $i" > "$tree/c_src/f$i.txt"; done
echo inside > "$tree/b_dirs/gone/inside.txt"
echo here > "$tree/b_dirs/here.txt"  # the file window opens on a folder with a file
echo one > "$tree/a_br/sub1/deeper/x.txt"
echo two > "$tree/a_br/sub2/y.txt"
echo top > "$tree/a_br/z.txt"

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" -e "XDG_DATA_HOME=$work/home/data" "$program /LF T:"
wait_until "the tree" screen_has "c_src"

# Ctrl+D, N: every tagged file goes without a question.
press End
press Enter
wait_until "the file window" screen_has "f01.txt"
press C-t
press C-d
wait_until "the tagged delete prompt" screen_has "DELETE 50 tagged files"
press n
wait_until "all 50 deleted" holds "$tree/c_src" 0
press Escape
wait_until "the tree again" screen_has "b_dirs"

# d on a listed directory, to the Trash (the question offers F4, on by default).
press Up Up Up
press Enter
wait_until "the file window of b_dirs" screen_has "here.txt"
press w
wait_until "the list of directories" screen_lacks "here.txt"
press d
wait_until "the directory delete question" screen_has "Delete this directory?"
screen_has "Use Recycle Bin (yes)" || fail "the Trash is offered and on"
press y
wait_until "the directory in the Trash" test -e "$work/home/data/Trash/files/gone/inside.txt"
[ ! -e "$tree/b_dirs/gone" ] || fail "the directory stayed"
grep -q "^Path=$tree/b_dirs/gone\$" "$work/home/data/Trash/info/gone.trashinfo" || fail "the Trash entry"
press w
press Escape
wait_until "the tree after the directory delete" screen_lacks "gone"

# Alt+P on a_br: F4 switches the Trash off, PRUNE is typed, the branch goes; then the emptied
# directory itself after its own question.
press Home
press Down
wait_until "the bar on a_br" screen_has "T:\\a_br"
press M-p
wait_until "the prune prompt" screen_has "Enter the word PRUNE:"
press F4
type_text 'prune'
press Enter
wait_until "the branch pruned" test ! -e "$tree/a_br/sub1"
# The walk goes bottom-up: the current directory's own files go after its branches.
wait_until "the current directory's files gone" test ! -e "$tree/a_br/z.txt"
wait_until "the question for the directory itself" screen_has "Delete this directory?"
press y
wait_until "the directory itself deleted" test ! -e "$tree/a_br"
[ -e "$tree/b_dirs/keep" ] && [ -e "$tree/c_src" ] || fail "a directory outside the branch went"
echo "deletes: ok"
