#!/usr/bin/env bash
# The tree window in a real terminal, on a generated tree mapped to its own drive letter: the tree
# shows, the cursor keys, letter jumps and sibling keys move the bar (the counter in the frame
# follows), F6 and '-' hide and release branches, F3 shows a folder made outside the program,
# split screen and Tab switch panes, the sort dialog opens and closes, and q with the
# confirmation gives the shell's screen and terminal modes back. Tagging from the tree counts in
# the statistics panel; w, |, Alt+K and Alt+L open their modes and prompts. Then Esc while '*' logs a larger
# tree asks the log question; Partial leaves part of the tree, and '*' again logs all of it.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: treewindow.sh BUILD_DIR}
program=$(realpath "$build/qdr64")
work=$(mktemp -d)
socket=qdr-treewindow-$$

. "$(dirname "$0")/lib/tmux.sh"

# The counter "n/total" in the frame's top line.
counter_is() { tmx capture-pane -p -t t | sed -n 2p | grep -qF "┤$1├"; }
# The path line (row 1) shows the current directory.
# In split screen each half has its path line: the right-hand one (after the left one).
# The tagged files of the statistics panel (row 16).
tagged_files_are() { tmx capture-pane -p -t t | sed -n 17p | grep -qE "Files +$1│"; }
right_path_is() { [ "$(tmx capture-pane -p -t t | sed -n 1p | awk '{print $NF}')" = "$1" ]; }

# T:\ > alpha (a1, a2 > deep), beta (b1), gamma, delta; files in alpha and beta.
tree=$work/tree
mkdir -p "$tree/alpha/a1" "$tree/alpha/a2/deep" "$tree/beta/b1" "$tree/gamma" "$tree/delta"
echo one > "$tree/alpha/f1"
echo two > "$tree/beta/f2"

start_shell 110 32 "stty -a > $work/stty.before; " "QDRDRIVES=T=$tree"
before_modes=$(tmx display -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag}')

tmx send-keys -t t "$program /LF T:" Enter
wait_until "the tree" screen_has "└──gamma"
wait_until "alpha is not shown" screen_has "├──alpha"
counter_is "1/9" || fail "the counter on the root"
path_is 'T:\' || fail "the path line on the root"

# Line keys, the end keys, the parent, siblings and a letter jump.
press Down
wait_until "the bar on alpha" counter_is "2/9"
path_is 'T:\alpha' || fail "path after Down"
press End
wait_until "the bar on the last line" counter_is "9/9"
press Home
wait_until "the bar on the root" counter_is "1/9"
press Down Tab
wait_until "Tab to the next sibling" path_is 'T:\beta'
press BTab
wait_until "Shift+Tab back" path_is 'T:\alpha'
press Down Down Down
wait_until "deep" path_is 'T:\alpha\a2\deep'
press Left
wait_until "Left to the parent" path_is 'T:\alpha\a2'
press BSpace
wait_until "Backspace to the parent" path_is 'T:\alpha'
press BSpace
wait_until "Backspace on a first-level directory to the root" path_is 'T:\'
press G
wait_until "the letter jump to gamma" path_is 'T:\gamma'

# The treespec prompt keeps each directory it reached; Ctrl+\ goes to the newest of them, and
# from there to the one before it.
for name in alpha beta delta; do
  press Home
  wait_until "the bar on the root" path_is 'T:\'
  press '\'
  wait_until "the Treespec prompt" screen_has "Treespec:"
  press -l "$name"
  press Enter
  wait_until "the prompt reached $name" path_is "T:\\$name"
done
press Home
wait_until "the bar on the root" path_is 'T:\'
press 'C-\'
wait_until "Ctrl+\\ to the newest target" path_is 'T:\delta'
press 'C-\'
wait_until "Ctrl+\\ again to the one before it" path_is 'T:\beta'

# F6 hides alpha's branch; '-' releases it; F3 then reads it again from the disk.
press Home Down F6
wait_until "alpha's branch hidden" counter_is "2/6"
# The tree line, not the name alone: the work folder's random name on the path line may hold it.
screen_has "──a1" && fail "a1 still shown"
press F6
wait_until "alpha's branch shown again" counter_is "2/9"
press -
wait_until "alpha's branch released" counter_is "2/6"
mkdir "$tree/alpha/made-outside"
press F3
wait_until "the refreshed branch" screen_has "made-outside"

# Split screen: the second pane starts on alpha, the first one's tree stays on the left; Tab
# switches panes.
press F8
wait_until "split screen" screen_has "sWitch"
[ "$(tmx capture-pane -p -t t | grep -o -- '├──alpha' | wc -l)" = 2 ] || fail "both halves show the tree"
press Down
wait_until "pane 2 on a1" right_path_is 'T:\alpha\a1'
press Tab
wait_until "pane 1 again" path_is 'T:\alpha'
press F8
wait_until "one pane again" path_is 'T:\alpha'

