// The copy engine: file copies through a temporary name, link copies and whole-tree copies.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"

using namespace fileimpl;

namespace {

constexpr size_t kChunk = 1 << 20;

// A descriptor closed at the end of its scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Calls the caller's routine as the system's copy does; false when it asks to stop.
bool report(CopyProgress* p, uint64_t total, uint64_t done, DWORD reason) {
  if (!p) return true;
  if (p->cancel && *p->cancel) return false;
  if (!p->routine || p->quiet) return true;
  LARGE_INTEGER t, d;
  t.QuadPart = static_cast<LONGLONG>(total);
  d.QuadPart = static_cast<LONGLONG>(done);
  DWORD answer = p->routine(t, d, t, d, 1, reason, nullptr, nullptr, p->data);
  if (answer == PROGRESS_QUIET) p->quiet = true;
  return answer == PROGRESS_CONTINUE || answer == PROGRESS_QUIET;
}

// Copies [from, to) of `in` to the same place in `out`. Returns 0, an errno, or -1 when stopped.
int copyRange(int in, int out, uint64_t from, uint64_t to, uint64_t total, CopyProgress* p) {
  static std::atomic<bool> rangeCopyWorks{true};
  std::vector<char> buffer;
  uint64_t pos = from;
  while (pos < to) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, to - pos));
    ssize_t n = -1;
    if (rangeCopyWorks) {
      loff_t inPos = static_cast<loff_t>(pos), outPos = static_cast<loff_t>(pos);
      n = copy_file_range(in, &inPos, out, &outPos, want, 0);
      if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
        if (errno == ENOSYS) rangeCopyWorks = false;
        n = -2;
      }
    }
    if (n == -2 || !rangeCopyWorks) {
      if (buffer.empty()) buffer.resize(kChunk);
      n = pread(in, buffer.data(), want, static_cast<off_t>(pos));
      if (n > 0) {
        ssize_t done = 0;
        while (done < n) {
          ssize_t w = pwrite(out, buffer.data() + done, n - done, static_cast<off_t>(pos + done));
          if (w < 0 && errno == EINTR) continue;
          if (w < 0) return errno;
          done += w;
        }
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;  // the source got shorter while it was copied
    pos += static_cast<uint64_t>(n);
    if (!report(p, total, pos, CALLBACK_CHUNK_FINISHED)) return -1;
  }
  return 0;
}

// Copies the data of `in` (size `size`) into `out`, keeping holes.
int copyData(int in, int out, uint64_t size, CopyProgress* p) {
  if (size > 0 && ioctl(out, FICLONE, in) == 0) return report(p, size, size, CALLBACK_CHUNK_FINISHED) ? 0 : -1;
  uint64_t pos = 0;
  while (pos < size) {
    off_t data = lseek(in, static_cast<off_t>(pos), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data < 0) data = static_cast<off_t>(pos);  // no hole support: all is data
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0 || static_cast<uint64_t>(hole) > size) hole = static_cast<off_t>(size);
    if (int err = copyRange(in, out, data, hole, size, p)) return err;
    pos = static_cast<uint64_t>(hole);
  }
  if (ftruncate(out, static_cast<off_t>(size)) != 0) return errno;
  return 0;
}

void copyUserAttributes(int in, int out) {
  char names[4096];
  ssize_t n = flistxattr(in, names, sizeof names);
  for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(strlen(names + i)) + 1) {
    if (strncmp(names + i, "user.", 5) != 0) continue;
    char value[4096];
    ssize_t len = fgetxattr(in, names + i, value, sizeof value);
    if (len >= 0) fsetxattr(out, names + i, value, static_cast<size_t>(len), 0);
  }
}

// Gives `tmp` the name `dst`: replacing it, or only when `dst` does not exist.
DWORD renameIntoPlace(const std::string& tmp, const std::string& dst, bool replace) {
  if (replace) return renameat(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str()) == 0 ? 0 : errorAt(errno, dst);
  if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return ERROR_FILE_EXISTS;
  if (errno != EINVAL) return errorAt(errno, dst, ErrnoOp::NameChange);
  // A file system without the no-replace rename: a new link refuses an existing name too.
  if (linkat(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str(), 0) == 0) {
    unlink(tmp.c_str());
    return 0;
  }
  if (errno == EEXIST) return ERROR_FILE_EXISTS;
  struct stat st;
  if (lstat(dst.c_str(), &st) == 0) return ERROR_FILE_EXISTS;
  return renameat(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str()) == 0 ? 0 : errorAt(errno, dst, ErrnoOp::NameChange);
}

}  // namespace

namespace fileimpl {

std::string tempNameBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char suffix[48];
  snprintf(suffix, sizeof suffix, "/.qdr%x%x.tmp", static_cast<unsigned>(getpid() ^ now),
           counter.fetch_add(1) & 0xFFFF);
  std::string parent = parentOf(path);
  return parent == "/" ? suffix : parent + suffix;
}

