// The shell's delete: to the freedesktop Trash (the Recycle Bin), or for good.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"

using namespace fileimpl;

namespace {

std::string percentEncode(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Makes a folder with mode 0700 unless it exists as a real folder (not a link).
bool ensureFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return mkdir(path.c_str(), 0700) == 0;
}

// Makes a folder and the missing ones above it, each with mode 0700 (a new user's
// ~/.local/share may not exist yet).
bool ensureFolders(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = parentOf(path);
  if (parent != path && !parent.empty() && !ensureFolders(parent)) return false;
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The device of a path that may not exist yet: that of its nearest existing folder.
bool deviceOf(std::string path, dev_t& dev) {
  struct stat st;
  while (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    std::string parent = parentOf(path);
    if (parent.empty() || parent == path) return false;
    path = parent;
  }
  dev = st.st_dev;
  return true;
}

// The trash folder for an item on device `dev`, and the form of its Path line: the home trash
// when it lies on the same file system (absolute paths), else the trash at the top of the
// item's file system (paths relative to that top). "" when there is none.
std::string trashFor(const std::string& item, dev_t dev, std::string& topOut) {
  const char* data = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  std::string dataHome = data && *data == '/' ? data : home && *home == '/' ? std::string(home) + "/.local/share" : "";
  dev_t homeDev;
  if (!dataHome.empty() && deviceOf(dataHome, homeDev) && homeDev == dev) {
    topOut.clear();
    return dataHome + "/Trash";
  }
  auto table = readMountTable();
  const MountEntry* m = mountOf(table, item);
  if (!m) return {};
  topOut = m->mountPoint;
  std::string top = topOut == "/" ? "" : topOut;
  std::string uid = std::to_string(getuid());
  struct stat st;
  // A shared "$top/.Trash" counts only as a real folder with the sticky bit.
  if (lstat((top + "/.Trash").c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
    return top + "/.Trash/" + uid;
  return top + "/.Trash-" + uid;
}

// Moves `item`, reached as `at` says, into the Trash of its file system.
DWORD trashItem(const std::string& item, const CheckedAt& at) {
  struct stat st;
  if (fstatat(at.dirfd, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errorAt(errno, item);
  std::string top;
  std::string trash = trashFor(item, st.st_dev, top);
  bool home = top.empty();
  if (trash.empty() || !(home ? ensureFolders(trash) : ensureFolder(parentOf(trash)) && ensureFolder(trash)) || !ensureFolder(trash + "/files") ||
      !ensureFolder(trash + "/info"))
    return ERROR_NOT_SUPPORTED;
  struct stat tst;
  // Never a copy across file systems: a trash elsewhere cannot take the item.
  if (stat((trash + "/files").c_str(), &tst) != 0 || tst.st_dev != st.st_dev) return ERROR_NOT_SUPPORTED;

  std::string leaf(leafOf(item));
  if (leaf.size() > 200) leaf.resize(200);  // room for ".NNN.trashinfo" within a name
  std::string name, info;
  int fd = -1;
  for (int n = 1; n < 10000 && fd < 0; ++n) {
    name = n == 1 ? leaf : leaf + "." + std::to_string(n);
    info = trash + "/info/" + name + ".trashinfo";
    if (lstat((trash + "/files/" + name).c_str(), &tst) == 0) continue;
    fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return errorAt(errno, info);
  }
  if (fd < 0) return ERROR_CANNOT_MAKE;
  std::string path = top.empty() ? item : item.substr(top == "/" ? 1 : top.size() + 1);
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char date[32];
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::string text = "[Trash Info]\nPath=" + percentEncode(path) + "\nDeletionDate=" + date + "\n";
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || renameat(at.dirfd, at.name, AT_FDCWD, (trash + "/files/" + name).c_str()) != 0) {
    int err = written ? errno : EIO;
    unlink(info.c_str());
    return errorAt(err, item);
  }
  return 0;
}

}  // namespace

int SHFileOperationW(SHFILEOPSTRUCTW* op) {
  if (!op || !op->pFrom) return static_cast<int>(ERROR_INVALID_PARAMETER);
  op->fAnyOperationsAborted = FALSE;
  if (op->wFunc == FO_COPY || op->wFunc == FO_MOVE) return SHFileOperationTransferW(op, nullptr, nullptr, nullptr);
  if (op->wFunc != FO_DELETE) return static_cast<int>(ERROR_NOT_SUPPORTED);
  for (LPCWSTR p = op->pFrom; *p; p += std::char_traits<char16_t>::length(p) + 1) {
    HostPath host;
    DWORD err = pathToHost(p, host);
    if (!err && host.isRoot()) err = ERROR_ACCESS_DENIED;
    // In a checked run the item is reached through its recorded folder.
    const CheckedAt at = checkedEntry(host.path);
    if (!err) err = at.err;
    if (!err) err = (op->fFlags & FOF_ALLOWUNDO) ? trashItem(host.path, at) : removeTree(at.viaFolder());
    if (err) return static_cast<int>(err);
    forgetCheckedFolder(host.path);
  }
  return 0;
}
