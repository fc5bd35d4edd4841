#!/usr/bin/env bash
# qshell in a real terminal: the menu for a file under /usr, Copy path into the terminal's
# clipboard, Properties, Esc ending with status 0, a terminal application of the desktop's that
# opens the file in this terminal, and a missing path's error box with status 5.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: qshell.sh BUILD_DIR}
program=$(realpath "$build/qshell")
socket=qdr-qshell-$$
work=$(mktemp -d "${TMPDIR:-/tmp}/qdrqshell.XXXXXX")
. "$(dirname "$0")/lib/tmux.sh"

target=$(find /usr/share -maxdepth 3 -type f -name '*.txt' -print -quit)
[ -n "$target" ] || target=/usr/bin/env
buffer_is() { [ "$(tmx show-buffer 2>/dev/null)" = "$1" ]; }
# The program runs under a wrapper that writes its exit status to a file (the tmux server does
# not always collect it in time to show it as the pane's).
cat >"$work/run.sh" <<'W'
#!/bin/sh
"$QSHELL" "$@"
echo $? >"$STATUS.new"
mv "$STATUS.new" "$STATUS"
W
chmod +x "$work/run.sh"
status_known() { [ -e "$work/status" ]; }
exit_status_is() { wait_until "the exit status" status_known; [ "$(cat "$work/status")" = "$1" ]; }

# The program's own session: DISPLAY and WAYLAND_DISPLAY unset, so only the terminal's clipboard
# gets the path.
run() {
  rm -f "$work/status"
  tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 -e DISPLAY= -e WAYLAND_DISPLAY= -e "QSHELL=$program" \
    -e "STATUS=$work/status" "$work/run.sh" "$@"
}

tmx start-server
run "$target"
wait_until "the menu" screen_has "Open containing folder"
screen_has "$target" || fail "the path is not shown"
press c
wait_until "the program to end after Copy path" status_known
wait_until "the path in the terminal's clipboard" buffer_is "$target"
exit_status_is 0 || fail "Copy path did not end with 0"
tmx kill-session -t t

run "$target"
wait_until "the menu" screen_has "Move to Trash"
press p
wait_until "the properties" screen_has "Properties"
screen_has "Name:        $(basename "$target")" || fail "the name is not shown"
screen_has "File system:" || fail "the file system is not shown"
press Space
wait_until "the program to end after the properties" status_known
exit_status_is 0 || fail "Properties did not end with 0"
tmx kill-session -t t

run "$target"
wait_until "the menu" screen_has "Copy path"
press Escape
wait_until "the program to end on Esc" status_known
exit_status_is 0 || fail "Esc did not end with 0"
tmx kill-session -t t

# A desktop of the test's own: one terminal application for plain text, which shows the file it
# is given and waits for Enter.
mkdir -p "$work/desktop/applications"
cat >"$work/show.sh" <<'W'
#!/bin/sh
printf 'showing [%s]\n' "$1"
read -r line
W
chmod +x "$work/show.sh"
printf '[Desktop Entry]\nType=Application\nName=Shower\nExec=%s %%f\nTerminal=true\nMimeType=text/plain;\n' \
  "$work/show.sh" >"$work/desktop/applications/shower.desktop"
printf 'just words\n' >"$work/plain words"
rm -f "$work/status"
tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 -e DISPLAY= -e WAYLAND_DISPLAY= -e "QSHELL=$program" \
  -e "STATUS=$work/status" -e "XDG_DATA_HOME=$work/desktop" -e "XDG_DATA_DIRS=$work/none" \
  -e "XDG_CONFIG_HOME=$work/none" "$work/run.sh" "$work/plain words"
wait_until "the menu with the application" screen_has "1  Open with Shower"
press 1
wait_until "the application in the terminal" screen_has "showing [$work/plain words]"
press Enter
wait_until "the program to end after the application" status_known
exit_status_is 0 || fail "opening with the application did not end with 0"
tmx kill-session -t t

run "$work/not-there"
wait_until "the error box" screen_has "Error code: [5]"
screen_has "QSHELL Error" || fail "the box has no title"
screen_has "[$work/not-there]" || fail "the box does not name the path"
press Enter
wait_until "the program to end after the box" status_known
exit_status_is 5 || fail "a missing path did not end with 5"
echo "qshell: ok"
