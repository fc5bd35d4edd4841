// The recorded folders of the open CheckedFolders scopes and the walk that reaches them.
#include "platform/checkedfolders.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/fileimpl.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"

namespace {

#ifndef EXFAT_SUPER_MAGIC
constexpr long EXFAT_SUPER_MAGIC = 0x2011BAB0;
#endif
constexpr long kFuseSuperMagic = 0x65735546;

struct Recorded {
  std::string above;  // the host path of the folder above (a Top: none)
  std::string name;   // its host name there
  CheckedStep step = CheckedStep::Top;
  ULONGLONG device = 0, inode = 0;  // as listed; both 0: not known
  int fd = -1;        // open once reached
  dev_t heldDevice = 0;  // what the name led to when it was opened (a Link: the link itself)
  ino_t heldInode = 0;
};

// How a folder was recorded, by the drive path it was given as: a way recorded again as it stands
// is not translated and looked up again.
struct Known {
  CheckedStep step;
  ULONGLONG device, inode;
  bool operator==(const Known&) const = default;
};

struct Records {
  std::mutex lock;
  int scopes = 0;
  std::unordered_map<std::string, Recorded> folders;  // by host path
  std::unordered_map<std::u16string, Known> known;   // the folders recorded, by drive path

  void forget() {
    for (auto& [path, r] : folders)
      if (r.fd >= 0) close(r.fd);
    folders.clear();
    known.clear();
  }
};

Records& records() {
  static Records* const all = new Records;  // never destroyed: threads may outlive static destructors
  return *all;
}

std::atomic<bool> gScopeOpen{false};
thread_local std::u16string tFault;

// Whether the identities of the file system of `fd` stay while the model keeps them (FAT and
// exFAT number an entry anew each time it is read into memory; a FUSE file system may too).
bool stableIdentities(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  const long type = long(fs.f_type);
  return type != MSDOS_SUPER_MAGIC && type != EXFAT_SUPER_MAGIC && type != kFuseSuperMagic;
}

bool sameAs(const Recorded& r, const struct stat& st) {
  return (!r.device && !r.inode) || (ULONGLONG(st.st_dev) == r.device && ULONGLONG(st.st_ino) == r.inode);
}

int changed(const std::string& folder, DWORD& err) {
  tFault = hostToDrivePath(folder);
  err = ERROR_CANT_RESOLVE_FILENAME;
  return -1;
}

// The descriptor of the recorded folder `folder` reached as described above (the caller holds the
// lock); AT_FDCWD when it is not recorded, -1 with `err` when it cannot be reached or changed. A
// folder held open is looked at by its own name in its folder above, held open too: the way to it
// was looked at when it was opened, and every call goes on in the folders the run holds.
int reach(Records& all, const std::string& folder, DWORD& err) {
  const auto it = all.folders.find(folder);
  if (it == all.folders.end()) return AT_FDCWD;
  Recorded& r = it->second;
  if (r.step == CheckedStep::Top) {
    if (r.fd < 0) {
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        err = fileimpl::errorAt(errno, folder);
        return -1;
      }
      r.fd = fd;
    }
    return r.fd;
  }
  int above = -1;
  if (r.fd >= 0) {
    const auto up = all.folders.find(r.above);
    if (up != all.folders.end()) above = up->second.fd;
  }
  if (above < 0) above = reach(all, r.above, err);
  if (above == AT_FDCWD) err = ERROR_PATH_NOT_FOUND;  // never so: a folder above is recorded first
  if (above < 0) return -1;
  // The name is looked at on every call: the folder it led to must still stand there.
  struct stat st;
  if (fstatat(above, r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    err = errno == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : fileimpl::errorAt(errno, folder);
    return -1;
  }
  // A reparse point the log saw is a link or another mount's root: the same one, by its identity.
  const bool reparse = r.step == CheckedStep::Link;
  const bool link = reparse && S_ISLNK(st.st_mode);
  if (!link && !S_ISDIR(st.st_mode)) return changed(folder, err);
  if (r.fd >= 0) {
    if (st.st_dev != r.heldDevice || st.st_ino != r.heldInode) return changed(folder, err);
    return r.fd;
  }
  if (link && stableIdentities(above) && !sameAs(r, st)) return changed(folder, err);
  const int fd = openat(above, r.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return changed(folder, err);
    err = errno == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : fileimpl::errorAt(errno, folder);
    return -1;
  }
  if (!link) {
    struct stat opened;
    // What was opened is what the name showed a moment before, and the folder that was listed.
    if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        (stableIdentities(fd) && !sameAs(r, opened))) {
      close(fd);
      return changed(folder, err);
    }
  }
  r.fd = fd;
  r.heldDevice = st.st_dev;
  r.heldInode = st.st_ino;
  return fd;
}

}  // namespace

