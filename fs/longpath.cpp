// The long-path rule and the single-path primitives.
#include <string>

#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"

namespace {

// Gives the rest of the program its operations on one path: attributes, creating, moving,
// deleting, identity, times, true names and volume checks. Most of them refuse a path over
// QDR_MAX_PATH, add the long-path prefix and pass the call to the qio wrappers, reporting failure
// through a returned error code or the thread's last error. QioFolderDeletes speeds up runs of
// deletions by keeping folder handles open between calls, and falls back to qioDeletePath whenever
// a handle cannot serve.
bool isUncStart(const WCHAR* p) { return p[0] == u'\\' && p[1] == u'\\'; }
// The length is measured on the caller's path, before the four prefix characters are added.
bool tooLong(const WCHAR* p) { return wcslen(p) > QDR_MAX_PATH; }

// The path with the long-path prefix; one that starts with two backslashes stays as it is.
std::u16string longPath(const WCHAR* p) { return isUncStart(p) ? std::u16string(p) : u"\\\\?\\" + std::u16string(p); }

}  // namespace

DWORD qioGetAttributes(const WCHAR* pszPath) {
  if (tooLong(pszPath)) {
    // The system was not called, so the last error is set by hand for callers that ask
    // GetLastError after the failure value.
    SetLastError(ERROR_BAD_PATHNAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  return qioGetFileAttributesW(longPath(pszPath).c_str());
}

BOOL qioSetAttributes(const WCHAR* pszPath, DWORD dwAttributes) {
  if (tooLong(pszPath)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  return qioSetFileAttributesW(longPath(pszPath).c_str(), dwAttributes);
}

DWORD qioCreateDirectory(const WCHAR* pszPath) {
  if (tooLong(pszPath)) return ERROR_BAD_PATHNAME;
  return qioCreateDirectoryW(longPath(pszPath).c_str()) ? 0 : GetLastError();
}

DWORD qioMovePath(const WCHAR* pszOld, const WCHAR* pszNew) {
  if (tooLong(pszNew)) return ERROR_BAD_PATHNAME;
  std::u16string from = u"\\\\?\\" + std::u16string(pszOld), to = u"\\\\?\\" + std::u16string(pszNew);
  // The remote test looks at the paths as given, without the prefix. With a remote side the move
  // carries MOVEFILE_COPY_ALLOWED, which permits a copy and delete in place of a rename.
  BOOL ok = rdrvIsRemotePath(pszOld) || rdrvIsRemotePath(pszNew)
                ? qioMoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED)
                : qioMoveFileW(from.c_str(), to.c_str());
  return ok ? 0 : GetLastError();
}

DWORD qioDeletePath(const WCHAR* pszPath, bool fToRecycleBin, bool fIsFolder) {
  // Takes up to three characters as the root and tests each before reading the next, so a path
  // shorter than "C:\" is not read past its end.
  WCHAR root[4] = {pszPath[0], pszPath[0] ? pszPath[1] : u'\0', pszPath[0] && pszPath[1] ? pszPath[2] : u'\0', 0};
  // The recycle bin is used on fixed drives only; on other drives the request falls through to the
  // permanent deletion below.
  if (fToRecycleBin && qioGetDriveTypeW(root) == DRIVE_FIXED) {
    if (!fIsFolder) {
      // A file in use or protected is refused before the shell is asked (a link is tested
      // itself, not its target).
      HANDLE h = qioCreateFileW(longPath(pszPath).c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
      if (h == INVALID_HANDLE_VALUE) return GetLastError();
      (void)qioCloseHandle(h);
    }
    // The shell reads a list of names ended by an empty one, so a second zero must follow the
    // path: one is appended here and c_str() supplies the other.
    std::u16string from = std::u16string(pszPath) + u'\0';
    SHFILEOPSTRUCTW op{nullptr, FO_DELETE, from.c_str(), nullptr,
                       FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NO_CONNECTED_ELEMENTS | FOF_WANTNUKEWARNING};
    int result = SHFileOperationW(&op);
    // These results and an aborted operation count as a skipped item, not as an error to report.
    if (result == 7 || result == 8 || op.fAnyOperationsAborted) return ERR_ANSWER_SKIP;
    return static_cast<DWORD>(result);
  }
  std::u16string path = u"\\\\?\\" + std::u16string(pszPath);
  BOOL ok = fIsFolder ? qioRemoveDirectoryW(path.c_str()) : qioDeleteFileW(path.c_str());
  return ok ? 0 : GetLastError();
}

QioFolderDeletes::~QioFolderDeletes() {
  for (const Folder& f : folders_) (void)qioCloseHandle(f.handle);
}

// Returns an open handle for the folder and leaves last_ on its slot, which deleteFile relies on
// to stamp the use. It tries the slot used last, then the map, then opens the folder.
// INVALID_HANDLE_VALUE tells the caller to delete by full path. The object owns the handles and
// closes them on eviction or destruction.
HANDLE QioFolderDeletes::folderOf(std::u16string_view folder) {
  if (last_ < folders_.size() && folders_[last_].path == folder) return folders_[last_].handle;
  key_.assign(folder);
  if (auto known = slots_.find(key_); known != slots_.end()) return folders_[last_ = known->second].handle;
  // A place for the folder: a free one, else that of a folder not used for a while.
  size_t slot = folders_.size();
  if (slot >= kOpenFolders) {
    slot = 0;
    for (size_t i = 1; i < folders_.size(); ++i)
      if (folders_[i].usedAt < folders_[slot].usedAt) slot = i;
    // Even the least recently used folder keeps its slot until 4 * kOpenFolders deletions have
    // passed since its last use. With 8 slots, one idle for 31 deletions stays and one idle for 32
    // gives way. Deletions scattered over many folders therefore do not close and reopen a handle
    // each time.
    if (deletes_ - folders_[slot].usedAt < 4 * kOpenFolders) return INVALID_HANDLE_VALUE;
  }
  // A bare "C:" does not name the root folder, so the backslash is put back for opening; the key
  // stays without it, as deleteFile passes it.
  const std::u16string path = folder.size() == 2 ? key_ + u'\\' : key_;
  HANDLE h = qioCreateFileW(longPath(path.c_str()).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  // The new folder is opened before an old one is evicted, so a failure leaves the cache as it
  // was.
  if (h == INVALID_HANDLE_VALUE) return h;
  if (slot == folders_.size()) {
    folders_.push_back({key_, h, 0});
  } else {
    // The old path must leave the map before the slot is reused; otherwise a later lookup would
    // return this folder's handle for the old path, and a file of the same name would be deleted
    // in the wrong folder.
    slots_.erase(folders_[slot].path);
    (void)qioCloseHandle(folders_[slot].handle);
    folders_[slot] = {key_, h, 0};
  }
  slots_[key_] = slot;
  last_ = slot;
  return h;
}

DWORD QioFolderDeletes::deleteFile(const WCHAR* pszPath, bool modeKnown) {
  // The count serves as the clock for usedAt, and deletions that take the fallback advance it too.
  ++deletes_;
  const std::u16string_view path(pszPath);
  const size_t cut = path.rfind(u'\\');
  // Accepts only a drive path with a name after its last backslash. "C:\a.txt" is cut at 2 into
  // the folder "C:" and the name "a.txt"; "C:\dir\" has no name and goes to qioDeletePath.
  const bool plain = cut != std::u16string_view::npos && cut >= 2 && path[1] == u':' && cut + 1 < path.size();
  if (!plain || (gnRemoteDrives && rdrvIsRemotePath(pszPath))) return qioDeletePath(pszPath, false, false);
  HANDLE folder = folderOf(path.substr(0, cut));
  if (folder == INVALID_HANDLE_VALUE) return qioDeletePath(pszPath, false, false);
  folders_[last_].usedAt = deletes_;
  // The name is the path's tail, ended by the path's own terminator.
  const WCHAR* name = pszPath + cut + 1;
  return (modeKnown ? UnlinkFileInFolderW(folder, name) : DeleteFileInFolderW(folder, name)) ? 0 : GetLastError();
}

HANDLE qioFindFirstFile(const WCHAR* pszPattern, WIN32_FIND_DATAW* pfd) {
  return qioFindFirstFileW(longPath(pszPattern).c_str(), pfd);
}

// Two paths with equal identities lead to the same file, as hard links do. Links are followed,
// because the open does not ask for the reparse point itself. pId is written only on success.
DWORD qioGetFileIdentity(const WCHAR* pszPath, FILEIDENTITY* pId) {
  if (rdrvIsRemotePath(pszPath)) return ERROR_NOT_SUPPORTED;
  if (tooLong(pszPath)) return ERROR_BAD_PATHNAME;
  HANDLE h = qioCreateFileW(longPath(pszPath).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info;
  DWORD err = qioGetFileInformationByHandle(h, &info) ? 0 : GetLastError();
  (void)qioCloseHandle(h);
  if (!err) *pId = FILEIDENTITY{info.dwVolumeSerialNumber, (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return err;
}

// Try 0 adds just the ending: "a.txt" with ".tmp" gives "a.txt.tmp", and try 2 gives
// "a.txt.2.tmp".
std::u16string qioNameBeside(const WCHAR* pszPath, const WCHAR* pszEnding, unsigned nTry) {
  std::u16string name = pszPath;
  if (nTry) name += u"." + utf8ToWide(std::to_string(nTry));
  return name + pszEnding;
}

HANDLE qioCreateNewBeside(const WCHAR* pszPath, const WCHAR* pszEnding, std::u16string& made) {
  constexpr unsigned kTries = 100;
  for (unsigned n = 0; n < kTries; ++n) {
    made = qioNameBeside(pszPath, pszEnding, n);
    // CREATE_NEW makes the existence test and the creation one step, so a file that appears in
    // between is not overwritten. Only a name already taken leads to the next try; any other error
    // ends the loop, since another number would not cure it.
    HANDLE h = qioCreateFileW(made.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, 0);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
  }
  made.clear();
  return INVALID_HANDLE_VALUE;
}

// Reads the folder entry through a find call, so the file itself is not opened. pRec is left
// untouched when nothing is found, and only the low 16 attribute bits are kept.
DWORD qioGetFileInfo(const WCHAR* pszPath, DIRFILEREC* pRec) {
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFile(pszPath, &fd);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  (void)qioFindClose(h);
  qioPackFileTime(fd.ftCreationTime, &pRec->dateCreated, &pRec->timeCreated);
  qioPackFileTime(fd.ftLastAccessTime, &pRec->dateAccessed, &pRec->timeAccessed);
  qioPackFileTime(fd.ftLastWriteTime, &pRec->dateWritten, &pRec->timeWritten);
  pRec->qwSize = (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  pRec->wAttributes = static_cast<WORD>(fd.dwFileAttributes);
  return 0;
}

// Returns 1 on success and also for a null path, which writes no times. On failure the user is
// told through ReportError before 0 is returned. Each time pointer may be null.
int qioGetFileTimes(const WCHAR* pszPath, FILETIME* pftWritten, FILETIME* pftCreated, FILETIME* pftAccessed) {
  if (!pszPath) return 1;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (tooLong(pszPath)) {
    SetLastError(ERROR_BAD_PATHNAME);
  } else if (qioGetFileAttributesExW(longPath(pszPath).c_str(), GetFileExInfoStandard, &data)) {
    if (pftWritten) *pftWritten = data.ftLastWriteTime;
    if (pftCreated) *pftCreated = data.ftCreationTime;
    if (pftAccessed) *pftAccessed = data.ftLastAccessTime;
    return 1;
  }
  DWORD err = GetLastError();
  (void)KeepLastErrorAnswer(ReportError(pszPath[0], static_cast<int>(err), pszPath));
  return 0;
}

// Rebuilds the path one component at a time, looking up each prefix and taking the long or short
// name from its folder entry. "C:\PROGRA~1\x" asks for "C:\PROGRA~1", then for the whole path.
// Returns the new length, or 0 with pszOut unwritten when a component is not found or the result
// is too long. pszOut needs room for QDR_MAX_PATH characters and the terminator.
int qioTruePathName(const WCHAR* pszPath, WCHAR* pszOut, bool fWantLong) {
  if (tooLong(pszPath)) return 0;
  std::u16string_view path(pszPath);
  bool prefixed = path.substr(0, 4) == u"\\\\?\\";
  std::u16string_view drive = prefixed ? path.substr(4) : path;
  if (drive.size() < 2 || drive[1] != u':') return 0;  // drive paths only
  size_t rootLen = (prefixed ? 4 : 0) + (drive.size() >= 3 && drive[2] == u'\\' ? 3 : 2);
  std::u16string copy(path);
  if (copy.size() > rootLen && copy.back() == u'\\') copy.pop_back();
  std::u16string out = copy.substr(0, rootLen);
  size_t pos = rootLen;
  while (pos < copy.size()) {
    size_t end = copy.find(u'\\', pos);
    if (end == std::u16string::npos) end = copy.size();
    std::u16string prefix = copy.substr(0, end);
    WIN32_FIND_DATAW fd;
    HANDLE h = qioFindFirstFileW(longPath(prefix.c_str()).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    (void)qioFindClose(h);
    if (out.size() > rootLen || out.back() != u'\\') out += u'\\';
    // An entry without a short name keeps its long one even when short names are wanted.
    out += fWantLong || !fd.cAlternateFileName[0] ? fd.cFileName : fd.cAlternateFileName;
    pos = end + 1;
  }
  if (out.size() > QDR_MAX_PATH) return 0;
  wcscpy(pszOut, out.c_str());
  return static_cast<int>(out.size());
}

// Returns 1 when the drive letters differ, or when a link along pszPath has a target that starts
// with another letter than the reference.
int qioIsOtherVolume(const WCHAR* pszReference, const WCHAR* pszPath) {
  if (towupper(pszReference[0]) != towupper(pszPath[0])) return 1;
  SetBusy(1);
  int other = 0;
  std::u16string_view path(pszPath);
  // Each prefix after the root, from the first folder to the whole path.
  size_t end = path.find(u'\\', 3);
  for (;;) {
    std::u16string prefix(path.substr(0, end));
    if (prefix.size() > 3) {
      DWORD attributes = qioGetFileAttributesW(prefix.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WCHAR target[QDR_MAX_PATH + 1];
        // The target overwrites its buffer, so it gets a copy of the prefix. If the link cannot be
        // read, the copy keeps the path's own letter and does not count as another volume.
        wcsncpy(target, prefix.c_str(), QDR_MAX_PATH);
        target[QDR_MAX_PATH] = 0;
        qioGetReparseTarget(target);
        if (towupper(target[0]) != towupper(pszReference[0])) other = 1;
      }
    }
    if (other || end == std::u16string_view::npos) break;
    end = path.find(u'\\', end + 1);
  }
  SetBusy(0);
  return other;
}
