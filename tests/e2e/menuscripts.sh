#!/usr/bin/env bash
# The application menu as a new user meets it: F9 without a menu file says "QDR.QAM Not found!"
# and shows the banner with the unsaved mark; Alt+A adds "Sizes", Alt+E types its two-line script
# (a #QTTag list of the tagged files, then xargs over the list), Esc twice saves and leaves. With
# three files tagged (one named it's "test"), F9 and Enter on "Sizes" run the script, whose
# sizes.txt names all three; Esc, and F9 shows the item again.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: menuscripts.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-menuscripts-$$

. "$(dirname "$0")/lib/tmux.sh"

need_tools xargs

# The program in a folder of its own (its data folder, where the menu file is saved), started
# from another folder that holds no menu file.
mkdir -p "$work/prog" "$work/start" "$work/home" "$work/tree/docs"
cp "$build/qdr64" "$work/prog/"
tree=$work/tree
printf 'aaa\n' > "$tree/docs/a.txt"
printf 'bbbbbb\n' > "$tree/docs/b b.txt"
printf 'cc\n' > "$tree/docs/it's \"test\""

tmx new-session -d -x 110 -y 32 -s t -c "$work/start" -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" \
  -e "HOME=$work/home" -e "XDG_CONFIG_HOME=$work/home/.config" "$work/prog/qdr64 /LF T:"
wait_until "the tree" screen_has "docs"

press F9
wait_until "no menu file yet" screen_has "QDR.QAM Not found!"
press Enter
wait_until "the banner" screen_has "Q U A D R  A P P L I C A T I O N  M E N U"
[ "$(tmx capture-pane -p -t t | sed -n 1p | cut -c12)" = "*" ] || fail "no unsaved mark"

press M-a
wait_until "the item prompt" screen_has "Enter item description"
tmx send-keys -t t -l "Sizes"
press Enter
wait_until "the prompt closed" screen_has "Execute command"

press M-e
wait_until "the script editor" screen_has "Scroll through command script"
screen_has "Sizes" || fail "the editor is not on the new item"
press E
tmx send-keys -t t -l "#QTTag list.txt -uq -f%1"
press Enter
wait_until "the first line" screen_has "01 #QTTag list.txt -uq -f%1"
press Down
press E
tmx send-keys -t t -l "xargs -d '\n' wc -c < list.txt > sizes.txt"
press Enter
wait_until "the second line" screen_has "02 xargs -d '\n' wc -c < list.txt > sizes.txt"
press Escape
wait_until "the menu again" screen_has "Q U A D R  A P P L I C A T I O N"
press Escape
wait_until "the tree again" screen_has "F9 Menu"
wait_until "the menu file saved" test -s "$work/prog/QDR.QAM"

# Three files tagged in the file window of docs.
press Down
press Enter
wait_until "the file window" screen_has "b b.txt"
press C-t
wait_until "three tagged" screen_has "♦a.txt"

press F9
wait_until "the saved menu" screen_has "Sizes"
press Home
press Down
press Enter
wait_until "the script ran" test -s "$tree/docs/sizes.txt"
wait_until "the menu after the run" screen_has "Sizes"
for name in "a.txt" "b b.txt" "it's \"test\""; do
  grep -qF -- "$tree/docs/$name" "$tree/docs/sizes.txt" || fail "sizes.txt lacks $name: $(cat "$tree/docs/sizes.txt")"
done
grep -q "14 total" "$tree/docs/sizes.txt" || fail "the sizes are wrong: $(cat "$tree/docs/sizes.txt")"
press Escape
wait_until "the file window after the menu" screen_has "b b.txt"
press F9
wait_until "the item again" screen_has "Sizes"
press Escape
echo "menuscripts: ok"
