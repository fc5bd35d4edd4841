// Copy and move wrappers: whole files between providers and local files, renames on a drive.
#include "fs/qio.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

bool isUnsetTime(const FILETIME& ft) { return ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0; }

// Remote to remote, through a working copy.
DWORD copyRemoteToRemote(REMOTEDRIVE* ds, const WCHAR* rs, const RDRVENTRY& se, REMOTEDRIVE* dt, const WCHAR* rt,
                         RDRVPROGRESS* progress) {
  HANDLE h = rdrvCreateTempFile();
  if (h == INVALID_HANDLE_VALUE) return ERROR_CANNOT_MAKE;
  LONGLONG size = static_cast<LONGLONG>(se.qwSize);
  DWORD err = rdrvProgressStart(progress, size) ? rdrvDownload(ds, rs, &se, h, progress) : ERROR_REQUEST_ABORTED;
  if (!err) {
    (void)SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    err = rdrvProgressStart(progress, size)
              ? rdrvUpload(dt, rt, h, isUnsetTime(se.ftModified) ? nullptr : &se.ftModified, progress)
              : ERROR_REQUEST_ABORTED;
  }
  (void)CloseHandle(h);
  return err;
}

// Remote to local. The download goes to a new file beside the target, which takes the target's
// name only when it is complete: a failed download never costs an existing local file. A durable
// copy (one whose source goes next) is on the disk, under its name, before it is called done.
DWORD copyRemoteToLocal(REMOTEDRIVE* ds, const WCHAR* rs, const RDRVENTRY& se, LPCWSTR target, bool failIfExists,
                        bool durable, RDRVPROGRESS* progress) {
  if (failIfExists && GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES) return ERROR_FILE_EXISTS;
  WCHAR folder[MAX_PATH + QDR_MAX_PATH], temp[MAX_PATH + QDR_MAX_PATH];
  WCHAR* name = nullptr;
  if (!GetFullPathNameW(target, MAX_PATH + QDR_MAX_PATH, folder, &name) || !name) return ERROR_INVALID_NAME;
  *name = 0;
  if (!GetTempFileNameW(folder, u"QTF", 0, temp)) return GetLastError();
  // The new file is empty: opened as it is, since a truncation (even of nothing) makes ext4 flush
  // all the data written after it when the file is closed.
  HANDLE h = CreateFileW(temp, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    (void)DeleteFileW(temp);
    return err;
  }
  DWORD err = rdrvProgressStart(progress, static_cast<LONGLONG>(se.qwSize)) ? rdrvDownload(ds, rs, &se, h, progress)
                                                                            : ERROR_REQUEST_ABORTED;
  if (!err && durable && !FlushFileBuffers(h)) err = GetLastError();
  (void)CloseHandle(h);
  DWORD moveFlags = (failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING) | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  if (!err && !MoveFileExW(temp, target, moveFlags))
    err = GetLastError() == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : GetLastError();
  if (err) (void)DeleteFileW(temp);
  return err;
}

// Local to remote.
DWORD copyLocalToRemote(LPCWSTR source, REMOTEDRIVE* dt, const WCHAR* rt, RDRVPROGRESS* progress) {
  HANDLE h = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  FILETIME written{};
  LARGE_INTEGER size{};
  (void)GetFileTime(h, nullptr, nullptr, &written);
  (void)GetFileSizeEx(h, &size);
  DWORD err =
      rdrvProgressStart(progress, size.QuadPart) ? rdrvUpload(dt, rt, h, &written, progress) : ERROR_REQUEST_ABORTED;
  (void)CloseHandle(h);
  return err;
}

}  // namespace

