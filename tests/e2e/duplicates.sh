#!/usr/bin/env bash
# The duplicates finder in a real terminal, as a new user would: a showall list of three folders
# holding copies, files of one size with other bytes, and empty files. Alt+F4, Binary content with
# the empty files left out: only the copies stay, the pane marker shows '#', and the disk is as it
# was. Alt+F4, All files: the whole list again. Then Duplicate names.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: duplicates.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-duplicates-$$

. "$(dirname "$0")/lib/tmux.sh"

mkdir -p "$work/bin"
cp "$build/qdr64" "$work/bin/"
program=$work/bin/qdr64

tree=$work/tree
mkdir -p "$tree/a" "$tree/b" "$tree/c"
echo "the same words" >"$tree/a/first.txt"
cp "$tree/a/first.txt" "$tree/b/copy-of-first.txt"
cp "$tree/a/first.txt" "$tree/c/again.txt"
echo "the sane words" >"$tree/b/lookalike.txt"   # the size of the copies, other bytes
echo "one of a kind, longer" >"$tree/a/unique.txt"
echo "another one" >"$tree/c/unique.txt"          # a name that repeats, other bytes
: >"$tree/a/empty1"
: >"$tree/b/empty2"
before=$(cd "$tree" && find . -exec stat -c '%n %s %Y %a' {} + | sort; find . -type f -exec md5sum {} + | sort)

start_shell 110 34 "cd $work/bin; " "QDRDRIVES=T=$tree" "HOME=$work"
press "$program /LF T:" Enter
wait_until "the tree" screen_has "├──a"
press s
wait_until "the showall list" screen_has "lookalike.txt"

press M-F4
wait_until "the DUPLICATES prompt" screen_has "Show files with:"
screen_has "Duplicate names  Binary content  siZe  Unique names" || fail "the first row of the prompt"
press b
wait_until "the content options" screen_has "0-byte files (yes)"
press 0
wait_until "empty files out" screen_has "0-byte files (no )"
press Enter
wait_until "the copies alone" screen_lacks "lookalike.txt"
screen_has "copy-of-first.txt" || fail "a copy is missing"
screen_has "again.txt" || fail "a copy is missing"
screen_has "first.txt" || fail "a copy is missing"
screen_lacks "unique.txt" || fail "a file without a copy stayed"
screen_lacks "empty1" || fail "an empty file stayed"
[ "$(tmx capture-pane -p -t t | head -c 1)" = "#" ] || fail "the pane marker"
after=$(cd "$tree" && find . -exec stat -c '%n %s %Y %a' {} + | sort; find . -type f -exec md5sum {} + | sort)
[ "$before" = "$after" ] || fail "the search changed the disk"

press M-F4
wait_until "the prompt again" screen_has "Show files with:"
press a
wait_until "the whole list" screen_has "lookalike.txt"
[ "$(tmx capture-pane -p -t t | head -c 1)" != "#" ] || fail "the marker stayed"

# By name: the two unique.txt (other bytes) stay, and nothing else.
press M-F4
wait_until "the prompt again" screen_has "Show files with:"
press d
wait_until "names alone" screen_lacks "lookalike.txt"
[ "$(tmx capture-pane -p -t t | grep -c 'unique.txt')" -ge 2 ] || fail "the two unique.txt"
screen_lacks "first.txt" || fail "a name without a twin stayed"

press Escape
wait_until "the tree" screen_has "├──a"
press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press y
wait_until "the shell" screen_has '$ '
