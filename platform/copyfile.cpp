// The copy engine: file copies through a temporary name, link copies and whole-tree copies.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"
#include "platform/time.h"

using namespace fileimpl;

namespace {

constexpr size_t kChunk = 1 << 20;

// The read fault a test puts in the engine's way (copyInjectReadFault).
struct ReadFault {
  int err = 0;
  uint64_t offset = 0;
  int count = 0;
};
std::mutex faultLock;  // guards `fault`
ReadFault fault;
std::atomic<bool> faultArmed{false};

// The injected errno for a read of [pos, pos + len), or 0.
int injectedReadError(uint64_t pos, size_t len) {
  if (!faultArmed.load(std::memory_order_relaxed)) return 0;
  std::lock_guard lock(faultLock);
  if (fault.count <= 0 || fault.offset < pos || fault.offset >= pos + len) return 0;
  if (--fault.count == 0) faultArmed = false;
  return fault.err;
}

bool cancelled(const CopyProgress* p) { return p && p->cancel && __atomic_load_n(p->cancel, __ATOMIC_RELAXED); }

// Calls the caller's routine as the system's copy does; false when it asks to stop. A routine
// decides alone: the copy commands' routine asks the user about the Esc that raised their cancel
// flag and lowers it again, and a flag raised just after it looked waits for its next call, so
// that no Esc stops a copy without the question. Without a routine (or a quiet one) the flag
// decides.
bool report(CopyProgress* p, uint64_t total, uint64_t done, DWORD reason) {
  if (!p) return true;
  if (reason == CALLBACK_CHUNK_FINISHED && done) p->bytesTold = true;
  if (!p->routine || p->quiet) return !cancelled(p);
  LARGE_INTEGER t, d;
  t.QuadPart = static_cast<LONGLONG>(total);
  d.QuadPart = static_cast<LONGLONG>(done);
  DWORD answer = p->routine(t, d, t, d, 1, reason, nullptr, nullptr, p->data);
  if (answer == PROGRESS_QUIET) p->quiet = true;
  return answer == PROGRESS_CONTINUE || answer == PROGRESS_QUIET;
}

// The data moving from one open file to another: in the kernel (copy_file_range) while the two
// file systems allow it, else through a buffer.
class Transfer {
 public:
  Transfer(int in, int out) : in_(in), out_(out) {}

  // The outcome of one piece: bytes copied (0 where the source ends), or an errno and its side.
  struct Piece {
    size_t bytes = 0;
    int err = 0;
    bool writing = false;
  };

