// Opening files, reading and writing them, their pointer, size, times, and temporary names.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"
#include "platform/process.h"
#include "platform/time.h"
#include "platform/wstr.h"

using namespace fileimpl;

namespace fileimpl {

FileObject::~FileObject() {
  if (fd >= 0) close(fd);
}

void FileObject::onClose() {
  if (deleteOnClose) {
    // Only the file this handle has open goes, not another that took its name meanwhile.
    struct stat mine, now;
    if (fstat(fd, &mine) == 0 && lstat(hostPath.c_str(), &now) == 0 && mine.st_dev == now.st_dev &&
        mine.st_ino == now.st_ino)
      unlinkat(AT_FDCWD, hostPath.c_str(), S_ISDIR(now.st_mode) ? AT_REMOVEDIR : 0);
  }
  close(fd);
  fd = -1;
}

bool FileObject::canRead() const {
  return !pathOnly && (access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA));
}
bool FileObject::canWrite() const {
  return !pathOnly && (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA));
}
bool FileObject::canWriteAttributes() const {
  return access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_ATTRIBUTES);
}

std::shared_ptr<FileObject> fileObjectOf(HANDLE h) { return handleLookupAs<FileObject>(h, HandleKind::File); }

}  // namespace fileimpl

namespace {

constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA;
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;

HANDLE failHandle(DWORD code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x1000U
#endif
constexpr unsigned kStatxMountUnique = 0x4000U;  // STATX_MNT_ID_UNIQUE, newer than these headers

// The mounts met, each stored as its device number + 1, its mount identity and whether its file
// system reads whole, in a slot that is written once; readers scan the slots in use without a
// lock (the count is published after the words).
constexpr int kReadsWholeSlots = 64;
struct ReadsWholeSlot {
  std::atomic<uint64_t> dev, mount;
  std::atomic<bool> whole;
};
ReadsWholeSlot gReadsWhole[kReadsWholeSlots];
std::atomic<int> gReadsWholeUsed{0};
std::mutex gReadsWholeLock;  // guards adding a slot

const ReadsWholeSlot* readsWholeSlotOf(uint64_t dev, uint64_t mount) {
  const int used = gReadsWholeUsed.load(std::memory_order_acquire);
  for (int i = 0; i < used; ++i)
    if (gReadsWhole[i].dev.load(std::memory_order_relaxed) == dev + 1 &&
        gReadsWhole[i].mount.load(std::memory_order_relaxed) == mount)
      return &gReadsWhole[i];
  return nullptr;
}

// Whether the file system of the mount `mount` on device `dev` fills every read up to the file's
// end (see ReadsWhole), asked by `fd`, a file open on it.
bool mountReadsWhole(uint64_t dev, uint64_t mount, bool mountKnown, int fd) {
  if (!mountKnown) return false;
  if (const ReadsWholeSlot* slot = readsWholeSlotOf(dev, mount)) return slot->whole.load(std::memory_order_relaxed);
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  const bool whole = fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == XFS_SUPER_MAGIC ||
                     fs.f_type == BTRFS_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC || fs.f_type == F2FS_SUPER_MAGIC;
  std::lock_guard lock(gReadsWholeLock);
  const int used = gReadsWholeUsed.load(std::memory_order_relaxed);
  if (used == kReadsWholeSlots || readsWholeSlotOf(dev, mount)) return whole;  // full: the rest keep asking
  gReadsWhole[used].dev.store(dev + 1, std::memory_order_relaxed);
  gReadsWhole[used].mount.store(mount, std::memory_order_relaxed);
  gReadsWhole[used].whole.store(whole, std::memory_order_relaxed);
  gReadsWholeUsed.store(used + 1, std::memory_order_release);
  return whole;
}

}  // namespace

namespace fileimpl {

unsigned ReadsWholeFacts() { return STATX_TYPE | STATX_MODE | STATX_MNT_ID | kStatxMountUnique; }

bool ReadsWhole(const struct statx& st, int fd) {
  return S_ISREG(st.stx_mode) && mountReadsWhole(makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_mnt_id,
                                                 (st.stx_mask & (STATX_MNT_ID | kStatxMountUnique)) != 0, fd);
}

}  // namespace fileimpl

namespace {
// CreateFileW with the permission bits a new file gets (before the umask).
HANDLE createFile(LPCWSTR path, DWORD access, DWORD disposition, DWORD flags, mode_t newMode) {
  HostPath host;
  if (DWORD err = pathToHost(path, host)) return failHandle(err);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return failHandle(ERROR_INVALID_PARAMETER);
  bool wantRead = access & kReadAccess;
  bool wantWrite = access & kWriteAccess;
  bool truncating = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  bool reparse = flags & FILE_FLAG_OPEN_REPARSE_POINT;
  if (disposition == TRUNCATE_EXISTING && !wantWrite) return failHandle(ERROR_INVALID_PARAMETER);
  // In a checked run the entry is reached through its recorded folder.
  const CheckedAt at = checkedEntry(host.path);
  if (at.err) return failHandle(at.err);

  struct statx st;
  bool exists = statx(at.dirfd, at.name, reparse ? AT_SYMLINK_NOFOLLOW : 0, ReadsWholeFacts(), &st) == 0;
  if (!exists && errno != ENOENT) return failHandle(errorAt(errno, host.path));

  int oflags = O_CLOEXEC | O_NOCTTY;
  bool pathOnly = false, linkItself = false;
  if (exists) {
    if (disposition == CREATE_NEW) return failHandle(ERROR_FILE_EXISTS);
    if (S_ISDIR(st.stx_mode)) {
      if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || truncating) return failHandle(ERROR_ACCESS_DENIED);
      pathOnly = true;
      oflags |= O_PATH | O_DIRECTORY;
    } else if (S_ISLNK(st.stx_mode)) {
      if (truncating) return failHandle(ERROR_ACCESS_DENIED);
      pathOnly = linkItself = true;
      oflags |= O_PATH | O_NOFOLLOW;
    } else if (!S_ISREG(st.stx_mode)) {
      // Pipes, sockets and devices are never opened for data.
      if (wantRead || wantWrite || truncating) return failHandle(ERROR_NOT_SUPPORTED);
      pathOnly = true;
      oflags |= O_PATH;
    } else if ((wantWrite || truncating) && modeReadOnly(st.stx_mode)) {
      return failHandle(ERROR_ACCESS_DENIED);
    } else if (!wantRead && !wantWrite && !truncating) {
      pathOnly = true;
      oflags |= O_PATH;
    }
  } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
    return failHandle(errorAt(ENOENT, host.path));
  }
  if (!pathOnly) {
    oflags |= wantRead && wantWrite ? O_RDWR : wantWrite ? O_WRONLY : O_RDONLY;
    // O_NONBLOCK keeps a pipe that appeared since the check from blocking; files ignore it.
    oflags |= O_NONBLOCK;
    if (disposition == CREATE_NEW) oflags |= O_CREAT | O_EXCL;
    if (disposition == CREATE_ALWAYS) oflags |= O_CREAT | O_TRUNC;
    if (disposition == OPEN_ALWAYS) oflags |= O_CREAT;
    if (disposition == TRUNCATE_EXISTING) oflags |= O_TRUNC;
    if (flags & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
    if (reparse) oflags |= O_NOFOLLOW;
    if ((access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA))) oflags |= O_APPEND;
  }
  int fd = openat(at.dirfd, at.name, oflags, newMode);
  if (fd < 0) return failHandle(errorAt(errno, host.path, disposition == CREATE_NEW ? ErrnoOp::CreateNew : ErrnoOp::NameChange));

