// The shell's branch copy and move: a folder with everything below it copied or moved on the
// copy engine. Links are copied as links and never followed; a folder seen twice on one walk (a
// loop through bind mounts) and another file system's mount root below the source are left out;
// an existing target folder is merged into, its files replaced, each through a temporary name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"
#include "platform/pathmap.h"

using namespace fileimpl;

namespace {

using Identity = std::pair<dev_t, ino_t>;

struct Walk {
  bool move = false;
  CopyProgress* progress = nullptr;
  std::set<Identity> open;  // the folders on the way down, against loops
  // A move across file systems: the sources of the current folder whose copies are complete,
  // deleted once one flush of the target's file system has put those copies on the disk.
  std::vector<std::string>* copied = nullptr;
};

bool cancelled(const Walk& w) {
  return w.progress && w.progress->cancel && __atomic_load_n(w.progress->cancel, __ATOMIC_RELAXED);
}

DWORD transferEntry(Walk& w, const std::string& src, const std::string& dst, const struct stat& st, dev_t top,
                    bool replace, const CopyFolders& folders = {});

// The folder `src` into the folder `dst` (made when missing, merged into when it exists); a move
// removes each source item after its copy and the source folder after all its children. `madeAs`
// gets the identity of `dst` when this walk made it.
DWORD transferFolder(Walk& w, const std::string& src, const std::string& dst, const struct stat& st, dev_t top,
                     std::optional<Identity>* madeAs = nullptr) {
  if (!w.open.insert({st.st_dev, st.st_ino}).second) return 0;  // a loop: the folder is on the way
  struct stat dst0;
  // In a folder this walk made, nothing is replaced: no target is looked at before it is written.
  const bool made = lstat(dst.c_str(), &dst0) != 0;
  if (made) {
    if (mkdir(dst.c_str(), 0700) != 0) return errorAt(errno, dst, ErrnoOp::NameChange);
    if (madeAs && lstat(dst.c_str(), &dst0) == 0) *madeAs = Identity{dst0.st_dev, dst0.st_ino};
  } else if (!S_ISDIR(dst0.st_mode)) {
    return ERROR_ALREADY_EXISTS;
  }
  DWORD result = 0;
  std::vector<std::string> copied;
  std::vector<std::string>* outer = w.copied;
  w.copied = &copied;
  DIR* dir = opendir(src.c_str());
  if (!dir) result = errorAt(errno, src);
  // The files are opened, made and named in the two open folders, not by their whole paths.
  Fd target(dir ? open(dst.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
  if (dir && target.fd < 0) result = errorAt(errno, dst);
  const CopyFolders folders{dir ? dirfd(dir) : AT_FDCWD, target.fd};
  while (dir && !result) {
    struct dirent* e = nextEntry(dir, result);
    if (!e) break;
    if (cancelled(w)) {
      result = ERROR_REQUEST_ABORTED;
      break;
    }
    const std::string from = src + "/" + e->d_name, to = dst + "/" + e->d_name;
    // A plain file's facts are read by the copy from its open source; anything else is looked at.
    struct stat est{};
    if (e->d_type == DT_REG) {
      est.st_mode = S_IFREG;
    } else if (fstatat(folders.source, e->d_name, &est, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) result = errorAt(errno, from);
      continue;
    }
    result = transferEntry(w, from, to, est, top, !made, folders);
  }
  if (dir) closedir(dir);
  w.copied = outer;
  w.open.erase({st.st_dev, st.st_ino});
  if (!copied.empty()) {
    // Whatever was copied, also before a failure, is flushed first; only then do its sources go.
    int fd = open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = fd >= 0 && syncfs(fd) == 0;
    if (fd >= 0) close(fd);
    if (!flushed && !result) result = ERROR_WRITE_FAULT;
    for (const std::string& from : copied)
      if (flushed && unlink(from.c_str()) != 0 && !result) result = errorAt(errno, from);
  }
  if (result) return result;
  struct timespec ts[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, dst.c_str(), ts, 0);
  chmod(dst.c_str(), st.st_mode & 0777);
  // A move's sources go next: the folder's names reach the disk first. A copy loses nothing.
  if (w.move) syncFolder(dst);
  if (w.move && rmdir(src.c_str()) != 0) return errorAt(errno, src, ErrnoOp::RemoveFolder);
  return 0;
}

DWORD transferEntry(Walk& w, const std::string& src, const std::string& dst, const struct stat& st, dev_t top,
                    bool replace, const CopyFolders& folders) {
  if (S_ISDIR(st.st_mode)) {
    // Another file system mounted below the source is not the branch's: it is left where it is
    // (a move then keeps the folder holding it).
    if (st.st_dev != top) return 0;
    if (w.move && renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
    return transferFolder(w, src, dst, st, top);
  }
  // Within one file system a moved file is renamed (over a file the target folder holds).
  struct stat dst0;
  if (w.move && !(lstat(dst.c_str(), &dst0) == 0 && S_ISDIR(dst0.st_mode)) && rename(src.c_str(), dst.c_str()) == 0)
    return 0;
  // Inside a folder a moved file's copy is complete before it takes its name; its source goes
  // after the folder's one flush. A single file is flushed on its own.
  const bool batched = w.move && w.copied;
  DWORD err;
  if (S_ISLNK(st.st_mode)) {
    err = copyLink(src, dst, replace);
  } else if (S_ISREG(st.st_mode)) {
    err = copyFileData(src, dst, replace, w.progress,
                       w.move && !batched ? CopyDurability::Durable : CopyDurability::Plain, folders);
  } else {
    return ERROR_NOT_SUPPORTED;
  }
  if (!err && batched) w.copied->push_back(src);
  else if (!err && w.move && unlink(src.c_str()) != 0) err = errorAt(errno, src);
  return err;
}

// Whether `dst` (or the folder that would hold it) lies inside the folder `src` or is it.
bool insideSource(const struct stat& src, std::string dst) {
  while (!dst.empty()) {
    struct stat st;
    if (stat(dst.c_str(), &st) == 0 && st.st_dev == src.st_dev && st.st_ino == src.st_ino) return true;
    const size_t slash = dst.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    dst.resize(slash);
  }
  return false;
}

DWORD transferOne(UINT func, LPCWSTR from, LPCWSTR to, CopyProgress* progress) {
  HostPath src, dst;
  if (DWORD err = pathToHost(from, src)) return err;
  if (DWORD err = pathToHost(to, dst)) return err;
  if (src.isRoot()) return ERROR_ACCESS_DENIED;
  // In a checked run the source is reached through its recorded folder.
  const CheckedAt at = checkedEntry(src.path);
  if (at.err) return at.err;
  const std::string source = at.viaFolder();
  struct stat sst, dst0;
  if (fstatat(at.dirfd, at.name, &sst, AT_SYMLINK_NOFOLLOW) != 0) return errorAt(errno, src.path);
  std::string target = dst.path;
  // A folder that exists receives the source inside it under the source's own name.
  if (stat(target.c_str(), &dst0) == 0 && S_ISDIR(dst0.st_mode)) {
    const std::string leaf = src.path.substr(src.path.rfind('/') + 1);
    target = (target == "/" ? "" : target) + "/" + leaf;
  }
  if (S_ISDIR(sst.st_mode) && insideSource(sst, target)) return ERROR_INVALID_PARAMETER;
  Walk w;
  w.move = func == FO_MOVE;
  w.progress = progress;
  if (w.move) {
    if (renameat2(at.dirfd, at.name, AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      forgetCheckedFolder(src.path);
      return 0;
    }
    if (errno != EXDEV && errno != EEXIST && errno != ENOTEMPTY) return errorAt(errno, target, ErrnoOp::NameChange);
  }
  if (!S_ISDIR(sst.st_mode)) return transferEntry(w, source, target, sst, sst.st_dev, true);
  struct stat tst;
  if (lstat(target.c_str(), &tst) == 0) return transferFolder(w, source, target, sst, sst.st_dev);
  if (w.move) return transferFolder(w, source, target, sst, sst.st_dev);
  // A new copy: each file takes its name only when complete; a copy that fails leaves nothing.
  // (The folder is not built under a temporary name: FAT through FUSE loses what a renamed
  // folder holds.) What goes is the folder the walk made, known by its identity: never one that
  // stood, or took its name, in its place.
  std::optional<Identity> made;
  const DWORD err = transferFolder(w, source, target, sst, sst.st_dev, &made);
  struct stat now;
  if (err && made && lstat(target.c_str(), &now) == 0 && Identity{now.st_dev, now.st_ino} == *made) (void)removeTree(target);
  return err;
}

}  // namespace

int SHFileOperationTransferW(SHFILEOPSTRUCTW* op, LPPROGRESS_ROUTINE routine, LPVOID data, LPBOOL cancel) {
  if (!op || !op->pFrom || !op->pTo) return static_cast<int>(ERROR_INVALID_PARAMETER);
  op->fAnyOperationsAborted = FALSE;
  CopyProgress progress{routine, data, cancel};
  for (LPCWSTR p = op->pFrom; *p; p += std::char_traits<char16_t>::length(p) + 1) {
    const DWORD err = transferOne(op->wFunc, p, op->pTo, &progress);
    if (err == ERROR_REQUEST_ABORTED) op->fAnyOperationsAborted = TRUE;
    if (err) return static_cast<int>(err);
  }
  return 0;
}