CheckedFolders::CheckedFolders() {
  Records& all = records();
  std::lock_guard hold(all.lock);
  if (all.scopes++ == 0) gScopeOpen.store(true, std::memory_order_release);
}

CheckedFolders::~CheckedFolders() {
  Records& all = records();
  std::lock_guard hold(all.lock);
  if (--all.scopes == 0) {
    all.forget();
    gScopeOpen.store(false, std::memory_order_release);
  }
}

bool CheckedFoldersOpen() { return gScopeOpen.load(std::memory_order_acquire); }

bool CheckedWayKnown(const WCHAR* path, CheckedStep step, ULONGLONG device, ULONGLONG inode) {
  if (!CheckedFoldersOpen()) return false;
  Records& all = records();
  std::lock_guard hold(all.lock);
  const auto it = all.known.find(path);
  return it != all.known.end() && it->second == Known{step, device, inode};
}

void CheckFolderOnWay(const WCHAR* path, CheckedStep step, ULONGLONG device, ULONGLONG inode) {
  if (!CheckedFoldersOpen()) return;
  HostPath host;
  if (pathToHost(path, host) != 0) return;
  Records& all = records();
  std::lock_guard hold(all.lock);
  if (all.scopes == 0) return;
  Recorded r;
  r.step = step;
  r.device = device;
  r.inode = inode;
  if (step != CheckedStep::Top) {
    r.above = fileimpl::parentOf(host.path);
    r.name = std::string(fileimpl::leafOf(host.path));
    // A folder whose folder above was not recorded starts a chain of its own.
    if (host.isRoot() || !all.folders.count(r.above)) r.step = CheckedStep::Top;
  }
  auto [it, added] = all.folders.try_emplace(host.path, std::move(r));
  if (!added) {
    Recorded& old = it->second;
    if (old.step != r.step || old.device != r.device || old.inode != r.inode) {
      // Recorded anew as something else (the model learnt the folder again): reached anew, and
      // every way through it recorded again.
      if (old.fd >= 0) close(old.fd);
      old = std::move(r);
      all.known.clear();
    }
  }
  all.known[path] = Known{step, device, inode};
}

std::u16string TakeCheckedFolderFault() { return std::exchange(tFault, std::u16string()); }

namespace fileimpl {

CheckedAt checkedEntry(const std::string& hostPath) {
  CheckedAt at{AT_FDCWD, hostPath.c_str(), 0};
  if (!CheckedFoldersOpen() || hostPath.size() < 2) return at;
  const std::string folder = parentOf(hostPath);
  Records& all = records();
  std::lock_guard hold(all.lock);
  const int fd = reach(all, folder, at.err);
  if (fd < 0) return at;  // not recorded (AT_FDCWD), or the error
  // An entry that is a recorded folder itself must still be that folder.
  if (all.folders.count(hostPath) && reach(all, hostPath, at.err) < 0) return at;
  at.dirfd = fd;
  at.name = hostPath.c_str() + hostPath.size() - leafOf(hostPath).size();
  return at;
}

int checkedFolder(const std::string& hostFolder, DWORD& err) {
  if (!CheckedFoldersOpen()) return AT_FDCWD;
  Records& all = records();
  std::lock_guard hold(all.lock);
  return reach(all, hostFolder, err);
}

void forgetCheckedFolder(const std::string& hostPath) {
  if (!CheckedFoldersOpen()) return;
  Records& all = records();
  std::lock_guard hold(all.lock);
  for (auto it = all.folders.begin(); it != all.folders.end();) {
    const std::string& p = it->first;
    const bool below = p.size() > hostPath.size() && p.compare(0, hostPath.size(), hostPath) == 0 && p[hostPath.size()] == '/';
    if (p != hostPath && !below) {
      ++it;
      continue;
    }
    if (it->second.fd >= 0) close(it->second.fd);
    it = all.folders.erase(it);
  }
  all.known.clear();
}

std::string CheckedAt::viaFolder() const {
  if (dirfd == AT_FDCWD) return name;
  return "/proc/self/fd/" + std::to_string(dirfd) + "/" + name;
}

}  // namespace fileimpl
