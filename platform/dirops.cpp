// Folders, deleting, and renames and moves.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"

using namespace fileimpl;

namespace {

// Removes everything inside the open folder `dfd`; `dev` is the device of the tree.
DWORD removeContents(int dfd, dev_t dev, const std::string& path) {
  DIR* dir = fdopendir(dfd);
  if (!dir) {
    close(dfd);
    return winErrorFromErrno(errno);
  }
  DWORD result = 0;
  while (!result) {
    struct dirent* e = nextEntry(dir, result);
    if (!e) break;
    struct statx sx;
    if (statx(dirfd(dir), e->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0) {
      if (errno != ENOENT) result = winErrorFromErrno(errno);
      continue;
    }
    std::string child = path + "/" + e->d_name;
    if (S_ISDIR(sx.stx_mode)) {
      if (makedev(sx.stx_dev_major, sx.stx_dev_minor) != dev || (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
        result = ERROR_ACCESS_DENIED;  // the mount point of another file system
        break;
      }
      int cfd = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (cfd < 0) {
        result = errorAt(errno, child);
        break;
      }
      result = removeContents(cfd, dev, child);
      if (!result && unlinkat(dirfd(dir), e->d_name, AT_REMOVEDIR) != 0)
        result = errorAt(errno, child, ErrnoOp::RemoveFolder);
    } else if (unlinkat(dirfd(dir), e->d_name, 0) != 0 && errno != ENOENT) {
      result = errorAt(errno, child);
    }
  }
  closedir(dir);
  return result;
}

// The host path of a Windows path that names an entry below a drive root; sets the last error.
bool entryPath(LPCWSTR path, HostPath& host) {
  if (DWORD err = pathToHost(path, host)) return fail(err);
  return true;
}

// Moves `from` to `to` on another file system: copy, verify, rename into place, then delete.
DWORD moveAcross(const std::string& from, const std::string& to, bool replace, bool replaces, const struct stat& st,
                 CopyProgress* progress) {
  DWORD err;
  if (S_ISREG(st.st_mode)) {
    err = copyFileData(from, to, replace, progress, CopyDurability::Durable);
    if (!err && unlink(from.c_str()) != 0) {
      err = errorAt(errno, from);
      // A source that cannot go leaves no second copy behind, unless the copy replaced a target:
      // then it is the only data under that name and stays.
      if (!replaces) unlink(to.c_str());
    }
    return err;
  }
  if (S_ISLNK(st.st_mode)) {
    err = copyLink(from, to, replace);
    if (!err && unlink(from.c_str()) != 0) err = errorAt(errno, from);
    return err;
  }
  if (!S_ISDIR(st.st_mode)) return ERROR_NOT_SUPPORTED;
  // A folder is copied whole under a temporary name; the source goes only once the copy has
  // its name.
  sweepStaleTemps(parentOf(to));
  std::string tmp = tempNameBeside(to);
  err = copyTree(from, tmp);
  if (err) return err;
  if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno == EEXIST ? ERROR_ALREADY_EXISTS : errorAt(errno, to, ErrnoOp::NameChange);
    (void)removeTree(tmp);
    return err;
  }
  syncFolder(parentOf(to));
  return removeTree(from);
}

BOOL moveFile(LPCWSTR existing, LPCWSTR target, DWORD flags, CopyProgress* progress) {
  if (!target || (flags & MOVEFILE_DELAY_UNTIL_REBOOT)) return fail(ERROR_NOT_SUPPORTED);
  HostPath from, to;
  if (!entryPath(existing, from) || !entryPath(target, to)) return FALSE;
  if (from.isRoot() || to.isRoot()) return fail(ERROR_ACCESS_DENIED);
  // Both names are reached through their folders when a checked run recorded them.
  const CheckedAt src = checkedEntry(from.path);
  if (src.err) return fail(src.err);
  const CheckedAt dst = checkedEntry(to.path);
  if (dst.err) return fail(dst.err);
  // A name of the run's own beside the source, in the source's folder.
  auto besideSource = [&](const std::string& path) {
    return src.dirfd == AT_FDCWD ? path : std::string(leafOf(path));
  };
  struct stat sst, tst;
  if (fstatat(src.dirfd, src.name, &sst, AT_SYMLINK_NOFOLLOW) != 0) return failAt(errno, from.path);
  bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  bool targetExists = fstatat(dst.dirfd, dst.name, &tst, AT_SYMLINK_NOFOLLOW) == 0;
  if (targetExists) {
    if (tst.st_dev == sst.st_dev && tst.st_ino == sst.st_ino) {
      if (from.path == to.path) return TRUE;
      if (sst.st_nlink > 1 && !S_ISDIR(sst.st_mode)) {
        // Two hard links of one file: a rename would do nothing, so the old name goes itself.
        if (!replace) return fail(ERROR_ALREADY_EXISTS);
        if (unlinkat(src.dirfd, src.name, 0) != 0) return failAt(errno, from.path);
        return TRUE;
      }
      // The same entry under another spelling (a file system that ignores case): go through a
      // temporary name so that the new spelling is stored.
      const std::string tmp = besideSource(tempNameBeside(from.path, ".ren"));
      if (renameat(src.dirfd, src.name, src.dirfd, tmp.c_str()) != 0) return failAt(errno, from.path);
      if (renameat(src.dirfd, tmp.c_str(), dst.dirfd, dst.name) != 0) {
        int err = errno;
        renameat(src.dirfd, tmp.c_str(), src.dirfd, src.name);
        return failAt(err, to.path, ErrnoOp::NameChange);
      }
      return TRUE;
    }
    if (!replace) return fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(tst.st_mode) || S_ISDIR(sst.st_mode)) return fail(ERROR_ACCESS_DENIED);
    if (S_ISREG(tst.st_mode) && modeReadOnly(tst.st_mode)) return fail(ERROR_ACCESS_DENIED);
  }
  int rc = replace ? renameat(src.dirfd, src.name, dst.dirfd, dst.name)
                   : renameat2(src.dirfd, src.name, dst.dirfd, dst.name, RENAME_NOREPLACE);
  if (rc != 0 && errno == EINVAL && !replace && to.path.compare(0, from.path.size() + 1, from.path + "/") != 0) {
    // A file system without the no-replace rename.
    if (!S_ISDIR(sst.st_mode) && linkat(src.dirfd, src.name, dst.dirfd, dst.name, 0) == 0) {
      if (unlinkat(src.dirfd, src.name, 0) != 0) return failAt(errno, from.path);
      return TRUE;
    }
    if (errno == EEXIST || fstatat(dst.dirfd, dst.name, &tst, AT_SYMLINK_NOFOLLOW) == 0) return fail(ERROR_ALREADY_EXISTS);
    rc = renameat(src.dirfd, src.name, dst.dirfd, dst.name);
  }
  if (rc == 0) {
    if (S_ISDIR(sst.st_mode)) forgetCheckedFolder(from.path);
    if (flags & MOVEFILE_WRITE_THROUGH) syncFolder(parentOf(to.path));
    return TRUE;
  }
  int err = errno;
  if (err == EEXIST) return fail(ERROR_ALREADY_EXISTS);
  if (err == EXDEV) {
    if (!(flags & MOVEFILE_COPY_ALLOWED)) return fail(ERROR_NOT_SAME_DEVICE);
    DWORD code = moveAcross(src.viaFolder(), dst.viaFolder(), replace, targetExists, sst, progress);
    if (!code && S_ISDIR(sst.st_mode)) forgetCheckedFolder(from.path);
    return code ? fail(code) : TRUE;
  }
  if (err == EINVAL && to.path.compare(0, from.path.size() + 1, from.path + "/") == 0)
    return fail(ERROR_INVALID_PARAMETER);  // a folder into its own subtree
  return failAt(err, to.path, ErrnoOp::NameChange);
}

}  // namespace

