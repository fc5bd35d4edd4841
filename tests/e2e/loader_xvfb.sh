#!/usr/bin/env bash
# qdr64loader in a graphical session (the X server .ci/run starts as :99, or $DISPLAY): it starts
# qdr64 in the terminal window x-terminal-emulator opens, with a terminal of its own and
# "/CONHOST" last, and ends at once. The qdr64 is found by a folder argument no other run has; its
# terminal window is ended by its process id. Skipped (77) where no X server answers.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: loader_xvfb.sh BUILD_DIR}
loader=$(realpath "$build/qdr64loader")
export DISPLAY=${DISPLAY:-:99}
display=${DISPLAY#*:}
display=${display%%.*}
if [ ! -S "/tmp/.X11-unix/X$display" ]; then
  echo "loader_xvfb: skipped: no X server on $DISPLAY (.ci/run starts Xvfb :99)"
  exit 77
fi
if ! command -v x-terminal-emulator >/dev/null; then
  echo "loader_xvfb: skipped: no x-terminal-emulator (scripts/deps.sh installs xterm)"
  exit 77
fi
unset TERMINAL WAYLAND_DISPLAY
work=$(mktemp -d "${TMPDIR:-/tmp}/qdrloader.XXXXXX")
terminal_pid=""
cleanup() {
  [ -z "$terminal_pid" ] || kill "$terminal_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$work/unique folder"
export HOME=$work
status=0
"$loader" "$work/unique folder" </dev/null || status=$?
[ "$status" -eq 0 ] || fail "the loader ended with $status"

# The qdr64 whose arguments hold the folder (bash's own -ef test: no process per entry of /proc).
qdr64=$(realpath "$build/qdr64")
find_qdr64() {
  local p
  for p in /proc/[0-9]*; do
    [ "$p/exe" -ef "$qdr64" ] 2>/dev/null || continue
    tr '\0' '\n' <"$p/cmdline" 2>/dev/null | grep -qxF "$work/unique folder" || continue
    echo "${p#/proc/}"
    return 0
  done
  return 1
}
pid=""
for _ in $(seq 1 600); do
  pid=$(find_qdr64) && break
  sleep 0.05
done
[ -n "$pid" ] || fail "no qdr64 with the folder argument started"
terminal_pid=$(awk '{print $4}' "/proc/$pid/stat")
[ "$(tr '\0' '\n' <"/proc/$pid/cmdline" | tail -n 1)" = "/CONHOST" ] || fail "/CONHOST is not the last argument"
tty=$(readlink "/proc/$pid/fd/0")
case "$tty" in
  /dev/pts/*) ;;
  *) fail "qdr64 has no terminal of its own (standard input is $tty)" ;;
esac
[ "$tty" != "$(readlink /proc/$$/fd/0 2>/dev/null)" ] || fail "qdr64 shares the test's terminal"
kill "$terminal_pid"
terminal_pid=""
echo "loader_xvfb: ok"