  // Copies up to `len` (at most kChunk) bytes from `inPos` of the source to `outPos` of the copy.
  Piece copy(uint64_t inPos, uint64_t outPos, size_t len) {
    if (int err = injectedReadError(inPos, len)) return {0, err, false};
    if (kernel_ && kernelWorks) {
      for (;;) {
        loff_t a = static_cast<loff_t>(inPos), b = static_cast<loff_t>(outPos);
        ssize_t n = copy_file_range(in_, &a, out_, &b, len, 0);
        if (n > 0) return {static_cast<size_t>(n)};
        if (n == 0) {
          // Some file systems copy nothing where data is: the buffered copy tells the real end.
          kernel_ = false;
          break;
        }
        if (errno == EINTR) continue;
        if (errno == ENOSYS) kernelWorks = false;
        // Another pair of file systems, or a failure: the buffered copy below either copies the
        // piece or tells which side failed.
        if (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP) kernel_ = false;
        break;
      }
    }
    if (capacity_ < len) {
      buffer_ = std::make_unique_for_overwrite<char[]>(len);
      capacity_ = len;
    }
    ssize_t n;
    do n = pread(in_, buffer_.get(), len, static_cast<off_t>(inPos));
    while (n < 0 && errno == EINTR);
    if (n < 0) return {0, errno, false};
    for (ssize_t done = 0; done < n;) {
      ssize_t w = pwrite(out_, buffer_.get() + done, n - done, static_cast<off_t>(outPos + done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return {0, errno, true};
      done += w;
    }
    return {static_cast<size_t>(n)};
  }

  int in() const { return in_; }
  int out() const { return out_; }

 private:
  static inline std::atomic<bool> kernelWorks{true};  // the kernel has copy_file_range at all
  int in_, out_;
  bool kernel_ = true;  // this pair of files may be copied in the kernel
  // The buffer of a copy outside the kernel: as large as the largest piece asked for so far and
  // not filled in advance, so a small file costs no megabyte of zeroes.
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
};

// The Windows code of a failed piece: a block that cannot be read is a data error.
DWORD pieceError(const Transfer::Piece& piece) {
  if (!piece.writing && piece.err == EIO) return ERROR_CRC;
  return winErrorFromErrno(piece.err);
}

// Copies [from, to) of the source to the same place in the copy.
DWORD copyRange(Transfer& t, uint64_t from, uint64_t to, uint64_t total, CopyProgress* p) {
  for (uint64_t pos = from; pos < to;) {
    auto piece = t.copy(pos, pos, static_cast<size_t>(std::min<uint64_t>(kChunk, to - pos)));
    if (piece.err) return pieceError(piece);
    if (piece.bytes == 0) return ERROR_FILE_INVALID;  // the source got shorter while it was copied
    pos += piece.bytes;
    if (!report(p, total, pos, CALLBACK_CHUNK_FINISHED)) return ERROR_REQUEST_ABORTED;
  }
  return 0;
}

// The device of the last source whose file system cannot clone (kNoDevice: none yet). A clone
// works only within one file system, so such a source clones to no target at all and the next
// copy from that device need not ask again.
constexpr dev_t kNoDevice = ~dev_t{0};
std::atomic<dev_t> gNoCloneDevice{kNoDevice};

// Copies the whole source (`st` its status), keeping holes; a clone where the file system can.
DWORD copyData(Transfer& t, const struct stat& st, CopyProgress* p) {
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > 0 && st.st_dev != gNoCloneDevice.load(std::memory_order_relaxed)) {
    if (ioctl(t.out(), FICLONE, t.in()) == 0)
      return report(p, size, size, CALLBACK_CHUNK_FINISHED) ? 0 : ERROR_REQUEST_ABORTED;
    if (errno == EOPNOTSUPP) gNoCloneDevice.store(st.st_dev, std::memory_order_relaxed);
  }
  // A file with all its blocks allocated has no holes to look for.
  if (static_cast<uint64_t>(st.st_blocks) * 512 >= size) return copyRange(t, 0, size, size, p);
  uint64_t pos = 0;
  while (pos < size) {
    off_t data = lseek(t.in(), static_cast<off_t>(pos), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data < 0) data = static_cast<off_t>(pos);  // no hole support: all is data
    off_t hole = lseek(t.in(), data, SEEK_HOLE);
    if (hole < 0 || static_cast<uint64_t>(hole) > size) hole = static_cast<off_t>(size);
    if (DWORD err = copyRange(t, data, hole, size, p)) return err;
    pos = static_cast<uint64_t>(hole);
  }
  if (pos < size && ftruncate(t.out(), static_cast<off_t>(size)) != 0) return winErrorFromErrno(errno);
  return 0;
}

// Copies the source block by block, asking the caller about every block that fails.
DWORD copyBlocks(Transfer& t, uint64_t size, CopyProgress* p) {
  DWORD block = std::min<DWORD>(p->blockSize, kChunk);
  uint64_t src = 0, dst = 0;
  while (src < size) {
    auto piece = t.copy(src, dst, static_cast<size_t>(std::min<uint64_t>(block, size - src)));
    if (piece.err) {
      DWORD code = pieceError(piece);
      if (code == ERROR_DISK_FULL) return code;
      DWORD answer = p->failed ? p->failed(code, piece.writing, &block, p->data) : BLOCK_STOP;
      block = std::clamp<DWORD>(block, 1, kChunk);
      if (answer == BLOCK_RETRY) continue;
      if (answer != BLOCK_LEAVE_OUT) return ERROR_REQUEST_ABORTED;
      uint64_t skip = std::min<uint64_t>(block, size - src);
      src += skip;
      p->leftOut += skip;
      continue;
    }
    if (piece.bytes == 0) return ERROR_FILE_INVALID;  // the source got shorter while it was copied
    src += piece.bytes;
    dst += piece.bytes;
    if (!report(p, size, dst, CALLBACK_CHUNK_FINISHED)) return ERROR_REQUEST_ABORTED;
  }
  return 0;
}

// What copying the user attributes came to: whether the source's stored attribute bits (where it
// has them) reached the copy, and those bits.
struct StoredOutcome {
  bool kept = true;
  DWORD bits = 0;
};

StoredOutcome copyUserAttributes(int in, int out) {
  StoredOutcome stored;
  char names[4096];
  ssize_t n = flistxattr(in, names, sizeof names);
  // Without the list the stored bits are unknown; a file system without user attributes has none.
  if (n < 0) stored.kept = errno == ENOTSUP;
  for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(strlen(names + i)) + 1) {
    if (strncmp(names + i, "user.", 5) != 0) continue;
    char value[4096];
    ssize_t len = fgetxattr(in, names + i, value, sizeof value);
    bool copied = len >= 0 && fsetxattr(out, names + i, value, static_cast<size_t>(len), 0) == 0;
    if (strcmp(names + i, STORED_BITS_NAME) == 0) {
      stored.kept = copied;
      stored.bits = copied ? parseStoredBits(value, len) : 0;
    }
  }
  return stored;
}

// The error of the name `dst` refused for the complete copy under `tmp`: while the copy (so its
// folder) is there and nothing stands under `dst`, a refusal as not permitted or not found is the
// file system's answer to a name it cannot hold (FAT through FUSE answers EPERM, exFAT through
// FUSE ENOENT for characters they do not take), which the user is told as such.
DWORD newNameError(int err, const std::string& tmp, const std::string& dst) {
  struct stat st;
  if ((err == EPERM || err == ENOENT) && lstat(tmp.c_str(), &st) == 0 && lstat(dst.c_str(), &st) != 0)
    return ERROR_INVALID_NAME;
  return errorAt(err, dst, ErrnoOp::NameChange);
}

// Gives `tmp` the name `dst`: replacing it, or only when `dst` does not exist.
DWORD renameIntoPlace(const std::string& tmp, const std::string& dst, bool replace) {
  if (replace) return renameat(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str()) == 0 ? 0 : newNameError(errno, tmp, dst);
  if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return ERROR_FILE_EXISTS;
  if (errno != EINVAL) return newNameError(errno, tmp, dst);
  // A file system without the no-replace rename: a new link refuses an existing name too.
  if (linkat(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str(), 0) == 0) {
    unlink(tmp.c_str());
    return 0;
  }
  if (errno == EEXIST) return ERROR_FILE_EXISTS;
  struct stat st;
  if (lstat(dst.c_str(), &st) == 0) return ERROR_FILE_EXISTS;
  return renameat(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str()) == 0 ? 0 : newNameError(errno, tmp, dst);
}

}  // namespace

