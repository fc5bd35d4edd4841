// The path wrappers: attributes, folders, delete, volumes, paths and the C runtime forms.
#include "fs/qio.h"

#include <cerrno>
#include <cstring>

#include "platform/pathmap.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// A zero FILETIME stands for a time that is not known; qioStat tests for it before converting.
bool isZero(const FILETIME& ft) { return ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0; }

// A provider operation on one remote path, with the cache updated on success; the result is
// also the last error, 0 included.
template <class Op, class Then>
BOOL remoteCall(REMOTEDRIVE* d, Op op, Then then) {
  // The lock covers both the operation and the cache update, so no other holder of gcsRemote can
  // see the drive changed but the cached listing still old.
  RemoteLock lock(gcsRemote);
  // Set before the operation runs, so a call that fails leaves its drive here too.
  gpRemoteLast = d;
  DWORD err = op();
  // A failed operation leaves the cache as it was, since nothing is known to have changed on the
  // remote side.
  if (!err) then();
  // This comes after the cache update so that nothing the update does can replace the operation's
  // result.
  SetLastError(err);
  return err ? FALSE : TRUE;
}

// The path unchanged in a caller's buffer, by the Windows length rule.
DWORD samePath(LPCWSTR path, LPWSTR out, DWORD cch) {
  // On success the length without the terminator is returned; when the buffer is missing or too
  // small, the size needed with the terminator, and nothing is written. For the 4 characters of
  // "R:\a", a buffer of 5 gives 4 and a buffer of 4 gives 5.
  size_t n = wcslen(path);
  if (!out || cch <= n) return static_cast<DWORD>(n + 1);
  // A caller may pass the same buffer for input and output; wcscpy must not be given overlapping
  // strings, and the text is already in place.
  if (out != path) wcscpy(out, path);
  return static_cast<DWORD>(n);
}

}  // namespace

DWORD qioGetFileAttributesW(LPCWSTR pszPath) {
  WCHAR remote[RDRV_PATH_CHARS];
  // The test of gnRemoteDrives comes first so that the path is not mapped at all when nothing is
  // mounted. A null drive means a local path, and `remote` is then not read. The other path
  // wrappers begin the same way.
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  if (!d) return GetFileAttributesW(pszPath);
  RemoteLock lock(gcsRemote);
  RDRVENTRY e;
  return rdrvStat(d, remote, &e) ? e.dwAttributes : INVALID_FILE_ATTRIBUTES;
}

DWORD qioGetCompressedFileSizeW(LPCWSTR pszPath, LPDWORD pdwHigh) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  if (!d) return GetCompressedFileSizeW(pszPath, pdwHigh);
  RemoteLock lock(gcsRemote);
  RDRVENTRY e;
  if (!rdrvStat(d, remote, &e)) return INVALID_FILE_SIZE;
  // The 64-bit size is split as Windows does it: 5 GB (0x140000000) gives 1 in the high word and
  // 0x40000000 as the result. A caller that passes null for the high word gets the low half only.
  if (pdwHigh) *pdwHigh = static_cast<DWORD>(e.qwSize >> 32);
  return static_cast<DWORD>(e.qwSize);
}

BOOL qioGetFileAttributesExW(LPCWSTR pszPath, GET_FILEEX_INFO_LEVELS level, LPVOID pData) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  // `level` is not used: both branches fill a WIN32_FILE_ATTRIBUTE_DATA, so pData must point to
  // one whatever level is passed.
  if (!d) return GetFileAttributesExW(pszPath, GetFileExInfoStandard, pData);
  RemoteLock lock(gcsRemote);
  RDRVENTRY e;
  if (!rdrvStat(d, remote, &e)) return FALSE;
  auto* out = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(pData);
  out->dwFileAttributes = e.dwAttributes;
  // A remote entry carries one time, the modification time, and it stands in for all three.
  out->ftCreationTime = out->ftLastAccessTime = out->ftLastWriteTime = e.ftModified;
  out->nFileSizeHigh = static_cast<DWORD>(e.qwSize >> 32);
  out->nFileSizeLow = static_cast<DWORD>(e.qwSize);
  return TRUE;
}

