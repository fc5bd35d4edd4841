#!/usr/bin/env bash
# Started without a terminal, the program says so in one line on stderr and ends with a
# non-zero status, writing nothing else.
set -euo pipefail

build=${1:?usage: no_terminal.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
"$build/qdr64" -- /tmp </dev/null >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || { echo "FAIL: status 0"; exit 1; }
[ ! -s "$work/out" ] || { echo "FAIL: wrote to stdout:"; cat "$work/out"; exit 1; }
[ "$(wc -l <"$work/err")" -eq 1 ] || { echo "FAIL: stderr is not one line:"; cat "$work/err"; exit 1; }
grep -q "not a terminal" "$work/err" || { echo "FAIL: unexpected message:"; cat "$work/err"; exit 1; }
echo "no terminal: ok"
