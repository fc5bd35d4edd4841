#!/bin/bash
# The log against the floor, each side in a process of its own (bench/logfloor.cpp), in turns:
#
#   RUNS=7 THREADS=4 CPUS=4-7 bench/logturns.sh BUILD FOLDER [BASELINE_LOGFLOOR]
#
# BUILD is a bench build (BUILD/bench/logfloor); FOLDER the tree (bench/makecorpus.py makes one
# from real folders). Each turn runs the log (THREADS workers, as the program's start logs) and
# the floor walk (THREADS threads), both pinned to CPUS with taskset, the side going first
# alternating from turn to turn; with BASELINE_LOGFLOOR (another build's logfloor) its log runs in
# the same turn too, so that two versions of the code meet the same moments. Every turn holds the
# machine-wide bench lock (/tmp/qdr-bench.lock) while it runs. One warm-up of each side first
# (untimed: the folders' entries come into the cache). Prints each turn's figures and then each
# figure's median with its range (min .. max), with the one-minute load before and after.
set -euo pipefail
build=${1:?BUILD}
folder=${2:?FOLDER}
baseline=${3:-}
runs=${RUNS:-7}
threads=${THREADS:-4}
cpus=${CPUS:-4-7}
prog="$build/bench/logfloor"
lock=/tmp/qdr-bench.lock
out=$(mktemp)
trap 'rm -f "$out"' EXIT

side() {  # side NAME PROGRAM log|floor
  local line
  line=$(taskset -c "$cpus" "$2" "$3" "$folder" "$threads")
  echo "turn=$turn run=$1 $line" | tee -a "$out"
}

load_before=$(cut -d' ' -f1 /proc/loadavg)
flock "$lock" taskset -c "$cpus" "$prog" floor "$folder" "$threads" >/dev/null
flock "$lock" taskset -c "$cpus" "$prog" log "$folder" "$threads" >/dev/null
for ((turn = 1; turn <= runs; ++turn)); do
  sides=(floor log)
  [ -n "$baseline" ] && sides+=(base)
  # Rotate the order: the side going first moves on by one each turn.
  shift_by=$(((turn - 1) % ${#sides[@]}))
  order=("${sides[@]:shift_by}" "${sides[@]:0:shift_by}")
  exec 9>"$lock"
  flock 9
  for s in "${order[@]}"; do
    case $s in
      floor) side floor "$prog" floor ;;
      log) side log "$prog" log ;;
      base) side base "$baseline" log ;;
    esac
  done
  flock -u 9
done
load_after=$(cut -d' ' -f1 /proc/loadavg)

python3 - "$out" "$load_before" "$load_after" "$threads" "$cpus" <<'EOF'
import statistics, sys
rows = [dict(kv.split("=", 1) for kv in line.split()) for line in open(sys.argv[1])]
print("load %s before, %s after; %s threads a side on processors %s; %d turns" %
      (sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], max(int(r["turn"]) for r in rows)))
def spread(values):
    return "%9.3f  (%.3f .. %.3f)" % (statistics.median(values), min(values), max(values))
by = {}
for r in rows:
    by.setdefault(r["run"], {}).setdefault(int(r["turn"]), r)
for run in sorted(by):
    for key in ("ms", "cpu_ms", "user_us", "sys_us", "faults", "main_busy", "bytes_per_entry", "entries"):
        values = [float(r[key]) for r in by[run].values() if key in r]
        if values:
            print("  %-6s %-16s %s" % (run, key, spread(values)))
def ratios(run, other, label):
    turns = sorted(set(by[run]) & set(by[other]))
    for key, name in (("ms", "ratio"), ("cpu_ms", "cpu_ratio")):
        values = [float(by[run][t][key]) / float(by[other][t][key]) for t in turns]
        print("  %-6s %-16s %s" % (run, name + label, spread(values)))
for run in sorted(by):
    if run != "floor":
        ratios(run, "floor", "")
if "base" in by:
    ratios("log", "base", "_over_base")
EOF
