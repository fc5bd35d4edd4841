# Shared by the end-to-end scripts (sourced, not run): the private tmux server of a script and
# waiting for what its session "t" shows. The script sets $socket (and $work, a fresh temporary
# folder, where it has one) first.

# The program under test sees only the letters a script maps: no automatic letters of this machine.
export QDR_AUTODRIVES=0

conf=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../tmux.conf")
tmx() { tmux -L "$socket" -f "$conf" "$@"; }

# When the script ends, however it ends: its tmux server stops and its work folder goes. A script
# with more to undo defines its own cleanup after sourcing this file, or sets its own trap.
cleanup() {
  tmx kill-server 2>/dev/null || true
  if [ -n "${work:-}" ]; then remove_work; fi
}
# Removes $work. A program that the server's end stops may still be writing its files there (the
# history file beside a private copy of the program), so a removal that fails is tried again.
remove_work() {
  for _ in $(seq 1 100); do
    rm -rf "$work" 2>/dev/null && return 0
    sleep 0.05
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Passes the script over (exit 77) when a tool it needs is not installed, saying which.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$(basename "$0" .sh): needs $tool (scripts/deps.sh)"; exit 77; }
  done
}

fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  tmx capture-pane -p -t t | cat -A || true
  exit 1
}

# Polls until the command succeeds, for at most $wait_seconds seconds of real time (30 unless the
# script sets it): a limit in seconds, not in polls, since each poll starts programs that take
# longer on a busy machine. The limit only ends a run that has gone wrong; a script never waits
# for a fixed time instead.
# A condition written as one text, worked out afresh at every try of a wait: in
#   wait_until "what" afresh '[ "$(count)" -eq 3 ]'
# the count is read each time, where an argument "$(count)" would be read once, before the wait.
afresh() { eval "$1"; }

# Polls cost little, since the scripts wait for the screen most of their time and a program
# started takes about 10 ms of processor time on a busy machine: a pause is the shell's own
# `read -t` on a pipe nothing writes to, the screen's checks below start tmux alone (no filter
# after it), and the pause grows from 50 ms to 200 ms while a wait goes on (a log or a copy of
# seconds is polled five times a second, not twenty).
wait_until() {
  local what=$1 deadline=$((SECONDS + ${wait_seconds:-30})) nap pause=50 seconds
  shift
  exec {nap}<> <(:)
  while ! "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what (${wait_seconds:-30} s)"
    printf -v seconds '0.%03d' "$pause"
    read -r -t "$seconds" -u "$nap" || true
    pause=$((pause * 3 / 2 > 200 ? 200 : pause * 3 / 2))
  done
  exec {nap}<&-
}

# The screen of session "t" without the blanks ending its lines and the blank lines ending it; a
# script that wants the raw grid defines its own screen.
trimmed_screen() {
  local rows last=-1 i
  mapfile -t rows < <(tmx capture-pane -p -t t)
  for i in "${!rows[@]}"; do
    rows[i]=${rows[i]%"${rows[i]##*[! ]}"}
    [ -z "${rows[i]}" ] || last=$i
  done
  ((last < 0)) || printf '%s\n' "${rows[@]:0:last + 1}"
}
screen() { trimmed_screen; }
screen_is() { [ "$(screen)" = "$1" ]; }

screen_has() {
  local grid
  grid=$(tmx capture-pane -p -t t)
  [[ $grid == *"$1"* ]]
}
screen_lacks() { ! screen_has "$1"; }
# Row $1 of the screen (the first is 1) without the blanks ending it.
screen_row() {
  local rows row
  mapfile -t rows < <(tmx capture-pane -p -t t)
  row=${rows[$1 - 1]:-}
  printf '%s\n' "${row%"${row##*[! ]}"}"
}

press() { tmx send-keys -t t "$@"; }
# Starts session "t" of $1 columns and $2 rows on a bare shell with the prompt "$ " and the
# environment of the further arguments (NAME=value each), runs the commands $3 there (each ending
# in "; ", or ""), clears the screen and waits until the prompt stands alone on it.
start_shell() {
  local width=$1 height=$2 setup=$3 env=(-e LC_ALL=C.UTF-8) v
  shift 3
  for v in "$@"; do env+=(-e "$v"); done
  tmx new-session -d -x "$width" -y "$height" -s t "${env[@]}" "bash --norc --noprofile"
  tmx send-keys -t t "PS1='$ '; ${setup}clear" Enter
  wait_until "the shell's prompt" prompt_alone
}
prompt_alone() { [ "$(trimmed_screen)" = '$' ]; }
# The first word of the screen's top line: the program's path line.
path_is() {
  local grid first
  grid=$(tmx capture-pane -p -t t)
  read -r first _ <<<"${grid%%$'\n'*}"
  [ "$first" = "$1" ]
}
# A tmux format of session "t" (a mode flag, the pane's title) has the value $2.
mode_is() { [ "$(tmx display -p -t t "$1")" = "$2" ]; }
# The program in session "t" has ended (its pane stays, dead, as tmux.conf asks).
pane_dead() { [ "$(tmx display -p -t t '#{pane_dead}')" = 1 ]; }
