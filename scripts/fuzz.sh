#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time, starting from its seeds in fuzz/corpus.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
# A finding fails the run; the input that caused it is printed (hex) with the command that
# replays it. The seeds in the repository are never changed: new inputs go to a scratch folder.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?build folder}
seconds=${2:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/qdrfuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=()
passed=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  mkdir -p "$work/$name/corpus" "$work/$name/findings"
  log="$work/$name/log"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$name/findings/" "$work/$name/corpus" "fuzz/corpus/$name" >"$log" 2>&1
  rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz_$name: ${runs:-?} executions in ${seconds} s, no finding"
    passed=$((passed + 1))
    continue
  fi
  failed+=("$name")
  echo "fuzz_$name: FINDING (exit $rc) after ${runs:-?} executions"
  grep -E -A40 '^==[0-9]+==ERROR|runtime error|deadly signal|ERROR: libFuzzer' "$log" | head -60
  for finding in "$work/$name/findings"/*; do
    [ -f "$finding" ] || continue
    echo "reproducer ${finding##*/} ($(stat -c %s "$finding") bytes):"
    od -A x -t x1z -v "$finding" | head -40
    echo "replay: printf '$(od -A n -t x1 -v "$finding" | tr -d ' \n' | sed 's/../\\\\x&/g')' > crash && $target crash"
  done
done
((${#failed[@]})) && echo "fuzzing found faults in: ${failed[*]}"
echo "fuzzing: $passed passed, ${#failed[@]} failed"
((${#failed[@]} == 0 && passed > 0))
