// The C runtime's file forms: streams, stat and the access test, reporting through errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"

using namespace fileimpl;

namespace {

// Gives wide-character paths the C runtime's stream, stat and access calls by turning each path
// into a host path and handing it to POSIX. A path that cannot be translated has its Windows error
// code mapped to errno here, with ENOENT for whatever is not listed; a failing system call leaves
// its own errno in place. The stat and access forms share one lookup, while opening does its own,
// since a missing file is no error there. A stream opened with 'D' runs on callbacks whose heap
// cookie owns the descriptor until close.
int errnoFromWin(DWORD code) {
  switch (code) {
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_ACCESS_DENIED: return EACCES;
    default: return ENOENT;
  }
}

// The status of a path (links followed), with errno set on failure.
bool statPath(LPCWSTR path, HostPath& host, struct stat& st) {
  if (DWORD err = pathToHost(path, host)) {
    errno = errnoFromWin(err);
    return false;
  }
  return stat(host.path.c_str(), &st) == 0;
}

// A stream whose file is deleted when it is closed: the C library calls these over the fd.
struct DeleteOnClose {
  int fd;
  std::string path;
  dev_t dev;
  ino_t ino;
};

ssize_t cookieRead(void* c, char* buf, size_t n) { return read(static_cast<DeleteOnClose*>(c)->fd, buf, n); }
ssize_t cookieWrite(void* c, const char* buf, size_t n) { return write(static_cast<DeleteOnClose*>(c)->fd, buf, n); }
int cookieSeek(void* c, off64_t* pos, int whence) {
  // The resulting offset must go back through `pos`: for SEEK_CUR or SEEK_END the caller passes a
  // relative value and expects an absolute one.
  off_t r = lseek(static_cast<DeleteOnClose*>(c)->fd, *pos, whence);
  if (r < 0) return -1;
  *pos = r;
  return 0;
}
// The check and unlink come before close(): while the descriptor is open its inode number cannot
// be reused, so a match really means this file. The cookie is freed here, and only close() decides
// the result.
int cookieClose(void* c) {
  auto* d = static_cast<DeleteOnClose*>(c);
  struct stat st;
  // Only the file this stream has open goes, not another that took its name meanwhile.
  if (lstat(d->path.c_str(), &st) == 0 && st.st_dev == d->dev && st.st_ino == d->ino) unlink(d->path.c_str());
  int rc = close(d->fd);
  delete d;
  return rc;
}

}  // namespace

FILE* _wfopen(LPCWSTR path, LPCWSTR mode) {
  if (!path || !mode || (mode[0] != u'r' && mode[0] != u'w' && mode[0] != u'a')) {
    errno = EINVAL;
    return nullptr;
  }
  bool plus = false, deleteOnClose = false;
  // Other letters are skipped, so "w+bD" sets both flags and the 'b' has no effect.
  for (LPCWSTR m = mode + 1; *m; ++m) {
    if (*m == u'+') plus = true;
    if (*m == u'D') deleteOnClose = true;
  }
  HostPath host;
  if (DWORD err = pathToHost(path, host)) {
    errno = errnoFromWin(err);
    return nullptr;
  }
  bool writing = plus || mode[0] != u'r';
  struct stat st;
  // A failed stat is not an error yet, as "w" and "a" may create the file; open() decides. The
  // folder test is needed because a read-only open() of a folder succeeds.
  if (stat(host.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || (writing && modeReadOnly(st.st_mode))) {
      errno = EACCES;
      return nullptr;
    }
  }
  int flags = O_CLOEXEC | (plus ? O_RDWR : mode[0] == u'r' ? O_RDONLY : O_WRONLY);
  if (mode[0] == u'w') flags |= O_CREAT | O_TRUNC;
  if (mode[0] == u'a') flags |= O_CREAT | O_APPEND;
  int fd = open(host.path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  // Rebuilt from the parsed flags, so "r+b" becomes "r+"; without a plus the second byte already
  // ends the string.
  char cmode[4] = {static_cast<char>(mode[0]), static_cast<char>(plus ? '+' : 0), 0, 0};
  if (!deleteOnClose) {
    FILE* f = fdopen(fd, cmode);
    if (!f) close(fd);
    return f;
  }
  // Identity comes from the descriptor, not the path, which may name another file by now.
  fstat(fd, &st);
  auto* cookie = new DeleteOnClose{fd, host.path, st.st_dev, st.st_ino};
  FILE* f = fopencookie(cookie, cmode, cookie_io_functions_t{cookieRead, cookieWrite, cookieSeek, cookieClose});
  // No stream took the cookie over, so it is closed by hand, which also deletes the file.
  if (!f) cookieClose(cookie);
  return f;
}

int _wstat64(LPCWSTR path, struct _stat64* out) {
  HostPath host;
  struct stat st;
  // On failure `out` is left untouched.
  if (!statPath(path, host, st)) return -1;
  *out = {};
  out->st_dev = static_cast<DWORD>(st.st_dev);
  out->st_ino = st.st_ino;
  out->st_mode = static_cast<WORD>((S_ISDIR(st.st_mode) ? _S_IFDIR : S_ISREG(st.st_mode) ? _S_IFREG : 0) |
                                   (st.st_mode & 0777));
  out->st_nlink = static_cast<SHORT>(st.st_nlink);
  out->st_uid = static_cast<SHORT>(st.st_uid);
  out->st_gid = static_cast<SHORT>(st.st_gid);
  out->st_rdev = static_cast<DWORD>(st.st_rdev);
  out->st_size = st.st_size;
  out->st_atime64 = st.st_atim.tv_sec;
  out->st_mtime64 = st.st_mtim.tv_sec;
  out->st_ctime64 = st.st_ctim.tv_sec;
  return 0;
}

int _waccess(LPCWSTR path, int mode) {
  // Only 0, 2, 4 and 6 pass; 1 is refused. Mode 0 tests existence alone.
  if (mode & ~6) {
    errno = EINVAL;
    return -1;
  }
  HostPath host;
  struct stat st;
  if (!statPath(path, host, st)) return -1;
  // Only regular files can fail the write test, so a folder passes it whatever its mode bits.
  if ((mode & 2) && S_ISREG(st.st_mode) && modeReadOnly(st.st_mode)) {
    errno = EACCES;
    return -1;
  }
  if ((mode & 4) && access(host.path.c_str(), R_OK) != 0) return -1;
  return 0;
}
