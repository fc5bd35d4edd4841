# Sourced by CI's scripts: `stage NAME COMMAND...` runs the command, prints how long it took and
# adds "NAME<tab>SECONDS<tab>EXIT" to the file $QDR_STAGE_LOG names (when set); returns its exit.
stage() {
  local name=$1 start=$SECONDS rc=0
  shift
  echo "== $name"
  "$@" || rc=$?
  local took=$((SECONDS - start))
  printf '== %s: %d min %02d s%s\n' "$name" $((took / 60)) $((took % 60)) "$( ((rc)) && echo " (failed, exit $rc)")"
  [ -n "${QDR_STAGE_LOG:-}" ] && printf '%s\t%d\t%d\n' "$name" "$took" "$rc" >>"$QDR_STAGE_LOG"
  return "$rc"
}
