#!/usr/bin/env bash
# The directory commands in a real terminal, on a generated tree mapped to its own drive letter:
# m makes a folder, r renames it, d deletes it to the Trash (HOME and the XDG folders point into
# the script's own folder, so the user's Trash is never touched); the tree, the bar, the counter
# and the statistics panel are checked after each step. Then the filter prompt's regular-expression mode (F7, offered only when the
# PCRE2 library was found at start-up) leaves only the matching files in the panel's figures.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: dircmds.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
# The Recycle Bin is offered on fixed disks only: a memory file system holds the tree elsewhere.
work=$(mktemp -d)
case $(stat -f -c %T "$work") in
  tmpfs | ramfs) rmdir "$work"; work=$(mktemp -d -p "$(realpath "$build")") ;;
esac
socket=qdr-dircmds-$$

. "$(dirname "$0")/lib/tmux.sh"

screen() { tmx capture-pane -p -t t; }
# The counter "n/total" in the frame's top line.
counter_is() { screen | sed -n 2p | grep -qF "┤$1├"; }
# The path line (row 1) shows the current directory.
# The statistics panel: the current directory's name (row 20) and a figure below a heading.
panel_dir_is() { screen | sed -n 20p | grep -qE "│$1 *│\$"; }
panel_figure() { screen | grep -A"$2" -F "$1" | tail -1 | sed -n 's/.*│Files *\([0-9,]*\)│$/\1/p'; }
logged_is() { [ "$(panel_figure Logged 1)" = "$1" ]; }
matching_is() { [ "$(panel_figure Matching 1)" = "$1" ]; }
type_text() { tmx send-keys -t t -l "$1"; }

# T:\ > alpha (f1.txt, f2.c), beta (b.txt), gamma.
tree=$work/tree
mkdir -p "$tree/alpha" "$tree/beta" "$tree/gamma" "$work/home" "$work/data"
echo one > "$tree/alpha/f1.txt"
echo two > "$tree/alpha/f2.c"
echo three > "$tree/beta/b.txt"

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_DATA_HOME=$work/data" -e "XDG_CONFIG_HOME=$work/home/.config" -e "XDG_CACHE_HOME=$work/home/.cache" \
  "$program /LF T:"
wait_until "the tree" screen_has "└──gamma"
counter_is "1/4" || fail "the counter on the root"
logged_is 3 || fail "the logged files at the start"

# m: MAKE under the root; the new folder takes its sorted place at the end of the tree.
press m
wait_until "the make prompt" screen_has "MAKE sub-directory under:"
type_text newdir
press Enter
wait_until "the new folder in the tree" screen_has "└──newdir"
[ -d "$tree/newdir" ] || fail "newdir was not made on disk"
counter_is "1/5" || fail "the counter after the make"
path_is 'T:\' || fail "the bar left the root"
panel_dir_is 'T:\\' || fail "the panel's current directory after the make"
logged_is 3 || fail "the logged files after the make"
press End
wait_until "the bar on the new folder" path_is 'T:\newdir'
panel_dir_is newdir || fail "the panel does not show newdir"

# r: RENAME the new folder.
press r
wait_until "the rename prompt" screen_has "RENAME sub-directory:"
type_text renamed
press Enter
wait_until "the renamed folder in the tree" screen_has "└──renamed"
screen_has "newdir" && fail "the old name is still shown"
[ -d "$tree/renamed" ] && [ ! -e "$tree/newdir" ] || fail "the rename on disk"
path_is 'T:\renamed' || fail "the path line after the rename"
panel_dir_is renamed || fail "the panel after the rename"
counter_is "5/5" || fail "the counter after the rename"

# d: DELETE to the Trash of this script's data folder.
press d
wait_until "the delete question" screen_has "Delete this directory?"
wait_until "the Recycle Bin is not offered" screen_has "F4 Use Recycle Bin"
if screen_has "Use Recycle Bin (no )"; then
  press F4
  wait_until "the Recycle Bin chosen" screen_has "Use Recycle Bin (yes)"
fi
press y
wait_until "the folder gone from the tree" screen_has "└──gamma"
screen_has "renamed" && fail "the deleted folder is still shown"
[ ! -e "$tree/renamed" ] || fail "the folder is still on disk"
[ -d "$work/data/Trash/files/renamed" ] || fail "the folder is not in the Trash"
grep -qF "Path=$tree/renamed" "$work/data/Trash/info/renamed.trashinfo" || fail "the Trash's info entry"
counter_is "4/4" || fail "the counter after the delete"
path_is 'T:\gamma' || fail "the bar is not on the line above"
panel_dir_is gamma || fail "the panel after the delete"
logged_is 3 || fail "the logged files after the delete"

# f with F7: a regular expression; only the .txt files match.
press Home
wait_until "the root" path_is 'T:\'
matching_is 3 || fail "every file matches before the filter"
press f
wait_until "the filter prompt" screen_has "Filter:"
wait_until "no regex mode: the PCRE2 library was not found at start-up" screen_has "F7 Regex"
type_text '.*\.txt'
wait_until "the typed expression" screen_has 'Filter: .*\.txt'
press F7
wait_until "the regex mode" screen_has "F7 Regex (on )"
press Enter
wait_until "the filter applied" matching_is 2
screen_has "Error" && fail "the regular expression was refused"
logged_is 3 || fail "the logged files after the filter"
screen | sed -n 3p | grep -qF '/.*\.txt/' || fail "the panel does not show the filter"

press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press y
echo "directory commands: ok"