BOOL qioCopyFileExW(LPCWSTR pszSource, LPCWSTR pszTarget, LPPROGRESS_ROUTINE pfnProgress, LPVOID pvData,
                    LPBOOL pfCancel, DWORD dwFlags) {
  WCHAR rs[RDRV_PATH_CHARS], rt[RDRV_PATH_CHARS];
  REMOTEDRIVE* ds = gnRemoteDrives ? rdrvMapPath(pszSource, rs) : nullptr;
  REMOTEDRIVE* dt = gnRemoteDrives ? rdrvMapPath(pszTarget, rt) : nullptr;
  if (!ds && !dt) return CopyFileExW(pszSource, pszTarget, pfnProgress, pvData, pfCancel, dwFlags);
  RDRVPROGRESS progress{pfnProgress, pvData, pfCancel};
  bool failIfExists = dwFlags & COPY_FILE_FAIL_IF_EXISTS;
  DWORD err = 0;
  {
    RemoteLock lock(gcsRemote);
    rdrvKeepMessage(nullptr, 0);  // no reason of an earlier transfer stays for this one's failure
    RDRVENTRY se{};
    if (ds) {
      if (!rdrvStat(ds, rs, &se)) err = GetLastError();
      else if (se.dwAttributes & FILE_ATTRIBUTE_DIRECTORY) err = ERROR_ACCESS_DENIED;
    }
    RDRVENTRY te;
    bool targetFound = false, targetNew = false;
    if (!err && dt) {
      targetFound = rdrvStat(dt, rt, &te);
      DWORD why = targetFound ? 0 : GetLastError();
      targetNew = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
    }
    if (!err && failIfExists && targetFound) err = ERROR_FILE_EXISTS;
    if (!err) {
      if (ds && dt) err = copyRemoteToRemote(ds, rs, se, dt, rt, &progress);
      else if (ds) err = copyRemoteToLocal(ds, rs, se, pszTarget, failIfExists, dwFlags & COPY_FILE_DURABLE, &progress);
      else err = copyLocalToRemote(pszSource, dt, rt, &progress);
      // An upload that failed or was cancelled leaves no partial file where there was none before.
      if (err && targetNew) dt->pOps->pfnDeleteFile(dt->pCtx, rt);
    }
  }
  SetLastError(err);
  return err ? FALSE : TRUE;
}

