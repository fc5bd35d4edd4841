#!/usr/bin/env bash
# Reaching folders fast in a real terminal, on a tree mapped to its own drive letter: '\' opens the
# Treespec prompt, F2 there opens the browse dialog, whose chosen folder comes back into the prompt
# and becomes current; in the dialog typed capitals search and '[' steps back through the folders
# worked in; then the filter prompt's F5 makes a fuzzy pattern of typed words, and its F9 runs
# Find and Log of "*.h" over the drive, which ends on the first folder that holds a .h file; a
# second run's F4 in the Treespec prompt goes back there.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: finder.sh BUILD_DIR}
fixtures=$(realpath "$(dirname "$0")/../cfg")
work=$(mktemp -d)
socket=qdr-finder-$$

. "$(dirname "$0")/lib/tmux.sh"

# The path line (row 0) after the pane marker in its first cell ('-' while a filter is set).
path_is() { [ "$(tmx capture-pane -p -t t | sed -n 1p | cut -c2- | awk '{print $1}')" = "$1" ]; }

# T:\ > alpha > one > two, beta, src (x.h, main.c) > sub (y.h), docs (readme.txt) > api (z.h).
tree=$work/tree
mkdir -p "$tree/alpha/one/two" "$tree/beta" "$tree/src/sub" "$tree/docs/api"
echo x > "$tree/src/x.h"
echo m > "$tree/src/main.c"
echo y > "$tree/src/sub/y.h"
echo r > "$tree/docs/readme.txt"
echo z > "$tree/docs/api/z.h"

# A copy of the program reads the option file beside it: F2 and F11 browse in every prompt.
cp "$build/qdr64" "$work/qdr64"
cp "$fixtures/current.ini" "$work/QDR.INI"
printf '\001' | dd of="$work/QDR.INI" bs=1 seek=$((0x10B)) conv=notrunc status=none
cp "$build/QDR.HLP" "$work/" 2>/dev/null || true

start_shell 110 32 "cd $work; " "QDRDRIVES=T=$tree"
tmx send-keys -t t "./qdr64 T:" Enter
wait_until "the tree" screen_has "alpha"
path_is 'T:\' || fail "the path line on the root"

# '\' and F2: the browse dialog; Down twice and Enter bring T:\alpha\one back into the prompt.
press '\'
wait_until "the Treespec prompt" screen_has "Treespec:"
press F2
wait_until "the browse dialog" screen_has "og disk"
press Down Down
wait_until "the highlighted path echoed" screen_has 'T:\alpha\one'
press Enter
wait_until "the prompt again" screen_has "Treespec:"
press Enter
wait_until "T:\\alpha\\one current" path_is 'T:\alpha\one'

# In the browse dialog typed capitals search the names ("SR" finds src, shown on the frame line)
# and Enter brings the folder into the prompt; Esc leaves the prompt where it began.
press '\'
wait_until "the Treespec prompt" screen_has "Treespec:"
press F2
wait_until "the browse dialog" screen_has "og disk"
press S R
wait_until "the search on the frame line" screen_has "Search: SR>"
wait_until "T:\\src highlighted" screen_has 'Treespec: T:\src'
press Enter
wait_until "the prompt with T:\\src" screen_has "Treespec: T:\src"
press Escape
wait_until "the tree again" screen_has "\ Treespec"
path_is 'T:\alpha\one' || fail "Esc left the prompt where it began"

# Two folders worked in (their file windows opened) go into the directory history; in the browse
# dialog '[' goes to the newest, a second '[' to the one before. Below the tree a folder shows its
# files (the first is named here), or that its files are not logged yet: then the first Enter
# only logs it, and the next opens the file window.
declare -A first_file=([src]=main [docs]=readme)
for folder in src docs; do
  press Home
  wait_until "the root" path_is 'T:\'
  press '\'
  wait_until "the Treespec prompt" screen_has "Treespec: T:\\"
  press -l "$folder"
  press Enter
  wait_until "T:\\$folder current" path_is "T:\\$folder"
  wait_until "the files of $folder or their absence" \
    afresh 'screen_has "${first_file[$folder]} " || screen_has "Directory contents not logged"'
  if screen_has "Directory contents not logged"; then
    press Enter
    wait_until "the files of $folder logged" screen_has "${first_file[$folder]} "
  fi
  press Enter
  wait_until "the file window of $folder" screen_has "FILE      "
  press Escape
  wait_until "the tree again" screen_has "\ Treespec"
done
press Home
wait_until "the root" path_is 'T:\'
press '\'
wait_until "the Treespec prompt" screen_has "Treespec:"
press F2
wait_until "the browse dialog" screen_has "og disk"
press '['
wait_until "the newest folder of the history" screen_has 'Treespec: T:\docs'
press '['
wait_until "the folder before it" screen_has 'Treespec: T:\src'
press Escape
wait_until "the prompt again" screen_has 'Treespec: T:\'
press Escape
wait_until "the tree again" screen_has "\ Treespec"

# The filter prompt with F9 (drive) and "*.h": Find and Log. F5 first turns the words typed
# into a fuzzy pattern in the field, and again back into the words, the prompt staying open.
press Home
wait_until "the root" path_is 'T:\'
press f
wait_until "the filter prompt" screen_has "F9 ("
press -l 'one two'
press F5
wait_until "the fuzzy pattern" screen_has "Filter: *one*two*.*"
press F5 F5 F5
wait_until "the words again" screen_has "Filter: one two"
press Escape
wait_until "the tree again" screen_lacks "Filter:"
press f
wait_until "the filter prompt" screen_has "F9 ("
press -l '*.h'
wait_until "the typed filter" screen_has "Filter: *.h"
press F9
wait_until "the drive scope" screen_has "F9 (drive)"
press Enter
# The showall window of the matching files opens under the filter "*.h"; the first folder found
# (in sorted order) is current, and the tree comes back on it.
wait_until "the showall window of the found files" screen_has "SHOWALL Statistics"
wait_until "the filter is not shown" screen_has "FILE *.h"
screen_has "main" && fail "a file outside the filter is listed"

press Escape
wait_until "the tree again" screen_has "alpha"
wait_until "Find and Log's first folder" path_is 'T:\docs\api'
press q
wait_until "QDR64 to end or ask" afresh 'screen_has "Are you sure" || screen_has "$"'
if screen_has "Are you sure"; then press y; fi
wait_until "QDR64 to end" screen_has '$'

# The next run: F4 in the Treespec prompt goes to the folder that was current at the last quit.
tmx send-keys -t t "clear; ./qdr64 T:" Enter
wait_until "the tree" screen_has "alpha"
press '\'
wait_until "the Treespec prompt" screen_has "F4 Prev target"
press F4
wait_until "the last folder in the field" screen_has 'Treespec: T:\docs\api\'
press Enter
wait_until "T:\\docs\\api current" path_is 'T:\docs\api'
press q
wait_until "QDR64 to end or ask" afresh 'screen_has "Are you sure" || screen_has "$"'
if screen_has "Are you sure"; then press y; fi
wait_until "QDR64 to end" screen_has '$'
