#!/usr/bin/env bash
# The sanitizer build: clang 16 with AddressSanitizer and UndefinedBehaviorSanitizer (any finding
# fails) and libFuzzer's coverage feedback, in BUILD_DIR (default build-asan).
# Builds the given targets, by default the unit tests and the fuzz targets (not the programs, the
# tools of tests/tools or the benchmarks, which nothing runs in this build).
# Usage: scripts/sanitize-build.sh [BUILD_DIR] [TARGET...]
# CMAKE_ARGS (environment) adds cache settings, as for `make build`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(qdr_unit_tests qdr_fuzz_targets)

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

# -O1 with line tables only: what the sanitizers' reports need (file and line of every frame), in
# less compile and link time than -O2 with full debug information.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_CXX_COMPILER=clang++-16 -DQDR_SANITIZE=ON -DQDR_FUZZ=ON \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" ${CMAKE_ARGS:-}
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