BOOL qioSetFileAttributesW(LPCWSTR pszPath, DWORD dwAttributes) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  if (!d) return SetFileAttributesW(pszPath, dwAttributes);
  // A remote drive keeps no attributes: the call succeeds for an existing path.
  RemoteLock lock(gcsRemote);
  RDRVENTRY e;
  return rdrvStat(d, remote, &e) ? TRUE : FALSE;
}

BOOL qioDeleteFileW(LPCWSTR pszPath) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  if (!d) return DeleteFileW(pszPath);
  // Both lambdas refer to the local `remote` buffer, which is valid because remoteCall runs them
  // before it returns. Dropping the entry keeps later lookups in the cache from still finding the
  // deleted file.
  return remoteCall(d, [&] { return d->pOps->pfnDeleteFile(d->pCtx, remote); },
                    [&] { rdrvCacheRemoveEntry(d, remote); });
}

BOOL qioRemoveDirectoryW(LPCWSTR pszPath) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  if (!d) return RemoveDirectoryW(pszPath);
  return remoteCall(d, [&] { return d->pOps->pfnRemoveFolder(d->pCtx, remote); },
                    [&] { rdrvCacheRemoveEntry(d, remote); });
}

BOOL qioCreateDirectoryW(LPCWSTR pszPath) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  if (!d) return CreateDirectoryW(pszPath, nullptr);
  return remoteCall(d,
                    [&]() -> DWORD {
                      RDRVENTRY e;
                      // Looking first gives the promised ERROR_ALREADY_EXISTS for a file or folder
                      // of that name, whatever the provider itself would answer. It runs inside
                      // remoteCall, so gcsRemote is already held, and the error also keeps the
                      // entry from being added to the cache a second time.
                      if (rdrvStat(d, remote, &e)) return ERROR_ALREADY_EXISTS;
                      return d->pOps->pfnCreateFolder(d->pCtx, remote);
                    },
                    [&] { rdrvCacheAddEntry(d, remote, 0, nullptr, FILE_ATTRIBUTE_DIRECTORY); });
}

// ---- Volumes ----

BOOL qioGetDiskFreeSpaceW(LPCWSTR pszRoot, LPDWORD pdwSectorsPerCluster, LPDWORD pdwBytesPerSector,
                          LPDWORD pdwFreeClusters, LPDWORD pdwTotalClusters) {
  if (!gnRemoteDrives || !rdrvDriveOfRootW(pszRoot))
    return GetDiskFreeSpaceW(pszRoot, pdwSectorsPerCluster, pdwBytesPerSector, pdwFreeClusters, pdwTotalClusters);
  return rdrvDiskFreeSpace(pszRoot, pdwSectorsPerCluster, pdwBytesPerSector, pdwFreeClusters, pdwTotalClusters);
}

BOOL qioGetDiskFreeSpaceA(LPCSTR pszRoot, LPDWORD pdwSectorsPerCluster, LPDWORD pdwBytesPerSector,
                          LPDWORD pdwFreeClusters, LPDWORD pdwTotalClusters) {
  if (!gnRemoteDrives || !rdrvDriveOfRootA(pszRoot))
    return GetDiskFreeSpaceA(pszRoot, pdwSectorsPerCluster, pdwBytesPerSector, pdwFreeClusters, pdwTotalClusters);
  // The root is read up to MAX_PATH bytes at most and widened, because the remote side has one
  // free-space function, which takes wide text.
  std::u16string root = utf8ToWide(std::string_view(pszRoot, strnlen(pszRoot, MAX_PATH)));
  return rdrvDiskFreeSpace(root.c_str(), pdwSectorsPerCluster, pdwBytesPerSector, pdwFreeClusters, pdwTotalClusters);
}

