#!/usr/bin/env bash
# Adds to fuzz/corpus/<target>/ the inputs of the last scripts/fuzz.sh run (BUILD_DIR/fuzz-work/
# <target>/corpus) that reach code the corpus does not reach yet (libFuzzer's -merge=1), and
# prints how many each target gained. The corpus's own inputs all stay. Commit what it adds.
# Usage: scripts/fuzz-merge.sh [BUILD_DIR] [TARGET...]   (default build-asan, every target run)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
shift || true
names=("$@")
if ((${#names[@]} == 0)); then
  for dir in "$build"/fuzz-work/*/corpus; do
    [ -d "$dir" ] && names+=("$(basename "$(dirname "$dir")")")
  done
fi

status=0
for name in "${names[@]}"; do
  target="$build/fuzz/fuzz_$name" new="$build/fuzz-work/$name/corpus" corpus="fuzz/corpus/$name"
  [ -x "$target" ] && [ -d "$new" ] || { echo "fuzz-merge: nothing to merge for $name" >&2; continue; }
  mkdir -p "$corpus"
  before=$(find "$corpus" -type f | wc -l)
  if ! "$target" -merge=1 -timeout=1 -rss_limit_mb=2048 "$corpus" "$new" >"$build/fuzz-work/$name/merge.log" 2>&1; then
    echo "fuzz_$name: merge failed (see $build/fuzz-work/$name/merge.log)"
    status=1
    continue
  fi
  echo "fuzz_$name: $(($(find "$corpus" -type f | wc -l) - before)) new inputs in $corpus"
done
exit "$status"