# The sort dialog opens on Alt+S and Esc leaves it.
press M-s
wait_until "the sort dialog" screen_has "SORT FILES BY:"
press Escape
wait_until "the tree's key bar" screen_has "COMMANDS"

# Tagging from the tree: t tags beta's file (the one file read since alpha was released) and
# moves the bar down, u untags it, Ctrl+T tags every read directory's files, Ctrl+U untags them;
# the statistics panel counts the tagged files.
press Home B
wait_until "the letter jump to beta" path_is 'T:\beta'
press t
wait_until "t moves the bar down" path_is 'T:\beta\b1'
wait_until "one tagged file" tagged_files_are 1
press Up u
wait_until "u moves the bar down" path_is 'T:\beta\b1'
wait_until "no tagged file" tagged_files_are 0
press C-t
wait_until "every read file tagged" tagged_files_are 1
press C-u
wait_until "no file tagged" tagged_files_are 0

# w shows directory entries in the panel and back; | finds a directory by a typed name; Alt+K
# and Alt+L open their prompts, Esc leaves them.
press w
wait_until "directory-entries mode" screen_has "│DIR  *.*"
press w
wait_until "files mode" screen_has "│FILE *.*"
press '|'
wait_until "the search prompt" screen_has "Search for:"
press g a Enter
wait_until "the search found gamma" path_is 'T:\gamma'
# (Esc keeps the size column as it was: the choice would be saved with the history.)
press M-k
wait_until "the size column prompt" screen_has "TREE STATS:"
press Escape
wait_until "the tree's key bar" screen_has "COMMANDS"
press M-l
wait_until "the LOG options" screen_has "LOG options:"
press Escape
wait_until "the tree's key bar" screen_has "COMMANDS"

# Quit with the confirmation: No stays, Yes ends; the shell's modes are back.
press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press n
wait_until "the question gone" screen_has "COMMANDS"
press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press y
wait_until "the shell" screen_has '$ '
[ "$(tmx display -p -t t '#{alternate_on} #{cursor_flag} #{mouse_any_flag}')" = "$before_modes" ] ||
  fail "terminal modes differ after the quit"
tmx send-keys -t t "stty -a > $work/stty.after; clear" Enter
wait_until "the modes written" screen_is '$'
diff "$work/stty.before" "$work/stty.after" || fail "stty -a differs"

big=$work/big
python3 - "$big" <<'PY'
import os, sys
for i in range(120):
    for j in range(120):
        d = f"{sys.argv[1]}/d{i:03}/e{j:03}"
        os.makedirs(d)
        for k in range(3):
            open(f"{d}/f{k}", "w").close()
PY
tmx send-keys -t t "clear; QDRDRIVES=B=$big $program /L1 /LS B:" Enter
wait_until "the root level" counter_is "1/121"
# The Esc follows the '*' at once: the key reader holds a lone Esc a moment before it hands it
# on, and by then the log runs. When the log was quicker, its branch is released and it runs again.
asked_or_done() { screen_has "Select log option" || counter_is "1/14,521"; }
for attempt in $(seq 1 15); do
  press '*' Escape
  wait_until "the log question or the end of the log" asked_or_done
  screen_has "Select log option" && break
  press -
  wait_until "the branch released" counter_is "1/1"
done
wait_until "the log question" screen_has "Select log option"
wait_until "no Partial on the log question" screen_has "Partial Logging"
# Each Esc typed while the log ran asks once; Partial answers them all. Each answer waits until
# its question went, since a 'p' left over would open the tree window's print menu.
for _ in $(seq 1 20); do
  screen_has "Select log option" || break
  press p
  # Only a question still standing after the key was surely read gets another 'p'.
  for _ in $(seq 1 1000); do
    screen_has "Select log option" || break
    sleep 0.02
  done
done
wait_until "the partial tree" screen_has "COMMANDS"
total=$(tmx capture-pane -p -t t | sed -n 2p | sed -n 's/.*┤1\/\([0-9,]*\)├.*/\1/p' | tr -d ,)
# Partial: folders left unlisted, or (when the Esc came late) folders whose files were not read.
files=$(tmx capture-pane -p -t t | grep -m1 -o 'Files *[0-9,]*' | awk '{print $2}' | tr -d ,)
[ -n "$total" ] && [ -n "$files" ] || fail "no figures on the screen"
[ "$total" -lt 14521 ] || [ "$files" -lt 43200 ] || fail "the log was not partial (lines: $total, files: $files)"
press '*'
wait_until "the whole tree logged" counter_is "1/14,521"
wait_until "not every file is counted after the second log" screen_has "Files         43,200"
press q
wait_until "the quit question" screen_has "Are you sure you wish to exit?"
press y
wait_until "the shell" mode_is '#{alternate_on}' 0
echo "tree window: ok"
