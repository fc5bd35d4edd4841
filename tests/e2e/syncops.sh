#!/usr/bin/env bash
# The branch compare and the mirror in a real terminal, as a new user would: two copies of a
# documentation tree, three files changed in one and a file only in the other, compared with
# Alt+C (Unique, Binary differ): those four are tagged and the disk is as it was. Then Alt+M One
# way onto a folder holding an extra file: the CAUTION question, the copy, and the extra file gone.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: syncops.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-syncops-$$

. "$(dirname "$0")/lib/tmux.sh"

# QDR.HST (which remembers the compare's options) lives beside the program: a private copy.
mkdir -p "$work/bin"
cp "$build/qdr64" "$work/bin/"
program=$work/bin/qdr64

tree=$work/tree
other=$work/other
mkdir -p "$tree/a/docs/one" "$tree/a/docs/two" "$tree/mirror" "$other"
for i in $(seq 1 40); do
  echo "page $i of the manual" >"$tree/a/docs/one/page$i.txt"
  echo "note $i" >"$tree/a/docs/two/note$i.txt"
done
cp -r "$tree/a" "$tree/b"
echo "changed" >>"$tree/b/docs/one/page3.txt"
echo "changed" >>"$tree/b/docs/two/note7.txt"
printf 'X' | dd of="$tree/b/docs/one/page9.txt" bs=1 seek=2 conv=notrunc 2>/dev/null
echo "only here" >"$tree/a/docs/only-in-a.txt"
echo "extra" >"$tree/mirror/extra.txt"
before=$(cd "$tree" && find . -type f -exec md5sum {} + | sort)

start_shell 110 34 "cd $work/bin; " "QDRDRIVES=T=$tree;V=$other" "HOME=$work"
press "$program /LF T:" Enter
wait_until "the tree" screen_has "├──a"

# Alt+C on a: the other root, then Unique on, Newer off, Binary differ.
press Down
wait_until "the bar on a" screen_has "T:\\a"
press M-c
wait_until "the COMPARE prompt" screen_has "COMPARE branch:"
press 'T:\b' Enter
wait_until "the options" screen_has "criteria:"
screen_lacks "Enter path" || fail "the path prompt's hints are gone"
# From the defaults: Unique and Newer are on; Newer off and Binary twice (differ).
press F12 n b b
wait_until "binary differ" screen_has "Binary (differ)"
press Enter
wait_until "four files tagged" screen_has "Files              4"
after=$(cd "$tree" && find . -type f -exec md5sum {} + | sort)
[ "$before" = "$after" ] || fail "the compare changed the disk"

# Alt+M One way from a to the folder mirror (relative paths).
press M-m
wait_until "the MIRROR prompt" screen_has "MIRROR:"
# The last destination stands highlighted in the field: the typed path replaces it.
press 'T:\mirror' F8
wait_until "One way" screen_has "One way"
press Enter
wait_until "the path mode" screen_has "Paths are"
press r Enter
wait_until "the caution" screen_has "CAUTION: This will delete non-matching destination"
press y
wait_until "the copy" test -f "$tree/mirror/docs/one/page40.txt"
wait_until "the extra file gone" test ! -e "$tree/mirror/extra.txt"
diff -r "$tree/a" "$tree/mirror" >/dev/null || fail "the mirror differs from its source"

# Alt+G on the mirror (the bar moved up from the tree's last line) to V:\ , another drive.
# The path on the path line.
path() { local first; read -r first _ <<<"$(screen_row 1)"; printf '%s' "$first"; }
press End
wait_until "the bar on the tree's last line, in the mirror's branch" afresh '[[ $(path) == "T:\\mirror\\"* ]]'
# Each Up is pressed once the one before has moved the bar.
for _ in $(seq 1 12); do
  path_is 'T:\mirror' && break
  bar=$(path)
  press Up
  wait_until "the bar to move up from $bar" afresh '[ "$(path)" != "$bar" ]'
done
wait_until "the bar on mirror" path_is 'T:\mirror'
press M-g
wait_until "the GRAFT prompt" screen_has "GRAFT branch:"
press 'V:\' Enter
wait_until "the copy on V:" test -f "$other/mirror/docs/one/page40.txt"
wait_until "the old place gone" test ! -e "$tree/mirror"
diff -r "$tree/a" "$other/mirror" >/dev/null || fail "the grafted branch differs from its source"

press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press y
wait_until "the shell" screen_has '$ '