namespace fileimpl {

bool copyReadFaultArmed() { return faultArmed.load(std::memory_order_relaxed); }

int openUnnamed(const std::string& folder, int oflags, mode_t mode, int folderFd) {
  static const bool procFds = access("/proc/self/fd", X_OK) == 0;
  if (!procFds) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const char* where = folderFd != AT_FDCWD ? "." : folder.empty() ? "/" : folder.c_str();
  return openat(folderFd, where, O_TMPFILE | O_CLOEXEC | oflags, mode);
}

// The name is given by the descriptor itself where the process may (it needs the right to search
// any folder, as root has), else through the process table's name for it. A process without that right is refused with ENOENT,
// which a missing target folder gives too: the descriptor is given up once the other way worked.
DWORD linkUnnamed(int fd, const std::string& dst, int folderFd) {
  static std::atomic<bool> byDescriptor{true};
  const bool tried = byDescriptor.load(std::memory_order_relaxed);
  if (tried) {
    // The leaf is the end of the path, so it ends where the path does.
    const char* name = folderFd != AT_FDCWD ? leafOf(dst).data() : dst.c_str();
    if (linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != EPERM && errno != ENOENT && errno != EINVAL)
      return errno == EEXIST ? ERROR_FILE_EXISTS : errorAt(errno, dst, ErrnoOp::NameChange);
  }
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, AT_FDCWD, dst.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    if (tried) byDescriptor.store(false, std::memory_order_relaxed);
    return 0;
  }
  return errno == EEXIST ? ERROR_FILE_EXISTS : errorAt(errno, dst, ErrnoOp::NameChange);
}