DWORD copyFileData(const std::string& src, const std::string& dst, bool replace, CopyProgress* p, bool durable) {
  Fd in(open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.fd < 0) return errorAt(errno, src);
  struct stat sst;
  if (fstat(in.fd, &sst) != 0) return errorAt(errno, src);
  if (S_ISDIR(sst.st_mode)) return ERROR_ACCESS_DENIED;
  if (!S_ISREG(sst.st_mode)) return ERROR_NOT_SUPPORTED;
  struct stat dst0;
  if (lstat(dst.c_str(), &dst0) == 0) {
    if (dst0.st_dev == sst.st_dev && dst0.st_ino == sst.st_ino) return ERROR_SHARING_VIOLATION;
    if (!replace) return ERROR_FILE_EXISTS;
    if (S_ISDIR(dst0.st_mode) || (S_ISREG(dst0.st_mode) && modeReadOnly(dst0.st_mode))) return ERROR_ACCESS_DENIED;
  }
  uint64_t size = static_cast<uint64_t>(sst.st_size);
  if (!report(p, size, 0, CALLBACK_STREAM_SWITCH)) return ERROR_REQUEST_ABORTED;

  std::string tmp;
  int outFd = -1;
  for (int attempt = 0; attempt < 16 && outFd < 0; ++attempt) {
    tmp = tempNameBeside(dst);
    outFd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (outFd < 0 && errno != EEXIST) return errorAt(errno, dst, ErrnoOp::NameChange);
  }
  if (outFd < 0) return ERROR_CANNOT_MAKE;
  Fd out(outFd);
  DWORD result = 0;
  int err = copyData(in.fd, out.fd, size, p);
  if (err == -1) {
    result = ERROR_REQUEST_ABORTED;
  } else if (err) {
    result = winErrorFromErrno(err);
  } else {
    struct stat made;
    if (fstat(out.fd, &made) != 0 || static_cast<uint64_t>(made.st_size) != size) result = ERROR_IO_DEVICE;
  }
  if (!result) {
    copyUserAttributes(in.fd, out.fd);
    struct timespec ts[2] = {sst.st_atim, sst.st_mtim};
    futimens(out.fd, ts);
    fchmod(out.fd, sst.st_mode & 0777);
    if (durable && fsync(out.fd) != 0) result = winErrorFromErrno(errno);
  }
  if (!result) result = renameIntoPlace(tmp, dst, replace);
  if (result) unlink(tmp.c_str());
  return result;
}

DWORD copyLink(const std::string& src, const std::string& dst, bool replace) {
  char target[4096];
  ssize_t n = readlink(src.c_str(), target, sizeof target - 1);
  if (n < 0) return errorAt(errno, src);
  target[n] = 0;
  std::string tmp = tempNameBeside(dst);
  if (symlink(target, tmp.c_str()) != 0) return errorAt(errno, dst, ErrnoOp::NameChange);
  DWORD result = renameIntoPlace(tmp, dst, replace);
  if (result) unlink(tmp.c_str());
  return result;
}

DWORD copyTree(const std::string& src, const std::string& dst) {
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) return errorAt(errno, src);
  if (mkdir(dst.c_str(), 0700) != 0) return errorAt(errno, dst, ErrnoOp::NameChange);
  DWORD result = 0;
  DIR* dir = opendir(src.c_str());
  if (!dir) result = errorAt(errno, src);
  while (dir && !result) {
    struct dirent* e = nextEntry(dir, result);
    if (!e) break;
    std::string from = src + "/" + e->d_name, to = dst + "/" + e->d_name;
    struct stat est;
    if (lstat(from.c_str(), &est) != 0) {
      result = errorAt(errno, from);
    } else if (S_ISLNK(est.st_mode)) {
      result = copyLink(from, to, false);
    } else if (S_ISDIR(est.st_mode)) {
      result = est.st_dev != st.st_dev ? ERROR_NOT_SAME_DEVICE : copyTree(from, to);
    } else if (S_ISREG(est.st_mode)) {
      result = copyFileData(from, to, false, nullptr, true);
    } else {
      result = ERROR_NOT_SUPPORTED;
    }
  }
  if (dir) closedir(dir);
  if (!result) {
    struct timespec ts[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, dst.c_str(), ts, 0);
    chmod(dst.c_str(), st.st_mode & 0777);
  } else {
    removeTree(dst);
  }
  return result;
}

}  // namespace fileimpl

BOOL CopyFileExW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE routine, LPVOID data, LPBOOL cancel,
                 DWORD flags) {
  HostPath src, dst;
  if (DWORD err = pathToHost(existing, src)) return fail(err);
  if (DWORD err = pathToHost(target, dst)) return fail(err);
  if (dst.isRoot()) return fail(ERROR_ACCESS_DENIED);
  bool replace = !(flags & COPY_FILE_FAIL_IF_EXISTS);
  CopyProgress progress{routine, data, cancel};
  if (cancel && *cancel) return fail(ERROR_REQUEST_ABORTED);
  struct stat st;
  DWORD err;
  if ((flags & COPY_FILE_COPY_SYMLINK) && lstat(src.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    err = copyLink(src.path, dst.path, replace);
  else
    err = copyFileData(src.path, dst.path, replace, &progress, false);
  if (err) return fail(err);
  return TRUE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  return CopyFileExW(existing, target, nullptr, nullptr, nullptr, failIfExists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}
