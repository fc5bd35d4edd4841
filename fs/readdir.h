// Directory reading for the model: one directory listed into file and subdirectory records
// (qioReadDirEx, or the compact form qioReadDirEntries), the find-first without short names that
// the read-ahead serves (qioFindFirstFileBasic), and the directory read-ahead, in which 2 to 8
// worker threads (one per processor but one) list folders in advance into memory buffers while
// the main thread logs a tree.
//
// The read-ahead runs from qioPFStart to qioPFStop, one at a time. Workers and the consumer share
// the folder table, the pending list, the buffered byte count and every folder's state under the
// lock gcsPF (readahead.cpp); a folder's buffer is written only by the thread that holds it in the
// reading state, or by the consumer once it took the folder out of the table. Find handles served
// from memory (PFFIND) belong to the thread that started the read-ahead and need no lock. Only
// that thread is served; every other thread's find-first goes to the file system.
#pragma once

#include <atomic>
#include <cstddef>

#include "fs/dirrec.h"
#include "fs/qnt.h"
#include "platform/wintypes.h"

// ---- Shared state of the listings ----
// gnLastErrorAnswer (fs/qnt.h) takes the answer of the last error box given while listing, or 0
// after a listing that started.
// The log method of the log in progress (set through SetLogMethod by logging, core/logging.h, and
// the commands that log): 0 root only, 1 tree only, 2 full disk, 3 full disk without the root's
// files, 4 one level, 5 partial. With method 4 an Esc stops a listing at once, without the
// interrupted-log question.
extern WORD gwLogMethod;
void SetLogMethod(WORD method);

// Zero-filled (or grown) heap blocks of the file layer; a failure ends the program through the
// out-of-memory report naming module "qnt" and the function.
[[nodiscard]] void* qioAlloc(size_t cb, const char* pszFunction);
[[nodiscard]] void* qioRealloc(void* pBlock, size_t cb, const char* pszFunction);