namespace fileimpl {

struct dirent* nextEntry(DIR* dir, DWORD& err) {
  err = 0;
  for (;;) {
    errno = 0;
    struct dirent* e = readdir(dir);
    if (!e) {
      if (errno) err = winErrorFromErrno(errno);
      return nullptr;
    }
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) return e;
  }
}

DWORD removeTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errorAt(errno, path);
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? 0 : errorAt(errno, path);
  EntryFacts facts;
  if (entryFacts(AT_FDCWD, path.c_str(), path, false, facts) == 0 && facts.reparseTag == IO_REPARSE_TAG_MOUNT_POINT)
    return ERROR_ACCESS_DENIED;  // the mount point of another file system
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errorAt(errno, path);
  if (DWORD err = removeContents(fd, st.st_dev, path)) return err;
  return rmdir(path.c_str()) == 0 ? 0 : errorAt(errno, path, ErrnoOp::RemoveFolder);
}

}  // namespace fileimpl

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  HostPath host;
  if (!entryPath(path, host)) return FALSE;
  struct stat st;
  // A drive root is never made: one that vanished stays a missing path.
  if (host.isRoot()) return fail(lstat(host.path.c_str(), &st) == 0 ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
  if (mkdir(host.path.c_str(), 0777) != 0) return failAt(errno, host.path, ErrnoOp::NameChange);
  return TRUE;
}

