#!/usr/bin/env bash
# A logged folder that another program moves away and replaces by a link to a folder outside the
# drive, as a user meets it: the branch of S:\del (a\ and b\) tagged, b swapped from the shell,
# then Ctrl+D without the Trash, and the cursor delete in b. The files of a go, the replaced folder
# is reported by its path, and the outside folder and the folder moved away keep every file.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: swappedfolder.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=o78-swappedfolder-$$

. "$(dirname "$0")/lib/tmux.sh"

count() { find "$1" -maxdepth 1 -type f | wc -l; }

drive=$work/s
mkdir -p "$drive/del/a" "$drive/del/b" "$work/outside" "$work/home"
for i in $(seq -w 1 300); do echo "a $i" > "$drive/del/a/a$i.txt"; done
for i in $(seq -w 1 20); do
  echo "logged $i" > "$drive/del/b/f$i.txt"
  echo "outside $i" > "$work/outside/f$i.txt"
done
outside_before=$(cat "$work/outside"/*)

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=S=$drive" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" -e "XDG_DATA_HOME=$work/home/data" "$program /LF S:"
wait_until "the tree" screen_has "del"

# The branch of del, every file tagged.
press Down
wait_until "the bar on del" screen_has "S:\\del"
press b
wait_until "the branch list" screen_has "a001.txt"
press C-t
wait_until "every file tagged" screen_has "Files            320"

# Another program swaps b for a link to the outside folder.
mv "$drive/del/b" "$drive/del/b.moved"
ln -s "$work/outside" "$drive/del/b"

# Ctrl+D, F4 (the Trash off), N: no question for each file.
press C-d
wait_until "the delete question" screen_has "Use Recycle Bin (yes)"
press F4
wait_until "the Trash off" screen_has "Use Recycle Bin (no )"
press n
wait_until "the replaced folder reported" screen_has "[1921]"
screen_has "S:\\del\\b" || fail "the report names the folder"
press s
wait_until "the run's end" screen_has "FILE      Attributes"
[ "$(count "$drive/del/a")" -eq 0 ] || fail "the files of a were not all deleted"
[ "$(count "$drive/del/b.moved")" -eq 20 ] || fail "the folder moved away lost files"
[ "$(cat "$work/outside"/*)" = "$outside_before" ] || fail "a file behind the link was touched"
[ -L "$drive/del/b" ] || fail "the link is not as the other program left it"
screen_has "♦f01.txt" || fail "b's files stay tagged in the list"

# The cursor delete on one of b's files: reported, nothing behind the link goes.
press d
wait_until "the file question" screen_has "Delete this file?"
press y
wait_until "the replaced folder reported" screen_has "[1921]"
press c
wait_until "the box closed" screen_lacks "[1921]"
[ "$(cat "$work/outside"/*)" = "$outside_before" ] || fail "the cursor delete reached behind the link"
[ "$(count "$drive/del/b.moved")" -eq 20 ] || fail "the folder moved away lost files"
echo "swappedfolder: ok"
