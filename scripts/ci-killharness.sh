#!/usr/bin/env bash
# CI's kill harness of the file operations (tests/tools/killharness.cpp), SECONDS a variant: one
# harness per processor side by side, each with its part of the variants (--part I/N), so that
# every variant keeps its whole time budget on a processor of its own. Their reports follow one
# another; any failing part fails the run.
# Usage: scripts/ci-killharness.sh [BUILD_DIR] [SECONDS]   (defaults: build, 20)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-20}
parts=${JOBS:-$(nproc)}
logs=$(mktemp -d "${TMPDIR:-/tmp}/qdr-killharness.XXXXXX")
pids=()
for ((i = 0; i < parts; ++i)); do
  "$build/tests/killharness" --seconds "$seconds" --part "$i/$parts" >"$logs/$i" 2>&1 &
  pids+=($!)
done
rc=0
for ((i = 0; i < parts; ++i)); do
  wait "${pids[i]}" || rc=1
  cat "$logs/$i"
done
rm -rf "$logs"
exit "$rc"
