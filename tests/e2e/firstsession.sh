#!/usr/bin/env bash
# A first session as a new user does it with only the README, at 80x25 (the smallest screen: in
# 80x24 the message row is below the terminal, README) and at 120x40: /usr
# logged in full with `*` (the panel's count is what a walk of /usr finds), `\` with a host path
# typed with slashes, Alt+C of a branch list with the default options (the path mode "Full", the
# files below the destination with their paths), a move of two tagged files of fifteen through the
# CTRL bar (F4, m) read back from the statistics panel, the viewer's go-to-line prompt (a typed
# number replaces the offered line) and eXecute of `echo %HOME%`. The README's lines on making a
# menu are checked too.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: firstsession.sh BUILD_DIR}
work=$(mktemp -d)
socket=qdr-firstsession-$$
readme=$(realpath "$(dirname "$0")/../../README.md")

. "$(dirname "$0")/lib/tmux.sh"

# The README tells a newcomer how to make a menu: F9, the file QDR.QAM, Alt+A and Alt+E.
for line in "F9 opens the application menu" "QDR.QAM Not found!" "Alt+A asks" "Alt+E opens the item's script"; do
  grep -qF -- "$line" "$readme" || { echo "FAIL: the README no longer says \"$line\""; exit 1; }
done

# The figure under a caption of the statistics panel ("Logged", "Tagged"): the cell between the
# last two frame lines of each row, the Files line after the caption, without its commas.
panel_files() {
  tmx capture-pane -p -t t | awk -F'│' -v cap="$1" \
    'NF > 2 && $(NF - 1) ~ cap { t = 1; next } t && $(NF - 1) ~ /^Files/ { n = $(NF - 1); gsub(/[^0-9]/, "", n); print n; exit }'
}
panel_is() { [ "$(panel_files Logged)" = "$1" ] && [ "$(panel_files Tagged)" = "$2" ]; }
row() { screen_row "$1"; }
row_is() { [ "$(row "$1")" = "$2" ]; }
# The viewer's current line in the frame's counter.
counter_is() {
  local line pattern="┤ *$1├"
  line=$(row 2)
  [[ $line =~ $pattern ]]
}
# A line of the screen is exactly the text.
screen_line() { tmx capture-pane -p -t t | sed -e 's/ *$//' | grep -qxF -- "$1"; }
# Every folder and file of /usr but the links to folders: the files a log of /usr counts.
usr_files() { find /usr ! -type d ! -xtype d | wc -l; }
# The Logged figure equals that count. The walk takes seconds: it is made again only when the
# figure stands still at another count (it does not while the log runs), in case /usr changed.
usr_count=$(usr_files) shown_before=-
logged_all_of_usr() {
  local shown
  shown=$(panel_files Logged)
  [ "$shown" = "$usr_count" ] && return 0
  [ "$shown" = "$shown_before" ] && usr_count=$(usr_files)
  shown_before=$shown
  [ "$shown" = "$usr_count" ]
}

