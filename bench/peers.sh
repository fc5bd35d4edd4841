#!/usr/bin/env bash
# Times other programs that walk a tree on the tree logging_bench made (QDR_BENCH_TREE), and
# the content searches of many files (a term and a regular expression found nowhere), for the
# table in bench/README.md: the median wall time of RUNS runs (5 by default) after one warm-up,
# and the largest resident size of those runs. Programs that are not installed are left out.
#
#   bench/peers.sh /var/tmp/qdrtree
set -euo pipefail

tree=${1:?usage: peers.sh TREE}
runs=${RUNS:-5}
measured=$(mktemp)
trap 'rm -f "$measured"' EXIT

# One command per line: a label, a tab, the command ({} is the tree).
peers=$'gdu -g\tgdu -n -p -g -s {}
gdu\tgdu -n -p -s {}
ncdu\tncdu -0 -o /dev/null {}
du\tdu -s {}
find\tfind {} -printf "%s %T@ %y %p\\n"
fd\tfdfind -uu . {}
grep -rlF\tgrep -rlF Quadrellion {}
grep -rlE\tgrep -rlE "[a-z]+ing[0-9]{5}x" {}
rg -j1\trg -j1 -l Quadrellion {}
rg\trg -l Quadrellion {}'

printf '| program | wall (median of %d) | largest resident size |\n|---|---|---|\n' "$runs"
while IFS=$'\t' read -r label command; do
  command=${command//\{\}/$tree}
  command -v "${command%% *}" >/dev/null || continue
  bash -c "$command" >/dev/null 2>&1 || true
  walls=()
  peak=0
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%e %M' -o "$measured" bash -c "$command" >/dev/null 2>&1 || true
    # The figures are the last line (grep finding nothing ends with 1, which time notes first).
    read -r wall rss < <(tail -n 1 "$measured")
    walls+=("$wall")
    if ((rss > peak)); then peak=$rss; fi
  done
  median=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  printf '| %s | %s s | %d MiB |\n' "$label" "$median" "$((peak / 1024))"
done <<<"$peers"
