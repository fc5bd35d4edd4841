#!/usr/bin/env bash
# Starts the services the tests need; safe to run again while they run.
#
# The print service: a print scheduler of its own (not the machine's) under $QDR_TEST_CUPS
# (default /run/qdr-test-cups), reached only through its local socket, with the raw test
# destinations "QdrTest" (the default) and "QdrTest2". A small backend of its own writes every
# job's bytes to $QDR_TEST_CUPS/out/<printer>-<job>.prn (a temporary name renamed into place when
# the job is complete). The print tests point the print library at the socket (CUPS_SERVER).
# Needs root and the packages of deps.sh; without them it says so and the print tests fail.
set -euo pipefail

dir="${QDR_TEST_CUPS:-/run/qdr-test-cups}"
sock="$dir/cups.sock"
printers=(QdrTest QdrTest2)

if ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
  echo "test-services: cupsd or lpadmin missing (scripts/deps.sh installs cups-daemon and cups-client)" >&2
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "test-services: the test print service needs root; print tests will fail" >&2
  exit 0
fi

# lpstat -r exits 0 either way; only its answer tells whether the scheduler takes requests.
running() { [ -S "$sock" ] && [ "$(lpstat -h "$sock" -r 2>/dev/null)" = "scheduler is running" ]; }

write_backend() {
  cat >"$1" <<'BACKEND'
#!/bin/sh
# Without arguments: the device this backend offers. Else job, user, title, copies, options and
# an optional file: the job's bytes go to <folder of the URI>/<printer>-<job>.prn.
[ $# -eq 0 ] && { echo 'direct qdrtest "Unknown" "Quadrell test output"'; exit 0; }
out="${DEVICE_URI#qdrtest:}"
tmp="$out/.$PRINTER-$1.part"
if [ -n "${6:-}" ]; then cat "$6" >"$tmp"; else cat >"$tmp"; fi || exit 1
mv "$tmp" "$out/$PRINTER-$1.prn"
BACKEND
  chmod 0755 "$1"
}

if ! running; then
  mkdir -p "$dir"/{spool,cache,state,log,out,tmp,ppd} "$dir"/bin/{backend,daemon}
  chmod 0755 "$dir"
  chown root:lp "$dir"/{spool,cache,state,tmp,out}
  chmod 0770 "$dir"/{spool,cache,state,tmp}
  chmod 0775 "$dir/out"
  # The scheduler runs backends through its helper; raw queues use no filters.
  ln -sfn /usr/lib/cups/daemon/cups-exec "$dir/bin/daemon/cups-exec"
  ln -sfn /usr/lib/cups/filter "$dir/bin/filter"
  write_backend "$dir/bin/backend/qdrtest"
  cat >"$dir/cupsd.conf" <<EOF
Listen $sock
Browsing No
LogLevel warn
MaxLogSize 1m
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
EOF
  cat >"$dir/cups-files.conf" <<EOF
ServerRoot $dir
ServerBin $dir/bin
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
EOF
  # Job numbers may start again with a new scheduler: no old job's output may stand in for a new one.
  rm -f "$sock" "$dir"/out/*.prn "$dir"/out/.*.part
  wait_running() {
    for _ in $(seq 1 100); do
      running && return 0
      sleep 0.1
    done
    return 1
  }
  cupsd -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null || true
  # Where a scheduler that puts itself in the background does not come up, one kept in the
  # foreground of a session of its own may (it then logs to standard error as well).
  if ! wait_running; then
    echo "test-services: the print scheduler did not answer; starting it in the foreground" >&2
    rm -f "$sock"
    setsid cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >>"$dir/log/foreground.log" 2>&1 &
    wait_running || cat "$dir/log/foreground.log" >&2 || true
  fi
  if ! running; then
    echo "test-services: the print scheduler did not start; its log:" >&2
    tail -n 20 "$dir/log/error_log" >&2 || true
    exit 1
  fi
fi

# A scheduler that was just started may still be settling: each request gets a few tries.
retry() {
  for _ in $(seq 1 20); do
    "$@" 2>/dev/null && return 0
    sleep 0.2
  done
  "$@" || { echo "test-services: '$*' failed (see $dir/log/error_log)" >&2; tail -n 20 "$dir/log/error_log" >&2 || true; exit 1; }
}
for p in "${printers[@]}"; do
  lpstat -h "$sock" -p "$p" >/dev/null 2>&1 || retry lpadmin -h "$sock" -p "$p" -E -v "qdrtest:$dir/out"
done
retry lpadmin -h "$sock" -d "${printers[0]}"