  auto object = std::make_shared<FileObject>(fd, host.path, access);
  object->readsWhole = exists && !pathOnly && ReadsWhole(st, fd);
  object->pathOnly = pathOnly;
  object->linkItself = linkItself;
  object->driveRoot = host.isRoot();
  object->deleteOnClose = flags & FILE_FLAG_DELETE_ON_CLOSE;
  if (!exists) {
    // Attributes given at creation: read-only by the mode, the others as stored bits. Hidden or
    // system that the file system cannot hold fail the create; archive alone is dropped.
    DWORD stored = flags & STORED_BITS;
    if (stored) {
      DWORD err = writeStoredBits(at.viaFolder(), stored);
      if (err && (stored & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
        unlinkat(at.dirfd, at.name, 0);
        return failHandle(err);
      }
    }
    struct stat made;
    if ((flags & FILE_ATTRIBUTE_READONLY) && fstat(fd, &made) == 0) fchmod(fd, made.st_mode & 07555);
  }
  if (!pathOnly && (flags & FILE_FLAG_SEQUENTIAL_SCAN)) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (!pathOnly && (flags & FILE_FLAG_RANDOM_ACCESS)) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) SetLastError(exists ? ERROR_ALREADY_EXISTS : 0);
  return handleInsert(std::move(object));
}
}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
  return createFile(path, access, disposition, flags, 0666);
}

