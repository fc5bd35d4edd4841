// The remote-drive layer: FTP, FTPS and MTP sites mounted on drive letters.
//
// Each mounted drive is a REMOTEDRIVE in one of 26 slots (A to Z); its provider supplies the
// operations of an RDRVOPS table. The layer turns drive paths into remote paths ('/'-separated,
// below the drive's start folder), keeps a cache of folder listings per drive from which every
// status question is answered, moves whole files between a provider and local handles with the
// system copy's progress calls, and keeps the provider's last message for the error reporter.
//
// Locking: `gcsRemote` (recursive) guards the drive table's changes, every listing cache, the
// open-file and find lists of the wrappers and the provider contexts, and is held across every
// provider call, so remote operations run one at a time. The routing tests read the slots and
// `gnRemoteDrives` without it (both atomic). No other lock is taken while it is held.
//
// Memory contract with providers: a listing's RDRVENTRY array and each entry's name are
// allocated with malloc (names with rdrvDupName), and pfnFreeListing frees them with free, so
// that the cache can grow a listing in place.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/fileapi.h"
#include "platform/wintypes.h"

// One entry of a folder listing.
struct RDRVENTRY {
  WCHAR* pszName;         // owned
  ULONGLONG qwSize;
  FILETIME ftModified;    // UTC; 0 when not given
  DWORD dwAttributes;     // 0 a plain file, FILE_ATTRIBUTE_DIRECTORY a folder
};

// One cached listing (a list per drive, new ones at the head).
struct RDRVLISTCACHE {
  RDRVLISTCACHE* pNext;
  WCHAR* pszFolder;       // owned; compared exactly, letter case included
  RDRVENTRY* pEntries;    // released through pfnFreeListing
  LONG nEntries;
  DWORD dwTick;           // when the listing was fetched (ms)
};

// A provider's progress call: nonzero to go on, 0 to stop.
using RDRVPROGRESSFN = int (*)(void* pvData, LONGLONG llDone, LONGLONG llTotal);

// The operations of a provider; results are 0 or a Windows error code.
struct RDRVOPS {
  void (*pfnClose)(void* pCtx);
  const char* (*pfnLastMessage)(void* pCtx);
  const WCHAR* (*pfnFsName)(void* pCtx);
  DWORD (*pfnListFolder)(void* pCtx, const WCHAR* pszFolder, RDRVENTRY** ppEntries, DWORD* pnCount);
  void (*pfnFreeListing)(RDRVENTRY* pEntries, DWORD nCount);
  DWORD (*pfnDownload)(void* pCtx, const WCHAR* pszPath, HANDLE hLocal, LONGLONG llExpected, RDRVPROGRESSFN pfn,
                       void* pvData);
  DWORD (*pfnUpload)(void* pCtx, const WCHAR* pszPath, HANDLE hLocal, LONGLONG llSize, RDRVPROGRESSFN pfn,
                     void* pvData);
  DWORD (*pfnDeleteFile)(void* pCtx, const WCHAR* pszPath);
  DWORD (*pfnRemoveFolder)(void* pCtx, const WCHAR* pszPath);
  DWORD (*pfnCreateFolder)(void* pCtx, const WCHAR* pszPath);
  DWORD (*pfnRename)(void* pCtx, const WCHAR* pszOld, const WCHAR* pszNew);  // 50: cannot this way
  DWORD (*pfnSetFileTime)(void* pCtx, const WCHAR* pszPath, FILETIME ftModified);
  DWORD nDriveType;
  DWORD dwFsFlags;
  DWORD (*pfnFreeSpace)(void* pCtx, const WCHAR* pszPath, ULONGLONG* pqwFree, ULONGLONG* pqwTotal);  // may be null
};

// One mounted drive, owned by its slot.
struct REMOTEDRIVE {
  const RDRVOPS* pOps;
  void* pCtx;
  WCHAR wszUrl[600];      // display address, without a password
  WCHAR wszLabel[VOLUME_LABEL_CHARS];
  WCHAR wszRoot[1024];    // the remote start folder, "/" for the top
  DWORD dwSerial;
  RDRVLISTCACHE* pCache;
};

// The progress of one transfer, on the caller's stack.
struct RDRVPROGRESS {
  LPPROGRESS_ROUTINE pfnProgress;  // or null
  void* pvData;                    // always null in this program
  LPBOOL pfCancel;                 // or null; read only without a routine (a routine answers for it)
};

struct REMOTEOPENFILE;
struct REMOTEFIND;

constexpr size_t RDRV_PATH_CHARS = 2048;  // remote path buffers, at most 2047 used

extern std::atomic<REMOTEDRIVE*> gRemoteDrives[26];
extern std::atomic<int> gnRemoteDrives;
extern std::recursive_mutex gcsRemote;
extern int gfRemoteLockInit;
extern REMOTEDRIVE* gpRemoteLast;       // guarded by gcsRemote
extern char gszRemoteMessage[400];      // guarded by gcsRemote
extern std::atomic<REMOTEOPENFILE*> gpRemoteOpenFiles;  // head read without the lock
extern std::atomic<REMOTEFIND*> gpRemoteFinds;          // head read without the lock

using RemoteLock = std::lock_guard<std::recursive_mutex>;

