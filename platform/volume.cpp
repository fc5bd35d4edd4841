// Volumes and drives: the mount table, volume facts, drive types and free space.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"
#include "platform/wstr.h"

using namespace fileimpl;

namespace {

std::mutex injectLock;  // guards `injected`
std::array<std::optional<VolumeFacts>, 26> injected;

std::optional<VolumeFacts> injectedFor(WCHAR letter) {
  if (letter < u'A' || letter > u'Z') return std::nullopt;
  std::lock_guard lock(injectLock);
  return injected[letter - u'A'];
}

// Undoes the "\xHH" escapes of the names in /dev/disk/by-label.
std::string unescapeHex(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(strtoul(s.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The name of the link in `folder` (/dev/disk/by-label, by-uuid) that leads to `device`.
std::string diskLinkTo(const char* folder, const std::string& device) {
  char real[PATH_MAX];
  if (device.empty() || device[0] != '/' || !realpath(device.c_str(), real)) return {};
  std::string wanted = real, found;
  if (DIR* dir = opendir(folder)) {
    while (struct dirent* e = readdir(dir)) {
      std::string link = std::string(folder) + "/" + e->d_name;
      char target[PATH_MAX];
      if (e->d_name[0] != '.' && realpath(link.c_str(), target) && wanted == target) {
        found = e->d_name;
        break;
      }
    }
    closedir(dir);
  }
  return found;
}

DWORD hash32(std::string_view s) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
  return static_cast<DWORD>(h);
}

// A root as its host folder and drive letter ("X:", "X:\", "\\?\X:\", a UNC share root, or any
// folder path). Sets the last error and returns false when it cannot be translated.
bool resolveRoot(LPCWSTR root, HostPath& host) {
  WCHAR current[QDR_MAX_PATH + 1];
  if (!root) {
    if (!GetCurrentDirectoryW(QDR_MAX_PATH + 1, current)) return fail(ERROR_PATH_NOT_FOUND);
    current[3] = 0;
    root = current;
  }
  if (DWORD err = pathToHost(root, host)) return fail(err);
  return true;
}

// An 8-bit (UTF-8, the ANSI code page) argument as a wide one; null stays null.
class Wide {
 public:
  explicit Wide(LPCSTR s) : null_(!s), text_(s ? utf8ToWide(s) : u"") {}
  operator LPCWSTR() const { return null_ ? nullptr : text_.c_str(); }

 private:
  bool null_;
  std::u16string text_;
};

struct VolumeInfo {
  std::u16string fsName, label;
  DWORD serial = 0, flags = 0, maxComponent = 255;
};

// Whether `hostPath` lies on a network or FUSE mount, whose facts are read with a deadline.
const MountEntry* slowMountOf(const std::vector<MountEntry>& table, const std::string& hostPath) {
  const MountEntry* m = mountOf(table, hostPath);
  return m && kindOfMount(*m).slow ? m : nullptr;
}

// stat and statvfs of a folder; on a network or FUSE mount on a worker, under the deadline.
bool folderFacts(const std::vector<MountEntry>& table, const std::string& hostPath, SlowFacts& facts) {
  if (const MountEntry* slow = slowMountOf(table, hostPath)) return readSlowFacts(slow->mountPoint, hostPath, facts);
  struct stat st;
  struct statvfs vfs;
  if (stat(hostPath.c_str(), &st) != 0 || statvfs(hostPath.c_str(), &vfs) != 0) {
    facts.err = errno;
    return false;
  }
  facts.isDir = S_ISDIR(st.st_mode);
  facts.blockSize = vfs.f_frsize;
  facts.blocks = vfs.f_blocks;
  facts.blocksFree = vfs.f_bfree;
  facts.blocksAvail = vfs.f_bavail;
  facts.nameMax = vfs.f_namemax;
  return true;
}

BOOL volumeInfo(LPCWSTR root, VolumeInfo& info) {
  HostPath host;
  if (!resolveRoot(root, host)) return FALSE;
  auto table = readMountTable();
  SlowFacts facts;
  if (!folderFacts(table, host.path, facts)) return fail(facts.err == ETIMEDOUT ? ERROR_SEM_TIMEOUT : ERROR_PATH_NOT_FOUND);
  const MountEntry* m = mountOf(table, host.path);
  std::string type = m ? m->fsType : "";
  std::string name = type == "vfat" ? "FAT32" : type == "msdos" ? "FAT" : type == "exfat" ? "exFAT"
                     : (type == "ntfs" || type == "ntfs3") ? "NTFS" : type;
  info.fsName = utf8ToWide(name);
  bool fat = name.rfind("FAT", 0) == 0 || name == "exFAT";
  info.flags = fat ? FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK
                   : FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK |
                         FILE_PERSISTENT_ACLS | FILE_SUPPORTS_REPARSE_POINTS;
  info.maxComponent = static_cast<DWORD>(facts.nameMax);
  info.label = m ? utf8ToWide(unescapeHex(diskLinkTo("/dev/disk/by-label", m->source))) : u"";
  // A network mount is never asked again: its serial is the hash of its source.
  info.serial = slowMountOf(table, host.path) ? hash32(m->source) : volumeSerialOf(host.path);
  if (auto injected = injectedFor(host.letter)) {
    if (injected->fsName) info.fsName = *injected->fsName;
    if (injected->label) info.label = *injected->label;
    if (injected->serial) info.serial = *injected->serial;
    if (injected->fsFlags) info.flags = *injected->fsFlags;
  }
  return TRUE;
}

// Free space of the file system holding `path`: free to the caller, total and free in all.
BOOL spaceOf(LPCWSTR path, ULONGLONG& freeToCaller, ULONGLONG& total, ULONGLONG& totalFree, DWORD& clusterBytes) {
  HostPath host;
  if (!resolveRoot(path, host)) return FALSE;
  auto injected = injectedFor(host.letter);
  if (injected && injected->spaceError) return fail(*injected->spaceError);
  if (injected && injected->freeBytes && injected->totalBytes) {
    freeToCaller = totalFree = *injected->freeBytes;
    total = *injected->totalBytes;
    clusterBytes = 4096;
    return TRUE;
  }
  SlowFacts facts;
  if (!folderFacts(readMountTable(), host.path, facts)) return failAt(facts.err, host.path);
  freeToCaller = facts.blocksAvail * facts.blockSize;
  total = facts.blocks * facts.blockSize;
  totalFree = facts.blocksFree * facts.blockSize;
  clusterBytes = static_cast<DWORD>(facts.blockSize ? facts.blockSize : 4096);
  if (injected && injected->freeBytes) freeToCaller = totalFree = *injected->freeBytes;
  if (injected && injected->totalBytes) total = *injected->totalBytes;
  return TRUE;
}

void copyText(const std::u16string& text, LPWSTR out, DWORD size) {
  if (!out || !size) return;
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::copy(text.begin(), text.begin() + n, out);
  out[n] = 0;
}

void copyText(const std::u16string& text, LPSTR out, DWORD size) {
  if (!out || !size) return;
  std::string narrow = wideToUtf8(text);
  size_t n = std::min<size_t>(narrow.size(), size - 1);
  memcpy(out, narrow.data(), n);
  out[n] = 0;
}

}  // namespace

namespace fileimpl {

const MountEntry* mountOf(const std::vector<MountEntry>& table, std::string_view path) {
  const MountEntry* best = nullptr;
  for (const auto& m : table) {
    const std::string& mp = m.mountPoint;
    bool holds = mp == "/" || (path.compare(0, mp.size(), mp) == 0 && (path.size() == mp.size() || path[mp.size()] == '/'));
    // A later mount on the same point hides the earlier one.
    if (holds && (!best || mp.size() >= best->mountPoint.size())) best = &m;
  }
  return best;
}

std::string shareMountPoint(std::u16string_view server, std::u16string_view share) {
  std::string s = wideToUtf8(server), n = wideToUtf8(share);
  auto same = [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; };
  std::string found;
  for (const auto& m : readMountTable()) {
    if (kindOfMount(m).driveType != DRIVE_REMOTE) continue;
    // "//server/share" (SMB) or "server:/share" (NFS).
    if (same(m.source, "//" + s + "/" + n) || same(m.source, s + ":/" + n)) found = m.mountPoint;
  }
  return found;
}

DWORD volumeSerialOf(const std::string& hostPath) {
  auto table = readMountTable();
  const MountEntry* m = mountOf(table, hostPath);
  if (m) {
    std::string uuid = diskLinkTo("/dev/disk/by-uuid", m->source);
    if (!uuid.empty()) return hash32(uuid);
  }
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return 0;
  char dev[32];
  snprintf(dev, sizeof dev, "dev:%llx", static_cast<unsigned long long>(st.st_dev));
  return hash32(dev);
}

DWORD volumeSerialOfDevice(dev_t dev, const std::string& hostPath) {
  static std::mutex lock;  // guards `known`
  static std::map<dev_t, DWORD> known;
  {
    std::lock_guard guard(lock);
    if (auto it = known.find(dev); it != known.end()) return it->second;
  }
  DWORD serial = volumeSerialOf(hostPath);
  std::lock_guard guard(lock);
  known.emplace(dev, serial);
  return serial;
}

}  // namespace fileimpl

void volInjectFacts(WCHAR letter, const VolumeFacts* facts) {
  letter = towupper(letter);
  if (letter < u'A' || letter > u'Z') return;
  std::lock_guard lock(injectLock);
  injected[letter - u'A'] = facts ? std::optional<VolumeFacts>(*facts) : std::nullopt;
}

DWORD GetLogicalDrives() {
  drvRescanMounts();
  return drvMappedLetters();
}

UINT GetDriveTypeW(LPCWSTR root) {
  HostPath host;
  DriveLetterFacts autoFacts;
  if (!resolveRoot(root, host)) {
    // The letter of a mount that went away keeps its kind, as a drive without its medium does.
    bool gone = GetLastError() == ERROR_NOT_READY && root && root[0] && drvAutoLetterFacts(root[0], autoFacts);
    return gone ? autoFacts.driveType : DRIVE_NO_ROOT_DIR;
  }
  if (auto facts = injectedFor(host.letter); facts && facts->driveType) return *facts->driveType;
  // An automatic letter's kind was read with the mount table; its root is not asked (a network
  // mount may not answer).
  if (host.isRoot() && drvAutoLetterFacts(host.letter, autoFacts)) return autoFacts.driveType;
  // Nor is a root on a network or FUSE mount: its kind comes from the mount table.
  if (!slowMountPointOf(host.path).empty()) {
    auto table = readMountTable();
    const MountEntry* m = mountOf(table, host.path);
    return m ? kindOfMount(*m).driveType : DRIVE_REMOTE;
  }
  struct statx sx;
  if (statx(AT_FDCWD, host.path.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0 || !S_ISDIR(sx.stx_mode))
    return DRIVE_NO_ROOT_DIR;
  // The type of a mounted file system does not change: it is remembered by the root's device,
  // inode and birth time (a device number freed by an unmount may come back for another file
  // system, whose root differs), which spares the mount table and sysfs on every space check.
  bool born = sx.stx_mask & STATX_BTIME;
  auto key = std::make_tuple(makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino,
                             born ? sx.stx_btime.tv_sec : 0, born ? sx.stx_btime.tv_nsec : 0u);
  static std::mutex lock;  // guards `known`
  static std::map<decltype(key), UINT> known;
  {
    std::lock_guard guard(lock);
    if (auto it = known.find(key); it != known.end()) return it->second;
  }
  auto table = readMountTable();
  const MountEntry* m = mountOf(table, host.path);
  UINT type = m ? kindOfMount(*m).driveType : DRIVE_FIXED;
  std::lock_guard guard(lock);
  known[key] = type;
  return type;
}

bool drvIsHotplug(WCHAR letter) {
  DriveLetterFacts autoFacts;
  if (drvAutoLetterFacts(letter, autoFacts)) return autoFacts.hotplug;
  std::string root = drvHostRoot(letter);
  if (root.empty()) return false;
  auto table = readMountTable();
  const MountEntry* m = mountOf(table, root);
  return m && kindOfMount(*m).hotplug;
}

bool drvFormatVolume(WCHAR letter, FormatVolume& out, std::u16string& why) {
  const std::string root = drvHostRoot(letter);
  if (root.empty()) {
    why = u"not in use";
    return false;
  }
  const auto table = readMountTable();
  const MountEntry* m = mountOf(table, root);
  if (!m || m->mountPoint != root) {
    why = u"a folder, not a volume of its own";
    return false;
  }
  char link[96];
  std::snprintf(link, sizeof link, "/dev/block/%u:%u", m->major, m->minor);
  char real[PATH_MAX];
  if (m->source.rfind("/dev/", 0) != 0 || m->major == 0 || !realpath((sysRoot() + link).c_str(), real)) {
    why = u"not a disk";
    return false;
  }
  // An image-backed loop device (a partition of one tells it through its disk, the folder above).
  const std::string device = real;
  auto backed = [](const std::string& dir) {
    std::ifstream file(dir + "/loop/backing_file");
    std::string backing;
    return std::getline(file, backing) && !backing.empty();
  };
  const MountKind kind = kindOfMount(*m);
  if (!backed(device) && !backed(parentOf(device)) && kind.driveType != DRIVE_REMOVABLE && !kind.hotplug) {
    why = u"a fixed disk";
    return false;
  }
  out = {m->mountPoint, m->source, m->fsType};
  return true;
}

UINT GetDriveTypeA(LPCSTR root) { return GetDriveTypeW(Wide(root)); }

namespace {
template <class Char>
void handOut(const VolumeInfo& info, Char* label, DWORD labelSize, LPDWORD serial, LPDWORD maxComponent,
             LPDWORD flags, Char* fsName, DWORD fsNameSize) {
  copyText(info.label, label, labelSize);
  copyText(info.fsName, fsName, fsNameSize);
  if (serial) *serial = info.serial;
  if (maxComponent) *maxComponent = info.maxComponent;
  if (flags) *flags = info.flags;
}
}  // namespace

BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR label, DWORD labelSize, LPDWORD serial, LPDWORD maxComponent,
                           LPDWORD flags, LPWSTR fsName, DWORD fsNameSize) {
  VolumeInfo info;
  if (!volumeInfo(root, info)) return FALSE;
  handOut(info, label, labelSize, serial, maxComponent, flags, fsName, fsNameSize);
  return TRUE;
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR label, DWORD labelSize, LPDWORD serial, LPDWORD maxComponent,
                           LPDWORD flags, LPSTR fsName, DWORD fsNameSize) {
  VolumeInfo info;
  if (!volumeInfo(Wide(root), info)) return FALSE;
  handOut(info, label, labelSize, serial, maxComponent, flags, fsName, fsNameSize);
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  ULONGLONG f, t, tf;
  DWORD cluster;
  if (!spaceOf(folder, f, t, tf, cluster)) return FALSE;
  if (freeToCaller) freeToCaller->QuadPart = f;
  if (total) total->QuadPart = t;
  if (totalFree) totalFree->QuadPart = tf;
  return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  return GetDiskFreeSpaceExW(Wide(folder), freeToCaller, total, totalFree);
}

BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters) {
  ULONGLONG f, t, tf;
  DWORD cluster;
  if (!spaceOf(root, f, t, tf, cluster)) return FALSE;
  auto cap = [](ULONGLONG v) { return static_cast<DWORD>(std::min<ULONGLONG>(v, 0xFFFFFFFF)); };
  if (bytesPerSector) *bytesPerSector = 512;
  if (sectorsPerCluster) *sectorsPerCluster = std::max<DWORD>(1, cluster / 512);
  if (freeClusters) *freeClusters = cap(f / cluster);
  if (totalClusters) *totalClusters = cap(t / cluster);
  return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector, LPDWORD freeClusters,
                       LPDWORD totalClusters) {
  return GetDiskFreeSpaceW(Wide(root), sectorsPerCluster, bytesPerSector, freeClusters, totalClusters);
}

BOOL SetVolumeLabelW(LPCWSTR, LPCWSTR) { return fail(ERROR_NOT_SUPPORTED); }
BOOL SetVolumeLabelA(LPCSTR, LPCSTR) { return fail(ERROR_NOT_SUPPORTED); }

DWORD QueryDosDeviceW(LPCWSTR device, LPWSTR target, DWORD cch) {
  if (!device || !device[0] || device[1] != u':' || device[2]) return fail(ERROR_INVALID_PARAMETER);
  std::string root = drvHostRoot(device[0]);
  if (root.empty()) return fail(ERROR_PATH_NOT_FOUND);
  auto table = readMountTable();
  const MountEntry* m = mountOf(table, root);
  std::u16string text;
  if (m && m->mountPoint == root) {
    std::string source = m->source;
    text = u"\\Device\\" + utf8ToWide(source.substr(source.rfind('/') + 1));
  } else {
    text = u"\\??\\" + hostToDrivePath(root);
    // The root's own letter would name itself: a substituted drive names the drive it reaches.
    if (text.size() > 4 && towupper(text[4]) == towupper(device[0])) {
      std::string parentRoot = root == "/" ? root : parentOf(root);
      text = u"\\??\\" + hostToDrivePath(parentRoot);
      if (root != "/") {
        // A drive root already ends in its separator ("C:\"); a folder gets one before the leaf.
        if (text.back() != u'\\') text += u'\\';
        text += nameFromHost(leafOf(root));
      }
    }
  }
  if (!target || cch < text.size() + 2) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(text.begin(), text.end(), target);
  target[text.size()] = 0;
  target[text.size() + 1] = 0;
  return static_cast<DWORD>(text.size() + 2);
}

DWORD WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, LPDWORD cch) {
  if (!localName || !localName[0] || localName[1] != u':' || !cch) return ERROR_INVALID_PARAMETER;
  std::string root = drvHostRoot(localName[0]);
  if (root.empty()) return ERROR_NOT_CONNECTED;
  auto table = readMountTable();
  const MountEntry* m = mountOf(table, root);
  if (!m || kindOfMount(*m).driveType != DRIVE_REMOTE) return ERROR_NOT_CONNECTED;
  // "//server/share" of SMB is written the Windows way; other sources ("host:/path") stay.
  std::u16string text = utf8ToWide(m->source);
  if (text.rfind(u"//", 0) == 0) std::replace(text.begin(), text.end(), u'/', u'\\');
  if (!remoteName || *cch <= text.size()) {
    *cch = static_cast<DWORD>(text.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::copy(text.begin(), text.end(), remoteName);
  remoteName[text.size()] = 0;
  return 0;
}

namespace {
constexpr std::u16string_view kNoMappingText =
    u"Shares are mounted outside the program: a mounted share gets a drive letter of its own";
thread_local std::u16string netLastText;
}  // namespace

DWORD WNetConnectionDialog(HWND, DWORD) {
  netLastText = kNoMappingText;
  SetLastError(ERROR_NOT_SUPPORTED);
  return ERROR_NOT_SUPPORTED;
}

DWORD WNetDisconnectDialog(HWND owner, DWORD type) { return WNetConnectionDialog(owner, type); }

DWORD WNetAddConnection2W(NETRESOURCEW*, LPCWSTR, LPCWSTR, DWORD) { return WNetConnectionDialog(nullptr, 1); }

DWORD WNetCancelConnection2W(LPCWSTR, DWORD, BOOL) {
  SetLastError(ERROR_NOT_CONNECTED);
  return ERROR_NOT_CONNECTED;
}

DWORD WNetGetLastErrorW(LPDWORD error, LPWSTR text, DWORD cchText, LPWSTR provider, DWORD cchProvider) {
  if (error) *error = netLastText.empty() ? 0 : ERROR_NOT_SUPPORTED;
  copyText(netLastText, text, cchText);
  copyText(u"Quadrell", provider, cchProvider);
  return 0;
}
