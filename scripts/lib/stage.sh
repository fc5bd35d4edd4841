# Sourced by CI's scripts: `stage NAME COMMAND...` runs the command, prints how long it took and
# the processor time (user + system) it used with every process it waited for, and adds
# "NAME<tab>SECONDS<tab>EXIT<tab>PROCESSOR_SECONDS" to the file $QDR_STAGE_LOG names (when set);
# returns its exit.

# Sets stage_cpu to the processor time of this shell's finished children so far, in seconds.
# `times` must run in this shell itself: a subshell, as in $(...), counts its own children only.
children_cpu() {
  local file
  file=$(mktemp "${TMPDIR:-/tmp}/qdr-stage.XXXXXX")
  times >"$file"
  stage_cpu=$(awk 'NR == 2 { for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] } printf "%d", total }' "$file")
  rm -f "$file"
}

stage() {
  local name=$1 start=$SECONDS rc=0 cpu
  shift
  echo "== $name"
  children_cpu
  cpu=$stage_cpu
  "$@" || rc=$?
  local took=$((SECONDS - start))
  children_cpu
  cpu=$((stage_cpu - cpu))
  printf '== %s: %d min %02d s, %d s processor time%s\n' "$name" $((took / 60)) $((took % 60)) "$cpu" \
    "$( ((rc)) && echo " (failed, exit $rc)")"
  [ -n "${QDR_STAGE_LOG:-}" ] && printf '%s\t%d\t%d\t%d\n' "$name" "$took" "$rc" "$cpu" >>"$QDR_STAGE_LOG"
  return "$rc"
}
