#!/usr/bin/env bash
# `make test`'s run, each test once: the terminal scripts of tests/e2e (label "terminal") on the
# first build's program, as `make run` builds it, and beside them every other test in the
# sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer; any finding fails its test).
# The scripts mostly wait for the screen and run two at a time in ctest's terminal lanes, so the
# unit tests get a job per processor and one more (some wait for child programs and timers). The
# scripts' report follows the unit tests'; a failure in either fails the run.
# Usage: scripts/run-tests.sh BUILD_DIR SANITIZER_BUILD_DIR [JOBS]
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
sanitized=$2
jobs=${3:-$(nproc)}

source scripts/lib/sanitizers.sh

log=$(mktemp "${TMPDIR:-/tmp}/qdr-terminal-tests.XXXXXX")
(cd "$build" && ctest --output-on-failure --resource-spec-file tests/terminals.json -j "$jobs" -L '^terminal$') \
  >"$log" 2>&1 &
scripts=$!
rc=0
echo "== unit tests ($sanitized)"
(cd "$sanitized" && ctest --output-on-failure -j "$((jobs + 1))" -LE '^terminal$') || rc=1
wait "$scripts" || rc=1
echo "== terminal scripts ($build)"
cat "$log"
rm -f "$log"
exit "$rc"
