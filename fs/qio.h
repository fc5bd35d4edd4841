// The file-system call wrappers: every file-system call of the program goes through one of them.
//
// A wrapper is named qio + the Windows or C runtime function it stands for and takes the same
// arguments (less those the program never varies) with the same results and errors: the thread's
// last error, or errno for qioFopen, qioStat and qioAccess. A path, root or handle of a remote
// drive (fs/remote.h) is answered through its provider and the listing cache under gcsRemote;
// everything else goes to the platform call directly. With no remote drive mounted a wrapper is
// one test of gnRemoteDrives (and of a list head for handles and finds) and the platform call:
// it adds no system call of its own.
//
// A file opened on a remote drive is a local working copy (a temporary file removed when its
// last handle closes) whose handle the caller uses with the ordinary calls; its content is
// fetched when needed and sent back at close. A remote find hands out snapshots of the listing.
#pragma once

#include <cstdio>

#include "fs/remote.h"
#include "platform/fileapi.h"
#include "platform/wintypes.h"

// One open file of a remote drive (list gpRemoteOpenFiles, guarded by gcsRemote).
struct REMOTEOPENFILE {
  REMOTEOPENFILE* pNext;
  HANDLE hLocal;           // the working copy; the caller holds this very handle
  int iDrive;              // slot 0-25, looked up again at each use
  WCHAR* pszRemotePath;    // owned
  int fWritable;
  int fFetchPending;       // exists remotely, opened for writing only, content not fetched yet
  int fDirty;              // uploaded at close
  int fTimePending;        // ftWrite goes to the remote file at close
  FILETIME ftWrite;
  ULONGLONG qwRemoteSize;
};

// One find handle of a remote drive (list gpRemoteFinds, guarded by gcsRemote); its address is
// the find handle.
struct REMOTEFIND {
  REMOTEFIND* pNext;
  WIN32_FIND_DATAW* pFindData;  // owned snapshots made at find-first
  int nCount;
  int iNext;
};

// ---- Files and handles ----
[[nodiscard]] HANDLE qioCreateFileW(LPCWSTR pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags);
[[nodiscard]] BOOL qioCloseHandle(HANDLE h);
[[nodiscard]] BOOL qioWriteFile(HANDLE h, LPCVOID pBuffer, DWORD cb, LPDWORD pcbWritten);
[[nodiscard]] BOOL qioSetEndOfFile(HANDLE h);
[[nodiscard]] DWORD qioGetFileSize(HANDLE h, LPDWORD pdwHigh);
[[nodiscard]] BOOL qioGetFileSizeEx(HANDLE h, PLARGE_INTEGER pSize);
[[nodiscard]] BOOL qioGetFileTime(HANDLE h, FILETIME* pCreated, FILETIME* pAccessed, FILETIME* pWritten);
[[nodiscard]]
BOOL qioSetFileTime(HANDLE h, const FILETIME* pCreated, const FILETIME* pAccessed, const FILETIME* pWritten);
// The identity (volume serial and file index) and facts of an open file; for a remote file, those
// of its working copy.
[[nodiscard]] BOOL qioGetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* pInfo);

// ---- Finding ----
[[nodiscard]] HANDLE qioFindFirstFileW(LPCWSTR pszPattern, WIN32_FIND_DATAW* pfd);
[[nodiscard]] HANDLE qioFindFirstFileExW(LPCWSTR pszPattern, FINDEX_INFO_LEVELS level, LPVOID pfd, FINDEX_SEARCH_OPS op,
                           DWORD dwFlags = 0);
[[nodiscard]] BOOL qioFindNextFileW(HANDLE hFind, WIN32_FIND_DATAW* pfd);
[[nodiscard]] BOOL qioFindClose(HANDLE hFind);

// ---- Attributes, folders, delete, copy and move ----
[[nodiscard]] DWORD qioGetFileAttributesW(LPCWSTR pszPath);
// A remote file takes its size: providers know nothing of allocation.
[[nodiscard]] DWORD qioGetCompressedFileSizeW(LPCWSTR pszPath, LPDWORD pdwHigh);
[[nodiscard]] BOOL qioGetFileAttributesExW(LPCWSTR pszPath, GET_FILEEX_INFO_LEVELS level, LPVOID pData);
[[nodiscard]] BOOL qioSetFileAttributesW(LPCWSTR pszPath, DWORD dwAttributes);
[[nodiscard]] BOOL qioDeleteFileW(LPCWSTR pszPath);
[[nodiscard]] BOOL qioRemoveDirectoryW(LPCWSTR pszPath);
[[nodiscard]] BOOL qioCreateDirectoryW(LPCWSTR pszPath);
[[nodiscard]] BOOL qioCopyFileExW(LPCWSTR pszSource, LPCWSTR pszTarget, LPPROGRESS_ROUTINE pfnProgress, LPVOID pvData,
                    LPBOOL pfCancel, DWORD dwFlags);
