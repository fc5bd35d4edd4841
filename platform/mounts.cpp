// The mount table and what it tells of each mount: which mounts hold user data and get a drive
// letter of their own, their drive kinds from sysfs, the remembered mount-to-letter assignments,
// and the reading of facts of network and FUSE mounts under a deadline.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <sstream>
#include <thread>

#include "platform/fileimpl.h"
#include "platform/process.h"

namespace {

std::mutex sourceLock;  // guards `injectedSource`
std::optional<MountSource> injectedSource;

bool under(std::string_view path, std::string_view folder) {
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool oneOf(std::string_view s, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

// File systems that are views of the kernel, containers or system images: never a drive.
bool isPseudoFs(std::string_view t) {
  return oneOf(t, {"proc", "sysfs", "cgroup", "cgroup2", "devtmpfs", "devpts", "mqueue", "debugfs", "tracefs",
                   "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs", "binfmt_misc",
                   "efivarfs", "nsfs", "rpc_pipefs", "selinuxfs", "overlay", "squashfs", "nfsd", "fuse.lxcfs",
                   "fuse.portal", "fuse.snapfuse", "fuse.gvfsd-fuse"});
}

bool isNetworkFs(std::string_view t) {
  return oneOf(t, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "fuse.sshfs", "sshfs", "ceph", "glusterfs",
                   "fuse.glusterfs", "afs"});
}

bool isFuse(std::string_view t) { return t == "fuse" || t == "fuseblk" || t.substr(0, 5) == "fuse."; }

int readInt(const std::string& path) {
  std::ifstream f(path);
  int value = 0;
  return f >> value ? value : 0;
}

// ---- Slow mounts ----
// A worker left waiting on a mount that never answered may wake while the program exits, after
// the static destructors ran: what it touches afterwards is never destroyed.
std::mutex& slowLock = *new std::mutex;  // guards `slowDeadlineMs`, `slowProbe` and `stuckMounts`
DWORD slowDeadlineMs = 2000;
std::function<void(const std::string&)>& slowProbe = *new std::function<void(const std::string&)>;
std::set<std::string>& stuckMounts = *new std::set<std::string>;

// One piece of work on a worker: the caller may give up waiting, the worker finishes it alone.
struct SlowRun {
  std::mutex lock;  // guards everything below
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
};

// The mount points of the table as last read, each with whether it is a network or FUSE mount,
// so that a listing learns cheaply whether its folder may not answer. Read again at most once a
// second; while no such mount exists a caller takes no lock.
struct SlowMountList {
  std::mutex lock;  // guards `points` and the reading of the table
  std::vector<std::pair<std::string, bool>> points;
  std::atomic<bool> anySlow{false};
  std::atomic<int64_t> nextReadMs{0};  // 0: read at the next use

  // Whether a slow mount exists, reading the table again when it is due.
  bool current() {
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now >= nextReadMs.load(std::memory_order_relaxed)) {
      std::lock_guard guard(lock);
      points.clear();
      bool slow = false;
      for (const fileimpl::MountEntry& m : fileimpl::readMountTable()) {
        bool s = isNetworkFs(m.fsType) || isFuse(m.fsType);
        slow = slow || s;
        points.emplace_back(m.mountPoint, s);
      }
      anySlow.store(slow, std::memory_order_relaxed);
      nextReadMs.store(now + 1000, std::memory_order_relaxed);
    }
    return anySlow.load(std::memory_order_relaxed);
  }
  void forget() { nextReadMs.store(0, std::memory_order_relaxed); }
};
SlowMountList& slowMountList() {
  static SlowMountList list;
  return list;
}

// Whether the folder `point` holds `path` (itself or below it).
bool holds(std::string_view point, std::string_view path) {
  if (point == "/") return true;
  return path.substr(0, point.size()) == point && (path.size() == point.size() || path[point.size()] == '/');
}

void readFactsNow(const std::string& hostPath, fileimpl::SlowFacts& out) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) {
    out.err = errno;
    return;
  }
  out.isDir = S_ISDIR(st.st_mode);
  struct statvfs vfs;
  if (statvfs(hostPath.c_str(), &vfs) != 0) {
    out.err = errno;
    return;
  }
  out.blockSize = vfs.f_frsize;
  out.blocks = vfs.f_blocks;
  out.blocksFree = vfs.f_bfree;
  out.blocksAvail = vfs.f_bavail;
  out.nameMax = vfs.f_namemax;
}

// ---- The letter store ----
// Set by test programs while they start, so kept where static initialisation order cannot hurt.
struct LetterStore {
  std::mutex lock;  // guards `set` and `path`
  bool set = false;
  std::string path;
};
LetterStore& letterStore() {
  static LetterStore store;
  return store;
}

