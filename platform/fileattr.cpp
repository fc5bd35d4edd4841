// The attribute emulation, times, and the errno rules that need the path at fault.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"
#include "platform/time.h"

namespace fileimpl {

std::string parentOf(std::string_view p) {
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(p.substr(0, slash));
}

std::string_view leafOf(std::string_view p) {
  // memrchr: every listed entry's hidden-name rule asks for its leaf.
  const void* slash = p.empty() ? nullptr : memrchr(p.data(), '/', p.size());
  return slash ? p.substr(static_cast<const char*>(slash) - p.data() + 1) : p;
}

std::vector<std::string_view> splitHostText(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(separator, i);
    if (j == std::string_view::npos) j = text.size();
    pieces.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return pieces;
}

DWORD errorAt(int err, std::string_view hostPath, ErrnoOp op) {
  bool parentExists = true;
  if (err == ENOENT) {
    struct stat st;
    parentExists = stat(parentOf(hostPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return winErrorFromErrno(err, op, parentExists);
}

BOOL failAt(int err, std::string_view hostPath, ErrnoOp op) { return fail(errorAt(err, hostPath, op)); }

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

bool isZeroFileTime(const FILETIME* ft) { return !ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0); }

mode_t processUmask() {
  static const mode_t mask = [] {
    mode_t value = 022;
    if (FILE* f = fopen("/proc/self/status", "re")) {
      char line[128];
      unsigned read;
      while (fgets(line, sizeof line, f))
        if (sscanf(line, "Umask: %o", &read) == 1) value = static_cast<mode_t>(read);
      fclose(f);
    }
    return value;
  }();
  return mask;
}

mode_t writableBits() { return static_cast<mode_t>((0222 & ~processUmask()) | S_IWUSR); }

// Only the "0x%X" text form counts; a file server's binary record reads as no stored bits.
DWORD parseStoredBits(char* value, ssize_t n) {
  if (n < 3 || n > 63) return 0;
  value[n] = 0;
  if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  char* end = nullptr;
  unsigned long bits = strtoul(value + 2, &end, 16);
  if (end == value + 2 || (*end != 0)) return 0;
  return static_cast<DWORD>(bits) & STORED_BITS;
}

namespace {

// getxattrat (Linux 6.13): reads an attribute relative to a folder descriptor, so a listing does
// not walk the whole path again for every entry. The number is the same on every architecture.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};
std::atomic<bool> gNoGetxattrat{false};  // set once the kernel or a sandbox refuses the call

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x1000U
#endif
constexpr unsigned kStatxMountUnique = 0x4000U;  // STATX_MNT_ID_UNIQUE, newer than these headers
constexpr unsigned kMountIdentity = STATX_MNT_ID | kStatxMountUnique;

// The mounts met whose file system holds no user attributes, each stored as its device number + 1
// and its mount identity in a slot that is written once; readers scan the slots in use without a
// lock (the count is published after both words).
constexpr int kNoStoredBitsSlots = 64;
struct NoStoredBitsSlot {
  std::atomic<uint64_t> dev, mount;
};
NoStoredBitsSlot gNoStoredBits[kNoStoredBitsSlots];
std::atomic<int> gNoStoredBitsUsed{0};
std::mutex gNoStoredBitsLock;  // guards adding a slot

void noteNoStoredBits(dev_t dev, uint64_t mount) {
  std::lock_guard lock(gNoStoredBitsLock);
  if (!deviceHoldsStoredBits(dev, mount)) return;
  int used = gNoStoredBitsUsed.load(std::memory_order_relaxed);
  if (used == kNoStoredBitsSlots) return;  // more such mounts than slots: the rest keep asking
  gNoStoredBits[used].dev.store(uint64_t(dev) + 1, std::memory_order_relaxed);
  gNoStoredBits[used].mount.store(mount, std::memory_order_relaxed);
  gNoStoredBitsUsed.store(used + 1, std::memory_order_release);
}

}  // namespace

bool deviceHoldsStoredBits(dev_t dev, uint64_t mount) {
  int used = gNoStoredBitsUsed.load(std::memory_order_acquire);
  for (int i = 0; i < used; ++i)
    if (gNoStoredBits[i].dev.load(std::memory_order_relaxed) == uint64_t(dev) + 1 &&
        gNoStoredBits[i].mount.load(std::memory_order_relaxed) == mount)
      return false;
  return true;
}

namespace {
DWORD readStoredBitsOf(const char* hostPath) {
  char value[64];
  return parseStoredBits(value, lgetxattr(hostPath, STORED_BITS_NAME, value, sizeof value - 1));
}
}  // namespace

DWORD readStoredBits(const std::string& hostPath) { return readStoredBitsOf(hostPath.c_str()); }

DWORD readStoredBitsAt(int dirfd, const char* name, std::string_view hostPath) {
  char value[64];
  if (!gNoGetxattrat.load(std::memory_order_relaxed)) {
    XattrArgs args{reinterpret_cast<uintptr_t>(value), sizeof value - 1, 0};
    int flags = AT_SYMLINK_NOFOLLOW | (name[0] ? 0 : AT_EMPTY_PATH);
    long n = syscall(SYS_getxattrat, dirfd, name, flags, STORED_BITS_NAME, &args, sizeof args);
    // Reading a user attribute never answers EPERM; a sandbox that filters unknown calls does.
    if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return parseStoredBits(value, n);
    gNoGetxattrat.store(true, std::memory_order_relaxed);
  }
  // By the whole path, terminated in a buffer of the stack: a listing on a kernel without the
  // call comes here for every entry.
  char path[PATH_MAX];
  if (hostPath.size() >= sizeof path) return readStoredBits(std::string(hostPath));
  std::memcpy(path, hostPath.data(), hostPath.size());
  path[hostPath.size()] = 0;
  return readStoredBitsOf(path);
}

DWORD writeStoredBits(const std::string& hostPath, DWORD bits) {
  auto attempt = [&]() -> int {
    if (bits == 0) return lremovexattr(hostPath.c_str(), STORED_BITS_NAME) == 0 || errno == ENODATA ? 0 : errno;
    char value[16];
    int n = snprintf(value, sizeof value, "0x%X", static_cast<unsigned>(bits));
    return lsetxattr(hostPath.c_str(), STORED_BITS_NAME, value, n, 0) == 0 ? 0 : errno;
  };
  int err = attempt();
  if (err == EACCES) {
    // User attributes need write permission on the file: lift read-only for the change.
    struct stat st;
    if (lstat(hostPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && chmod(hostPath.c_str(), st.st_mode | S_IWUSR) == 0) {
      err = attempt();
      chmod(hostPath.c_str(), st.st_mode & 07777);
    }
  }
  if (err == ENOTSUP || err == EPERM) return ERROR_NOT_SUPPORTED;  // EPERM: links hold no user attributes
  return err ? errorAt(err, hostPath) : 0;
}

int entryFacts(int dirfd, const char* name, std::string_view hostPath, bool driveRoot, EntryFacts& out,
               FactsAsk ask) {
  struct statx sx;
  // An empty name asks for the open file `dirfd` itself.
  int flags = (name[0] ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH) | AT_NO_AUTOMOUNT;
  if (ask == FactsAsk::Cached) flags |= AT_STATX_DONT_SYNC;
  if (statx(dirfd, name, flags, STATX_BASIC_STATS | STATX_BTIME | kMountIdentity, &sx) != 0) return errno;
  out = EntryFacts{};
  out.mode = sx.stx_mode;
  out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out.ino = sx.stx_ino;
  // A kernel that gives the never-reused identity answers with it alone; an older one gives the
  // mount's number, and one older still neither (the device number alone then keys the mount).
  if (sx.stx_mask & (STATX_MNT_ID | kStatxMountUnique)) out.mount = sx.stx_mnt_id;
  DWORD a = 0;
  if (S_ISLNK(sx.stx_mode)) {
    a |= FILE_ATTRIBUTE_REPARSE_POINT;
    out.reparseTag = IO_REPARSE_TAG_SYMLINK;
    struct stat target;
    int rc = name[0] ? fstatat(dirfd, name, &target, 0) : stat(std::string(hostPath).c_str(), &target);
    if (rc == 0 && S_ISDIR(target.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    if (S_ISDIR(sx.stx_mode)) {
      a |= FILE_ATTRIBUTE_DIRECTORY;
      if (!driveRoot) {
        bool mountRoot;
        if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
          mountRoot = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        } else {
          // Only a kernel older than the mount-root attribute gets here; the parent's device is
          // then read from the folder being listed (or by its path for a lookup).
          struct stat parent;
          int rc = name[0] && dirfd != AT_FDCWD ? fstat(dirfd, &parent) : stat(parentOf(hostPath).c_str(), &parent);
          mountRoot = rc == 0 && parent.st_dev != out.dev;
        }
        if (mountRoot) {
          a |= FILE_ATTRIBUTE_REPARSE_POINT;
          out.reparseTag = IO_REPARSE_TAG_MOUNT_POINT;
        }
      }
    } else {
      out.size = sx.stx_size;
      uint64_t allocated = sx.stx_blocks * 512;
      if (allocated + 65536 < out.size && allocated < out.size / 2) a |= FILE_ATTRIBUTE_SPARSE_FILE;
    }
    if (modeReadOnly(sx.stx_mode)) a |= FILE_ATTRIBUTE_READONLY;
    if (sx.stx_attributes & STATX_ATTR_COMPRESSED) a |= FILE_ATTRIBUTE_COMPRESSED;
    if (ask == FactsAsk::FileSystem && deviceHoldsStoredBits(out.dev, out.mount)) {
      errno = 0;
      DWORD stored = readStoredBitsAt(dirfd, name, hostPath);
      if (!stored && errno == EOPNOTSUPP) noteNoStoredBits(out.dev, out.mount);
      a |= stored;
    }
  }
  if (!driveRoot && nameHides(leafOf(hostPath))) a |= FILE_ATTRIBUTE_HIDDEN;
  out.attributes = a ? a : FILE_ATTRIBUTE_NORMAL;
  out.written = fileTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  out.accessed = fileTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  out.created = (sx.stx_mask & STATX_BTIME) ? fileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                             : out.written;
  return 0;
}

}  // namespace fileimpl

using namespace fileimpl;

namespace {
// Facts of a Windows path, with the last error set on failure.
// On a network or FUSE mount the facts are read on a worker under the mount's deadline; a mount
// that does not answer is not ready (21). In a checked run an entry whose folder is recorded is
// read in that folder; `reached` (may be null) tells how the entry was reached.
bool pathFacts(LPCWSTR path, HostPath& host, EntryFacts& facts, CheckedAt* reached = nullptr) {
  DWORD err = pathToHost(path, host);
  if (err) return fail(err);
  const CheckedAt at = checkedEntry(host.path);
  if (reached) *reached = at;
  if (at.err) return fail(at.err);
  if (at.dirfd != AT_FDCWD) {
    int e = entryFacts(at.dirfd, at.name, host.path, false, facts);
    return e ? failAt(e, host.path) : true;
  }
  std::string slow = slowMountPointOf(host.path);
  if (slow.empty()) {
    int e = entryFacts(AT_FDCWD, host.path.c_str(), host.path, host.isRoot(), facts);
    return e ? failAt(e, host.path) : true;
  }
  struct Read {
    int err = 0;
    EntryFacts facts;
  };
  auto read = std::make_shared<Read>();
  int late = runOnSlowMount(slow, [read, hostPath = host.path, root = host.isRoot()] {
    read->err = entryFacts(AT_FDCWD, hostPath.c_str(), hostPath, root, read->facts);
  });
  if (late) return fail(ERROR_NOT_READY);
  if (read->err) return failAt(read->err, host.path);
  facts = read->facts;
  return true;
}
}  // namespace

DWORD GetFileAttributesW(LPCWSTR path) {
  HostPath host;
  EntryFacts facts;
  if (!pathFacts(path, host, facts)) return INVALID_FILE_ATTRIBUTES;
  return facts.attributes;
}

DWORD GetCompressedFileSizeW(LPCWSTR path, LPDWORD high) {
  HostPath host;
  if (DWORD err = pathToHost(path, host)) {
    (void)fail(err);
    return INVALID_FILE_SIZE;
  }
  struct stat st;
  if (fstatat(AT_FDCWD, host.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    (void)failAt(errno, host.path);
    return INVALID_FILE_SIZE;
  }
  uint64_t bytes = uint64_t(st.st_blocks) * 512;
  if (high) *high = static_cast<DWORD>(bytes >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(bytes);
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
  if (level != GetFileExInfoStandard || !data) return fail(ERROR_INVALID_PARAMETER);
  HostPath host;
  EntryFacts facts;
  if (!pathFacts(path, host, facts)) return FALSE;
  fillAttributeData(facts, static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(data));
  return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  HostPath host;
  EntryFacts facts;
  // In a checked run the entry is reached through its recorded folder.
  CheckedAt at{};
  if (!pathFacts(path, host, facts, &at)) return FALSE;
  const std::string reach = at.viaFolder();
  bool wantReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  DWORD wantStored = attributes & STORED_BITS;
  if (S_ISLNK(facts.mode)) {
    // A link has no permission bits of its own and holds no user attributes.
    if (wantReadOnly || wantStored) return fail(ERROR_NOT_SUPPORTED);
    return TRUE;
  }
  // A leading '.' hides by name; the stored hidden bit of such a name is left as it is.
  bool hiddenByName = !host.isRoot() && nameHides(leafOf(host.path));
  DWORD stored = readStoredBits(reach);
  if (hiddenByName) wantStored = (wantStored & ~FILE_ATTRIBUTE_HIDDEN) | (stored & FILE_ATTRIBUTE_HIDDEN);
  if (wantStored != stored) {
    DWORD err = writeStoredBits(reach, wantStored);
    if (err) return fail(err);
  }
  if (wantReadOnly != modeReadOnly(facts.mode)) {
    mode_t mode = facts.mode & 07777;
    mode = wantReadOnly ? (mode & ~0222) : (mode | writableBits());
    if (chmod(reach.c_str(), mode) != 0) return failAt(errno, host.path);
  }
  return TRUE;
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD cch) {
  if (!longPath) return fail(ERROR_INVALID_PARAMETER);
  if (GetFileAttributesW(longPath) == INVALID_FILE_ATTRIBUTES) return 0;
  std::u16string_view path(longPath);
  if (!shortPath || cch <= path.size()) return static_cast<DWORD>(path.size() + 1);
  if (shortPath != longPath) std::copy(path.begin(), path.end(), shortPath);
  shortPath[path.size()] = 0;
  return static_cast<DWORD>(path.size());
}
