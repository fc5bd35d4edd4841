# Shared by the end-to-end scripts (sourced, not run): the private tmux server of a script and
# waiting for what its session "t" shows. The script sets $socket (and $work, a fresh temporary
# folder, where it has one) first.

# The program under test sees only the letters a script maps: no automatic letters of this machine.
export QDR_AUTODRIVES=0

conf=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../tmux.conf")

# tmx runs one tmux command on the script's server, as `tmux -L $socket -f $conf ...` would: the
# same output, the same message and a non-zero status where it fails. The commands go to ONE
# control-mode client (tmux -C) that the script's shell starts at its first command, instead of a
# tmux process a command: a script looks at the screen thousands of times.
#
# The client is attached to a session of its own, "ctl" (never to the sessions the script looks
# at, whose sizes it would otherwise decide), and every command names its target. It sends no
# pane output (no-output). Its answers are blocks: "%begin TIME NUMBER FLAGS", the output lines,
# then "%end" or "%error" with the same three numbers; lines outside a block are notifications.
# Bash reads a pipe one byte a call, so an awk filter frames each answer as one line
# "%end LENGTH" or "%error LENGTH" followed by LENGTH bytes of output, read in one go.
#
# The client is the script shell's own child: a command in a subshell (a pipe, $(...)) uses it
# through the inherited descriptors, whole (it reads the whole answer before it writes any of it,
# so a reader that stops early leaves nothing behind), but only the script's shell starts or
# stops it; a subshell that finds none runs tmux itself.
tmx_client='' tmx_server='' tmx_to='' tmx_from=''
# A pause is the shell's own `read -t` on a pipe nothing writes to.
exec {tmx_nap}<> <(:)

# Starts the client, which starts the server where none runs (with the environment and folder of
# the script at that moment, as a first tmux command did). The script's shell holds the fifo of
# its input open for reading too: a command written after the client ended then fails when its
# answer is read, instead of ending the script by SIGPIPE.
tmx_start() {
  local fifos filter=(awk) answer
  fifos=$(mktemp -d "${TMPDIR:-/tmp}/qdrtmx.XXXXXX")
  mkfifo "$fifos/in" "$fifos/out"
  # mawk reads a pipe in blocks unless interactive; other awks hand on each line as it comes.
  if command -v mawk >/dev/null; then filter=(mawk -W interactive); fi
  # The client's own window keeps the name "ctl": a target "t" is looked for among the windows of
  # the client's session first, where a window named after its program ("tmux", then "sleep")
  # starting with the same letters would be found instead of session "t".
  tmux -L "$socket" -f "$conf" -C new-session -s ctl -n ctl "exec sleep infinity" <"$fifos/in" 2>/dev/null |
    LC_ALL=C "${filter[@]}" '
      block == "" && /^%begin / { block = substr($0, 8); out = ""; next }
      block != "" && ($0 == "%end " block || $0 == "%error " block) {
        printf "%s %d\n%s", $1, length(out), out; fflush(); block = ""; next
      }
      block != "" { out = out $0 "\n" }' >"$fifos/out" 2>/dev/null &
  tmx_client=$!
  exec {tmx_to}<>"$fifos/in" {tmx_from}<"$fifos/out"
  # The answer to the client's own new-session (the fifos go once the client has opened both);
  # then pane output stays in the server, whose process is noted for the stop.
  tmx_answer answer || { rm -rf "$fifos"; return 1; }
  rm -rf "$fifos"
  tmx_send refresh-client -f no-output && tmx_answer answer &&
    tmx_send display -p -t ctl '#{pid}' && tmx_answer answer && tmx_server=${answer%$'\n'}
}

