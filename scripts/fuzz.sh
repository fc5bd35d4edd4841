#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time, starting from its seeds in fuzz/corpus.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET] [PARALLEL]
# Targets run side by side, one per processor by default. A finding fails the run; the input that
# caused it is printed (hex) with the command that replays it. The seeds in the repository are
# never changed: new inputs go to a scratch folder.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?build folder}
seconds=${2:-20}
parallel=${3:-$(nproc)}
work=$(mktemp -d "${TMPDIR:-/tmp}/qdrfuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One target: its log, its exit code and its executions go to $work/<name>/.
run_target() {
  local target=$1 name=${1##*/fuzz_}
  local dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/findings"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1
  echo $? >"$dir/rc"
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
passed=0
for target in "${targets[@]}"; do
  name=${target##*/fuzz_}
  dir="$work/$name"
  rc=$(cat "$dir/rc" 2>/dev/null || echo 1)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz_$name: ${runs:-?} executions in ${seconds} s, no finding"
    passed=$((passed + 1))
    continue
  fi
  failed+=("$name")
  echo "fuzz_$name: FINDING (exit $rc) after ${runs:-?} executions"
  grep -E -A40 '^==[0-9]+==ERROR|runtime error|deadly signal|ERROR: libFuzzer' "$dir/log" | head -60
  for finding in "$dir/findings"/*; do
    [ -f "$finding" ] || continue
    echo "reproducer ${finding##*/} ($(stat -c %s "$finding") bytes):"
    od -A x -t x1z -v "$finding" | head -40
    echo "replay: printf '$(od -A n -t x1 -v "$finding" | tr -d ' \n' | sed 's/../\\x&/g')' > crash && $target crash"
  done
done
((${#failed[@]})) && echo "fuzzing found faults in: ${failed[*]}"
echo "fuzzing: $passed passed, ${#failed[@]} failed"
((${#failed[@]} == 0 && passed > 0))
