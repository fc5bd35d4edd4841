// The handle and find wrappers, the working copies of remote files, and remote streams.
#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/handles.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

// Lets callers use files on remote drives through ordinary Windows handles. Opening a mapped path
// yields a handle to a local temporary copy plus a record in gpRemoteOpenFiles; writes,
// truncations and new times mark that record, and qioCloseHandle sends the result to the drive
// before the copy disappears. A handle closed any other way never sends its changes. Finds walk a
// snapshot held in a REMOTEFIND, whose address serves as the find handle. The wrappers touch both
// lists under gcsRemote, while the atomic heads let them skip the lock and go straight to Windows
// when a list is empty.
std::atomic<REMOTEOPENFILE*> gpRemoteOpenFiles{nullptr};
std::atomic<REMOTEFIND*> gpRemoteFinds{nullptr};

namespace {

// GENERIC_ALL stands in both masks, so a caller asking for it counts as reader and writer.
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA;
constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;

HANDLE failHandle(DWORD err) {
  SetLastError(err);
  return INVALID_HANDLE_VALUE;
}

bool isNoFileTime(const FILETIME& ft) { return ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0; }

void giveTime(HANDLE h, const FILETIME& ft) {
  // A zero stamp means the time is not known, and the copy then keeps its own. The entry's single
  // time serves for all three stamps.
  if (!isNoFileTime(ft)) (void)SetFileTime(h, &ft, &ft, &ft);
}

// Opening a remote file as a working copy (under the lock).
HANDLE remoteOpen(REMOTEDRIVE* d, const WCHAR* remote, DWORD access, DWORD disposition) {
  bool write = access & kWriteAccess, read = access & kReadAccess;
  RDRVENTRY e;
  bool found = rdrvStat(d, remote, &e);
  if (found && (e.dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) return failHandle(ERROR_ACCESS_DENIED);
  if (found && disposition == CREATE_NEW) return failHandle(ERROR_FILE_EXISTS);
  // Only a plain "not found" counts as absent. Any other failure ends the open here, or a creating
  // disposition would take an unreachable file for a new one.
  if (!found && GetLastError() != ERROR_FILE_NOT_FOUND) return failHandle(GetLastError());
  // A missing file is made only for a writer: OPEN_ALWAYS with read access alone fails too.
  if (!found && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING || !write))
    return failHandle(ERROR_FILE_NOT_FOUND);
  HANDLE h = rdrvCreateTempFile();
  if (h == INVALID_HANDLE_VALUE) return failHandle(ERROR_CANNOT_MAKE);
  auto* file = new (std::nothrow) REMOTEOPENFILE{};
  WCHAR* path = file ? rdrvDupName(remote) : nullptr;
  // A null path covers both failed allocations, as no name is duplicated without a record;
  // deleting a null record does nothing.
  if (!path) {
    delete file;
    (void)CloseHandle(h);
    return failHandle(ERROR_NOT_ENOUGH_MEMORY);
  }
  file->hLocal = h;
  file->pszRemotePath = path;
  file->iDrive = rdrvDriveIndex(d);
  file->fWritable = write;
  file->qwRemoteSize = found ? e.qwSize : 0;
  if (!found || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
    // Marked changed at once, so that closing without a single write still stores an empty file on
    // the drive. The old content is never fetched.
    file->fDirty = 1;  // a new or emptied file
  } else if (read) {
    // A reader needs the content now. On failure, closing the handle also removes the temporary
    // file.
    if (DWORD err = rdrvDownload(d, remote, &e, h, nullptr)) {
      (void)CloseHandle(h);
      free(path);
      delete file;
      return failHandle(err);
    }
    (void)SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  } else {
    // A write-only open of an existing file puts the download off until the first write or
    // truncation, so setting just the time transfers no content. Until then the local copy is
    // empty, which is why the size wrappers answer from qwRemoteSize.
    file->fFetchPending = 1;
    // qioGetFileTime reads the local handle, so the copy has to carry the remote time.
    giveTime(h, e.ftModified);
  }
  file->pNext = gpRemoteOpenFiles;
  gpRemoteOpenFiles = file;
  // As with CreateFileW, these two dispositions tell through the last error whether the file was
  // there before.
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) SetLastError(found ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

// Unlinks the record of a handle from the open-file list (under the lock).
REMOTEOPENFILE* unlinkOpenFile(HANDLE h) {
  REMOTEOPENFILE* head = gpRemoteOpenFiles;
  for (REMOTEOPENFILE *f = head, *prev = nullptr; f; prev = f, f = f->pNext) {
    if (f->hLocal != h) continue;
    if (prev) prev->pNext = f->pNext;
    else gpRemoteOpenFiles = f->pNext;
    // The record is off the list but not freed: that is left to the caller.
    return f;
  }
  return nullptr;
}

// Sends a closed file's changes to its drive: the whole copy when changed, else a new time.
DWORD finishRemoteFile(REMOTEOPENFILE* f, HANDLE h) {
  REMOTEDRIVE* d = gRemoteDrives[f->iDrive];
  if (!d || !f->fWritable) return 0;
  if (f->fDirty) {
    (void)SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    // A time the caller set travels with the upload; without one the provider gets null.
    DWORD err = rdrvUpload(d, f->pszRemotePath, h, f->fTimePending ? &f->ftWrite : nullptr, nullptr);
    if (err && gFileUpHooks.remoteNotify) {
      WCHAR text[601];
      // The path is cut to 200 characters so that the reason after it still finds room in the
      // buffer.
      qswprintf(text, 601, u"Not sent to the server: %.200s - %hs", f->pszRemotePath, rdrvLastMessage());
      gFileUpHooks.remoteNotify(text);
    }
    return err;
  }
  if (f->fTimePending) {
    gpRemoteLast = d;
    // A time that cannot be set is not reported as an error. When it is set, the cached entry is
    // renewed with it, keeping size and attributes.
    if (d->pOps->pfnSetFileTime(d->pCtx, f->pszRemotePath, f->ftWrite) == 0) {
      RDRVENTRY e;
      if (rdrvStat(d, f->pszRemotePath, &e)) rdrvCacheAddEntry(d, f->pszRemotePath, e.qwSize, &f->ftWrite, e.dwAttributes);
    }
  }
  return 0;
}

// The record of a handle while the open-file list is not empty, with the lock held by `lock`.
REMOTEOPENFILE* openFileOf(HANDLE h, std::unique_lock<std::recursive_mutex>& lock) {
  // No lock is taken while the list is empty. Otherwise the lock stays with the caller's variable,
  // even when the handle turns out to be a local one, so the record cannot be freed while the
  // wrapper uses it.
  if (!gpRemoteOpenFiles.load()) return nullptr;
  lock = std::unique_lock<std::recursive_mutex>(gcsRemote);
  return rdrvFindOpenFile(h);
}

}  // namespace

HANDLE rdrvCreateTempFile() {
  WCHAR folder[MAX_PATH], name[MAX_PATH];
  // GetTempFileNameW already creates an empty file to reserve the name; the open below takes it
  // over and has it deleted when the handle closes.
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, u"QTF", 0, name)) return INVALID_HANDLE_VALUE;
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// Call with gcsRemote held, and use the record no longer than the lock: a close on another thread
// frees it.
REMOTEOPENFILE* rdrvFindOpenFile(HANDLE h) {
  for (REMOTEOPENFILE* f = gpRemoteOpenFiles; f; f = f->pNext)
    if (f->hLocal == h) return f;
  return nullptr;
}