for size in 80x25 120x40; do
  cols=${size%x*} rows=${size#*x}
  # A fresh folder for each size, with a private copy of the program: its options and history
  # live beside it.
  run=$work/$size
  mkdir -p "$run/bin" "$run/home" "$run/t/small/sub" "$run/t/fifteen" "$run/t/dest"
  cp "$build/qdr64" "$run/bin/"
  program=$run/bin/qdr64
  printf 'top\n' >"$run/t/small/a.txt"
  printf 'below\n' >"$run/t/small/sub/b.txt"
  for i in $(seq -w 1 15); do seq 1 60 | sed "s/^/f$i line /" >"$run/t/fifteen/f$i.txt"; done

  # A tmux server of its own for each size: a server being stopped takes no new session.
  socket=qdr-firstsession-$$-$size
  start_shell "$cols" "$rows" "cd $run/home; " "QDRDRIVES=T=$run/t" "HOME=$run/home" "XDG_CONFIG_HOME=$run/home/.config"

  # 1. /usr, logged in full from its folder: the count settles on what a walk of /usr finds.
  press "$program /usr" Enter
  wait_until "the tree of C:\\usr at $size" path_is 'C:\usr'
  press '*'
  wait_until "the log of /usr to count every file at $size" logged_all_of_usr

  # 2. \ with a host path: the tree lands on the folder.
  press '\'
  wait_until "the Treespec prompt" screen_has 'Treespec: C:\usr\'
  tmx send-keys -t t -l '/usr/share/doc'
  wait_until "the typed path" screen_has 'Treespec: /usr/share/doc'
  press Enter
  wait_until "the tree on C:\\usr\\share\\doc at $size" path_is 'C:\usr\share\doc'

  # 3. Alt+C of the branch of T:\small with the default options.
  press l
  wait_until "the log prompt" screen_has "LOG DISK DRIVE"
  press T
  wait_until "the tree of T:" path_is 'T:\'
  press S
  wait_until "the bar on small" path_is 'T:\small'
  press b
  wait_until "the branch list" screen_has "BRANCH Statistics"
  press C-t
  wait_until "both files tagged" panel_is 2 2
  press M-c
  wait_until "the copy prompt" screen_has "Duplicate paths and COPY 2 tagged files as *.*"
  press Enter
  wait_until "the destination prompt" screen_has "       to:"
  tmx send-keys -t t -l 'T:\dest'
  wait_until "the typed destination" screen_has 'to: T:\dest'
  press Enter
  wait_until "where the files go" screen_has 'T:\dest\small\*.*'
  screen_has "Paths are (full)" || fail "the path mode Full is not shown at $size"
  press Enter
  wait_until "the replace question" screen_has "Automatically replace existing files?"
  press Enter
  wait_until "the copies" test -f "$run/t/dest/small/sub/b.txt"
  wait_until "the branch list after the copy" screen_has "FILE      Attributes"
  cmp -s "$run/t/small/a.txt" "$run/t/dest/small/a.txt" || fail "a.txt did not arrive whole"
  cmp -s "$run/t/small/sub/b.txt" "$run/t/dest/small/sub/b.txt" || fail "b.txt did not arrive whole"
  [ "$(cd "$run/t/dest" && find . -type f | sort | tr '\n' ' ')" = "./small/a.txt ./small/sub/b.txt " ] ||
    fail "the destination holds $(cd "$run/t/dest" && find . | tr '\n' ' ')"

  # 4. Two of fifteen files moved with F4 then m (Ctrl+M is Enter in a terminal).
  press Escape
  wait_until "the tree after the branch list" screen_has "TREE      Avail"
  press F
  wait_until "the bar on fifteen" path_is 'T:\fifteen'
  press Enter
  wait_until "the fifteen files" panel_is 15 0
  press t t
  wait_until "two files tagged" panel_is 15 2
  press F4
  wait_until "the CTRL bar" screen_has "CTRL FILE"
  press m
  wait_until "the move prompt" screen_has "MOVE 2 tagged files as *.*"
  press Enter
  wait_until "the move's destination prompt" screen_has "       to:"
  tmx send-keys -t t -l 'T:\dest'
  wait_until "the typed destination" screen_has 'to: T:\dest'
  press Enter
  wait_until "the replace question of the move" screen_has "Automatically replace existing files?"
  press Enter
  wait_until "thirteen files left, none tagged, at $size" panel_is 13 0
  [ "$(ls "$run/t/fifteen" | wc -l)" = 13 ] || fail "the folder holds $(ls "$run/t/fifteen" | tr '\n' ' ')"
  for f in f01.txt f02.txt; do
    [ ! -e "$run/t/fifteen/$f" ] && cmp -s "$run/t/dest/$f" <(seq 1 60 | sed "s/^/${f%.txt} line /") ||
      fail "$f was not moved whole"
  done

  # 5. The viewer's go-to-line prompt. In line mode it offers the current line: a typed number
  # replaces it. Without line mode the line typed comes to the top.
  press v
  wait_until "the viewer" path_is 'T:\fifteen\f03.txt'
  wait_until "the file's first line" row_is 3 "f03 line 1"
  press l
  wait_until "line mode" counter_is 1
  press End
  wait_until "the current line at the end" counter_is 60
  press .
  wait_until "the go-to-line prompt offering line 60" screen_line "Skip to line number: 60"
  press 7
  wait_until "the typed 7 in place of 60" screen_line "Skip to line number: 7"
  press Enter
  wait_until "line 7 current at $size" counter_is 7
  screen_line "f03 line 7" || fail "line 7 is not shown"
  press l
  wait_until "line mode off" afresh '! row 2 | grep -q "┤"'
  press End
  wait_until "the end of the file" afresh 'screen_line "f03 line 60" && ! row_is 3 "f03 line 1"'
  press .
  wait_until "the go-to-line prompt" screen_line "Skip to line number:"
  press 7
  wait_until "the typed 7" screen_line "Skip to line number: 7"
  press Enter
  wait_until "line 7 at the top at $size" row_is 3 "f03 line 7"
  press Escape
  wait_until "the file window after the viewer" screen_has "FILE      Attributes"

  # 6. eXecute: %HOME% stands for the variable's value.
  press x
  wait_until "the eXecute screen" screen_has 'T:\fifteen>'
  tmx send-keys -t t -l 'echo %HOME%'
  wait_until "the typed command" screen_has 'T:\fifteen> echo %HOME%'
  press Enter
  wait_until "the value of HOME at $size" screen_line "$run/home"
  press Escape
  wait_until "the file window after eXecute" screen_has "FILE      Attributes"
  press Escape
  wait_until "the tree after the file window" screen_has "TREE      Avail"
  press q
  wait_until "the quit question" screen_has "Are you sure you wish to exit?"
  press y
  wait_until "the program to end at $size" mode_is '#{alternate_on}' 0
  tmx kill-server
done
echo "firstsession: ok"