HANDLE CreatePrivateFileW(LPCWSTR path) {
  return createFile(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0600);
}

namespace {
// Moves all `size` bytes (short transfers and EINTR are retried); a read ends early at the end of
// the file, and with `shortEnds` at a short read (unless the kernel's cap on one read, INT_MAX
// down to a page of up to 64 KiB, cut it short). The count done is reported on failure too.
template <class Op>
BOOL transfer(FileObject& file, DWORD size, LPDWORD done, bool shortEnds, Op op) {
  constexpr DWORD kLongestWhole = 0x7fff0000;
  DWORD moved = 0;
  BOOL ok = TRUE;
  while (moved < size) {
    const DWORD asked = size - moved;
    ssize_t n = op(file.fd, moved, asked);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = failAt(errno, file.hostPath);
      break;
    }
    if (n == 0) break;
    moved += static_cast<DWORD>(n);
    if (shortEnds && asked <= kLongestWhole) break;
  }
  if (done) *done = moved;
  return ok;
}
}  // namespace

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
  if (read) *read = 0;
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  if (!file->canRead()) return fail(ERROR_ACCESS_DENIED);
  auto* p = static_cast<char*>(buffer);
  return transfer(*file, toRead, read, file->readsWhole, [p](int fd, DWORD at, DWORD n) { return ::read(fd, p + at, n); });
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  if (!file->canWrite()) return fail(ERROR_ACCESS_DENIED);
  auto* p = static_cast<const char*>(buffer);
  return transfer(*file, toWrite, written, false, [p](int fd, DWORD at, DWORD n) { return ::write(fd, p + at, n); });
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  if (method > FILE_END) return fail(ERROR_INVALID_PARAMETER);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t pos = lseek(file->fd, distance.QuadPart, whence);
  if (pos < 0) return fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : winErrorFromErrno(errno));
  if (newPosition) newPosition->QuadPart = pos;
  return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distanceLow, LONG* distanceHigh, DWORD method) {
  LARGE_INTEGER distance{}, pos{};
  distance.QuadPart = distanceHigh ? (static_cast<LONGLONG>(*distanceHigh) << 32) | static_cast<DWORD>(distanceLow)
                                   : static_cast<LONGLONG>(distanceLow);
  if (!SetFilePointerEx(h, distance, &pos, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(pos.QuadPart >> 32);
  // A position whose low half is 0xFFFFFFFF is told from a failure by the last error 0.
  SetLastError(0);
  return static_cast<DWORD>(pos.QuadPart);
}

BOOL SetEndOfFile(HANDLE h) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  if (!file->canWrite()) return fail(ERROR_ACCESS_DENIED);
  off_t pos = lseek(file->fd, 0, SEEK_CUR);
  if (pos < 0) return failAt(errno, file->hostPath);
  // A file already ending there is left alone: on ext4 a truncation to 0 marks the file for a
  // flush of all its data at close, which an empty download target rewound by a provider would
  // otherwise pay on every working copy (and its later delete with it).
  struct stat st;
  if (fstat(file->fd, &st) == 0 && st.st_size == pos) return TRUE;
  if (ftruncate(file->fd, pos) != 0) return failAt(errno, file->hostPath);
  return TRUE;
}

BOOL LockFileEx(HANDLE h, DWORD flags, DWORD, DWORD, DWORD, LPOVERLAPPED) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  int operation = (flags & LOCKFILE_EXCLUSIVE_LOCK) ? LOCK_EX : LOCK_SH;
  if (flags & LOCKFILE_FAIL_IMMEDIATELY) operation |= LOCK_NB;
  while (flock(file->fd, operation) != 0) {
    if (errno == EINTR) continue;
    return fail(errno == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : winErrorFromErrno(errno));
  }
  return TRUE;
}

