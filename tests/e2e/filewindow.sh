#!/usr/bin/env bash
# The file window in a real terminal, on a generated tree mapped to its own drive letter: Enter
# opens a folder's files, the cursor keys move (the position counter follows), t, u, Ctrl+T,
# Ctrl+U, the Alt+T ranges and Alt+T by attributes tag and untag (the panel's tagged figure always
# agrees with the tag marks on the screen), typed letters find names, Alt+Z and Alt+R open their
# dialogs over the window and Esc comes back, Ctrl+F4 lists the tagged files only, F8 shows both panes, Esc
# returns to the tree on the same folder; and a folder deleted outside the program while its
# window is open is refreshed away without a crash.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: filewindow.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-filewindow-$$

. "$(dirname "$0")/lib/tmux.sh"
cleanup() {
  tmx kill-server 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  remove_work
}
trap cleanup EXIT

screen() { tmx capture-pane -p -t t | sed -e 's/ *$//'; }
# The position counter "┤n/total├" in the window's bottom frame line (the tagged count may
# stand before n).
counter_is() { [[ "$(screen | grep -E '^└')" =~ ┤([0-9]+\ )?$1├ ]]; }
# The tagged files the statistics panel shows, and the tag marks the list shows.
panel_tagged() { screen | awk '/Tagged/ { t = 1; next } t && /Files/ { n = $NF; sub(/│$/, "", n); print n; exit }' | tr -dc 0-9; }
marks() { local s; s=$(screen); grep -c '♦' <<< "$s" || true; }
tagged_is() {
  [ "$(panel_tagged)" = "$1" ] && [ "$(marks)" = "$1" ]
}
# How often a text stands on the screen.
shown_times() { local s; s=$(screen); [ "$(grep -o -F -- "$1" <<< "$s" | wc -l)" = "$2" ]; }

# T:\ > files (eight files, fig.txt read-only), other.
tree=$work/tree
mkdir -p "$tree/files" "$tree/other/gone"
for n in apple banana cherry date elder fig grape; do echo "$n" > "$tree/files/$n.txt"; done
echo notes > "$tree/files/notes.doc"
chmod a-w "$tree/files/fig.txt"
echo x > "$tree/other/gone/a.txt"
echo y > "$tree/other/gone/b.txt"

start_shell 110 32 "" "QDRDRIVES=T=$tree"

tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has "└──other"
press Down
wait_until "the bar on files" path_is 'T:\files'

# Enter opens the files; the cursor keys move.
press Enter
wait_until "the file window" screen_has "notes.doc"
wait_until "the cursor on the first file" counter_is "1/8"
tagged_is 0 || fail "tags before tagging"
press Down Down
wait_until "Down twice" counter_is "3/8"
press End
wait_until "End" counter_is "8/8"
press Home
wait_until "Home" counter_is "1/8"

# t and u tag and untag and step down.
press t t
wait_until "two tagged" tagged_is 2
counter_is "3/8" || fail "t steps down"
press Up u
wait_until "one untagged" tagged_is 1
press C-t
wait_until "all tagged" tagged_is 8
press C-u
wait_until "all untagged" tagged_is 0

# Alt+T Down tags from the cursor to the end; Alt+U Up untags from the top to the cursor.
press Home Down Down Down
wait_until "the cursor on date" counter_is "4/8"
press M-t
wait_until "the tag menu" screen_has "TAG by:"
press d
wait_until "tagged from date down" tagged_is 5
press Down
wait_until "the cursor on elder" counter_is "5 5/8"
press M-u
wait_until "the untag menu" screen_has "UNTAG by:"
press u
wait_until "untagged up to elder" tagged_is 3
press C-u
wait_until "all untagged again" tagged_is 0

# Alt+T by attributes: the read-only file.
press M-t
wait_until "the tag menu" screen_has "TAG by:"
press a
wait_until "the attribute prompt" screen_has "TAG ALL MATCHING FILES BY ATTRIBUTES"
press "+R" Enter
wait_until "the read-only file tagged" tagged_is 1
[[ "$(screen)" == *'♦fig.txt'* ]] || fail "fig.txt is not the tagged file"

# A typed letter finds the next name with it.
press Home G
wait_until "G finds grape" counter_is "1 7/8"
press B
wait_until "B finds banana" counter_is "1 2/8"

# Alt+Z: the saved-volumes dialog over the window, Esc back to the list on the same entry; Alt+R:
# the release prompt, Esc keeps the volume; Ctrl+F4 lists the tagged file only, and all again.
press M-z
wait_until "the volumes dialog" screen_has "QLOG VOLUMES:"
press Escape
wait_until "the list after the dialog" screen_has "notes.doc"
counter_is "1 2/8" || fail "Alt+Z moved the cursor"
press M-r
wait_until "the release prompt" screen_has "RELEASE:"
press Escape
wait_until "the list after the release prompt" shown_times "RELEASE:" 0
wait_until "the list is gone after the release prompt" screen_has "notes.doc"
press C-F4
wait_until "the tagged file only" shown_times notes.doc 0
[[ "$(screen)" == *'♦fig.txt'* ]] || fail "fig.txt is not listed alone"
press C-F4
wait_until "every file again" screen_has "notes.doc"

# F8: both panes show the list; F8 again: one.
press F8
wait_until "split screen" shown_times grape.txt 2
press F8
wait_until "single screen" shown_times grape.txt 1

# Esc: the tree, on the same folder.
press Escape
wait_until "the tree again" screen_has "└──other"
path_is 'T:\files' || fail "the tree is not on files"

# A folder deleted outside while its window is open: F3 shows it empty, nothing breaks.
press Down
wait_until "the bar on other" path_is 'T:\other'
press Down
wait_until "the bar on gone" path_is 'T:\other\gone'
press Enter
wait_until "gone's files" screen_has "b.txt"
press t
wait_until "one tagged in gone" tagged_is 1
rm -rf "$tree/other/gone"
press F3
wait_until "the error box" screen_has "Path not found"
press Escape
wait_until "the tree without the gone folder" path_is 'T:\other'
shown_times gone 0 || fail "the gone folder is still in the tree"
shown_times b.txt 0 || fail "the gone folder's files are still shown"
[ "$(panel_tagged)" = 1 ] || fail "the volume's tagged files after the gone folder (fig.txt is left)"
press q
wait_until "the quit question" screen_has "exit"
press y
wait_until "the shell again" screen_has '$'
echo "ok"