// The upload at close sends the whole copy, so the old content must be in it before the first
// change. With a remote file of 10,000 bytes and 100 bytes written at 9,000, the fetch keeps the
// result at 10,000; without it the copy would end at 9,100 and hold nothing of the old data.
// Returns 1 when nothing is pending or the fetch worked, 0 with the last error set.
int rdrvFetchBeforeWrite(REMOTEOPENFILE* pFile) {
  if (!pFile->fFetchPending) return 1;
  REMOTEDRIVE* d = gRemoteDrives[pFile->iDrive];
  RDRVENTRY e;
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (!rdrvStat(d, pFile->pszRemotePath, &e)) return 0;
  // The content goes to the start of the working copy wherever the caller stands (a provider
  // writes from the handle's place), and the caller's place comes back after it.
  LARGE_INTEGER zero{}, pos{};
  (void)SetFilePointerEx(pFile->hLocal, zero, &pos, FILE_CURRENT);
  (void)SetFilePointerEx(pFile->hLocal, zero, nullptr, FILE_BEGIN);
  DWORD err = rdrvDownload(d, pFile->pszRemotePath, &e, pFile->hLocal, nullptr);
  (void)SetFilePointerEx(pFile->hLocal, pos, nullptr, FILE_BEGIN);
  if (err) {
    SetLastError(err);
    return 0;
  }
  // Cleared only after a complete download, so a failed fetch is tried again by the next write.
  pFile->fFetchPending = 0;
  return 1;
}

