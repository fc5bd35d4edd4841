#!/usr/bin/env bash
# Two of fifteen files tagged in a file window and moved with Ctrl+M: once the window waits again,
# its list holds thirteen files and the statistics panel beside it says so (Files 13, their bytes,
# nothing tagged); then in the branch view of the folder above, a move into a folder of the branch
# keeps all fifteen in the list and in the panel.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: movepanel.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-movepanel-$$

. "$(dirname "$0")/lib/tmux.sh"

type_text() { tmx send-keys -t t -l "$1"; }
# Ctrl+M as the terminal reports it with extended keys (plain Ctrl+M is Enter).
ctrl_m() { tmx send-keys -t t -H 1b 5b 31 30 39 3b 35 75; }
# The figure of a panel row: the row of the screen that shows the label at the panel's left edge,
# counted from the label "$1" (Logged, Tagged) on; $2 is the row's own label (Files, Bytes).
panel_figure() {
  tmx capture-pane -p -t t | awk -v block="$1" -v label="$2" '
    index($0, "│" block) || index($0, " " block " ") { inblock = 1; next }
    inblock && index($0, "│" label " ") {
      n = split($0, cells, "│"); text = cells[n - 1]; gsub(/[^0-9]/, "", text); print text; exit }'
}
panel_is() { [ "$(panel_figure "$1" "$2")" = "$3" ]; }
list_counts() { tmx capture-pane -p -t t | grep -qE "[ ┤]1/$1├"; }

tree=$work/tree
mkdir -p "$tree/work/src" "$tree/work/dst" "$work/home"
for i in $(seq 1 15); do
  head -c $((i * 100)) /dev/zero | tr '\0' 'x' > "$tree/work/src/$(printf 'f%02d' "$i").txt"
done

tmx new-session -d -x 110 -y 32 -s t -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$tree" -e "HOME=$work/home" \
  -e "XDG_CONFIG_HOME=$work/home/.config" "$program /LF T:"
wait_until "the tree" screen_has "└──work"
# The bar to src (T:\, work, dst, src) and its file window.
press End
press Enter
wait_until "the file window" screen_has "DIRECTORY Statistics"
wait_until "the fifteen files" panel_is Logged Files 15

# f01 and f02 tagged (300 bytes), moved to T:\work\dst.
press t
press t
wait_until "two tagged" panel_is Tagged Files 2
ctrl_m
wait_until "the move prompt" screen_has "MOVE 2 tagged files as"
press Enter
wait_until "the destination prompt" screen_has "to:"
type_text 'T:\work\dst'
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press y
wait_until "both files in dst" test -e "$tree/work/dst/f02.txt"
wait_until "the list of thirteen" list_counts 13
wait_until "the panel's thirteen files" panel_is Logged Files 13
panel_is Logged Bytes 11700 || fail "the panel's bytes: $(panel_figure Logged Bytes)"
panel_is Tagged Files 0 || fail "the panel's tagged files: $(panel_figure Tagged Files)"
panel_is Tagged Bytes 0 || fail "the panel's tagged bytes: $(panel_figure Tagged Bytes)"

# Back to the tree, up to work, its branch: f03 and f04 tagged and moved into dst, which the branch
# holds, so the list and the panel keep fifteen files.
press Enter
wait_until "the tree" screen_has "DISK Statistics"
press Up
press Up
press b
wait_until "the branch window" screen_has "BRANCH Statistics"
wait_until "the branch's fifteen files" list_counts 15
press Home
press Down
press Down
press t
press t
wait_until "two tagged in the branch" panel_is Tagged Files 2
ctrl_m
wait_until "the move prompt in the branch" screen_has "MOVE 2 tagged files as"
press Enter
wait_until "the destination prompt in the branch" screen_has "to:"
type_text 'T:\work\dst'
press Enter
wait_until "the replace question in the branch" screen_has "Automatically replace existing files?"
press y
wait_until "four files in dst" test -e "$tree/work/dst/f04.txt"
wait_until "nothing tagged in the branch" panel_is Tagged Files 0
# The panel is drawn before the list's frame.
wait_until "the branch's list to keep the moved files" list_counts 15
panel_is Logged Files 15 || fail "the branch panel's files: $(panel_figure Logged Files)"
panel_is Logged Bytes 12000 || fail "the branch panel's bytes: $(panel_figure Logged Bytes)"
echo "movepanel: ok"