// The data folder's file: the program's own folder, or the user's configuration folder when the
// program is installed under /usr.
std::string defaultStorePath() {
  std::string exe = platformExecutablePath();
  std::string folder = exe.substr(0, exe.rfind('/'));
  if (folder.empty() || under(folder, "/usr")) {
    const char* config = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    if (config && *config) folder = std::string(config) + "/quadrell";
    else if (home && *home) folder = std::string(home) + "/.config/quadrell";
    else return {};
  }
  return folder + "/QDRDRIVE.INI";
}

std::string currentStorePath() {
  LetterStore& store = letterStore();
  std::lock_guard lock(store.lock);
  if (!store.set) {
    store.path = defaultStorePath();
    store.set = true;
  }
  return store.path;
}

// A mount point in the store: backslashes, control characters and blanks as octal escapes, as
// the mount table writes them, so that every line is one entry.
std::string escapeOctal(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c <= ' ' || c == '\\' || c == 0x7F) {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

void volInjectMountTable(const MountSource* source) {
  {
    std::lock_guard lock(sourceLock);
    injectedSource = source ? std::optional<MountSource>(*source) : std::nullopt;
  }
  slowMountList().forget();
}

void volSetNetworkDeadline(DWORD milliseconds) {
  {
    std::lock_guard lock(slowLock);
    slowDeadlineMs = milliseconds;
  }
  slowMountList().forget();
}

void volInjectNetworkProbe(std::function<void(const std::string& hostPath)> probe) {
  std::lock_guard lock(slowLock);
  slowProbe = std::move(probe);
}

void drvSetLetterStore(const std::string& hostFile) {
  LetterStore& store = letterStore();
  std::lock_guard lock(store.lock);
  store.path = hostFile;
  store.set = true;
}

namespace fileimpl {

std::string unescapeOctal(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
        s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<MountEntry> parseMountTable(std::string_view text) {
  std::vector<MountEntry> table;
  for (std::string_view line : splitHostText(text, '\n')) {
    // id parent major:minor root mountpoint options [optional fields] - type source superoptions
    std::vector<std::string_view> fields = splitHostText(line, ' ');
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 5 || dash + 2 >= fields.size()) continue;
    MountEntry m;
    std::string device(fields[2]);
    if (std::sscanf(device.c_str(), "%u:%u", &m.major, &m.minor) != 2) continue;
    m.root = unescapeOctal(fields[3]);
    m.mountPoint = unescapeOctal(fields[4]);
    m.fsType = std::string(fields[dash + 1]);
    m.source = unescapeOctal(fields[dash + 2]);
    if (m.mountPoint.empty() || m.mountPoint[0] != '/') continue;
    table.push_back(std::move(m));
  }
  return table;
}

std::vector<MountEntry> readMountTable() {
  {
    std::lock_guard lock(sourceLock);
    if (injectedSource) return parseMountTable(injectedSource->mountinfo);
  }
  std::ifstream f("/proc/self/mountinfo");
  std::stringstream text;
  text << f.rdbuf();
  return parseMountTable(text.str());
}

std::string sysRoot() {
  std::lock_guard lock(sourceLock);
  return injectedSource && !injectedSource->sysRoot.empty() ? injectedSource->sysRoot : "/sys";
}

MountKind kindOfMount(const MountEntry& m) {
  MountKind kind;
  const std::string& t = m.fsType;
  kind.slow = isNetworkFs(t) || isFuse(t);
  if (isNetworkFs(t) || (isFuse(t) && t != "fuseblk")) {
    kind.driveType = DRIVE_REMOTE;
    return kind;
  }
  if (t == "tmpfs" || t == "ramfs") {
    kind.driveType = DRIVE_RAMDISK;
    return kind;
  }
  char link[96];
  std::snprintf(link, sizeof link, "/dev/block/%u:%u", m.major, m.minor);
  char real[PATH_MAX];
  if (m.major == 0 || !realpath((sysRoot() + link).c_str(), real)) return kind;
  std::string device = real;
  bool optical = m.major == 11 || std::string(leafOf(device)).rfind("sr", 0) == 0;
  if ((t == "iso9660" || t == "udf") && optical) {
    kind.driveType = DRIVE_CDROM;
    return kind;
  }
  // A partition tells removability through its disk, the folder above it.
  if (readInt(device + "/removable") == 1 || readInt(parentOf(device) + "/removable") == 1) {
    kind.driveType = DRIVE_REMOVABLE;
    return kind;
  }
  kind.hotplug = device.find("/usb") != std::string::npos;
  return kind;
}

bool mountHoldsUserData(const MountEntry& m) {
  const std::string& mp = m.mountPoint;
  const std::string& t = m.fsType;
  if (mp == "/" || under(mp, "/proc") || under(mp, "/sys") || under(mp, "/dev") || isPseudoFs(t)) return false;
  if (t == "tmpfs" || t == "ramfs") return !under(mp, "/run");
  if (isNetworkFs(t) || (isFuse(t) && t != "fuseblk")) return true;
  bool block = m.source.rfind("/dev/", 0) == 0 || oneOf(t, {"zfs", "btrfs", "bcachefs"});
  if (!block || under(mp, "/boot") || under(mp, "/efi")) return false;
  // Loop images the system mounts for itself (snaps) hold no user data.
  bool loop = m.source.rfind("/dev/loop", 0) == 0;
  return !(loop && (under(mp, "/snap") || under(mp, "/var/lib/snapd")));
}

int runOnSlowMount(const std::string& mountPoint, std::function<void()> work) {
  DWORD deadline;
  {
    std::lock_guard lock(slowLock);
    if (stuckMounts.count(mountPoint)) return ETIMEDOUT;
    deadline = slowDeadlineMs;
  }
  auto run = std::make_shared<SlowRun>();
  auto body = [run, work = std::move(work), mountPoint] {
    work();
    std::lock_guard lock(run->lock);
    run->finished = true;
    run->done.notify_all();
    if (run->abandoned) {
      std::lock_guard slow(slowLock);
      stuckMounts.erase(mountPoint);
    }
  };
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    return EAGAIN;  // no thread to be had: the drive is not ready this time
  }
  std::unique_lock lock(run->lock);
  if (!run->done.wait_for(lock, std::chrono::milliseconds(deadline), [&] { return run->finished; })) {
    run->abandoned = true;
    std::lock_guard slow(slowLock);
    stuckMounts.insert(mountPoint);
    return ETIMEDOUT;
  }
  return 0;
}

bool readSlowFacts(const std::string& mountPoint, const std::string& hostPath, SlowFacts& out) {
  std::function<void(const std::string&)> probe;
  {
    std::lock_guard lock(slowLock);
    probe = slowProbe;
  }
  auto facts = std::make_shared<SlowFacts>();
  int err = runOnSlowMount(mountPoint, [facts, probe, hostPath] {
    if (probe) probe(hostPath);
    readFactsNow(hostPath, *facts);
  });
  if (err) {
    out.err = err;
    return false;
  }
  out = *facts;
  return !out.err;
}

std::string slowMountPointOf(std::string_view hostPath) {
  SlowMountList& list = slowMountList();
  if (!list.current()) return {};
  std::lock_guard lock(list.lock);
  const std::string* deepest = nullptr;
  bool slow = false;
  for (const auto& [point, isSlow] : list.points)
    if ((!deepest || point.size() > deepest->size()) && holds(point, hostPath)) {
      deepest = &point;
      slow = isSlow;
    }
  return slow ? *deepest : std::string();
}

bool isSlowMountPoint(std::string_view hostPath) {
  SlowMountList& list = slowMountList();
  if (!list.current()) return false;
  std::lock_guard lock(list.lock);
  for (const auto& [point, isSlow] : list.points)
    if (isSlow && point == hostPath) return true;
  return false;
}

std::vector<std::pair<int, std::string>> readLetterStore() {
  std::vector<std::pair<int, std::string>> entries;
  std::string path = currentStorePath();
  if (path.empty()) return entries;
  std::ifstream f(path);
  std::string line;
  std::set<int> seen;
  // "E=/media/stick", one per line; anything else (and a letter given twice) is left out.
  while (entries.size() < 26 && std::getline(f, line)) {
    if (line.size() < 3 || line[1] != '=' || line[2] != '/') continue;
    int idx = line[0] - 'A';
    if (idx < 0 || idx >= 26 || idx == 2 || !seen.insert(idx).second) continue;
    entries.emplace_back(idx, unescapeOctal(std::string_view(line).substr(2)));
  }
  return entries;
}

void writeLetterStore(const std::vector<std::pair<int, std::string>>& entries) {
  std::string path = currentStorePath();
  if (path.empty()) return;
  std::string text;
  for (const auto& [idx, mountPoint] : entries) text += char('A' + idx) + ("=" + escapeOctal(mountPoint)) + '\n';
  // The data folder of an installed program may not exist yet at the first listing.
  mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
  // A work file renamed over the old one, so that a failure never leaves half a file.
  std::string work = path + ".new";
  {
    std::ofstream f(work, std::ios::binary | std::ios::trunc);
    if (!(f << text) || !f.flush()) {
      f.close();
      unlink(work.c_str());
      return;
    }
  }
  if (rename(work.c_str(), path.c_str()) != 0) unlink(work.c_str());
}

}  // namespace fileimpl
