// Test fixtures on real files: a fresh temporary folder per test, mapped to a drive letter, and
// file systems of other kinds mounted inside it where the machine allows.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pathmap.h"

namespace testing_fs {

// A fresh folder under $TMPDIR or /tmp, removed with everything below it at the end.
class TempTree {
 public:
  TempTree() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrtest.XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempTree() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    for (const std::string& loop : loops_) run("losetup -d " + loop);
    if (!path_.empty()) {
      // Read-only folders would stop the removal: give write access back first.
      nftw(path_.c_str(), [](const char* p, const struct stat* st, int type, FTW*) {
        if (type == FTW_D) chmod(p, st->st_mode | S_IWUSR | S_IXUSR | S_IRUSR);
        return 0;
      }, 16, FTW_PHYS);
      nftw(path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
           FTW_DEPTH | FTW_PHYS);
    }
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Mounts a file system of `type` on the new folder `rel`; false when this machine cannot.
  // A full tmpfs for the disk-full cases is a tmpfs with a small "size=".
  bool mountFs(const std::string& rel, const char* type, const char* options) {
    if (!privateMounts()) return false;
    std::string at = *this / rel;
    mkdir(at.c_str(), 0755);
    if (mount(type, at.c_str(), type, 0, options) != 0) return false;
    mounts_.push_back(at);
    return true;
  }

  // Makes an image of `mib` MiB holding a new "vfat", "exfat" or "ext4" file system (no label;
  // `mkfsOptions` go to its maker) and mounts it on the new folder `rel` (the image is `rel`.img):
  // by the kernel on a loop device where it knows the type, else exFAT by exfat-fuse on a loop
  // device and FAT by fusefat. Empty when it cannot (the reason in `why`); else the form used
  // ("kernel", "exfat-fuse", "fusefat").
  std::string mountImage(const std::string& rel, const std::string& type, int mib, std::string& why,
                         const std::string& mkfsOptions = "") {
    if (!privateMounts()) return why = "needs root and a mount namespace", "";
    const std::string image = *this / (rel + ".img"), at = *this / rel;
    const std::string mkfs = type == "vfat" ? "mkfs.vfat" : type == "ext4" ? "mkfs.ext4 -q -F" : "mkfs.exfat";
    if (!run("command -v " + mkfs.substr(0, mkfs.find(' ')))) return why = mkfs + " is missing (scripts/deps.sh)", "";
    if (!run("truncate -s " + std::to_string(mib) + "M " + image) || !run(mkfs + " " + mkfsOptions + " " + image))
      return why = "the image could not be made", "";
    mkdir(at.c_str(), 0755);
    if (kernelKnows(type)) {
      std::string loop = attachLoop(image);
      if (!loop.empty() && mount(loop.c_str(), at.c_str(), type.c_str(), 0, nullptr) == 0) {
        mounts_.push_back(at);
        return "kernel";
      }
    }
    if (type == "ext4") return why = "the kernel could not mount ext4 from a loop device", "";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return why = "no /dev/fuse", "";
    if (type == "exfat") {
      std::string loop = attachLoop(image);
      if (loop.empty()) return why = "no loop device", "";
      if (!run("mount.exfat-fuse " + loop + " " + at)) return why = "mount.exfat-fuse failed", "";
      mounts_.push_back(at);
      return "exfat-fuse";
    }
    if (!run("fusefat -o rw+ " + image + " " + at)) return why = "fusefat failed", "";
    mounts_.push_back(at);
    return "fusefat";
  }

 private:
  // Mounts made by tests stay inside this process: a mount namespace of its own.
  static bool privateMounts() {
    static const bool ok = getuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ok;
  }
  static bool run(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }
  static bool kernelKnows(const std::string& type) {
    std::ifstream in("/proc/filesystems");
    std::string line;
    while (std::getline(in, line))
      if (line.size() >= type.size() && line.compare(line.size() - type.size(), type.size(), type) == 0 &&
          (line.size() == type.size() || line[line.size() - type.size() - 1] == '\t'))
        return true;
    return false;
  }
  std::string attachLoop(const std::string& image) {
    FILE* p = popen(("losetup -f --show " + image + " 2>/dev/null").c_str(), "r");
    if (!p) return "";
    char buf[64] = {};
    std::string loop = fgets(buf, sizeof buf, p) ? buf : "";
    pclose(p);
    while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' ')) loop.pop_back();
    if (!loop.empty()) loops_.push_back(loop);
    return loop;
  }
  std::string path_;
  std::vector<std::string> mounts_;
  std::vector<std::string> loops_;
};

// Maps drive letters to host folders for one test and restores the table afterwards. Maps may
// overlap and end in any order (a fixture's map and a test's own, members reset in either
// order): the table is always the newest live map's, and the setting from before the first one
// is back once the last one ends.
class DriveMap {
 public:
  explicit DriveMap(const std::string& spec) : spec_(spec) {
    Live& live = liveMaps();
    if (live.maps.empty()) {
      const char* old = getenv("QDRDRIVES");
      live.had = old != nullptr;
      live.outside = old ? old : "";
    }
    live.maps.push_back(this);
    setenv("QDRDRIVES", spec_.c_str(), 1);
    drvReloadTable();
    rootsCurrent();
  }
  ~DriveMap() {
    Live& live = liveMaps();
    std::erase(live.maps, this);
    if (!live.maps.empty()) setenv("QDRDRIVES", live.maps.back()->spec_.c_str(), 1);
    else if (live.had) setenv("QDRDRIVES", live.outside.c_str(), 1);
    else unsetenv("QDRDRIVES");
    drvReloadTable();
  }
  DriveMap(const DriveMap&) = delete;
  DriveMap& operator=(const DriveMap&) = delete;

 private:
  struct Live {
    std::vector<const DriveMap*> maps;  // oldest first
    bool had = false;
    std::string outside;
  };
  // Each mapped letter starts at its root, as a drive seen for the first time does: a folder an
  // earlier map's test left current on the letter (a command run in it, say) may not be there.
  void rootsCurrent() const {
    WCHAR process[QDR_MAX_PATH + 1];
    const DWORD n = GetCurrentDirectoryW(QDR_MAX_PATH + 1, process);
    for (size_t i = 0; i + 1 < spec_.size(); ++i)
      if ((i == 0 || spec_[i - 1] == ';') && spec_[i + 1] == '=') {
        const WCHAR root[4] = {WCHAR(spec_[i]), u':', u'\\', 0};
        (void)SetCurrentDirectoryW(root);
      }
    if (n && n <= QDR_MAX_PATH) (void)SetCurrentDirectoryW(process);
  }
  static Live& liveMaps() {
    static Live live;
    return live;
  }
  std::string spec_;
};

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}
inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
inline bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}
// Whether the file system at `path` takes user extended attributes.
inline bool hasUserXattrs(const std::string& path) {
  std::string probe = path + "/.xattr-probe";
  writeFile(probe, "");
  bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  unlink(probe.c_str());
  return ok;
}

// The calling thread loses the right to read what its permissions deny it (the tests run as root).
inline void dropReadOverride() {
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  syscall(SYS_capget, &head, data);
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
  syscall(SYS_capset, &head, data);
}

}  // namespace testing_fs
