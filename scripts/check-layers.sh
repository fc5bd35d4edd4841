#!/usr/bin/env bash
# Checks every #include "folder/..." of the program's folders against the layer order: a file may
# include headers of its own folder and of the folders below it, never above. cfg/ (the option
# editor) sits on platform, settings and ui only, doctext/ (the document reader program's
# parsers) on platform only, qshell/ (the shell-menu helper) on platform,
# settings, ui and fs; apps/ may include both; tests/, bench/ and fuzz/ may include anything.
# Prints each upward include as file:line: include and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lowest first; the same order as QDR_LAYERS in CMakeLists.txt.
layers=(platform settings ui fs core archive views launch ops search viewer commands windows apps)

declare -A allowed
below=""
for dir in "${layers[@]}"; do
  below="$below $dir"
  allowed[$dir]="$below"
done
allowed[cfg]=" platform settings ui cfg"
allowed[qshell]=" platform settings ui fs qshell"
allowed[doctext]=" platform doctext"
allowed[apps]="${allowed[apps]} cfg doctext qshell"

status=0
for dir in "${!allowed[@]}"; do
  [ -d "$dir" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    # The folder the include names, matched in bash itself (a process per include takes minutes).
    [[ ${rest#*:} =~ \"([^\"/]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
    case " ${allowed[$dir]} " in
      *" $target "*) ;;
      *)
        # Only folders of the program are layers; other quoted paths are not checked.
        if [[ -n "${allowed[$target]:-}" ]]; then
          echo "$file:$line: $dir/ includes $target/ (above it): ${rest#*:}"
          status=1
        fi
        ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"/]+/' "$dir" \
             --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.c' || true)
done
if [ "$status" -ne 0 ]; then
  echo "check-layers: upward includes found (order: ${layers[*]}; cfg on platform settings ui; doctext on platform; qshell on platform settings ui fs)" >&2
fi
exit "$status"