// ---- Mounting ----
// Connects a provider and fills the drive (the shape of ftpConnectDrive).
using RDRVCONNECT = DWORD (*)(const WCHAR* pszUrl, const WCHAR* pszPassword, REMOTEDRIVE* pDrive, WCHAR* pszMessage);
// Mounts `pszUrl` on `chLetter`: 0, 85 (letter not A-Z or taken), 8, or the provider's error with
// its text in `pszMessage` (300 characters).
[[nodiscard]] DWORD rdrvMount(char chLetter, const WCHAR* pszUrl, const WCHAR* pszPassword, WCHAR* pszMessage);
// The same with a given provider connect function (the mount of rdrvMount after its choice).
[[nodiscard]] DWORD rdrvMountWith(char chLetter, RDRVCONNECT pfnConnect, const WCHAR* pszUrl, const WCHAR* pszPassword,
                    WCHAR* pszMessage);
void rdrvUnmount(char chLetter);
// The highest letter from Z down to D that is neither in the drive table nor held by a remote
// drive, or 0. The drive table's automatic letters never take a letter a remote drive holds.
char rdrvFreeDriveLetter();
void rdrvUnmountAll();
bool rdrvIsMtpUrl(const WCHAR* pszUrl);

// ---- Routing (without the lock) ----
// X:..., \\?\X:... or \\.\X:... on a mounted letter: the drive, and the remote path in `pszOut`
// (RDRV_PATH_CHARS) when given.
[[nodiscard]] REMOTEDRIVE* rdrvMapPath(const WCHAR* pszPath, WCHAR* pszOut);
bool rdrvIsRemotePath(const WCHAR* pszPath);
bool rdrvIsRemoteLetter(WCHAR chLetter);
// The root form: an optional "\\?\", a letter, then ':' or the end of the text.
REMOTEDRIVE* rdrvDriveOfRootW(const WCHAR* pszPath);
REMOTEDRIVE* rdrvDriveOfRootA(const char* pszPath);
const WCHAR* rdrvDriveUrl(WCHAR chLetter);
int rdrvDriveIndex(const REMOTEDRIVE* pDrive);

// ---- Listing cache and status (callers hold the lock) ----
RDRVLISTCACHE* rdrvGetListing(REMOTEDRIVE* pDrive, const WCHAR* pszFolder, bool fFresh);
[[nodiscard]] RDRVLISTCACHE* rdrvFindCached(REMOTEDRIVE* pDrive, const WCHAR* pszFolder);
void rdrvDropListing(REMOTEDRIVE* pDrive, const WCHAR* pszFolder);
[[nodiscard]] int rdrvFindListed(const RDRVLISTCACHE* pCache, const WCHAR* pszName);
// 1 found, 0 with the last error 2, 3 or the listing's error. The entry's name stays the cache's.
[[nodiscard]] int rdrvStat(REMOTEDRIVE* pDrive, const WCHAR* pszPath, RDRVENTRY* pOut);
void rdrvCacheAddEntry(REMOTEDRIVE* pDrive, const WCHAR* pszPath, ULONGLONG qwSize, const FILETIME* pft,
                       DWORD dwAttributes);
void rdrvCacheRemoveEntry(REMOTEDRIVE* pDrive, const WCHAR* pszPath);
void rdrvEntryToFindData(const RDRVENTRY* pEntry, WIN32_FIND_DATAW* pfd);
int rdrvWildcardMatch(const WCHAR* pszPattern, const WCHAR* pszName);
// Splits at the last '/': the folder into `pszFolder` (RDRV_PATH_CHARS), the name by pointer.
void rdrvSplitPath(const WCHAR* pszPath, WCHAR* pszFolder, const WCHAR** ppszName);
// A malloc'd copy of a name, as listings hold them.
[[nodiscard]] WCHAR* rdrvDupName(const WCHAR* pszName);

// ---- Transfers and messages (callers hold the lock) ----
[[nodiscard]] DWORD rdrvDownload(REMOTEDRIVE* pDrive, const WCHAR* pszPath, const RDRVENTRY* pEntry, HANDLE hLocal,
                   RDRVPROGRESS* pProgress);
[[nodiscard]] DWORD rdrvUpload(REMOTEDRIVE* pDrive, const WCHAR* pszPath, HANDLE hLocal, const FILETIME* pft,
                 RDRVPROGRESS* pProgress);
// The progress call of the providers on a transfer's RDRVPROGRESS: 1 goes on, 0 stops.
[[nodiscard]] int rdrvProgressAdapter(void* pvProgress, LONGLONG llDone, LONGLONG llTotal);
// Tells the routine that a file's transfer begins: false when it asked to stop (the user's answer
// to an Esc), and the transfer does not begin.
[[nodiscard]] bool rdrvProgressStart(RDRVPROGRESS* pProgress, LONGLONG llSize);
void rdrvKeepMessage(REMOTEDRIVE* pDrive, DWORD dwError);
const char* rdrvMessageText();
const char* rdrvLastMessage();
// The codes of a site that cannot be reached or stopped answering (a dropped or refused
// connection, a socket's failure), as against a refusal or a local file's trouble.
bool rdrvIsNetworkError(DWORD dwError);

// ---- Space (take the lock themselves) ----
[[nodiscard]] BOOL rdrvFreeSpace(const WCHAR* pszPath, ULONGLONG* pqwFree, ULONGLONG* pqwTotal);
[[nodiscard]] BOOL rdrvDiskFreeSpace(const WCHAR* pszPath, DWORD* pdwSectorsPerCluster, DWORD* pdwBytesPerSector,
                       DWORD* pdwFreeClusters, DWORD* pdwTotalClusters);
