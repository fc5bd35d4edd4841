#!/usr/bin/env bash
# Runs every fuzz target of a build from its corpus in fuzz/corpus/<target>/, and then merges the
# inputs that found new coverage into that corpus (scripts/fuzz-merge.sh; commit them). CI runs
# each target briefly with --no-merge.
# Each target first runs every input of its corpus (libFuzzer's start, however long it takes),
# then makes new inputs for SECONDS_PER_TARGET: the same time for each, whatever the size of its
# corpus (a time limit counted from the start left a target whose corpus takes longer to run than
# the limit no new input at all).
# Usage: scripts/fuzz.sh [--no-merge] [BUILD_DIR] [SECONDS_PER_TARGET] [PARALLEL]
#   scripts/fuzz.sh build-asan 600    a longer run: ten minutes per target
# BUILD_DIR defaults to build-asan, which is configured and built first when missing
# (scripts/sanitize-build.sh). Targets run side by side, one per processor by default. An input
# that takes more than a second is a finding like a crash. A finding fails the run; the input that
# caused it is printed (hex) with the command that replays it. The inputs each run finds stay in
# BUILD_DIR/fuzz-work/<target>/ until the next run.
set -uo pipefail
cd "$(dirname "$0")/.."
merge=1
if [ "${1:-}" = "--no-merge" ]; then
  merge=0
  shift
fi
build=${1:-build-asan}
seconds=${2:-20}
parallel=${3:-$(nproc)}
work="$build/fuzz-work"

if [ -f "$build/build.ninja" ]; then
  cmake --build "$build" --target qdr_fuzz_targets >/dev/null || exit 1
else
  bash scripts/sanitize-build.sh "$build" qdr_fuzz_targets || exit 1
fi

# One target: its log, its exit code and its new inputs go to $work/<name>/.
run_target() {
  local target=$1 name=${1##*/fuzz_}
  local dir="$work/$name"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings" "fuzz/corpus/$name"
  # New inputs go to the first folder; the committed corpus is only read. The run ends SECONDS
  # after libFuzzer reports its corpus run ("INITED"): SIGUSR1 asks it to stop after the input it
  # runs, with its final statistics and exit 0 (a finding before that ends it as ever). The time
  # limit is only a bound in case the signal is missed.
  "$target" -max_total_time=$((seconds * 4 + 600)) -timeout=1 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "fuzz/corpus/$name" >"$dir/log" 2>&1 &
  local pid=$!
  (
    while kill -0 "$pid" 2>/dev/null && ! grep -qE '^#[0-9]+[[:space:]]+INITED' "$dir/log"; do sleep 0.1; done
    # Ended early with the target (a finding), the wait ends with it.
    trap 'kill "$timer" 2>/dev/null; exit 0' TERM
    sleep "$seconds" &
    timer=$!
    wait "$timer" && kill -USR1 "$pid" 2>/dev/null
  ) &
  local stopper=$!
  wait "$pid"
  local rc=$?
  kill "$stopper" 2>/dev/null
  wait "$stopper" 2>/dev/null
  # A target that writes its input to a file (/tmp/qdrfuzz-<pid>.*) removes it after each input:
  # one still there after a clean run is a finding too.
  local left=(/tmp/qdrfuzz-"$pid".*)
  if [ -e "${left[0]}" ]; then
    rm -f "${left[@]}"
    if [ "$rc" -eq 0 ]; then
      echo "ERROR: the target left its input file behind: ${left[*]}" >>"$dir/log"
      rc=1
    fi
  fi
  echo "$rc" >"$dir/rc"
}

targets=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n; done
  run_target "$target" &
done
wait

failed=()
passed=()
for target in "${targets[@]}"; do
  name=${target##*/fuzz_}
  dir="$work/$name"
  rc=$(cat "$dir/rc" 2>/dev/null || echo 1)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz_$name: ${runs:-?} executions (its corpus, then ${seconds} s of new inputs), no finding"
    passed+=("$name")
    continue
  fi
  failed+=("$name")
  echo "fuzz_$name: FINDING (exit $rc) after ${runs:-?} executions"
  grep -E -A40 '^==[0-9]+==ERROR|runtime error|deadly signal|ERROR: libFuzzer|^ERROR: the target' "$dir/log" | head -60
  for finding in "$dir/findings"/*; do
    [ -f "$finding" ] || continue
    echo "reproducer ${finding##*/} ($(stat -c %s "$finding") bytes):"
    od -A x -t x1z -v "$finding" | head -40
    echo "replay: printf '$(od -A n -t x1 -v "$finding" | tr -d ' \n' | sed 's/../\\x&/g')' > crash && $target -timeout=1 crash"
  done
done
# A target with a finding keeps its new inputs in $work until the fault is mended.
if ((merge && ${#passed[@]})); then
  bash scripts/fuzz-merge.sh "$build" "${passed[@]}" || failed+=("(merge)")
fi
((${#failed[@]})) && echo "fuzzing found faults in: ${failed[*]}"
echo "fuzzing: ${#passed[@]} passed, ${#failed[@]} failed"
((${#failed[@]} == 0 && ${#passed[@]} > 0))
