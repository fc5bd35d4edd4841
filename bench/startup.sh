#!/usr/bin/env bash
# The whole program against the logging benchmark, in turns on one tree: `qdr64 /LF L:` started
# in a private tmux server on the tree logging_bench keeps (QDR_BENCH_TREE), timed from its start
# until the statistics panel shows the tree's full count of logged files, with its processor time
# at that moment (from /proc); then logging_bench's log of the same tree as the program's start
# runs it (BM_LogVolumeShown: the read-ahead's own workers, the progress drawn on a headless
# console; its log_s and log_cpu_s). The two go first by turns. The first start of the program
# (not timed) learns the full count: the panel's number once it stays for 3 seconds.
#
# With VOLUME_FILE=1 (the default) that first start also saves the logged tree as a volume file
# the way a user does (Alt+Z, then Z: save and quit under the default name), and each turn then
# starts `qdr64 /QVfile` too, timed the same way until the loaded tree's full count shows: the
# program's log against the program's load of the same tree.
#
# With BASELINE=path/to/qdr64 (another build of the program, e.g. main's) each turn also starts
# that program the same way, so that two builds are timed in the same turns; with LOG_BENCH=0 the
# benchmark's side is left out (the first screen of an empty folder, where logging_bench would make
# its tree). The sides of a turn go first by turns (the order rotates).
#
# Each turn is printed with the load average; at the end the medians with their ranges (min..max)
# and their ratios, wall and processor time. For the program's log the turn also gives the time
# until its screen's frame first showed and until its tree first showed (screenwait.py), and at the
# end the tree's time against the benchmark's log alone. Run it pinned, e.g. `taskset -c 4-7 bench/startup.sh`:
# the tmux server, the programs and the benchmark inherit the processors.
#
#   bench/startup.sh build build-bench /var/tmp/qdrtree
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: startup.sh BUILD BENCH_BUILD TREE}
benchbuild=${2:?usage: startup.sh BUILD BENCH_BUILD TREE}
tree=${3:?usage: startup.sh BUILD BENCH_BUILD TREE}
runs=${RUNS:-5}
volumefile=${VOLUME_FILE:-1}
baseline=${BASELINE:-}
logbench=${LOG_BENCH:-1}
# A server of its own for each start (a server being killed may still answer the next start).
turn=0
socket=qdr-startup-$$-0
work=$(mktemp -d)
here=$(realpath "$(dirname "$0")")
conf=$here/../tests/tmux.conf
tmx() { tmux -L "$socket" -f "$conf" "$@"; }
trap 'tmx kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/bin"
# The program's history file (and TEMP.QLOG) live beside it: a private copy keeps other runs'
# choices out.
cp "$build/qdr64" "$work/bin/qdr64"
if [ -n "$baseline" ]; then
  mkdir -p "$work/base"
  cp "$baseline" "$work/base/qdr64"
fi