REMOTEFIND* rdrvFindRemoteFind(HANDLE hFind) {
  for (REMOTEFIND* f = gpRemoteFinds; f; f = f->pNext)
    if (f == hFind) return f;
  return nullptr;
}

HANDLE rdrvFindFirst(REMOTEDRIVE* pDrive, const WCHAR* pszRemotePattern, WIN32_FIND_DATAW* pfd) {
  WCHAR folder[RDRV_PATH_CHARS];
  const WCHAR* name;
  rdrvSplitPath(pszRemotePattern, folder, &name);
  std::vector<WIN32_FIND_DATAW> found;
  // With a wildcard the folder's listing is filtered; without one a single lookup is enough.
  if (wcspbrk(name, u"*?")) {
    RDRVLISTCACHE* c = rdrvGetListing(pDrive, folder, true);
    if (!c) return INVALID_HANDLE_VALUE;
    for (LONG i = 0; i < c->nEntries; ++i) {
      if (!rdrvWildcardMatch(name, c->pEntries[i].pszName)) continue;
      // The new element starts zeroed.
      found.emplace_back();
      rdrvEntryToFindData(&c->pEntries[i], &found.back());
    }
  } else {
    RDRVENTRY e;
    if (!rdrvStat(pDrive, pszRemotePattern, &e)) return INVALID_HANDLE_VALUE;
    // A drive's root is no entry of any folder, so finding it by name fails.
    if (wcscmp(pszRemotePattern, pDrive->wszRoot) == 0 || wcscmp(pszRemotePattern, u"/") == 0)
      return failHandle(ERROR_FILE_NOT_FOUND);
    found.emplace_back();
    rdrvEntryToFindData(&e, &found.back());
  }
  if (found.empty()) return failHandle(ERROR_FILE_NOT_FOUND);
  auto* find = new (std::nothrow) REMOTEFIND{};
  auto* data = static_cast<WIN32_FIND_DATAW*>(malloc(found.size() * sizeof(WIN32_FIND_DATAW)));
  if (!find || !data) {
    delete find;
    free(data);
    return failHandle(ERROR_NOT_ENOUGH_MEMORY);
  }
  std::copy(found.begin(), found.end(), data);
  find->pFindData = data;
  find->nCount = static_cast<int>(found.size());
  // Entry 0 is handed out right here. With three matches the next calls give entries 1 and 2, and
  // the one after finds iNext at 3 and ends with ERROR_NO_MORE_FILES.
  find->iNext = 1;
  *pfd = data[0];
  find->pNext = gpRemoteFinds;
  gpRemoteFinds = find;
  return static_cast<HANDLE>(find);
}

// ---- Files and handles ----

