// The temporary folder of the run: QTMP000 to QTMP999 below the user's temporary folder, the
// user's own (mode 0700), held by an exclusive lock on its QDR.PID for the whole run, and its
// removal at exit, before the lock is let go.
#include "fs/pathsvc.h"

#include <cstdio>
#include <string>
#include <utility>

#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "platform/console.h"
#include "platform/fileapi.h"
#include "platform/process.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

WCHAR gszRunTempDir[MAX_PATH + 1];
int gfdRunLock = -1;

namespace {

constexpr size_t kTempCapacity = std::size(gszRunTempDir);
constexpr std::u16string_view kLockName = u"QDR.PID";

std::u16string lockPathOf(const std::u16string& folder) { return folder + u"\\" + std::u16string(kLockName); }

bool isFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Takes the folder when its QDR.PID can be locked: a run that holds it is still going on. The
// lock is taken before anything is written, so two runs never share a folder.
bool lockFolder(const std::u16string& folder) {
  int fd = -1;
  if (_wsopen_s(&fd, lockPathOf(folder).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_NOINHERIT | _O_BINARY,
                _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0)
    return false;
  gfdRunLock = fd;
  char pid[16];
  int n = std::snprintf(pid, sizeof pid, "%04lx", static_cast<unsigned long>(GetCurrentProcessId()));
  (void)_write(fd, pid, unsigned(n));  // a lock file that cannot be written still holds the folder
  return true;
}

// The folder for number n: made for this user alone when missing (a plain file of that name is
// replaced), then taken when its lock can be had. Copies, scripts and lists run from there, so a
// name another user could have planted (a link, a folder not ours, one others may write into) is
// passed over.
bool tryCandidate(const std::u16string& folder) {
  DWORD attributes = qioGetAttributes(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !isFolder(attributes) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (!qioDeleteFileW(folder.c_str())) return false;
    attributes = INVALID_FILE_ATTRIBUTES;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES && !CreatePrivateDirectoryW(folder.c_str())) return false;
  if (!IsPrivateDirectoryW(folder.c_str())) return false;
  return lockFolder(folder);
}

// A temporary folder as a variable gives it, with a trailing backslash: a closing ';' dropped, a
// value written as this system writes paths ("/tmp", "~/tmp") taken in its drive form.
std::u16string folderAsGiven(std::u16string folder) {
  if (!folder.empty() && folder.back() == u';') folder.pop_back();
  if (IsHostPathText(folder)) folder = TypedHostPathToDrive(folder);
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder;
}

// The first of the variables that has a value: its name and value (a null name when none has).
std::pair<const char16_t*, std::u16string> firstSetVariable(std::initializer_list<const char16_t*> names) {
  for (const char16_t* name : names) {
    WCHAR value[1100];
    const DWORD n = GetEnvironmentVariableW(name, value, DWORD(std::size(value)));
    if (n > 0 && n < std::size(value)) return {name, std::u16string(value, n)};
  }
  return {nullptr, {}};
}

// The variable the temporary folder was taken from, as "NAME=value", for the message that says it
// could not be used: QTEMP, else the system's (TMP, else TEMP).
std::u16string tempSource() {
  const auto [name, value] = firstSetVariable({u"QTEMP", u"TMP", u"TEMP"});
  return name ? std::u16string(name) + u"=" + value : u"TMP";
}

// The user's temporary folder with a trailing backslash, or empty: QTEMP, else the system's.
std::u16string baseFolder() {
  std::u16string base = TempFolderFromVariables({u"QTEMP"});
  if (!base.empty()) return base;
  WCHAR value[1100];
  const DWORD n = GetTempPathW(DWORD(std::size(value)), value);
  return n == 0 || n >= std::size(value) ? std::u16string() : folderAsGiven(std::u16string(value, n));
}

void (*gRemovalPause)(int) = nullptr;
void pauseRemoval(int moment) {
  if (gRemovalPause) gRemovalPause(moment);
}

// Deletes everything in a folder but its entry `keep` (empty: none): subfolders with all below
// them, links as links. 0 or the last Windows error; it goes on after a failure.
DWORD deleteContents(const std::u16string& folder, std::u16string_view keep) {
  DWORD result = ERROR_SUCCESS;
  WIN32_FIND_DATAW fd;
  HANDLE find = qioFindFirstFile((folder + u"\\*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return result;
  do {
    std::u16string_view name(fd.cFileName);
    if (name == u"." || name == u".." || (!keep.empty() && name == keep)) continue;
    std::u16string path = folder + u'\\' + fd.cFileName;
    bool link = fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link) {
      if (DWORD rc = DeleteDirectoryTree(path.c_str())) result = rc;
      continue;
    }
    if (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY))
      (void)qioSetAttributes(path.c_str(), fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    bool removed = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? qioRemoveDirectoryW(path.c_str())
                                                                    : qioDeleteFileW(path.c_str());
    if (!removed) result = GetLastError();
  } while (qioFindNextFileW(find, &fd));
  (void)qioFindClose(find);
  return result;
}

// Removes a folder that was emptied, clearing its read-only, hidden and system bits first
// (`attributes`: the ones it had). 0 or the Windows error.
DWORD removeEmptied(const WCHAR* path, DWORD attributes) {
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
    (void)qioSetAttributes(path, attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  return qioRemoveDirectoryW(path) ? ERROR_SUCCESS : GetLastError();
}

DWORD failTempFolder() {
  gszRunTempDir[0] = 0;
  std::printf("\nAn environment variable named QTEMP, TEMP or TMP must be created for archiving");
  std::printf("\n%s cannot be used", wideToUtf8(tempSource()).c_str());
  std::printf("\nSee README.TXT for more information...press [Enter] to continue");
  std::fflush(stdout);
  conWaitForEnter();
  return 0;
}

}  // namespace

std::u16string TempFolderFromVariables(std::initializer_list<const char16_t*> names) {
  const auto [name, value] = firstSetVariable(names);
  return name ? folderAsGiven(value) : std::u16string();
}

DWORD CreateSessionTempDir() {
  std::u16string base = baseFolder();
  // The folder's name, "QTMPnnn", must fit beside the base in the run's path buffer.
  if (base.empty() || base.size() + 7 >= kTempCapacity || !isFolder(qioGetAttributes(base.c_str())))
    return failTempFolder();
  for (int n = 0; n <= 999; ++n) {
    WCHAR name[8];
    qswprintf(name, std::size(name), u"QTMP%03d", n);
    std::u16string folder = base + name;
    if (!tryCandidate(folder)) continue;
    wcscpy(gszRunTempDir, folder.c_str());
    SetEnvironmentVariableW(u"#QTTemp", gszRunTempDir);
    if (rdrvIsRemotePath(gszRunTempDir)) return DWORD(folder.size());
    WCHAR shortPath[MAX_PATH + 1];
    DWORD len = qioGetShortPathNameW(gszRunTempDir, shortPath, DWORD(std::size(shortPath)));
    if (len && len < std::size(shortPath)) wcscpy(gszRunTempDir, shortPath);
    return len;
  }
  return failTempFolder();
}

void runTempRemovalPauseForTesting(void (*pause)(int moment)) { gRemovalPause = pause; }

void RemoveSessionTempDir() {
  // The folder goes while its lock is held, its lock file last but the folder itself: a run that
  // starts meanwhile finds the lock held and passes the folder over, or finds no lock file and
  // makes its own, and then the folder is not empty and stays with that run.
  const std::u16string folder = gszRunTempDir;
  gszRunTempDir[0] = 0;
  if (gfdRunLock < 0) return;
  // A link in the folder's place is not walked: what it leads to is not the run's.
  const DWORD attributes = folder.size() > 3 ? qioGetAttributes(folder.c_str()) : INVALID_FILE_ATTRIBUTES;
  if (isFolder(attributes) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    deleteContents(folder, kLockName);
    pauseRemoval(1);
    (void)qioDeleteFileW(lockPathOf(folder).c_str());
    pauseRemoval(2);
    removeEmptied(folder.c_str(), attributes);
  }
  (void)_close(gfdRunLock);
  gfdRunLock = -1;
}

DWORD DeleteDirectoryTree(const WCHAR* pszPath) {
  DWORD attributes = qioGetAttributes(pszPath);
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  // A link in place of the folder goes as a link; what it points to is not ours.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return qioRemoveDirectoryW(pszPath) || qioDeleteFileW(pszPath) ? ERROR_SUCCESS : GetLastError();
  const DWORD result = deleteContents(pszPath, {});
  if (DWORD err = removeEmptied(pszPath, attributes)) return err;
  return result;
}

DWORD qioRecordMadeFolder(const WCHAR* pszPath, MADEFOLDER* pMade) {
  *pMade = MADEFOLDER{};
  if (rdrvIsRemotePath(pszPath)) {
    pMade->path = pszPath;
    return 0;
  }
  FILEIDENTITY id{};
  if (DWORD err = qioGetFileIdentity(pszPath, &id)) return err;
  *pMade = MADEFOLDER{pszPath, id, true};
  return 0;
}

DWORD qioDeleteMadeFolder(const MADEFOLDER& made) {
  if (made.path.empty()) return ERROR_FILE_NOT_FOUND;
  if (made.known) {
    FILEIDENTITY now{};
    if (DWORD err = qioGetFileIdentity(made.path.c_str(), &now)) return err;
    if (!(now == made.id)) return ERROR_ALREADY_EXISTS;
  } else if (qioGetAttributes(made.path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
  }
  return DeleteDirectoryTree(made.path.c_str());
}
