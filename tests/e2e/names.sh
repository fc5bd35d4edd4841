#!/usr/bin/env bash
# Names from outside in a real terminal. A folder and a file whose names hold a right-to-left
# override show it as U+FFFD in the tree, the path line, the title and the file window, so the
# terminal never turns "rlo<RLO>gpj.exe" into "rloexe.jpg"; names holding '"' show the '"' itself
# there, never the private-use character the program keeps for it inside.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: names.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-names-$$

. "$(dirname "$0")/lib/tmux.sh"

rlo=$'\u202e'
standin=$'\uf022'
shown=$'\ufffd'
# Nothing on the screen or in the title is an override or a stand-in.
nothing_raw() {
  local s
  s="$(tmx capture-pane -p -t t)$(tmx display -p -t t '#{pane_title}')"
  [[ $s != *"$rlo"* && $s != *"$standin"* ]]
}
title_ends() { [[ "$(tmx display -p -t t '#{pane_title}')" == *"$1" ]]; }

# T:\ > bidi<RLO>cod.exe, odd (rlo<RLO>gpj.exe, say "hi".txt), q"dir.
tree=$work/tree
mkdir -p "$tree/bidi${rlo}cod.exe" "$tree/odd" "$tree/q\"dir"
echo x > "$tree/odd/rlo${rlo}gpj.exe"
echo y > "$tree/odd/say \"hi\".txt"

start_shell 110 32 "" "QDRDRIVES=T=$tree"
tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has '└──q"dir'
screen_has "├──bidi${shown}cod.exe" || fail "the folder with the override in the tree"
nothing_raw || fail "an override or a stand-in on the tree's screen"

press Down
wait_until "the bar on the folder with the override" path_is "T:\\bidi${shown}cod.exe"
wait_until "the title of the folder with the override" title_ends "T:\\bidi${shown}cod.exe"
nothing_raw || fail "an override or a stand-in on the path line or in the title"
press End
wait_until "the bar on the folder with the quotation mark" path_is 'T:\q"dir'
wait_until "the title of the folder with the quotation mark" title_ends 'T:\q"dir'
nothing_raw || fail "a stand-in on the path line or in the title"

press Up
wait_until "the bar on odd" path_is 'T:\odd'
press Enter
wait_until "the file with the quotation marks" screen_has 'say "hi".txt'
screen_has "rlo${shown}gpj.exe" || fail "the file with the override in the file window"
nothing_raw || fail "an override or a stand-in in the file window"

press Escape
wait_until "the tree again" screen_has '└──q"dir'
press q
wait_until "the quit question" screen_has "exit"
press y
wait_until "the main screen" mode_is "#{alternate_on}" 0
echo "ok"