BOOL CreatePrivateDirectoryW(LPCWSTR path) {
  HostPath host;
  if (!entryPath(path, host)) return FALSE;
  if (host.isRoot()) return fail(ERROR_ALREADY_EXISTS);
  if (mkdir(host.path.c_str(), 0700) != 0) return failAt(errno, host.path, ErrnoOp::NameChange);
  // The umask can only take bits away; a folder made with 0700 is the owner's alone.
  return TRUE;
}

BOOL IsPrivateDirectoryW(LPCWSTR path) {
  HostPath host;
  if (!entryPath(path, host)) return FALSE;
  struct stat st;
  if (lstat(host.path.c_str(), &st) != 0) return failAt(errno, host.path);
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)))
    return fail(ERROR_ACCESS_DENIED);
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  HostPath host;
  if (!entryPath(path, host)) return FALSE;
  if (host.isRoot()) return fail(ERROR_ACCESS_DENIED);
  const CheckedAt at = checkedEntry(host.path);
  if (at.err) return fail(at.err);
  struct stat st;
  if (fstatat(at.dirfd, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return failAt(errno, host.path, ErrnoOp::RemoveFolder);
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder goes itself; its target is never touched.
    struct stat target;
    if (fstatat(at.dirfd, at.name, &target, 0) == 0 && !S_ISDIR(target.st_mode)) return fail(ERROR_DIRECTORY);
    if (unlinkat(at.dirfd, at.name, 0) != 0) return failAt(errno, host.path);
    return TRUE;
  }
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  if (modeReadOnly(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (unlinkat(at.dirfd, at.name, AT_REMOVEDIR) != 0) return failAt(errno, host.path, ErrnoOp::RemoveFolder);
  forgetCheckedFolder(host.path);
  return TRUE;
}

namespace {

// DeleteFileW of `name` in the folder `dirfd` (AT_FDCWD: `name` is the whole path); `pathOf()`
// names the entry in errors (made only for an error). A link goes itself, never its target.
// Without `checkMode` the entry's kind and read-only bit are not read first: the caller read them
// a moment before, and a folder refuses through the unlink itself.
template <class PathOf>
BOOL deleteFileAt(int dirfd, const char* name, const PathOf& pathOf, bool checkMode = true) {
  struct stat st;
  if (checkMode) {
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return failAt(errno, pathOf());
    if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    if (S_ISREG(st.st_mode) && modeReadOnly(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  }
  if (unlinkat(dirfd, name, 0) != 0) {
    if (errno == EISDIR) return fail(ERROR_ACCESS_DENIED);
    return failAt(errno, pathOf());
  }
  return TRUE;
}

}  // namespace

BOOL DeleteFileW(LPCWSTR path) {
  HostPath host;
  if (!entryPath(path, host)) return FALSE;
  if (host.isRoot()) return fail(ERROR_ACCESS_DENIED);
  const CheckedAt at = checkedEntry(host.path);
  if (at.err) return fail(at.err);
  return deleteFileAt(at.dirfd, at.name, [&] { return host.path; });
}

namespace {

BOOL deleteInFolder(HANDLE folder, LPCWSTR name, bool checkMode) {
  const std::shared_ptr<FileObject> dir = fileObjectOf(folder);
  if (!dir) return FALSE;
  std::string host;
  if (!name || !nameToHost(name, host) || host.empty() || host == "." || host == "..") return fail(ERROR_INVALID_NAME);
  // A folder a checked run recorded is reached as recorded, its name looked at again.
  DWORD err = 0;
  const int recorded = checkedFolder(dir->hostPath, err);
  if (err) return fail(err);
  return deleteFileAt(recorded == AT_FDCWD ? dir->fd : recorded, host.c_str(), [&] { return dir->hostPath + "/" + host; }, checkMode);
}

}  // namespace

BOOL DeleteFileInFolderW(HANDLE folder, LPCWSTR name) { return deleteInFolder(folder, name, true); }

BOOL UnlinkFileInFolderW(HANDLE folder, LPCWSTR name) { return deleteInFolder(folder, name, false); }

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) { return moveFile(existing, target, flags, nullptr); }

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) { return moveFile(existing, target, MOVEFILE_COPY_ALLOWED, nullptr); }

BOOL MoveFileWithProgressW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE routine, LPVOID data, DWORD flags) {
  CopyProgress progress{routine, data, nullptr};
  return moveFile(existing, target, flags, &progress);
}