[[nodiscard]] BOOL qioCopyFileW(LPCWSTR pszSource, LPCWSTR pszTarget, BOOL fFailIfExists);
// The copy that tells what it gave the copy (CopyFileReportW); local files only, a remote path
// gives 50.
[[nodiscard]]
BOOL qioCopyFileReportW(LPCWSTR pszSource, LPCWSTR pszTarget, LPPROGRESS_ROUTINE pfnProgress, LPVOID pvData,
                        LPBOOL pfCancel, DWORD dwFlags, COPYFILEREPORT* pReport);
// The program's block copy (CopyFileBlocksW); local files only, a remote path gives 50.
[[nodiscard]] BOOL qioCopyFileBlocksW(LPCWSTR pszSource, LPCWSTR pszTarget, LPPROGRESS_ROUTINE pfnProgress,
                        LPBLOCK_FAILED_ROUTINE pfnFailed, LPVOID pvData, DWORD cbBlock, DWORD dwFlags,
                        PULARGE_INTEGER pqwLeftOut, COPYFILEREPORT* pReport);
[[nodiscard]] BOOL qioMoveFileExW(LPCWSTR pszOld, LPCWSTR pszNew, DWORD dwFlags);
// MoveFileWithProgressW for local paths; a remote path gives 50.
[[nodiscard]]
BOOL qioMoveFileWithProgressW(LPCWSTR pszOld, LPCWSTR pszNew, LPPROGRESS_ROUTINE pfnProgress, DWORD dwFlags);
[[nodiscard]] BOOL qioMoveFileW(LPCWSTR pszOld, LPCWSTR pszNew);

// ---- Volumes ----
[[nodiscard]] BOOL qioGetDiskFreeSpaceW(LPCWSTR pszRoot, LPDWORD pdwSectorsPerCluster, LPDWORD pdwBytesPerSector,
                          LPDWORD pdwFreeClusters, LPDWORD pdwTotalClusters);
[[nodiscard]] BOOL qioGetDiskFreeSpaceA(LPCSTR pszRoot, LPDWORD pdwSectorsPerCluster, LPDWORD pdwBytesPerSector,
                          LPDWORD pdwFreeClusters, LPDWORD pdwTotalClusters);
[[nodiscard]] BOOL qioGetDiskFreeSpaceExW(LPCWSTR pszFolder, PULARGE_INTEGER pFreeToCaller, PULARGE_INTEGER pTotal,
                            PULARGE_INTEGER pTotalFree);
[[nodiscard]] BOOL qioGetVolumeInformationW(LPCWSTR pszRoot, LPWSTR pszLabel, DWORD cchLabel, LPDWORD pdwSerial,
                              LPDWORD pdwMaxComponent, LPDWORD pdwFlags, LPWSTR pszFsName, DWORD cchFsName);
[[nodiscard]] BOOL qioGetVolumeInformationA(LPCSTR pszRoot, LPSTR pszLabel, DWORD cbLabel, LPDWORD pdwSerial,
                              LPDWORD pdwMaxComponent, LPDWORD pdwFlags, LPSTR pszFsName, DWORD cbFsName);
UINT qioGetDriveTypeW(LPCWSTR pszRoot);
UINT qioGetDriveTypeA(LPCSTR pszRoot);
[[nodiscard]] DWORD qioGetLogicalDrives();

// ---- Paths and the current folder ----
[[nodiscard]] DWORD qioGetShortPathNameW(LPCWSTR pszLong, LPWSTR pszOut, DWORD cchOut);
[[nodiscard]] DWORD qioGetFullPathNameW(LPCWSTR pszPath, DWORD cchOut, LPWSTR pszOut, LPWSTR* ppszFilePart);
[[nodiscard]] BOOL qioSetCurrentDirectoryW(LPCWSTR pszPath);

// ---- The C runtime forms ----
[[nodiscard]] FILE* qioFopen(LPCWSTR pszPath, LPCWSTR pszMode);
[[nodiscard]] int qioStat(LPCWSTR pszPath, struct _stat64* pStat);
[[nodiscard]] int qioAccess(LPCWSTR pszPath);

// ---- The remote side of the wrappers (callers hold gcsRemote) ----
// A working copy: a new temporary file that is removed when its last handle closes.
[[nodiscard]] HANDLE rdrvCreateTempFile();
[[nodiscard]] REMOTEOPENFILE* rdrvFindOpenFile(HANDLE h);
// Fetches the content of a file opened for writing only before its first change: 1, or 0 with
// the last error set.
[[nodiscard]] int rdrvFetchBeforeWrite(REMOTEOPENFILE* pFile);
[[nodiscard]] HANDLE rdrvFindFirst(REMOTEDRIVE* pDrive, const WCHAR* pszRemotePattern, WIN32_FIND_DATAW* pfd);
[[nodiscard]] REMOTEFIND* rdrvFindRemoteFind(HANDLE hFind);
