#!/usr/bin/env bash
# The compare and the help in a real terminal, tried as a new user would: two versions of a text
# file compared from the file window (j and the second name), the next and previous difference,
# Case, Hex, the colour setup and Esc back; F1 in the tree, the file window, the COMPARE prompt,
# the compare, the viewer, its search prompt and its hex editor, each opening the help at its own
# text (F1 in QDR_CFG: qdr_cfg.sh).
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: compare.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-compare-$$

. "$(dirname "$0")/lib/tmux.sh"

# QDR.HST (which remembers the compare's options) lives beside the program: a private copy of the
# program and its help file, so that every run starts from the same options.
mkdir -p "$work/bin"
cp "$build/qdr64" "$build/QDR.HLP" "$work/bin/"
program=$work/bin/qdr64

tree=$work/tree
mkdir -p "$tree/texts"
for i in $(seq 1 60); do echo "line $i of the story"; done >"$tree/texts/a.txt"
sed -e 's/^line 20 of/LINE 20 OF/' -e '/^line 40 of/a an added line' "$tree/texts/a.txt" >"$tree/texts/b.txt"

start_shell 100 30 "cd $work/bin; " "QDRDRIVES=T=$tree" "HOME=$work"
press "$program /LF T:" Enter
wait_until "the tree" screen_has "└──texts"

# F1 in the tree: the help opens at the tree's chapter; Esc comes back.
press F1
wait_until "the tree's help" screen_has "1. Moving around the tree window"
press Escape
wait_until "the tree again" screen_has "└──texts"

press Down Enter
wait_until "the file window" screen_has "a.txt"
press F1
wait_until "the file window's help" screen_has "2.5 The file window"
press Escape
wait_until "the file window again" screen_has "b.txt"

# COMPARE: the prompt, its help, then the second name typed after the preset folder.
press j
wait_until "the COMPARE prompt" screen_has "COMPARE file:"
press F1
wait_until "the prompt's help" screen_has "Compare       Compare the file with another"
press Escape
wait_until "the prompt again" screen_has "COMPARE file:"
press b . t x t Enter
wait_until "the compare screen" screen_has "1..9 Tab"
wait_until "both files" screen_has "T:\\texts\\b.txt"

press Space
wait_until "the first difference at the top" afresh "tmx capture-pane -p -t t | sed -n 2p | grep -q 'LINE 20 OF'"
press Space
wait_until "the second difference at the top" afresh "tmx capture-pane -p -t t | sed -n 2p | grep -q 'an added line'"
press -
wait_until "back on the first difference" afresh "tmx capture-pane -p -t t | sed -n 2p | grep -q 'LINE 20 OF'"
press c
wait_until "Case on" screen_has "Case (yes)"
press h
wait_until "hex" screen_has "Hex (yes)"
wait_until "hex rows" screen_has "6C 69 6E 65"
press h
wait_until "text again" screen_has "Hex (no )"
press M-F10
wait_until "the colour setup" screen_has "**** LFC color setup ****"
press Escape
wait_until "the compare again" screen_has "1..9 Tab"
press F1
wait_until "the compare's help" screen_has "3.9 Comparing two files"
press Escape
wait_until "the compare after its help" screen_has "1..9 Tab"
press Escape
# The compare's own title names b.txt too: the end of the compare is its bar gone.
compare_left() { screen_lacks "1..9 Tab" && screen_has "b.txt"; }
wait_until "the file window after the compare" compare_left

# The viewer's help window and its search prompt's.
press v
wait_until "the viewer" screen_has "line 1 of the story"
press F1
wait_until "the viewer's help window" screen_has "The viewer shows a file as text"
press Escape
wait_until "the viewer again" screen_has "line 1 of the story"
press f
wait_until "the search prompt" screen_has "Search"
press F1
wait_until "the search's help" screen_has "3.8.4 Searching in the viewer"
press Escape
# An Esc followed at once by another key reads as that key with Alt: each next key goes once
# the Esc before it has been seen to act.
wait_until "the search prompt after its help" screen_lacks "3.8.4 Searching in the viewer"
press Escape
wait_until "the viewer after the search" screen_lacks "Enter search string"

# The hex editor's help window opens at the hex editor's section; Esc leaves both.
press h
wait_until "the viewer in hex" screen_has "6C 69 6E 65"
press e
wait_until "the hex editor" screen_has "HEX EDIT"
press F1
wait_until "the hex editor's help" screen_has "3.8.6 The hex editor"
press Escape
hex_editor_again() { screen_lacks "3.8.6 The hex editor" && screen_has "HEX EDIT"; }
wait_until "the hex editor after its help, the help window gone" hex_editor_again
press Escape
wait_until "the viewer after the hex editor" screen_lacks "HEX EDIT"
press a
wait_until "the viewer in text again" screen_lacks "6C 69 6E 65"
press Escape
wait_until "the file window after the viewer" screen_has "FILE      Attributes"
press Escape
wait_until "the tree" screen_has "└──texts"
press q
