#!/usr/bin/env bash
# CI's time as README's "Tests and CI" gives it: a fresh clone of REPOSITORY (a folder or URL;
# default this one) in a new temporary folder, `.ci/run` there without the compiler cache on the
# given processors (default 4,5), and the machine's load average (1, 5 and 15 minutes) at the
# start, every minute and at the end. Prints the load samples after CI's own summary.
# Usage: scripts/ci-time.sh [REPOSITORY] [PROCESSORS]
set -uo pipefail
source=${1:-$(cd "$(dirname "$0")/.." && pwd)}
processors=${2:-4,5}
dir=$(mktemp -d "${TMPDIR:-/tmp}/qdr-ci-time.XXXXXX")
loads=$dir.load
git clone -q "$source" "$dir" || exit 1
echo "CI of $(git -C "$dir" log --oneline -1) on processors $processors, in $dir"
load() { echo "$(date +%T) load $(cut -d' ' -f1-3 /proc/loadavg)${1:+ $1}" >>"$loads"; }
load start
(
  trap 'kill "$nap" 2>/dev/null; exit' TERM
  while :; do
    sleep 60 &
    nap=$!
    wait "$nap"
    load
  done
) &
sampler=$!
(cd "$dir" && CCACHE_DISABLE=1 taskset -c "$processors" bash .ci/run)
rc=$?
kill "$sampler"
wait "$sampler" 2>/dev/null
load end
cat "$loads"
rm -f "$loads"
echo "exit $rc; the clone stays in $dir"
exit "$rc"