# The program is started in a pane whose shell waits for a line first: the tmux server's own start
# is not the program's, so the clock starts when the line is sent and the shell execs the program.
# The program is $program_dir/qdr64 (the build's, or the baseline's copy). The shell execs it
# itself with the settings (an `env` in between would put its own exec and locale loading on the
# program's clock).
program_dir=$work/bin
start_program() {
  tmx kill-server 2>/dev/null || true
  turn=$((turn + 1))
  socket=qdr-startup-$$-$turn
  # The pane's shell reads this line as shell text: every path and argument goes in quoted.
  local line
  line=$(printf 'read -r _; QDR_AUTODRIVES=0 QDRDRIVES=%q HOME=%q XDG_CONFIG_HOME=%q XDG_DATA_HOME=%q XDG_CACHE_HOME=%q exec %q' \
    "L=$tree" "$work/home" "$work/home/.config" "$work/home/.local/share" "$work/home/.cache" "$program_dir/qdr64")
  line+=$(printf ' %q' "$@")
  tmx new-session -d -s t -x 120 -y 36 "$line"
}
go() { tmx send-keys -t t Enter; }
# The number below "Logged" in the statistics panel ("" while it is not drawn).
logged() { tmx capture-pane -p -t t 2>/dev/null | grep -A1 -F "Logged" | tail -n 1 | sed -nE 's/.*Files +([0-9,]+).*/\1/p'; }
screen_has() { tmx capture-pane -p -t t 2>/dev/null | grep -qF "$1"; }
wait_for() {
  local tries=0
  until "$@"; do
    sleep 0.1
    tries=$((tries + 1))
    ((tries < 600)) || { echo "startup.sh: gave up waiting for: $*" >&2; exit 1; }
  done
}
pane_dead() { [ "$(tmx display -p -t t '#{pane_dead}' 2>/dev/null)" = 1 ]; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

start_program /LF L:
go
full="" same=0
while ((same < 30)); do
  sleep 0.1
  now=$(logged)
  if [ -n "$now" ] && [ "$now" = "$full" ]; then same=$((same + 1)); else same=0 full=$now; fi
done
echo "full count: $full files"
if ((volumefile)); then
  tmx send-keys -t t M-z
  wait_for screen_has "QLOG VOLUMES:"
  tmx send-keys -t t -l Z
  wait_for screen_has "Are you sure you wish to exit?"
  tmx send-keys -t t -l y
  wait_for pane_dead
  mv "$work/bin/TEMP.QLOG" "$work/saved.qlog"
  echo "volume file: $(stat -c %s "$work/saved.qlog") bytes"
fi
# The baseline starts with the files the first start left beside the program (its history).
if [ -n "$baseline" ]; then
  find "$work/bin" -maxdepth 1 -type f ! -name qdr64 -exec cp -t "$work/base" {} +
fi

# One start of the program with these arguments until the full count shows: "wall cpu frame tree"
# in `result`. screenwait.py attaches one control-mode client, sends the Enter the waiting shell
# execs the program on, and sleeps until the pane writes: a loop starting tmux, grep and sed for
# every look took a processor of six from the program while it logged.
timed_start() {
  local pid
  start_program "$@"
  pid=$(tmx list-panes -t t -F '#{pane_pid}')
  result=$(python3 "$here/screenwait.py" "$socket" "$conf" "$pid" "$full" 60 "$logbench")
  tmx kill-server
}
# logging_bench's log of the tree: "wall cpu" in `result`.
benchmark_log() {
  local out
  out=$(QDR_BENCH_TREE=$tree "$benchbuild/bench/logging_bench" --benchmark_filter='BM_LogVolumeShown' 2>/dev/null)
  result="$(grep -o 'log_s=[0-9.]*' <<<"$out" | cut -d= -f2) $(grep -o 'log_cpu_s=[0-9.]*' <<<"$out" | cut -d= -f2)"
}

# The sides of a turn: "wall cpu" of each in `side_result`, "- -" for a side left out; the program's
# frame and tree times in `shown`.
program_side() {
  program_dir=$work/bin timed_start /LF L: || return
  read -r pw pc pf pt <<<"$result"
  side_result[0]="$pw $pc"
  shown="$pf $pt"
}
baseline_side() { program_dir=$work/base timed_start /LF L: && side_result[1]=$result; }
benchmark_side() { benchmark_log && side_result[2]=$result; }
sides=(program_side)
[ -n "$baseline" ] && sides+=(baseline_side)
((logbench)) && sides+=(benchmark_side)

printf '| turn | load | program s | program cpu s | baseline s | baseline cpu s | benchmark log s | benchmark cpu s | volume file s | volume file cpu s | program frame s | program tree s |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for ((i = 1; i <= runs; i++)); do
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  side_result=("- -" "- -" "- -")
  shown="- -"
  # The side going first rotates from turn to turn.
  for ((k = 0; k < ${#sides[@]}; k++)); do "${sides[(i - 1 + k) % ${#sides[@]}]}"; done
  loaded="- -"
  if ((volumefile)); then program_dir=$work/bin timed_start "/QV$work/saved.qlog" && loaded=$result; fi
  read -r pw pc _ <<<"${side_result[0]}"
  read -r ow oc _ <<<"${side_result[1]}"
  read -r bw bc _ <<<"${side_result[2]}"
  read -r lw lc _ <<<"$loaded"
  read -r pf pt <<<"$shown"
  printf '| %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$i" "$load" "$pw" "$pc" "$ow" "$oc" "$bw" "$bc" "$lw" "$lc" "$pf" "$pt"
  echo "$pw $pc $ow $oc $bw $bc $lw $lc $pf $pt" >>"$work/turns"
done
# A column's median and range: "median (min..max)".
column_median() { cut -d' ' -f"$1" "$work/turns" | median; }
range() { sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { print low ".." high }'; }
figure() { echo "$(column_median "$1") s ($(cut -d' ' -f"$1" "$work/turns" | range))"; }
# The median and range of each turn's own ratio of two columns.
turn_ratios() { awk -v a="$1" -v b="$2" '{ printf "%.3f\n", $a / $b }' "$work/turns"; }
ratio_figure() { echo "$(turn_ratios "$1" "$2" | median) ($(turn_ratios "$1" "$2" | range))"; }
echo "program: $(figure 1), cpu $(figure 2)"
echo "program's frame: $(figure 9)"
((logbench)) && echo "program's tree: $(figure 10)"
if [ -n "$baseline" ]; then
  echo "baseline: $(figure 3), cpu $(figure 4)"
  echo "medians of the turns' ratios: program / baseline $(ratio_figure 1 3), cpu $(ratio_figure 2 4)"
fi
# The program's columns (1 and 2) against another side's wall and processor columns: the ratio of
# the medians, then the median and range of the turns' own ratios.
against() {
  local label=$1 wall=$2 cpu=$3
  printf 'medians: %s %.2f, cpu %.2f\n' "$label" "$(echo "$(column_median 1) / $(column_median "$wall")" | bc -l)" \
    "$(echo "$(column_median 2) / $(column_median "$cpu")" | bc -l)"
  echo "medians of the turns' ratios: $label $(ratio_figure 1 "$wall"), cpu $(ratio_figure 2 "$cpu")"
}
if ((logbench)); then
  echo "benchmark: $(figure 5), cpu $(figure 6)"
  against "program / benchmark" 5 6
  echo "medians of the turns' ratios: program's tree / benchmark's log $(ratio_figure 10 5)"
  if [ -n "$baseline" ]; then
    echo "medians of the turns' ratios: baseline / benchmark $(ratio_figure 3 5), cpu $(ratio_figure 4 6)"
  fi
fi
if ((volumefile)); then
  echo "volume file: load $(figure 7), cpu $(figure 8)"
  against "program log / load" 7 8
fi
