#!/usr/bin/env bash
# Prints measures of who writes the program's state, over the program's folders (tests/, bench/ and
# fuzz/ aside), with the write detector the layer check uses (scripts/lib/writes.py):
#   - the writes to each record below, in all and outside its owner's folder, per folder;
#   - the globals that headers declare (hooks aside) and .cpp files of more than one folder write.
# Usage: bash scripts/arch-measures.sh [-v]   (-v lists each write outside the owner and each
# global with its folders)
set -euo pipefail
cd "$(dirname "$0")/.."

python3 - "${1:-}" <<'PY'
import os, sys
sys.path.insert(0, "scripts/lib")
from writes import array_members, header_globals, line_of, sources, writes

verbose = sys.argv[1] == "-v"
RECORDS = {"gView": "core", "gaPane": "core", "gScreenState": "ui", "gHistToggles": "ui"}
SKIP = {"tests", "bench", "fuzz", "scripts", "docs", "data", "build", ".ci"}
folders = [d for d in sorted(os.listdir(".")) if os.path.isdir(d) and not d.startswith(".") and d not in SKIP
           and not d.startswith("build")]

decls = header_globals(folders)
arrays = array_members(folders)
names = {n for n, _, _ in decls} | set(RECORDS)
hits = {}      # name -> folder -> count
places = []    # (name, file:line) outside the owner
for d, f, text in sources(folders, (".cpp", ".c")):
    for n, at in sorted(writes(text, names, arrays)):
        hits.setdefault(n, {}).setdefault(d, 0)
        hits[n][d] += 1
        if n in RECORDS and d != RECORDS[n]:
            places.append((n, "%s:%d" % (f, line_of(text, at))))

print("writes per record (program folders: %s)" % " ".join(folders))
for n, owner in RECORDS.items():
    per = hits.get(n, {})
    outside = {d: c for d, c in per.items() if d != owner}
    detail = ", ".join("%s %d" % (d, c) for d, c in sorted(outside.items(), key=lambda x: (-x[1], x[0])))
    print("  %-13s %4d in all, %4d outside %s/%s" % (n, sum(per.values()), sum(outside.values()), owner,
                                                     " (" + detail + ")" if detail else ""))
many = sorted(n for n in {n for n, _, _ in decls} if len(hits.get(n, {})) > 1)
print("header globals written from more than one folder: %d" % len(many))
if verbose:
    for n, where in places:
        print("  write to %s outside its owner: %s" % (n, where))
    for n in many:
        print("  %s: %s" % (n, " ".join(sorted(hits[n]))))
PY