HANDLE CreateUnnamedFileW(LPCWSTR folder, DWORD access, DWORD flags) {
  HostPath host;
  if (DWORD err = pathToHost(folder, host)) return failHandle(err);
  const bool wantRead = access & kReadAccess;
  int oflags = wantRead ? O_RDWR : O_WRONLY;
  if (flags & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
  int fd = openUnnamed(host.path, oflags);
  if (fd < 0) {
    // EISDIR and EOPNOTSUPP: the file system cannot hold a file without a name.
    if (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL) return failHandle(ERROR_NOT_SUPPORTED);
    return failHandle(errorAt(errno, host.path, ErrnoOp::CreateNew));
  }
  if (flags & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return handleInsert(std::make_shared<FileObject>(fd, host.path, access));
}

BOOL LinkUnnamedFileW(HANDLE h, LPCWSTR path) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  HostPath host;
  if (DWORD err = pathToHost(path, host)) return fail(err);
  if (DWORD err = linkUnnamed(file->fd, host.path)) return fail(err);
  file->hostPath = host.path;
  return TRUE;
}

BOOL DropFileCacheRange(HANDLE h, LONGLONG offset, LONGLONG length) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  // Only clean pages can be dropped: the range's own pages go to disk first (nothing else of the
  // file, and no flush of the device's cache, which a write-through handle has had already).
  if (sync_file_range(file->fd, offset, length,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
      fdatasync(file->fd) != 0)
    return failAt(errno, file->hostPath);
  int err = posix_fadvise(file->fd, offset, length, POSIX_FADV_DONTNEED);
  return err == 0 ? TRUE : failAt(err, file->hostPath);
}

BOOL FlushFileBuffers(HANDLE h) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  struct stat st;
  if (file->pathOnly && file->canWriteAttributes() && fstat(file->fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    // A folder opened for writing stands for its volume: everything written to the file system
    // that holds it goes to disk, so many new files take one flush.
    int dir = open(file->hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return failAt(errno, file->hostPath);
    int rc = syncfs(dir), err = errno;
    close(dir);
    return rc == 0 ? TRUE : failAt(err, file->hostPath);
  }
  if (!file->canWrite()) return fail(ERROR_ACCESS_DENIED);
  if (fsync(file->fd) != 0) return failAt(errno, file->hostPath);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  struct stat st;
  if (fstat(file->fd, &st) != 0) return failAt(errno, file->hostPath);
  size->QuadPart = S_ISREG(st.st_mode) ? st.st_size : 0;
  return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
  if (static_cast<DWORD>(size.QuadPart) == INVALID_FILE_SIZE) SetLastError(0);
  return static_cast<DWORD>(size.QuadPart);
}

BOOL GetFileTime(HANDLE h, FILETIME* created, FILETIME* accessed, FILETIME* written) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  struct statx sx;
  if (statx(file->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return failAt(errno, file->hostPath);
  FILETIME w = fileTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  if (written) *written = w;
  if (accessed) *accessed = fileTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  if (created) *created = (sx.stx_mask & STATX_BTIME) ? fileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : w;
  return TRUE;
}

BOOL SetFileTime(HANDLE h, const FILETIME* created, const FILETIME* accessed, const FILETIME* written) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  if (accessed && accessed->dwLowDateTime == 0xFFFFFFFF && accessed->dwHighDateTime == 0xFFFFFFFF) {
    if (file->fd >= 0 && !file->pathOnly) {
      int flags = fcntl(file->fd, F_GETFL);
      if (flags >= 0) fcntl(file->fd, F_SETFL, flags | O_NOATIME);  // refused for others' files: reads go on
    }
    if (!written || isZeroFileTime(written)) return TRUE;
    accessed = nullptr;
  }
  if (!file->canWriteAttributes()) return fail(ERROR_ACCESS_DENIED);
  struct timespec ts[2];
  const FILETIME* given[2] = {accessed, written};
  for (int i = 0; i < 2; ++i) {
    if (isZeroFileTime(given[i])) {
      ts[i].tv_sec = 0;
      ts[i].tv_nsec = UTIME_OMIT;
    } else {
      UnixTime t = unixFromFileTime(*given[i]);
      ts[i].tv_sec = t.sec;
      ts[i].tv_nsec = t.nsec;
    }
  }
  // The creation time cannot be stored on Linux: it is accepted and changes nothing.
  if (ts[0].tv_nsec == UTIME_OMIT && ts[1].tv_nsec == UTIME_OMIT) return TRUE;
  int rc;
  if (file->linkItself) {
    rc = utimensat(AT_FDCWD, file->hostPath.c_str(), ts, AT_SYMLINK_NOFOLLOW);
  } else if (file->pathOnly) {
    std::string proc = "/proc/self/fd/" + std::to_string(file->fd);
    rc = utimensat(AT_FDCWD, proc.c_str(), ts, 0);
  } else {
    rc = futimens(file->fd, ts);
  }
  if (rc != 0) return failAt(errno, file->hostPath);
  return TRUE;
}

DWORD NewFilePermissions() { return 0666 & ~processUmask(); }

BOOL SetFilePermissionsByHandle(HANDLE h, DWORD mode) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  if (file->linkItself) return fail(ERROR_NOT_SUPPORTED);
  if (!file->canWriteAttributes()) return fail(ERROR_ACCESS_DENIED);
  const mode_t bits = static_cast<mode_t>(mode & 0777);
  int rc;
  if (file->pathOnly) {
    std::string proc = "/proc/self/fd/" + std::to_string(file->fd);
    rc = chmod(proc.c_str(), bits);
  } else {
    rc = fchmod(file->fd, bits);
  }
  if (rc != 0) return failAt(errno, file->hostPath);
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  auto file = fileObjectOf(h);
  if (!file) return FALSE;
  if (!info) return fail(ERROR_INVALID_PARAMETER);
  EntryFacts facts;
  if (int err = entryFacts(file->fd, "", file->hostPath, file->driveRoot, facts)) return failAt(err, file->hostPath);
  struct stat st;
  if (fstat(file->fd, &st) != 0) return failAt(errno, file->hostPath);
  *info = BY_HANDLE_FILE_INFORMATION{};
  fillAttributeData(facts, info);
  info->dwVolumeSerialNumber = volumeSerialOfDevice(st.st_dev, file->hostPath);
  info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  info->nFileIndexHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_ino) >> 32);
  info->nFileIndexLow = static_cast<DWORD>(st.st_ino);
  return TRUE;
}

