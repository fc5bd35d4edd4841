#!/usr/bin/env python3
"""Makes a tree that looks like a user's for the logging benchmarks: copies of real folders.

    bench/makecorpus.py DEST [SOURCE:COPIES ...]

Each SOURCE is copied COPIES times into DEST/<name>-<n> (by default /usr six times and
/usr/share once more: about 1,030,000 entries on a Debian machine with the build tools). The
copies keep every folder, name, link (as the link's text), file size, mode and time of the
source; a file's content is not copied (it is made sparse at its size: the log reads names and
facts only), so the corpus takes almost no disk space. Sockets, pipes and devices are left out,
so are folders that cannot be read. DEST must not exist yet. Prints the entries made.
"""
import os
import stat
import sys


def lstat_in(folder_fd, name):
    """The entry's own facts (a link's, not its target's); None when it went away."""
    try:
        return os.stat(name, dir_fd=folder_fd, follow_symlinks=False)
    except OSError:
        return None


def copy_shape(source, dest):
    made = 0
    for top, dirs, files, topfd in os.fwalk(source, follow_symlinks=False):
        target = os.path.join(dest, os.path.relpath(top, source))
        for name in dirs:
            st = lstat_in(topfd, name)
            if st is None:
                continue
            path = os.path.join(target, name)
            if stat.S_ISLNK(st.st_mode):  # fwalk lists links to folders among the folders
                os.symlink(os.readlink(name, dir_fd=topfd), path)
            else:
                os.mkdir(path, 0o755)
            made += 1
        for name in files:
            st = lstat_in(topfd, name)
            if st is None:
                continue
            path = os.path.join(target, name)
            if stat.S_ISLNK(st.st_mode):
                os.symlink(os.readlink(name, dir_fd=topfd), path)
            elif stat.S_ISREG(st.st_mode):
                fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, stat.S_IMODE(st.st_mode) | 0o600)
                os.ftruncate(fd, st.st_size)
                os.utime(fd, ns=(st.st_atime_ns, st.st_mtime_ns))
                os.close(fd)
            else:
                continue
            made += 1
    # The folders' times last, deepest first, once nothing more is made in them.
    for top, dirs, files, topfd in os.fwalk(source, topdown=False, follow_symlinks=False):
        try:
            st = os.stat(topfd)
            os.utime(os.path.join(dest, os.path.relpath(top, source)), ns=(st.st_atime_ns, st.st_mtime_ns))
        except OSError:
            pass
    return made


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    dest = sys.argv[1]
    plan = sys.argv[2:] or ["/usr:6", "/usr/share:1"]
    os.mkdir(dest)
    total = 0
    for item in plan:
        source, _, copies = item.rpartition(":")
        for n in range(int(copies)):
            where = os.path.join(dest, "%s-%d" % (os.path.basename(source.rstrip("/")), n + 1))
            os.mkdir(where)
            made = copy_shape(source, where)
            total += made + 1
            print("%s: %d entries from %s" % (where, made, source), flush=True)
    print("%s: %d entries in all" % (dest, total))


if __name__ == "__main__":
    main()