// ---- Entries of a listing ----
inline bool qioIsDotName(const WCHAR* name) {
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}
// A junction, a directory link or a mount point: a reparse point whose tag has the name-surrogate
// bit.
inline bool qioIsLinkLike(const WIN32_FIND_DATAW& fd) {
  return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (fd.dwReserved0 & 0x20000000);
}
// Whether the directory-hiding option (CONFIGREC +0x19) leaves a folder out of the tree: bit 0
// hidden and system folders, bit 1 link-like ones.
inline bool qioHiddenByOption(const WIN32_FIND_DATAW& fd, BYTE hide) {
  if ((hide & 1) && (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) return true;
  return (hide & 2) && qioIsLinkLike(fd);
}

// ---- Listing one directory ----
// Lists `pszPattern` ("\\?\X:\dir\*.*"; a UNC pattern without the prefix) into file records and,
// with ppSubdirs, subdirectory records. Returns the number of files, 0 for an empty or missing
// directory, -1 cancelled, -2 skipped, -3 stopped by the Partial answer, -5 access denied skipped.
// *ppFiles is written only when a file was listed; both lists stay empty on a negative result.
// *pfFound is 1 when the listing finished (and for a missing or empty directory).
//
// While a tree is logged (ppSubdirs given) a directory whose listing is refused (5) gives -5
// without a box, and one that vanished since its parent was listed (2, 3) counts as empty: a
// whole-disk log is not held up by the folders a user may not read or that other programs remove.
[[nodiscard]] int qioReadDirEx(const WCHAR* pszPattern, DIRFILEREC** ppFiles, DIRSUBREC** ppSubdirs, int* pfFound);
// The same listing with the files in a compact form for the model (logging): no record per file,
// the names in one buffer. The listing's buffers keep their room between calls, so the caller
// keeps one DIRLISTING and hands it to every call; it is emptied first. With ppPrepared, a listing
// whose files a read-ahead worker already prepared (qioPFStart's prepare) hands that over instead:
// the files are counted but not put into pFiles, and the caller owns *ppPrepared (null otherwise).
[[nodiscard]] int qioReadDirEntries(const WCHAR* pszPattern, DIRLISTING* pFiles, DIRSUBREC** ppSubdirs, int* pfFound,
                      void** ppPrepared = nullptr);
void qioFreeFileRecs(DIRFILEREC* pList);
void qioFreeSubRecs(DIRSUBREC* pList);
// The find-first without short names: served from the read-ahead on the thread that started it,
// else from the file system with "\\?\" in front (unless the text starts with two backslashes).
// Handles from it are stepped with qioPFFindNext and closed with qioPFFindClose.
[[nodiscard]] HANDLE qioFindFirstFileBasic(const WCHAR* pszPattern, WIN32_FIND_DATAW* pfd);
// The find-first of a listing of names (FIND_FIRST_EX_NAMES_ONLY, platform/fileapi.h): a plain
// file comes with its name alone (attributes 0) until qioFindEntryFacts reads its facts; folders,
// links and entries of unknown kind come whole, and so does every entry of a remote drive. Never
// served by the read-ahead; stepped with qioFindNextFileW (or qioPFFindNext), closed with
// qioFindClose.
[[nodiscard]] HANDLE qioFindFirstFileNames(const WCHAR* pszPattern, WIN32_FIND_DATAW* pfd);
// Completes the entry a listing of names returned last: TRUE at once when it came whole, else its
// facts read into pfd; FALSE with 2 when it went away since it was listed.
[[nodiscard]] BOOL qioFindEntryFacts(HANDLE hFind, WIN32_FIND_DATAW* pfd);

// ---- The read-ahead ----
// One folder: allocated zero-filled with room for its path behind the fields.
struct PFDIR {
  PFDIR* pNextHash;  // next folder in the same hash bucket
  PFDIR* pPrev;      // pending list
  PFDIR* pNext;      // pending list
  // Where the folder comes in the walk (a pre-order): the index of each folder on the way from
  // the start path among its parent's subfolders, the start path's own index first. Owned.
  DWORD* pdwPlace;
  DWORD nPlace;
  void* pPrepared;     // what qioPFStart's prepare made of it, owned until the consumer takes it
  QWORD cbPrepared;    // its bytes, counted against the cap with the buffer's
  // Noted by qioPFListingFiles: the files listed and where the folder entries lie in the buffer
  // (owned), so that the consumer of a prepared listing steps over the files at once.
  DWORD nFiles;
  DWORD nFolderEntries;
  QWORD* pcbFolderEntries;
  DWORD dwState;     // PF_QUEUED, PF_READING, PF_DONE; 0 for a folder the consumer reads itself
  DWORD dwError;     // error of the find-first, 0 when the listing worked
  BYTE* pBuffer;     // PFENTRY records, owned
  QWORD cbUsed;
  QWORD cbCapacity;
  DWORD dwHash;      // qioPFHash(wszPath)
  WCHAR wszPath[1];  // no trailing backslash ("X:" for a root) and no "\\?\" prefix
};
constexpr DWORD PF_QUEUED = 1;
constexpr DWORD PF_READING = 2;
constexpr DWORD PF_DONE = 3;

// A find handle served from memory.
struct PFFIND {
  PFFIND* pNext;  // gpPFFinds
  PFDIR* pDir;    // owned, no longer in the table
  QWORD cbOffset;
};

// Workers stop taking folders while this many bytes of finished listings wait for the consumer.
// 16 MiB holds the listings of some 200,000 entries, well ahead of the consumer, while a whole
// disk's log stays within a little more than the model it builds.
constexpr QWORD PF_BUFFER_CAP = 0x1000000;
// The cap in force (tests lower it to exercise it; set before qioPFStart).
extern std::atomic<QWORD> gqwPFBufferCap;
// Workers to start: 0 for one per processor but one (the thread that takes the listings keeps a
// processor of its own); always within 2 to 8 (tests and benchmarks set it).
extern int gnPFWorkersWanted;
// What the layer above makes of each listing of one read-ahead, handed to qioPFStart (null: none).
// The thread that lists a folder calls prepare on it when the listing worked: it returns what it
// made of the files (null for nothing) with its size in bytes, and must be safe on any thread; drop
// frees one that the consumer did not take (on the consumer's thread, or in qioPFStop).
using PFPREPAREFN = void* (*)(PFDIR* pDir, QWORD* pcbPrepared);
using PFDROPFN = void (*)(void* pPrepared);

// 32-bit FNV-1a over the UTF-16 units of a path.
DWORD qioPFHash(const WCHAR* pszPath);
// 1 when started (the paths queued, first path first), 0 when one already runs, the count is 0,
// or there are no resources or workers. Recursive: the workers queue every subfolder they find,
// except reparse points, and take the queued folders in the order of a depth-first walk that
// enters subfolders in listing order (the order in which the log asks for them). fNoDots: the
// listings leave out "." and ".." (FIND_FIRST_EX_NO_DOTS), for a consumer that skips them; a
// folder that holds nothing else is then served as not found (ERROR_FILE_NOT_FOUND), as an empty
// match is. prepare and drop serve this read-ahead only.
[[nodiscard]] int qioPFStart(const WCHAR* const* ppszPaths, int nCount, int fRecursive, bool fNoDots = false,
               PFPREPAREFN prepare = nullptr, PFDROPFN drop = nullptr);
// Stops and joins the workers and frees every listing; nothing when none runs.
void qioPFStop();
bool qioPFIsActive();
// What the read-ahead holds now: bytes of finished listings not yet taken (and their peak since
// the start), folders queued and folders being read. The benchmarks report it; tests check the cap.
struct PFSTATS {
  QWORD qwBuffered;
  QWORD qwPeakBuffered;
  int nQueued;
  int nReading;
};
void qioPFGetStats(PFSTATS* pStats);
// Waits until no folder is queued or being read (or the cap holds the workers back): true, or
// false after `dwMilliseconds`. Tests use it to know what the workers have read.
[[nodiscard]] bool qioPFWaitIdle(DWORD dwMilliseconds);
// The listing of a pattern "[\\?\]folder\*.*" or "folder\*" from the read-ahead: a PFFIND, or
// INVALID_HANDLE_VALUE with the last error set (the folder's own error, or 18 when it is empty).
// *pfHandled is 0 when the read-ahead does not serve the pattern and the caller lists it itself.
// While its folder is being read, the caller lists queued folders for the workers.
[[nodiscard]] HANDLE qioPrefetchFindFirst(const WCHAR* pszPattern, WIN32_FIND_DATAW* pfd, int* pfHandled);
[[nodiscard]] BOOL qioPFFindNext(HANDLE hFind, WIN32_FIND_DATAW* pfd);
[[nodiscard]] BOOL qioPFFindClose(HANDLE hFind);
// One entry of a listing as the readers of a served handle take it: the PFENTRY read where it
// lies, its name in the buffer (valid until the handle is closed), without the copy into find
// data.
struct PFVIEW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  ULONGLONG qwSize;
  const WCHAR* pszName;  // NUL-terminated
  size_t cchName;
  const BYTE* pEntry;  // the PFENTRY, for qioPFEntryFindData
};
// The handle as a PFFIND when the read-ahead serves it on this thread, else null.
[[nodiscard]] PFFIND* qioPFServedFind(HANDLE hFind);
// The entry at the handle's offset in place: true, the offset moved past it; false at the end.
bool qioPFNextView(PFFIND* pFind, PFVIEW* pView);
// The entry at a given offset of a folder's buffer, in place.
void qioPFViewAt(const PFDIR* pDir, QWORD cbOffset, PFVIEW* pView);
// The find data of one PFENTRY.
void qioPFEntryFindData(const BYTE* pEntry, WIN32_FIND_DATAW* pfd);
// The files (no folders) of a listed folder in the compact form qioReadDirEntries gives: the
// number of files. Notes the count and the folder entries in the record. Any thread may call it
// on a folder it holds.
int qioPFListingFiles(PFDIR* pDir, DIRLISTING* pFiles);
// Frees what the prepare hook of the read-ahead in progress made (null: nothing).
void qioPFDropPrepared(void* pPrepared);
// A new folder record for pszPath, or for pszPath + "\" + pszName; queued nowhere.
[[nodiscard]] PFDIR* qioPFNewDir(const WCHAR* pszPath, const WCHAR* pszName);
// Lists one folder into its buffer (dwError on failure); in recursive mode queues its subfolders.
void qioPFRead(PFDIR* pDir);
// The find data of the entry at the handle's offset; the offset moves past it.
void qioPFNextEntry(PFFIND* pFind, WIN32_FIND_DATAW* pfd);