HANDLE qioCreateFileW(LPCWSTR pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  if (!d) return CreateFileW(pszPath, dwAccess, dwShare, nullptr, dwDisposition, dwFlags, nullptr);
  RemoteLock lock(gcsRemote);
  // The share mode and flags play no part for a remote path: the working copy is opened with its
  // own.
  return remoteOpen(d, remote, dwAccess, dwDisposition);
}

// The order matters: the record leaves the list first, the upload reads through the still open
// handle, and CloseHandle then deletes the copy. After a failed upload the result is FALSE
// although the handle is closed, so it must not be closed again.
BOOL qioCloseHandle(HANDLE h) {
  DWORD uploadErr = 0;
  if (gpRemoteOpenFiles.load()) {
    RemoteLock lock(gcsRemote);
    if (REMOTEOPENFILE* f = unlinkOpenFile(h)) {
      uploadErr = finishRemoteFile(f, h);
      free(f->pszRemotePath);
      delete f;
    }
  }
  if (!CloseHandle(h)) return FALSE;
  if (uploadErr) {
    // Set after CloseHandle, which could otherwise overwrite the upload's error.
    SetLastError(uploadErr);
    return FALSE;
  }
  return TRUE;
}

BOOL qioWriteFile(HANDLE h, LPCVOID pBuffer, DWORD cb, LPDWORD pcbWritten) {
  std::unique_lock<std::recursive_mutex> lock;
  if (REMOTEOPENFILE* f = openFileOf(h, lock)) {
    if (!rdrvFetchBeforeWrite(f)) {
      if (pcbWritten) *pcbWritten = 0;
      return FALSE;
    }
    // Set before the write, so that one which stores only part of its data is still sent at close.
    f->fDirty = 1;
  }
  return WriteFile(h, pBuffer, cb, pcbWritten, nullptr);
}

BOOL qioSetEndOfFile(HANDLE h) {
  std::unique_lock<std::recursive_mutex> lock;
  if (REMOTEOPENFILE* f = openFileOf(h, lock)) {
    // The file is cut at the caller's position, which the fetch restores, so the content before it
    // has to be in the copy.
    if (!rdrvFetchBeforeWrite(f)) return FALSE;
    f->fDirty = 1;
  }
  return SetEndOfFile(h);
}

DWORD qioGetFileSize(HANDLE h, LPDWORD pdwHigh) {
  std::unique_lock<std::recursive_mutex> lock;
  REMOTEOPENFILE* f = openFileOf(h, lock);
  if (!f || !f->fFetchPending) return GetFileSize(h, pdwHigh);
  // The size is split as GetFileSize does it: 5,368,709,120 bytes give 1 in the high part and
  // 1,073,741,824 in the low.
  if (pdwHigh) *pdwHigh = static_cast<DWORD>(f->qwRemoteSize >> 32);
  // A low part of all ones equals INVALID_FILE_SIZE; a last error of 0 tells the caller that it is
  // a real size.
  SetLastError(0);
  return static_cast<DWORD>(f->qwRemoteSize);
}

BOOL qioGetFileSizeEx(HANDLE h, PLARGE_INTEGER pSize) {
  std::unique_lock<std::recursive_mutex> lock;
  REMOTEOPENFILE* f = openFileOf(h, lock);
  if (!f || !f->fFetchPending) return GetFileSizeEx(h, pSize);
  pSize->QuadPart = static_cast<LONGLONG>(f->qwRemoteSize);
  return TRUE;
}

BOOL qioSetFileTime(HANDLE h, const FILETIME* pCreated, const FILETIME* pAccessed, const FILETIME* pWritten) {
  std::unique_lock<std::recursive_mutex> lock;
  REMOTEOPENFILE* f = openFileOf(h, lock);
  // Only the written time is kept for the drive; the created and accessed times reach just the
  // local copy.
  if (f && pWritten) {
    f->ftWrite = *pWritten;
    f->fTimePending = 1;
  }
  return SetFileTime(h, pCreated, pAccessed, pWritten);
}

