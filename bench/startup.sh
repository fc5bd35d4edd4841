#!/usr/bin/env bash
# The whole program against the logging benchmark, in turns on one tree: `qdr64 /LF L:` started
# in a private tmux server on the tree logging_bench keeps (QDR_BENCH_TREE), timed from its start
# until the statistics panel shows the tree's full count of logged files, with its processor time
# at that moment (from /proc); then logging_bench's log of the same tree (the read-ahead's own
# workers: its log_s and log_cpu_s). Each turn is printed with the load average; at the end the
# medians and their ratios (program / benchmark), wall and processor time. The first start of
# the program (not timed) learns the full count: the panel's number once it stays for 3 seconds.
#
#   bench/startup.sh build build-bench /var/tmp/qdrtree
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: startup.sh BUILD BENCH_BUILD TREE}
benchbuild=${2:?usage: startup.sh BUILD BENCH_BUILD TREE}
tree=${3:?usage: startup.sh BUILD BENCH_BUILD TREE}
runs=${RUNS:-5}
# A server of its own for each start (a server being killed may still answer the next start).
turn=0
socket=qdr-startup-$$-0
work=$(mktemp -d)
conf=$(realpath "$(dirname "$0")/../tests/tmux.conf")
tmx() { tmux -L "$socket" -f "$conf" "$@"; }
trap 'tmx kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/bin"
# The program's history file lives beside it: a private copy keeps other runs' choices out.
cp "$build/qdr64" "$work/bin/qdr64"
ticks=$(getconf CLK_TCK)

start_program() {
  tmx kill-server 2>/dev/null || true
  turn=$((turn + 1))
  socket=qdr-startup-$$-$turn
  tmx new-session -d -s t -x 120 -y 36 \
    "exec env QDR_AUTODRIVES=0 QDRDRIVES=L=$tree HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
     XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache $work/bin/qdr64 /LF L:"
}
# The number below "Logged" in the statistics panel ("" while it is not drawn).
logged() { tmx capture-pane -p -t t 2>/dev/null | grep -A1 -F "Logged" | tail -n 1 | sed -nE 's/.*Files +([0-9,]+).*/\1/p'; }
cpu_of() { awk -v t="$ticks" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$1/stat"; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

start_program
full="" same=0
while ((same < 30)); do
  sleep 0.1
  now=$(logged)
  if [ -n "$now" ] && [ "$now" = "$full" ]; then same=$((same + 1)); else same=0 full=$now; fi
done
echo "full count: $full files"

printf '| turn | load | program s | program cpu s | benchmark log s | benchmark cpu s |\n|---|---|---|---|---|---|\n'
for ((i = 1; i <= runs; i++)); do
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  t0=$(date +%s.%N)
  start_program
  pid=$(tmx list-panes -t t -F '#{pane_pid}')
  until [ "$(logged)" = "$full" ]; do sleep 0.01; done
  t1=$(date +%s.%N)
  cpu=$(cpu_of "$pid")
  wall=$(echo "$t1 - $t0" | bc -l)
  tmx kill-server
  out=$(QDR_BENCH_TREE=$tree "$benchbuild/bench/logging_bench" --benchmark_filter='BM_LogVolume/8/0' 2>/dev/null)
  log=$(grep -o 'log_s=[0-9.]*' <<<"$out" | cut -d= -f2)
  logcpu=$(grep -o 'log_cpu_s=[0-9.]*' <<<"$out" | cut -d= -f2)
  printf '| %d | %s | %.3f | %s | %s | %s |\n' "$i" "$load" "$wall" "$cpu" "$log" "$logcpu"
  echo "$wall $cpu $log $logcpu" >>"$work/turns"
done
read -r pw pc bw bc < <(paste <(cut -d' ' -f1 "$work/turns" | median) <(cut -d' ' -f2 "$work/turns" | median) \
  <(cut -d' ' -f3 "$work/turns" | median) <(cut -d' ' -f4 "$work/turns" | median))
printf 'medians: program %s s (cpu %s s), benchmark %s s (cpu %s s); ratio %.2f, cpu ratio %.2f\n' \
  "$pw" "$pc" "$bw" "$bc" "$(echo "$pw / $bw" | bc -l)" "$(echo "$pc / $bc" | bc -l)"
