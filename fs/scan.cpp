// Folder scans, size sums and setting the times of one entry.
#include "fs/scan.h"

#include <set>
#include <string>
#include <utility>

#include "fs/copy.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"


namespace {

bool isDots(const WCHAR* name) { return name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2])); }

bool isFolder(const WIN32_FIND_DATAW& fd) { return fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY; }

ULONGLONG sizeOf(const WIN32_FIND_DATAW& fd) { return (ULONGLONG{fd.nFileSizeHigh} << 32) | fd.nFileSizeLow; }

// The folder path with a separator at its end.
std::u16string withSeparator(const WCHAR* path) {
  std::u16string p(path);
  if (p.empty() || p.back() != u'\\') p += u'\\';
  return p;
}

// Calls `fn` with every entry of a listing but "." and ".." until it answers false. A listing
// that fails lists nothing.
template <class Fn>
void forEachEntry(const std::u16string& pattern, Fn fn) {
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFile(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!isDots(fd.cFileName) && !fn(fd)) break;
  } while (qioFindNextFileW(h, &fd));
  (void)qioFindClose(h);
}

// The folders a branch walk has entered.
class Walked {
 public:
  // True the first time a folder is met; a folder without an identity (a remote drive has no
  // links, so no cycles) is always entered.
  bool enter(const std::u16string& path) {
    FILEIDENTITY id;
    if (qioGetFileIdentity(path.c_str(), &id) != 0) return true;
    return seen_.emplace(id.dwVolumeSerial, id.qwFileIndex).second;
  }

 private:
  std::set<std::pair<DWORD, ULONGLONG>> seen_;
};

// The path of an entry of `folder`, or "" when it would pass the path limit.
std::u16string childPath(const std::u16string& folder, const WCHAR* name) {
  std::u16string child = folder + name;
  return child.size() > QDR_MAX_PATH ? std::u16string() : child;
}

int branchHasHiddenDir(const std::u16string& path, Walked& walked) {
  if (!walked.enter(path)) return 0;
  std::u16string folder = withSeparator(path.c_str());
  int found = 0;
  forEachEntry(folder + u"*", [&](const WIN32_FIND_DATAW& fd) {
    if (gfAbort) return false;
    if (!isFolder(fd)) return true;
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) found = 1;
    else if (std::u16string child = childPath(folder, fd.cFileName); !child.empty())
      found = branchHasHiddenDir(child, walked);
    return !found;
  });
  return gfAbort ? 0 : found;
}

ULONGLONG branchFilesSize(const std::u16string& path, Walked& walked) {
  if (!walked.enter(path)) return 0;
  std::u16string folder = withSeparator(path.c_str());
  ULONGLONG total = 0;
  forEachEntry(folder + u"*", [&](const WIN32_FIND_DATAW& fd) {
    if (!isFolder(fd)) total += sizeOf(fd);
    else if (std::u16string child = childPath(folder, fd.cFileName); !child.empty())
      total += branchFilesSize(child, walked);
    return true;
  });
  return total;
}

}  // namespace

int qioDirContentKinds(const WCHAR* pszPath) {
  int kinds = 0;
  forEachEntry(withSeparator(pszPath) + u"*.*", [&](const WIN32_FIND_DATAW& fd) {
    kinds |= isFolder(fd) ? 1 : 2;
    return kinds != 3;
  });
  return kinds;
}

int qioBranchHasHiddenDir(const WCHAR* pszPath) {
  Walked walked;
  return branchHasHiddenDir(pszPath, walked);
}

ULONGLONG qioDirFilesSize(const WCHAR* pszPath) {
  WCHAR old[2050];
  DWORD n = GetCurrentDirectoryW(2050, old);
  if (!qioSetCurrentDirectoryW(pszPath)) return 0;
  ULONGLONG total = 0;
  forEachEntry(withSeparator(pszPath) + u"*", [&](const WIN32_FIND_DATAW& fd) {
    if (!isFolder(fd)) total += sizeOf(fd);
    return true;
  });
  if (n && n < 2050) (void)qioSetCurrentDirectoryW(old);
  return total;
}

ULONGLONG qioBranchFilesSize(const WCHAR* pszPath) {
  Walked walked;
  return branchFilesSize(pszPath, walked);
}

DWORD qioSetPathTime(int nKind, DWORD dwFlags, const WCHAR* pszPath, bool fIsFolder, FILETIME ft) {
  if (wcslen(pszPath) > QDR_MAX_PATH) return ERROR_BAD_PATHNAME;
  std::u16string path = u"\\\\?\\" + std::u16string(pszPath);
  // A remote file takes a new time when its working copy is closed after writing; a local one
  // needs no more than the right to change its attributes, so a pipe or device is never opened
  // for data.
  DWORD access = rdrvIsRemotePath(pszPath) ? GENERIC_WRITE : FILE_WRITE_ATTRIBUTES;
  HANDLE h = qioCreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            fIsFolder ? FILE_FLAG_BACKUP_SEMANTICS : dwFlags);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  auto set = [&](const FILETIME* created, const FILETIME* accessed, const FILETIME* written) {
    return qioSetFileTime(h, created, accessed, written) ? 0 : GetLastError();
  };
  DWORD err = 0;
  switch (nKind) {
    case ENTRYTIME_ALL:
      err = set(nullptr, nullptr, &ft);
      if (DWORD e = set(&ft, nullptr, nullptr); !err) err = e;
      if (DWORD e = set(nullptr, &ft, nullptr); !err) err = e;
      break;
    case ENTRYTIME_CREATED: err = set(&ft, nullptr, nullptr); break;
    case ENTRYTIME_ACCESSED: err = set(nullptr, &ft, nullptr); break;
    case ENTRYTIME_WRITTEN: err = set(nullptr, nullptr, &ft); break;
    default: break;
  }
  if (!qioCloseHandle(h) && !err) err = GetLastError();
  return err;
}

DWORD SetEntryTimes(int nKind, const WCHAR* pszPath, FILETIME ft) {
  WCHAR entry[QDR_MAX_PATH + 1];
  wcsncpy(entry, pszPath, QDR_MAX_PATH);
  entry[QDR_MAX_PATH] = 0;
  DWORD attributes = qioGetAttributes(entry);
  bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  if (readOnly && !qioSetAttributes(entry, attributes & ~FILE_ATTRIBUTE_READONLY)) return GetLastError();
  DWORD flags = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & ~FILE_ATTRIBUTE_READONLY;
  DWORD err = qioSetPathTime(nKind, flags, entry, true, ft);
  if (readOnly && !qioSetAttributes(entry, attributes) && !err) err = GetLastError();
  return err;
}
