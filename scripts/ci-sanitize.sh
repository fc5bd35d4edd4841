#!/usr/bin/env bash
# CI's second build: clang 16 with AddressSanitizer and UndefinedBehaviorSanitizer (any finding
# fails), the unit tests run in it (the terminal scripts of tests/e2e run in the first build
# only), then every fuzz target for a bounded time.
# Usage: scripts/ci-sanitize.sh [SECONDS_PER_FUZZ_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build-asan
jobs=$(nproc)

# Debian's clang 16 (clang 14 cannot compile the project's std::source_location) and its
# sanitizer and libFuzzer run-time libraries.
missing=()
for p in clang-16 libclang-rt-16-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_CXX_COMPILER=clang++-16 -DQDR_SANITIZE=ON -DQDR_FUZZ=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_stack_use_after_return=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash scripts/test-services.sh  # the print tests' scheduler (already running after the first build)
(cd "$build" && ctest --output-on-failure -j "$jobs" -E '^e2e_')
bash scripts/fuzz.sh "$build" "$seconds"
