#!/usr/bin/env bash
# CI's second build (scripts/sanitize-build.sh: clang 16, AddressSanitizer and
# UndefinedBehaviorSanitizer, any finding fails), the unit tests run in it (the terminal scripts
# of tests/e2e run in the first build only), then every fuzz target: its corpus, then briefly new
# inputs.
# Usage: scripts/ci-sanitize.sh [SECONDS_OF_NEW_INPUTS_PER_FUZZ_TARGET]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stage.sh
seconds=${1:-5}
build=build-asan

stage "sanitizer build" bash scripts/sanitize-build.sh "$build"

export ASAN_OPTIONS=detect_stack_use_after_return=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash scripts/test-services.sh  # the print tests' scheduler (already running after the first build)
# One job more than processors: some tests wait for child programs and timers.
stage "sanitizer tests" bash -c "cd '$build' && ctest --output-on-failure -j '$((${JOBS:-$(nproc)} + 1))' -E '^e2e_'"
# CI keeps the corpus as committed: a longer run (scripts/fuzz.sh BUILD SECONDS) adds to it.
stage "fuzzing" bash scripts/fuzz.sh --no-merge "$build" "$seconds"