BOOL qioGetFileTime(HANDLE h, FILETIME* pCreated, FILETIME* pAccessed, FILETIME* pWritten) {
  return GetFileTime(h, pCreated, pAccessed, pWritten);
}

BOOL qioGetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* pInfo) {
  return GetFileInformationByHandle(h, pInfo);
}

// ---- Finding ----

HANDLE qioFindFirstFileW(LPCWSTR pszPattern, WIN32_FIND_DATAW* pfd) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPattern, remote) : nullptr;
  if (!d) return FindFirstFileW(pszPattern, pfd);
  RemoteLock lock(gcsRemote);
  SetLastError(0);
  return rdrvFindFirst(d, remote, pfd);
}

HANDLE qioFindFirstFileExW(LPCWSTR pszPattern, FINDEX_INFO_LEVELS level, LPVOID pfd, FINDEX_SEARCH_OPS op,
                           DWORD dwFlags) {
  // The level, search operation and flags are ignored for a remote pattern, and `pfd` must point
  // to a WIN32_FIND_DATAW.
  if (gnRemoteDrives && rdrvIsRemotePath(pszPattern))
    return qioFindFirstFileW(pszPattern, static_cast<WIN32_FIND_DATAW*>(pfd));
  return FindFirstFileExW(pszPattern, level, pfd, op, nullptr, dwFlags);
}

BOOL qioFindNextFileW(HANDLE hFind, WIN32_FIND_DATAW* pfd) {
  if (gpRemoteFinds.load()) {
    RemoteLock lock(gcsRemote);
    if (REMOTEFIND* f = rdrvFindRemoteFind(hFind)) {
      if (f->iNext >= f->nCount) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
      }
      *pfd = f->pFindData[f->iNext++];
      return TRUE;
    }
  }
  return FindNextFileW(hFind, pfd);
}

BOOL qioFindClose(HANDLE hFind) {
  if (gpRemoteFinds.load()) {
    RemoteLock lock(gcsRemote);
    for (REMOTEFIND *f = gpRemoteFinds, *prev = nullptr; f; prev = f, f = f->pNext) {
      // A handle not in the list falls through to FindClose as a local one.
      if (f != hFind) continue;
      if (prev) prev->pNext = f->pNext;
      else gpRemoteFinds = f->pNext;
      free(f->pFindData);
      delete f;
      return TRUE;
    }
  }
  return FindClose(hFind);
}

// ---- Streams ----

FILE* qioFopen(LPCWSTR pszPath, LPCWSTR pszMode) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  if (!d) return _wfopen(pszPath, pszMode);
  // A remote stream is a read-only copy.
  if (wcspbrk(pszMode, u"wa+") || wcslen(pszMode) > 8) {
    errno = EACCES;
    return nullptr;
  }
  WCHAR folder[MAX_PATH], name[MAX_PATH];
  {
    RemoteLock lock(gcsRemote);
    RDRVENTRY e;
    if (!rdrvStat(d, remote, &e) || (e.dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = ENOENT;
      return nullptr;
    }
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, u"QTF", 0, name)) {
      errno = EACCES;
      return nullptr;
    }
    // This copy is closed and reopened by name, so it cannot be deleted on close like the other
    // working copies; the failure branches below delete it themselves.
    HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      errno = GetLastError() == ERROR_FILE_NOT_FOUND ? ENOENT : EACCES;
      (void)DeleteFileW(name);
      return nullptr;
    }
    DWORD err = rdrvDownload(d, remote, &e, h, nullptr);
    (void)CloseHandle(h);
    if (err) {
      (void)DeleteFileW(name);
      errno = err == ERROR_FILE_NOT_FOUND ? ENOENT : EACCES;
      return nullptr;
    }
  }
  std::u16string mode = std::u16string(pszMode) + u"D";  // the copy goes when the stream is closed
  return _wfopen(name, mode.c_str());
}
