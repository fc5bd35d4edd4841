#!/usr/bin/env bash
# Checks every #include "folder/..." of the program's folders against the layer order: a file may
# include headers of its own folder and of the folders below it, never above. cfg/ (the option
# editor) sits on platform, settings and ui only, doctext/ (the document reader program's
# parsers) on platform only, qshell/ (the shell-menu helper) on platform,
# settings, ui and fs; apps/ may include both; tests/, bench/ and fuzz/ may include anything.
# Prints each upward include as file:line: include and exits 1 when there is one.
#
# It also checks who owns each global that a header declares (extern): a global belongs to the
# lowest layer whose .cpp files write it, so a header may not declare a global that only layers
# above it write. A write is an assignment (`name =`, `name[i] =`, `name.field =`, compound
# assignments), `++`/`--`, a copy or fill into it (wcscpy, memcpy, memset, ... with it as the
# destination) or a call of a changing member function (clear, assign, push_back, ...); the
# program's folders count, not tests/, bench/ or fuzz/. Hooks are exempt: function pointers and
# records made only of function pointers, which the layers above install.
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

spec=""
for dir in "${!allowed[@]}"; do spec="$spec${spec:+;}$dir:${allowed[$dir]}"; done
python3 - "$spec" <<'PY' || status=1
import sys
sys.path.insert(0, "scripts/lib")
from writes import header_globals, sources, writes

below = {k: set(v.split()) for k, v in (row.split(":") for row in sys.argv[1].split(";"))}

decls = header_globals(below)
names = {n for n, _, _ in decls}
writers = {}
for d, f, text in sources(below, (".cpp", ".c")):
    for n, _ in writes(text, names):
        writers.setdefault(n, set()).add(d)

failed = False
for n, d, where in sorted(decls, key=lambda x: x[2]):
    w = writers.get(n)
    if w and not (w & below[d]):
        print("%s: %s/ declares %s, written only in %s (above it)" % (where, d, n, " ".join(sorted(w))))
        failed = True
if failed:
    print("check-layers: a header declares a global that only layers above it write: move the global to "
          "the layer that writes it, and let the layers below read it through a hook", file=sys.stderr)
sys.exit(1 if failed else 0)
PY
exit "$status"
