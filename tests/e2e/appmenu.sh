#!/usr/bin/env bash
# The application menu as a new user meets it: F9 without a menu file says "QDR.QAM Not found!",
# then shows the banner and the unsaved mark; Alt+A adds "Sizes"; Alt+E, E and Down type its two
# script lines; Esc twice leaves, saving QDR.QAM into the data folder; F9 shows the item again,
# and a double click on it runs its script.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: appmenu.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-appmenu-$$

. "$(dirname "$0")/lib/tmux.sh"

# The program in a folder of its own: that folder is its data folder, where QDR.QAM is saved.
mkdir -p "$work/prog" "$work/tree"
cp "$build/qdr64" "$work/prog/"
program=$work/prog/qdr64
tree=$work/tree
printf 'one\n' > "$tree/a.txt"
printf 'two two\n' > "$tree/b.txt"
printf 'three\n' > "$tree/it's a \"test\""

start_shell 110 32 "unset DISPLAY WAYLAND_DISPLAY; cd '$tree'; " "QDRDRIVES=T=$tree" "HOME=$work"
tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has "T:\\"

press F9
wait_until "no menu file yet" screen_has "QDR.QAM Not found!"
press Enter
wait_until "the banner" screen_has "Q U A D R  A P P L I C A T I O N  M E N U"
[ "$(tmx capture-pane -p -t t | sed -n 1p | cut -c12)" = "*" ] || fail "the new menu is not marked unsaved"

press M-a
wait_until "the item prompt" screen_has "Enter item description"
tmx send-keys -t t -l "Sizes"
press Enter
wait_until "the new item" screen_has "   Sizes"

press M-e
wait_until "the script editor" screen_has "Scroll through command script"
press e
wait_until "line editing" screen_has "EDIT line"
tmx send-keys -t t -l "#QTTag list.txt -uq -f%1"
press Down
wait_until "the second line" screen_has "01 #QTTag list.txt -uq -f%1"
tmx send-keys -t t -l "xargs -d '\\n' wc -c < list.txt > sizes.txt"
press Enter
wait_until "both lines" screen_has "02 xargs -d '\\n' wc -c < list.txt > sizes.txt"
press Escape
wait_until "the menu again" screen_has "Press first letter of menu item to jump"
press Escape
wait_until "the tree again" screen_lacks "QPlotMenu"

menu=$work/prog/QDR.QAM
wait_until "the menu saved" test -s "$menu"
grep -qaF "Sizes" "$menu" || fail "the item is not in QDR.QAM"
grep -qaF "#QTTag list.txt -uq -f%1" "$menu" || fail "the first line is not in QDR.QAM"
grep -qaF "xargs -d '\\n' wc -c < list.txt > sizes.txt" "$menu" || fail "the second line is not in QDR.QAM"

press F9
wait_until "the item after opening again" screen_has "   Sizes"
screen_has "QDR.QAM Not found!" && fail "the saved menu was not found"
# A double click on the item (screen row 4, column 11) runs its script in the tree's folder.
click='1b 5b 3c 30 3b 31 31 3b 34 4d 1b 5b 3c 30 3b 31 31 3b 34 6d'
tmx send-keys -t t -H $click $click
wait_until "the script run by the double click" test -e "$tree/sizes.txt"
wait_until "the menu after the run" screen_has "Press first letter of menu item to jump"
press Escape
wait_until "the tree once more" screen_lacks "QPlotMenu"
echo "appmenu: ok"