BOOL qioGetDiskFreeSpaceExW(LPCWSTR pszFolder, PULARGE_INTEGER pFreeToCaller, PULARGE_INTEGER pTotal,
                            PULARGE_INTEGER pTotalFree) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszFolder, remote) : nullptr;
  if (!d) return GetDiskFreeSpaceExW(pszFolder, pFreeToCaller, pTotal, pTotalFree);
  RemoteLock lock(gcsRemote);
  ULONGLONG freeBytes = 0, totalBytes = 0;
  gpRemoteLast = d;
  // A provider may have no free-space function. That case and a failed query both end in
  // ERROR_NOT_SUPPORTED; the provider's own code is not passed on, and the caller's figures stay
  // untouched.
  if (!d->pOps->pfnFreeSpace || d->pOps->pfnFreeSpace(d->pCtx, remote, &freeBytes, &totalBytes) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // The provider gives one free figure, so the caller's share and the total free space are the
  // same.
  if (pFreeToCaller) pFreeToCaller->QuadPart = freeBytes;
  if (pTotalFree) pTotalFree->QuadPart = freeBytes;
  if (pTotal) pTotal->QuadPart = totalBytes;
  return TRUE;
}

namespace {
// The volume facts of a remote drive, texts cut to the caller's sizes.
template <class Char>
BOOL remoteVolume(REMOTEDRIVE* d, Char* label, DWORD labelSize, LPDWORD serial, LPDWORD maxComponent, LPDWORD flags,
                  Char* fsName, DWORD fsNameSize) {
  RemoteLock lock(gcsRemote);
  // `size` counts units of Char, terminator included: UTF-16 units for the W form, UTF-8 bytes for
  // the A form. A null or empty buffer is skipped, so callers may ask for just some of the texts.
  auto put = [](const WCHAR* text, Char* out, DWORD size) {
    if (!out || !size) return;
    if constexpr (sizeof(Char) == sizeof(WCHAR)) {
      wcsncpy(out, text, size - 1);
      // wcsncpy writes no terminator when it has to cut the text.
      out[size - 1] = 0;
    } else {
      std::string narrow = wideToUtf8(text);
      size_t n = std::min<size_t>(narrow.size(), size - 1);
      memcpy(out, narrow.data(), n);
      out[n] = 0;
    }
  };
  put(d->wszLabel, label, labelSize);
  put(d->pOps->pfnFsName(d->pCtx), fsName, fsNameSize);
  if (serial) *serial = d->dwSerial;
  // A fixed answer for every remote drive; the provider is not asked.
  if (maxComponent) *maxComponent = 255;
  if (flags) *flags = d->pOps->dwFsFlags;
  return TRUE;
}
}  // namespace

BOOL qioGetVolumeInformationW(LPCWSTR pszRoot, LPWSTR pszLabel, DWORD cchLabel, LPDWORD pdwSerial,
                              LPDWORD pdwMaxComponent, LPDWORD pdwFlags, LPWSTR pszFsName, DWORD cchFsName) {
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvDriveOfRootW(pszRoot) : nullptr;
  if (!d)
    return GetVolumeInformationW(pszRoot, pszLabel, cchLabel, pdwSerial, pdwMaxComponent, pdwFlags, pszFsName,
                                 cchFsName);
  return remoteVolume(d, pszLabel, cchLabel, pdwSerial, pdwMaxComponent, pdwFlags, pszFsName, cchFsName);
}

BOOL qioGetVolumeInformationA(LPCSTR pszRoot, LPSTR pszLabel, DWORD cbLabel, LPDWORD pdwSerial,
                              LPDWORD pdwMaxComponent, LPDWORD pdwFlags, LPSTR pszFsName, DWORD cbFsName) {
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvDriveOfRootA(pszRoot) : nullptr;
  if (!d)
    return GetVolumeInformationA(pszRoot, pszLabel, cbLabel, pdwSerial, pdwMaxComponent, pdwFlags, pszFsName,
                                 cbFsName);
  return remoteVolume(d, pszLabel, cbLabel, pdwSerial, pdwMaxComponent, pdwFlags, pszFsName, cbFsName);
}

UINT qioGetDriveTypeW(LPCWSTR pszRoot) {
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvDriveOfRootW(pszRoot) : nullptr;
  return d ? d->pOps->nDriveType : GetDriveTypeW(pszRoot);
}

UINT qioGetDriveTypeA(LPCSTR pszRoot) {
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvDriveOfRootA(pszRoot) : nullptr;
  return d ? d->pOps->nDriveType : GetDriveTypeA(pszRoot);
}