BOOL qioCopyFileW(LPCWSTR pszSource, LPCWSTR pszTarget, BOOL fFailIfExists) {
  if (!gnRemoteDrives || (!rdrvIsRemotePath(pszSource) && !rdrvIsRemotePath(pszTarget)))
    return CopyFileW(pszSource, pszTarget, fFailIfExists);
  return qioCopyFileExW(pszSource, pszTarget, nullptr, nullptr, nullptr, fFailIfExists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}

namespace {
// A call that remote drives do not offer: false with 50 when either path is remote.
bool localOnly(LPCWSTR a, LPCWSTR b) {
  if (!gnRemoteDrives || (!rdrvIsRemotePath(a) && !rdrvIsRemotePath(b))) return true;
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}
}  // namespace

BOOL qioCopyFileReportW(LPCWSTR pszSource, LPCWSTR pszTarget, LPPROGRESS_ROUTINE pfnProgress, LPVOID pvData,
                        LPBOOL pfCancel, DWORD dwFlags, COPYFILEREPORT* pReport) {
  if (!localOnly(pszSource, pszTarget)) return FALSE;
  return CopyFileReportW(pszSource, pszTarget, pfnProgress, pvData, pfCancel, dwFlags, pReport);
}

BOOL qioCopyFileBlocksW(LPCWSTR pszSource, LPCWSTR pszTarget, LPPROGRESS_ROUTINE pfnProgress,
                        LPBLOCK_FAILED_ROUTINE pfnFailed, LPVOID pvData, DWORD cbBlock, DWORD dwFlags,
                        PULARGE_INTEGER pqwLeftOut, COPYFILEREPORT* pReport) {
  if (!localOnly(pszSource, pszTarget)) return FALSE;
  return CopyFileBlocksW(pszSource, pszTarget, pfnProgress, pfnFailed, pvData, cbBlock, dwFlags, pqwLeftOut,
                         pReport);
}

BOOL qioMoveFileWithProgressW(LPCWSTR pszOld, LPCWSTR pszNew, LPPROGRESS_ROUTINE pfnProgress, DWORD dwFlags) {
  if (!localOnly(pszOld, pszNew)) return FALSE;
  return MoveFileWithProgressW(pszOld, pszNew, pfnProgress, nullptr, dwFlags);
}

BOOL qioMoveFileExW(LPCWSTR pszOld, LPCWSTR pszNew, DWORD dwFlags) {
  WCHAR ro[RDRV_PATH_CHARS], rn[RDRV_PATH_CHARS];
  REMOTEDRIVE* ds = gnRemoteDrives ? rdrvMapPath(pszOld, ro) : nullptr;
  REMOTEDRIVE* dt = gnRemoteDrives ? rdrvMapPath(pszNew, rn) : nullptr;
  if (!ds && !dt) return MoveFileExW(pszOld, pszNew, dwFlags);
  if (ds && ds == dt) {
    RemoteLock lock(gcsRemote);
    gpRemoteLast = ds;
    RDRVENTRY oe;
    if (!rdrvStat(ds, ro, &oe)) return FALSE;
    ULONGLONG size = oe.qwSize;
    FILETIME time = oe.ftModified;
    DWORD attributes = oe.dwAttributes;
    bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    bool caseOnly = _wcsicmp(ro, rn) == 0;
    RDRVENTRY ne;
    // A file to replace steps aside under a name of its own and goes only once the move is done;
    // a failed move puts it back. A provider that cannot rename it deletes it first.
    std::u16string aside;
    if (!caseOnly && rdrvStat(ds, rn, &ne)) {
      if (!(dwFlags & MOVEFILE_REPLACE_EXISTING) || (ne.dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      // The first name the folder's listing does not hold, so that stepping aside replaces nothing.
      RDRVENTRY taken;
      aside = qformat(u"%s.qdr-old-%lu", rn, static_cast<unsigned long>(GetCurrentProcessId()));
      for (int n = 1; rdrvStat(ds, aside.c_str(), &taken); ++n)
        aside = qformat(u"%s.qdr-old-%lu.%d", rn, static_cast<unsigned long>(GetCurrentProcessId()), n);
      DWORD err = ds->pOps->pfnRename(ds->pCtx, rn, aside.c_str());
      if (err == ERROR_NOT_SUPPORTED) {
        aside.clear();
        err = ds->pOps->pfnDeleteFile(ds->pCtx, rn);
      }
      if (err) {
        SetLastError(err);
        return FALSE;
      }
    }
    DWORD err = ds->pOps->pfnRename(ds->pCtx, ro, rn);
    if (!aside.empty()) {
      if (!err) ds->pOps->pfnDeleteFile(ds->pCtx, aside.c_str());
      else ds->pOps->pfnRename(ds->pCtx, aside.c_str(), rn);
    }
    if (!err) {
      rdrvCacheRemoveEntry(ds, ro);
      rdrvCacheAddEntry(ds, rn, size, &time, attributes);
      SetLastError(0);
      return TRUE;
    }
    if (err != ERROR_NOT_SUPPORTED || folder || caseOnly) {
      SetLastError(err);
      return FALSE;
    }
  }
  // Another drive, a local side, or a provider that cannot rename a file: copy, then delete; a
  // local copy is on the disk before the source goes. (The lock is not held here: the wrappers
  // take it themselves.)
  bool sameDrive = ds && ds == dt;
  DWORD copyFlags = (sameDrive || (dwFlags & MOVEFILE_REPLACE_EXISTING) ? 0 : COPY_FILE_FAIL_IF_EXISTS) | COPY_FILE_DURABLE;
  if (!qioCopyFileExW(pszOld, pszNew, nullptr, nullptr, nullptr, copyFlags)) return FALSE;
  return qioDeleteFileW(pszOld);
}

BOOL qioMoveFileW(LPCWSTR pszOld, LPCWSTR pszNew) {
  if (!gnRemoteDrives || (!rdrvIsRemotePath(pszOld) && !rdrvIsRemotePath(pszNew))) return MoveFileW(pszOld, pszNew);
  return qioMoveFileExW(pszOld, pszNew, MOVEFILE_COPY_ALLOWED);
}
