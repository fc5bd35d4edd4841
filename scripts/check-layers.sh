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
import os, re, sys

below = {k: set(v.split()) for k, v in (row.split(":") for row in sys.argv[1].split(";"))}

ID = r"[A-Za-z_]\w*"
CHAIN = r"(?:\s*(?:\[(?:[^\[\]]|\[[^\[\]]*\])*\]|\.\w+|->\w+))*"
ASSIGN = re.compile(r"(?<![\w.>:])(?:::)?(" + ID + ")" + CHAIN + r"\s*(?:[-+*/%&|^]|<<|>>)?=(?!=)")
POSTINC = re.compile(r"(?<![\w.>])(" + ID + ")" + CHAIN + r"\s*(?:\+\+|--)")
PREINC = re.compile(r"(?:\+\+|--)\s*(?:::)?(" + ID + ")")
COPY = re.compile(r"\b(?:wcs|str|wmem|mem|lstr)n?(?:cpy|cat|move|set)n?\s*\(\s*&?\s*(?:::)?(" + ID + ")"
                  r"|\bs?w?n?printf\s*\(\s*&?\s*(?:::)?(" + ID + ")")
# A character buffer handed to a call as its first argument: the callee may fill it. Counted only in
# the folder that defines the buffer, where its own helpers write it; elsewhere it counts as a read.
FIRSTARG = re.compile(r"(::)?\b\w+\s*\(\s*&?\s*(?:::)?(" + ID + r")\s*[,)]")
BUFFER = re.compile(r"^(?!\s*(?:extern|static|return|using|typedef)\b)[\w:<>, ]*?[\w>*&]\s+(" + ID + r")\s*(?:\[[^\]]*\])+\s*(?:=|\{|;)", re.M)
METHOD = re.compile(r"(?<![\w.>])(" + ID + ")" + CHAIN + r"(?:\.|->)(?:clear|assign|append|push_back|"
                    r"emplace_back|pop_back|insert|emplace|erase|resize|reset|swap)\s*\(")
# A type (and '*' or '&') before the name: a declaration with an initializer, not a write.
DECLARATION = re.compile(r"(?:[\w>]\s*[*&]+|[\w>])\s*$")
NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
EXTERN = re.compile(r"^[ \t]*extern[ \t]+(?!\"C\")([^;]*);", re.M)
STRUCT = re.compile(r"\bstruct\s+(" + ID + r")\s*\{")


def sources(exts):
    for d in below:
        for path, _, names in os.walk(d):
            for name in sorted(names):
                if name.endswith(exts):
                    f = os.path.join(path, name)
                    yield d, f, NOISE.sub(lambda m: "\n" * m.group(0).count("\n"), open(f, errors="replace").read())


def body(text, start):
    depth = 0
    for i in range(start, len(text)):
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        if depth == 0:
            return text[start + 1:i]
    return ""


hooktables, decls = set(), []
for d, f, text in sources((".h", ".hpp")):
    for m in STRUCT.finditer(text):
        members = [s.strip() for s in re.sub(r"\{[^{}]*\}", "", body(text, m.end() - 1)).split(";")]
        members = [s for s in members if s and not s.startswith(("using", "static", "//"))]
        if members and all("(*" in s for s in members):
            hooktables.add(m.group(1))
    for m in EXTERN.finditer(text):
        if "(" in m.group(1):
            continue  # a function, or a function pointer: a hook
        decl = re.sub(r"\[[^\]]*\]|=[^,]*", "", m.group(1))
        types = re.findall(ID, decl.split(",")[0])[:-1]
        if types and types[-1] in hooktables:
            continue
        for part in decl.split(","):
            n = re.search("(" + ID + r")\s*$", part)
            if n:
                decls.append((n.group(1), d, "%s:%d" % (f, text.count("\n", 0, m.start()) + 1)))
names = {n for n, _, _ in decls}

writers = {}
for d, f, text in sources((".cpp", ".c")):
    found = set()
    for m in ASSIGN.finditer(text):
        before = text[text.rfind("\n", 0, m.start()) + 1:m.start()]
        word = re.search(r"(\w+)\s*$", before)
        if not DECLARATION.search(before) or (word and word.group(1) in ("return", "else", "do", "case")):
            found.add(m.group(1))
    for rx in (POSTINC, PREINC, METHOD):
        found.update(m.group(1) for m in rx.finditer(text))
    found.update(m.group(1) or m.group(2) for m in COPY.finditer(text))
    buffers = {m.group(1) for m in BUFFER.finditer(text)} & names
    for m in FIRSTARG.finditer(text):
        # Not a constructor: `std::u16string(buffer)` or `Rows rows(buffer)` reads it.
        before = re.search(r"(\w+)\s*$", text[text.rfind("\n", 0, m.start()) + 1:m.start()])
        if m.group(2) in buffers and not m.group(1) and not (before and before.group(1) not in ("return", "else", "do")):
            found.add(m.group(2))
    for n in found & names:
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