DWORD GetTempPathW(DWORD cch, LPWSTR buffer) {
  // TMP, else TEMP, as on Windows; the environment answers both from $TMPDIR or /tmp.
  WCHAR value[QDR_MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableW(u"TMP", value, QDR_MAX_PATH + 1);
  if (n == 0 || n > QDR_MAX_PATH) n = GetEnvironmentVariableW(u"TEMP", value, QDR_MAX_PATH + 1);
  std::u16string path = n > 0 && n <= QDR_MAX_PATH ? std::u16string(value, n) : hostToDrivePath("/tmp");
  // A value the user set as this system writes paths ("/var/tmp") is given in its drive form.
  if (path[0] == u'/') path = hostToDrivePath(wideToUtf8(path));
  if (path.back() != u'\\') path += u'\\';
  if (!buffer || cch <= path.size()) return static_cast<DWORD>(path.size() + 1);
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  return static_cast<DWORD>(path.size());
}

BOOL CreateTempFolderW(LPCWSTR path, LPCWSTR prefix, LPWSTR folder) {
  std::u16string base(path ? path : u"");
  if (!base.empty() && base.back() != u'\\') base += u'\\';
  base += prefix ? prefix : u"";
  if (base.size() + 7 >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  HostPath host;
  if (DWORD err = pathToHost(path, host)) {
    SetLastError(err);
    return FALSE;
  }
  std::string pattern = host.path + "/" + wideToUtf8(prefix ? prefix : u"") + "XXXXXX";
  if (!mkdtemp(pattern.data())) {
    SetLastError(winErrorFromErrno(errno));
    return FALSE;
  }
  base += utf8ToWide(pattern.substr(pattern.size() - 6));
  wcscpy(folder, base.c_str());
  return TRUE;
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
  std::u16string base(path ? path : u"");
  if (!base.empty() && base.back() != u'\\') base += u'\\';
  base.append(prefix ? prefix : u"", 0, 3);
  if (base.size() + 9 >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  auto nameFor = [&](UINT n) {
    WCHAR hex[16];
    qswprintf(hex, 16, u"%X.TMP", n);
    return base + hex;
  };
  if (unique != 0) {
    std::u16string name = nameFor(unique & 0xFFFF);
    wcscpy(tempFileName, name.c_str());
    return unique & 0xFFFF;
  }
  // A unique new empty file: numbers from a start that differs between processes.
  UINT start = static_cast<UINT>((getpid() ^ time(nullptr)) & 0xFFFF);
  for (UINT i = 0; i < 0xFFFF; ++i) {
    UINT n = (start + i) % 0xFFFF + 1;
    std::u16string name = nameFor(n);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      (void)CloseHandle(h);
      wcscpy(tempFileName, name.c_str());
      return n;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