std::string tempNameBeside(const std::string& path, const char* ending) {
  static std::atomic<unsigned> counter{0};
  unsigned pid = static_cast<unsigned>(getpid());  // asked each time: a forked child has its own
  auto now = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[64];
  // The process id comes first, so that a later run can tell a name left by a run that died.
  snprintf(suffix, sizeof suffix, "/%s%x-%x%x%s", kTempPrefix, pid, now & 0xFFFFFF, counter.fetch_add(1) & 0xFFFF,
           ending);
  std::string parent = parentOf(path);
  return parent == "/" ? suffix : parent + suffix;
}

void syncFolder(const std::string& folder) {
  Fd dir(open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) fsync(dir.fd);
}

void sweepStaleTemps(const std::string& folder) {
  static std::mutex lock;
  static std::vector<std::string> swept;
  {
    std::lock_guard guard(lock);
    if (std::find(swept.begin(), swept.end(), folder) != swept.end()) return;
    if (swept.size() >= 1024) swept.clear();  // a long run may look at a folder again
    swept.push_back(folder);
  }
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return;
  const size_t prefixLength = strlen(kTempPrefix);
  std::vector<std::string> stale;
  while (struct dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    size_t length = strlen(name);
    if (strncmp(name, kTempPrefix, prefixLength) != 0 || length < prefixLength + 6 ||
        strcmp(name + length - 4, ".tmp") != 0)
      continue;
    char* end = nullptr;
    unsigned long owner = strtoul(name + prefixLength, &end, 16);
    if (end == name + prefixLength || *end != '-' || owner == 0 || owner > 0x7FFFFFFF) continue;
    // Only a name whose run is gone: a live process (even one that only reuses the id) keeps it.
    if (kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
    stale.push_back((folder.empty() ? std::string() : folder) + "/" + name);
  }
  closedir(dir);
  for (const std::string& path : stale) (void)removeTree(path);
}

PendingCopy::~PendingCopy() {
  if (out >= 0) close(out);
  if (!tmp.empty()) unlink(tmp.c_str());
}

DWORD writeCopy(const std::string& src, const std::string& dst, bool replace, CopyProgress* p, bool durable,
                const CopyFolders& folders, bool unnamedOnly, PendingCopy& made) {
  const char* srcName = folders.source != AT_FDCWD ? leafOf(src).data() : src.c_str();
  Fd in(openat(folders.source, srcName, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.fd < 0) return errorAt(errno, src);
  struct stat sst;
  if (fstat(in.fd, &sst) != 0) return errorAt(errno, src);
  if (S_ISDIR(sst.st_mode)) return ERROR_ACCESS_DENIED;
  if (!S_ISREG(sst.st_mode)) return ERROR_NOT_SUPPORTED;  // pipes, sockets and devices are no data to copy
  uint64_t size = static_cast<uint64_t>(sst.st_size);
  made.size = size;
  if (!report(p, size, 0, CALLBACK_STREAM_SWITCH)) return ERROR_REQUEST_ABORTED;

  // The copy never stands under the target's name before it is complete. A new target is written
  // into an unnamed file of the target's folder and linked under its name at the end (a kill
  // leaves nothing); where the file system has no unnamed files (FAT and exFAT through FUSE) it
  // is written under a temporary name and renamed without replacing. An existing target is
  // replaced only by a complete copy renamed over it from a temporary name beside it.
  const std::string folder = parentOf(dst);
  // Without replacing, the target is not looked at first: taking the name at the end refuses one
  // that exists (linkat and the no-replace rename fail with EEXIST).
  struct stat dst0;
  const bool targetExists = replace && lstat(dst.c_str(), &dst0) == 0;
  if (targetExists) {
    if (dst0.st_dev == sst.st_dev && dst0.st_ino == sst.st_ino) return ERROR_SHARING_VIOLATION;
    if (S_ISDIR(dst0.st_mode) || (S_ISREG(dst0.st_mode) && modeReadOnly(dst0.st_mode))) return ERROR_ACCESS_DENIED;
  }
  // The unnamed file is made with the source's permission bits (no other process can open it
  // before it has a name), so that they need setting afterwards only where the umask took some
  // away or the source is not writable by its owner (the owner's write bit stays until the
  // stored attributes are written, which asks for it).
  const mode_t mode = sst.st_mode & 0777;
  made.out = targetExists ? -1 : openUnnamed(folder, O_WRONLY, mode | S_IWUSR, folders.target);
  made.unnamed = made.out >= 0;
  if (!made.unnamed && unnamedOnly) return ERROR_INVALID_FUNCTION;
  if (!made.unnamed) sweepStaleTemps(folder);
  for (int attempt = 0; attempt < 16 && made.out < 0; ++attempt) {
    made.tmp = tempNameBeside(dst);
    made.out = open(made.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made.out < 0) made.tmp.clear();
    if (made.out < 0 && errno != EEXIST) return errorAt(errno, dst, ErrnoOp::NameChange);
  }
  if (made.out < 0) return ERROR_CANNOT_MAKE;
  Transfer transfer(in.fd, made.out);
  DWORD result = p && p->blockSize ? copyBlocks(transfer, size, p) : copyData(transfer, sst, p);
  if (result) return result;
  // A source written to while it was copied gives no copy: the copy would mix old and new data.
  struct stat now;
  if (fstat(in.fd, &now) != 0 || now.st_size != sst.st_size || now.st_mtim.tv_sec != sst.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != sst.st_mtim.tv_nsec)
    return ERROR_FILE_INVALID;
  COPYFILEREPORT& given = made.given;
  StoredOutcome stored = copyUserAttributes(in.fd, made.out);
  struct timespec ts[2] = {sst.st_atim, sst.st_mtim};
  bool timesSet = futimens(made.out, ts) == 0;
  // The time the disk gave the copy and the bits it was made with, read from the open file: no
  // lookup of the name afterwards. Setting the bits leaves the written time as it is.
  struct stat copied;
  bool copiedRead = fstat(made.out, &copied) == 0;
  if (copiedRead) given.ftCopyWritten = fileTimeFromUnix(copied.st_mtim.tv_sec, copied.st_mtim.tv_nsec);
  bool modeSet = (copiedRead && (copied.st_mode & 0777) == mode) || fchmod(made.out, mode) == 0;
  if (durable && fsync(made.out) != 0) return winErrorFromErrno(errno);
  given.ftSourceAccessed = fileTimeFromUnix(sst.st_atim.tv_sec, sst.st_atim.tv_nsec);
  given.ftSourceWritten = fileTimeFromUnix(sst.st_mtim.tv_sec, sst.st_mtim.tv_nsec);
  given.fKept = timesSet && modeSet && stored.kept && copiedRead;
  given.dwCopyAttributes = stored.bits | (modeReadOnly(sst.st_mode) ? FILE_ATTRIBUTE_READONLY : 0);
  return 0;
}

DWORD nameCopy(PendingCopy& made, const std::string& dst, bool replace, CopyProgress* p, CopyDurability durability,
               const CopyFolders& folders) {
  DWORD result = made.unnamed ? linkUnnamed(made.out, dst, folders.target) : renameIntoPlace(made.tmp, dst, replace);
  if (result) return result;
  made.tmp.clear();  // the name is the copy's now
  if (durability == CopyDurability::Durable) syncFolder(parentOf(dst));
  if (p && p->report) {
    *p->report = made.given;
    if (nameHides(leafOf(dst))) p->report->dwCopyAttributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  return 0;
}

DWORD copyFileData(const std::string& src, const std::string& dst, bool replace, CopyProgress* p,
                   CopyDurability durability, const CopyFolders& folders) {
  PendingCopy made;
  if (DWORD err = writeCopy(src, dst, replace, p, durability != CopyDurability::Plain, folders, false, made)) return err;
  return nameCopy(made, dst, replace, p, durability, folders);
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
      result = copyFileData(from, to, false, nullptr, CopyDurability::Flushed);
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
    (void)removeTree(dst);
  }
  return result;
}

}  // namespace fileimpl

namespace {

// The copy of a new target made ahead (platform/copyahead.h), where one was: its progress told as
// the engine tells a small file's, then its name given in the target's folder (reached as the copy
// made now would reach it). Null where there is none and the engine copies now.
std::optional<DWORD> copyMadeAhead(const std::string& src, const std::string& dst, CopyProgress& progress) {
  std::unique_ptr<PendingCopy> made = takeCopyAhead(src, parentOf(dst));
  if (!made) return std::nullopt;
  const CheckedAt checkedTarget = checkedEntry(dst);
  if (checkedTarget.err) return checkedTarget.err;
  if (!report(&progress, made->size, 0, CALLBACK_STREAM_SWITCH)) return ERROR_REQUEST_ABORTED;
  if (made->size && !report(&progress, made->size, made->size, CALLBACK_CHUNK_FINISHED)) return ERROR_REQUEST_ABORTED;
  const CopyFolders folders{AT_FDCWD,
                            checkedTarget.dirfd != AT_FDCWD ? checkedTarget.dirfd : heldFolder(parentOf(dst))};
  const DWORD err = nameCopy(*made, dst, false, &progress, CopyDurability::Plain, folders);
  // A taken name says nothing against the folder; any other failure has it walked again.
  if (err && err != ERROR_FILE_EXISTS && checkedTarget.dirfd == AT_FDCWD) letHeldFolderGo(folders.target);
  return err;
}

// CopyFileExW and the block copy: translates the paths and runs the engine.
BOOL copyWithEngine(LPCWSTR existing, LPCWSTR target, DWORD flags, CopyProgress& progress) {
  HostPath src, dst;
  if (DWORD err = pathToHost(existing, src)) return fail(err);
  if (DWORD err = pathToHost(target, dst)) return fail(err);
  if (dst.isRoot()) return fail(ERROR_ACCESS_DENIED);
  bool replace = !(flags & COPY_FILE_FAIL_IF_EXISTS);
  // A routine is asked first (the copy's first report); without one a raised flag stops at once.
  if (!progress.routine && cancelled(&progress)) return fail(ERROR_REQUEST_ABORTED);
  const CopyDurability durability = (flags & COPY_FILE_DURABLE) ? CopyDurability::Durable : CopyDurability::Plain;
  if (!replace && durability == CopyDurability::Plain && !progress.blockSize && !(flags & COPY_FILE_COPY_SYMLINK)) {
    if (std::optional<DWORD> err = copyMadeAhead(src.path, dst.path, progress)) return *err ? fail(*err) : TRUE;
  }
  // In a checked run a name whose folder is recorded is reached through that folder only.
  const CheckedAt checkedSource = checkedEntry(src.path);
  if (checkedSource.err) return fail(checkedSource.err);
  const CheckedAt checkedTarget = checkedEntry(dst.path);
  if (checkedTarget.err) return fail(checkedTarget.err);
  const bool checked = checkedSource.dirfd != AT_FDCWD || checkedTarget.dirfd != AT_FDCWD;
  struct stat st;
  DWORD err;
  if ((flags & COPY_FILE_COPY_SYMLINK) && fstatat(checkedSource.dirfd, checkedSource.name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    err = copyLink(checkedSource.viaFolder(), checkedTarget.viaFolder(), replace);
  else {
    // Within a held-folders scope the source is opened and the copy made and named in the open
    // folders; a checked run's recorded folders are used as they are.
    const CopyFolders folders{
        checkedSource.dirfd != AT_FDCWD ? checkedSource.dirfd : heldFolder(parentOf(src.path)),
        checkedTarget.dirfd != AT_FDCWD ? checkedTarget.dirfd : heldFolder(parentOf(dst.path))};
    err = copyFileData(src.path, dst.path, replace, &progress, durability, folders);
    // Copies made ahead of this one (platform/copyahead.h) may hold the space it needed: they go,
    // and a copy that told no bytes yet is made again.
    if (err == ERROR_DISK_FULL && !progress.bytesTold && dropCopiesAhead())
      err = copyFileData(src.path, dst.path, replace, &progress, durability, folders);
    // A taken name says nothing against the folders; any other failure has them walked again.
    // A held folder may have gone while a new one took its path: a copy that found nothing there
    // before any bytes were told goes again by the paths, which decide as without held folders.
    const bool held = folders.source != AT_FDCWD || folders.target != AT_FDCWD;
    if (err && err != ERROR_FILE_EXISTS && held && !checked) {
      letHeldFolderGo(folders.source);
      letHeldFolderGo(folders.target);
      if ((err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) && !progress.bytesTold)
        err = copyFileData(src.path, dst.path, replace, &progress, durability);
    }
  }
  if (err) return fail(err);
  return TRUE;
}

}  // namespace

BOOL CopyFileExW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE routine, LPVOID data, LPBOOL cancel,
                 DWORD flags) {
  return CopyFileReportW(existing, target, routine, data, cancel, flags, nullptr);
}

BOOL CopyFileReportW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE routine, LPVOID data, LPBOOL cancel,
                     DWORD flags, COPYFILEREPORT* report) {
  if (report) *report = COPYFILEREPORT{};
  CopyProgress progress{routine, data, cancel};
  progress.report = report;
  return copyWithEngine(existing, target, flags, progress);
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  return CopyFileExW(existing, target, nullptr, nullptr, nullptr, failIfExists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}

BOOL CopyFileBlocksW(LPCWSTR existing, LPCWSTR target, LPPROGRESS_ROUTINE routine, LPBLOCK_FAILED_ROUTINE failed,
                     LPVOID data, DWORD blockSize, DWORD flags, PULARGE_INTEGER leftOut, COPYFILEREPORT* report) {
  if (leftOut) leftOut->QuadPart = 0;
  if (report) *report = COPYFILEREPORT{};
  if (blockSize == 0) return fail(ERROR_INVALID_PARAMETER);
  CopyProgress progress{routine, data, nullptr};
  progress.blockSize = blockSize;
  progress.failed = failed;
  progress.report = report;
  BOOL ok = copyWithEngine(existing, target, flags & ~COPY_FILE_COPY_SYMLINK, progress);
  if (ok && leftOut) leftOut->QuadPart = progress.leftOut;
  return ok;
}

void copyInjectReadFault(int err, ULONGLONG offset, int count) {
  std::lock_guard lock(faultLock);
  fault = ReadFault{err, offset, count};
  faultArmed = count > 0;
}