# Writes one command: each argument double-quoted, with \ " $ ~ escaped (tmux would expand the
# last two) and control characters as octal escapes.
tmx_send() {
  local line='' arg c i
  for arg; do
    arg=${arg//\\/\\\\} arg=${arg//\"/\\\"} arg=${arg//\$/\\\$} arg=${arg//\~/\\\~}
    if [[ $arg == *[[:cntrl:]]* ]]; then
      for ((i = ${#arg} - 1; i >= 0; i--)); do
        c=${arg:i:1}
        [[ $c == [[:cntrl:]] ]] && printf -v c '\\%03o' "'$c" && arg=${arg:0:i}$c${arg:i+1}
      done
    fi
    line+=" \"$arg\""
  done
  printf '%s\n' "${line# }" >&"$tmx_to"
}

# Reads one framed answer into the variable named $1 (its output); fails where the command failed
# (output then is tmux's message) or the client has ended.
tmx_answer() {
  local -n tmx_out=$1
  local head LC_ALL=C
  IFS= read -r -u "$tmx_from" head || { tmx_out=$'tmx: the tmux client has ended\n'; return 2; }
  tmx_out=''
  ((${head#* } == 0)) || IFS= read -r -N "${head#* }" -u "$tmx_from" tmx_out
  [ "${head%% *}" = %end ]
}

# Stops the server, and waits until the client and the server have ended: a client started
# while the old server still went down would connect to it and lose it ("server exited
# unexpectedly").
tmx_stop() {
  local answer tries
  tmx_send kill-server
  tmx_answer answer || true
  exec {tmx_to}>&- {tmx_from}<&-
  wait "$tmx_client" 2>/dev/null || true
  for ((tries = 0; tries < 200; tries++)); do
    kill -0 "$tmx_server" 2>/dev/null || break
    read -r -t 0.05 -u "$tmx_nap" || true
  done
  tmx_client='' tmx_server='' tmx_to='' tmx_from=''
}

# Runs a tmux command as tmx does, with its output into the variable named $1 instead of printed:
# the screen's checks below look without a subshell, since a process started costs some 10 ms of
# processor time on a busy machine.
tmx_into() {
  local -n tmx_into_out=$1
  local status=0
  shift
  if [ -z "$tmx_to" ]; then
    # No client: the script's shell starts one, unless the command would only stop the server.
    if [ "$BASHPID" != $$ ] || [ "$1" = kill-server ]; then
      tmx_into_out=$(tmux -L "$socket" -f "$conf" "$@" && printf .) || return
      tmx_into_out=${tmx_into_out%.}
      return
    fi
    tmx_start || { echo "tmx: the tmux client did not start" >&2; return 1; }
  fi
  if [ "$1" = kill-server ] && [ "$BASHPID" = $$ ]; then
    tmx_into_out=''
    tmx_stop
    return
  fi
  tmx_send "$@"
  tmx_answer tmx_into_out || status=$?
  ((status == 0)) || { printf '%s' "$tmx_into_out" >&2; tmx_into_out=''; }
  return "$status"
}
tmx() {
  local answer
  tmx_into answer "$@" || return
  printf '%s' "$answer"
}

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

# Polls cost little, since the scripts wait for the screen most of their time: a pause is the
# shell's own `read -t` on a pipe nothing writes to, the screen's checks below start no process
# (a look is a command to the script's tmux client, read into a variable), and the pause grows
# from 50 ms to 200 ms while a wait goes on (a log or a copy of seconds is polled five times a
# second, not twenty).
wait_until() {
  local what=$1 deadline=$((SECONDS + ${wait_seconds:-30})) pause=50 seconds
  shift
  while ! "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what (${wait_seconds:-30} s)"
    printf -v seconds '0.%03d' "$pause"
    read -r -t "$seconds" -u "$tmx_nap" || true
    pause=$((pause * 3 / 2 > 200 ? 200 : pause * 3 / 2))
  done
}

# The screen of session "t" without the blanks ending its lines and the blank lines ending it; a
# script that wants the raw grid defines its own screen.
trimmed_screen() {
  local grid rows last=-1 i
  tmx_into grid capture-pane -p -t t
  mapfile -t rows <<<"$grid"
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
  tmx_into grid capture-pane -p -t t
  [[ $grid == *"$1"* ]]
}
screen_lacks() { ! screen_has "$1"; }
# Row $1 of the screen (the first is 1) without the blanks ending it.
screen_row() {
  local grid rows row
  tmx_into grid capture-pane -p -t t
  mapfile -t rows <<<"$grid"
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
  tmx_into grid capture-pane -p -t t
  read -r first _ <<<"${grid%%$'\n'*}"
  [ "$first" = "$1" ]
}
# A tmux format of session "t" (a mode flag, the pane's title) has the value $2.
mode_is() {
  local value
  tmx_into value display -p -t t "$1"
  [ "${value%$'\n'}" = "$2" ]
}
# The program in session "t" has ended (its pane stays, dead, as tmux.conf asks).
pane_dead() { mode_is '#{pane_dead}' 1; }
