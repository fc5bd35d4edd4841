#!/usr/bin/env bash
# Makes the corpus of the content-search benchmarks: a copy of the text files of the system's
# headers, shared data and documentation, and library sources as they are installed on this
# machine (/usr/include, /usr/share, /usr/lib/python3*, /usr/src, /usr/lib/x86_64-linux-gnu/perl*),
# the folder structure kept under DEST/<source path>. Left out: links, hidden names (and what lies
# below them), and files that hold a zero byte (compressed and other binary files: a searcher may
# stop reading those early, which is not the matching this corpus measures). Prints the number of
# files and bytes copied.
#
#   bench/searchcorpus.sh /var/tmp/qdrcorpus
set -euo pipefail

dest=${1:?usage: searchcorpus.sh DEST}
[ -e "$dest" ] && { echo "$dest exists" >&2; exit 1; }
mkdir -p "$dest"
python3 - "$dest" /usr/include /usr/share /usr/lib/python3* /usr/src /usr/lib/x86_64-linux-gnu/perl* <<'PY'
import os, sys
dest, tops = sys.argv[1], sys.argv[2:]
files = size = 0
for top in tops:
    for folder, subfolders, names in os.walk(top):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith('.'))
        for name in sorted(names):
            source = os.path.join(folder, name)
            if name.startswith('.') or os.path.islink(source) or not os.path.isfile(source):
                continue
            try:
                with open(source, 'rb') as f:
                    data = f.read()
            except OSError:
                continue
            if b'\0' in data:
                continue
            target = os.path.join(dest, source.lstrip('/'))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, 'wb') as f:
                f.write(data)
            files += 1
            size += len(data)
print(f"{files} files, {size} bytes in {dest}")
PY
