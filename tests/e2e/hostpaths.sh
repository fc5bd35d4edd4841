#!/usr/bin/env bash
# Paths of this system where a person types or reads one, tried as a new user would: a folder named
# on the command line as the shell gives it is logged; an unknown option is seen before the screen
# opens; Alt+Z saves to and loads from a host path typed at its prompt; the treespec prompt goes to
# a host path typed with slashes, and through F6 to the desktop folder; COMPARE's second file is a
# host path; /QV names a saved file in mixed case by its host path, and says why when it cannot be
# read; Ctrl+Ins hands other programs the host path (the terminal's clipboard, which tmux keeps as
# its newest paste buffer); QTEMP names the run's temporary folder by a host path, and one it
# cannot use is named.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: hostpaths.sh BUILD_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/qdrhost.XXXXXX")
work=$(realpath "$work")
# A private copy of the program: its data folder (QDR.HST, TEMP.QLOG) is its own folder.
mkdir -p "$work/bin" "$work/home/.config" "$work/Tree/alpha" "$work/Tree/beta/moved here/inner" "$work/Tree/beta/moved" \
  "$work/qtemp" "$work/Other"
echo notes >"$work/Tree/alpha/notes.txt"
echo notes >"$work/Other/notes.txt"
cp "$build/qdr64" "$work/bin/qdr64"
program=$work/bin/qdr64
socket=qdr-hostpaths-$$

. "$(dirname "$0")/lib/tmux.sh"

# The program in session "t" with the further arguments and the environment of start_env (-e
# NAME=value each); no letters but C: (which is "/").
start_env=()
start() {
  tmx kill-session -t t 2>/dev/null || true
  tmx new-session -d -x 120 -y 32 -s t -c "$work/home" -e LC_ALL=C.UTF-8 -e QDR_AUTODRIVES=0 \
    -e "HOME=$work/home" -e "XDG_CONFIG_HOME=$work/home/.config" "${start_env[@]}" "$program $*"
  tmx set-option -t t remain-on-exit on >/dev/null
}
quit() {
  press -l q
  wait_until "the quit question" screen_has "Are you sure you wish to exit?"
  press -l y
  wait_until "the program to end" pane_dead
}
buffer_is() { [ "$(tmx show-buffer 2>/dev/null)" = "$1" ]; }
drive_form=$(printf 'C:%s' "$work" | tr / '\\')

tmx start-server

# A folder named as it stands is logged, though its name begins like the /T option ("/tmp/...").
start "$work/Tree"
wait_until "the folder logged" screen_has "$drive_form\\Tree"
wait_until "its subfolders" screen_has "beta"
screen_lacks "Invalid option" || fail "the folder was taken for an option"

# Ctrl+Ins, F: the current folder goes out as this system names it.
press C-Insert
wait_until "the clipboard prompt" screen_has "Copy to clipboard:"
press -l f
wait_until "the host path in the terminal's clipboard" buffer_is "$work/Tree/"

# Alt+Z, R: save and resume under a host path typed over the name shown.
press M-z
wait_until "the volumes dialog" screen_has "QLOG VOLUMES:"
press -l r
wait_until "the name prompt" screen_has "Save current info to file"
press Home C-End
press -l "$work/Saved.qlog"
press Enter
wait_until "the file written" test -s "$work/Saved.qlog"
screen_lacks "Make new path?" || fail "a host path was taken for a missing folder"

# Alt+Z, L: loading it back by its host path.
mkdir "$work/Tree/gamma"
press M-z
wait_until "the volumes dialog" screen_has "QLOG VOLUMES:"
press -l l
wait_until "the name prompt" screen_has "Load saved info from this file"
press Home C-End
press -l "$work/Saved.qlog"
press Enter
wait_until "the loaded tree" screen_has "beta"
screen_lacks "Cannot load" || fail "the saved file was not loaded"
[ -s "$work/Saved.qlog" ] || fail "a named file must stay after loading"

# \: a host path typed with slashes over the path shown, a blank inside a name, lands there.
press '\'
wait_until "the treespec prompt" screen_has "Treespec:"
press -l "$work/Tree/beta/moved here/inner"
wait_until "the typed path followed" screen_has "Treespec: $work/Tree/beta/moved here/inner"
press Enter
wait_until "the folder reached" path_is "$drive_form\\Tree\\beta\\moved"
screen_has "$drive_form\\Tree\\beta\\moved here\\inner" || fail "not on the folder typed"

# \ and F6: the Desktop line of the folders menu leads to this system's desktop folder.
mkdir -p "$work/home/Desktop"
press '\'
wait_until "the treespec prompt" screen_has "Treespec:"
press F6
wait_until "the folders menu" screen_has "All Users Profile"
press Home Down Enter
wait_until "the desktop followed" screen_has "Treespec: $drive_form\\home\\Desktop\\"
press Enter
wait_until "the desktop reached" path_is "$drive_form\\home\\Desktop"
quit

# COMPARE (j) in a file window: a host path typed over the folder offered names the second file.
start "$work/Tree/alpha"
wait_until "the tree" path_is "$drive_form\\Tree\\alpha"
press Enter
wait_until "the file window" screen_has "notes.txt"
press j
wait_until "the COMPARE prompt" screen_has "COMPARE file:"
press -l "$work/Other/notes.txt"
press Enter
wait_until "the files compared" screen_has "Files are identical"
screen_lacks "Path Not Found" || fail "the typed path was added to the folder"
press Enter
quit

# QTEMP as a host path: the run's folder is made below it and removed at the end.
start_env=(-e "QTEMP=$work/qtemp")
start "$work/Tree"
wait_until "the tree" screen_has "beta"
screen_lacks "must be created" || fail "QTEMP was refused"
[ -d "$work/qtemp/QTMP000" ] || fail "no temporary folder below QTEMP"
quit
wait_until "the temporary folder removed" test ! -e "$work/qtemp/QTMP000"

# A QTEMP that names no folder is named below the message; Enter goes on to the tree.
start_env=(-e "QTEMP=$work/missing")
start "$work/Tree"
wait_until "the message" screen_has "An environment variable named QTEMP, TEMP or TMP must be created"
screen_has "QTEMP=$work/missing cannot be used" || fail "the value is not named"
press Enter
wait_until "the tree" screen_has "beta"
quit
start_env=()

# /QV with a host path in mixed case restores that file (the folder made since is not in it).
start "/QV$work/Saved.qlog"
wait_until "the restored tree" screen_has "beta"
screen_lacks "gamma" || fail "the disk was logged instead of the saved file"
quit

# A /QV file that cannot be read says so, with the reason.
start "/QV$work/Missing.qlog" "$work/Tree"
wait_until "the reason" screen_has "File Not Found"
tmx kill-session -t t

# An unknown option is shown before the screen opens, until Enter.
start /zap-option "$work/Tree"
wait_until "the invalid option's line" screen_has "/zap-option - Invalid option, ignored."
wait_until "the wait for Enter" screen_has "Press [Enter] to continue..."
press Enter
wait_until "the tree" screen_has "beta"
quit
echo "hostpaths: ok"