DWORD qioGetLogicalDrives() {
  // Bit 0 is A:, bit 25 is Z:. A remote drive in slot 3 adds 0x8 and so shows as D: beside the
  // system's own drives.
  DWORD mask = GetLogicalDrives();
  if (gnRemoteDrives)
    for (int i = 0; i < 26; ++i)
      if (gRemoteDrives[i]) mask |= 1u << i;
  return mask;
}

// ---- Paths and the current folder ----

DWORD qioGetShortPathNameW(LPCWSTR pszLong, LPWSTR pszOut, DWORD cchOut) {
  // A remote path has no short form here, so it is returned as given, without checking that it
  // exists.
  if (gnRemoteDrives && rdrvIsRemotePath(pszLong)) return samePath(pszLong, pszOut, cchOut);
  return GetShortPathNameW(pszLong, pszOut, cchOut);
}

DWORD qioGetFullPathNameW(LPCWSTR pszPath, DWORD cchOut, LPWSTR pszOut, LPWSTR* ppszFilePart) {
  if (!gnRemoteDrives || !rdrvIsRemotePath(pszPath)) return GetFullPathNameW(pszPath, cchOut, pszOut, ppszFilePart);
  // A remote path counts as full already: it is copied as it stands, and "." or ".." steps in it
  // are not resolved.
  DWORD n = samePath(pszPath, pszOut, cchOut);
  // samePath returns the plain length only when the text fitted, so only then is pszOut read.
  // "R:\docs\a.txt" gives a pointer to "a.txt", "R:\docs\" gives null; with too small a buffer the
  // caller's pointer is not changed.
  if (ppszFilePart && n == wcslen(pszPath)) {
    WCHAR* slash = wcsrchr(pszOut, u'\\');
    *ppszFilePart = slash && slash[1] ? slash + 1 : nullptr;
  }
  return n;
}

BOOL qioSetCurrentDirectoryW(LPCWSTR pszPath) {
  if (!gnRemoteDrives || !rdrvIsRemotePath(pszPath)) return SetCurrentDirectoryW(pszPath);
  SetLastError(ERROR_NOT_SUPPORTED);  // a remote drive is never the current folder
  return FALSE;
}

// ---- The C runtime forms ----

int qioStat(LPCWSTR pszPath, struct _stat64* pStat) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  if (!d) return _wstat64(pszPath, pStat);
  RemoteLock lock(gcsRemote);
  RDRVENTRY e;
  if (!rdrvStat(d, remote, &e)) {
    // Callers of this form read errno, not the last error; every failed lookup is reported as a
    // missing file.
    errno = ENOENT;
    return -1;
  }
  *pStat = {};
  // These are the POSIX modes 040755 for a folder and 0100644 for a regular file. A remote file
  // thus never has an execute bit, so the program locator does not accept one whose name has no
  // extension.
  pStat->st_mode = (e.dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0x41ED : 0x81A4;
  pStat->st_nlink = 1;
  pStat->st_size = static_cast<LONGLONG>(e.qwSize);
  // An unknown time leaves the three fields at the zero set above; converted, it would become a
  // date in 1601.
  if (!isZero(e.ftModified)) {
    // FILETIME ticks of 100 ns since 1601 become whole seconds since 1970, the fraction dropped:
    // 1.5 seconds after the Unix epoch gives 1.
    LONGLONG unix = static_cast<LONGLONG>((fileTimeToTicks(e.ftModified) - kFileTimeUnixEpoch) / kFileTimeTicksPerSecond);
    pStat->st_atime64 = pStat->st_mtime64 = pStat->st_ctime64 = unix;
  }
  return 0;
}

int qioAccess(LPCWSTR pszPath) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* d = gnRemoteDrives ? rdrvMapPath(pszPath, remote) : nullptr;
  // Mode 0 asks only whether the path exists, which is also all that the remote branch tests.
  if (!d) return _waccess(pszPath, 0);
  RemoteLock lock(gcsRemote);
  RDRVENTRY e;
  if (rdrvStat(d, remote, &e)) return 0;
  errno = ENOENT;
  return -1;
}
