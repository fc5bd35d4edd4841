// The C runtime's low-level file forms: descriptors with the deny modes of another open kept by an
// exclusive lock, the form the program uses to hold a file against its other runs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"
#include "platform/pathmap.h"

namespace {

void (*gLockPause)() = nullptr;

// Whether the name still leads to the open file.
bool nameLeadsTo(int fd, const std::string& host) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && stat(host.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// The descriptor of the file the name leads to, locked for a deny mode: -1 with errno.
int openLocked(const std::string& host, int flags, mode_t mode, bool deny) {
  // A holder may delete the file and let go of its lock between the open and the lock taken
  // here: the lock then holds a file no name leads to, which Windows never hands out (a file
  // open without delete sharing cannot be deleted). The name is opened again, a few times.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = open(host.c_str(), flags, mode);
    if (fd < 0 || !deny) return fd;
    if (gLockPause) gLockPause();
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno == EWOULDBLOCK ? EACCES : errno;
      close(fd);
      errno = err;
      return -1;
    }
    if (nameLeadsTo(fd, host)) return fd;
    close(fd);
  }
  errno = EACCES;
  return -1;
}

}  // namespace

void lowioLockPauseForTesting(void (*pause)()) { gLockPause = pause; }

int _wsopen_s(int* pfd, LPCWSTR path, int oflag, int shflag, int pmode) {
  if (!pfd) return errno = EINVAL;
  *pfd = -1;
  HostPath host;
  if (!path || pathToHost(path, host) != ERROR_SUCCESS) return errno = ENOENT;
  int flags = O_CLOEXEC;
  switch (oflag & 3) {
    case _O_WRONLY: flags |= O_WRONLY; break;
    case _O_RDWR: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  if (oflag & _O_APPEND) flags |= O_APPEND;
  if (oflag & _O_CREAT) flags |= O_CREAT;
  if (oflag & _O_EXCL) flags |= O_EXCL;
  mode_t mode = (pmode & _S_IOWNER) ? 0600 : (pmode & _S_IWRITE) ? 0666 : 0444;
  const bool deny = shflag == _SH_DENYRW || shflag == _SH_DENYWR || shflag == _SH_DENYRD;
  const int fd = openLocked(host.path, flags, mode, deny);
  if (fd < 0) return errno;
  if ((pmode & _S_IOWNER) && fchmod(fd, 0600) != 0) {
    int err = errno;
    close(fd);
    return errno = err;
  }
  if ((oflag & _O_TRUNC) && (flags & (O_WRONLY | O_RDWR)) && ftruncate(fd, 0) != 0) {
    int err = errno;
    close(fd);
    return errno = err;
  }
  *pfd = fd;
  return 0;
}

int _write(int fd, const void* buffer, unsigned int count) {
  const char* p = static_cast<const char*>(buffer);
  unsigned int left = count;
  while (left) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += w;
    left -= unsigned(w);
  }
  return int(count);
}

int _read(int fd, void* buffer, unsigned int count) {
  for (;;) {
    ssize_t r = ::read(fd, buffer, count);
    if (r >= 0) return int(r);
    if (errno != EINTR) return -1;
  }
}

int _commit(int fd) { return ::fsync(fd); }

int _close(int fd) { return ::close(fd); }
