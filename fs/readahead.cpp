// The directory read-ahead: worker threads list folders into memory buffers ahead of the main
// thread, which takes the finished listings in place of its own find-first calls.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fs/qio.h"
#include "fs/readdir.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/options.h"

std::atomic<QWORD> gqwPFBufferCap{PF_BUFFER_CAP};
int gnPFWorkersWanted = 0;

namespace {

// A copy of the directory-hiding option (CONFIGREC +0x19) for the workers, taken when a read-ahead
// starts: with bit 0 hidden and system folders are not discovered.
BYTE gbPFHideDirs = 0;

constexpr size_t kBuckets = 65536;
constexpr int kMinWorkers = 2;
constexpr int kMaxWorkers = 8;
constexpr DWORD kWorkerIdleMs = 20;
constexpr DWORD kConsumerWaitMs = 10;
constexpr QWORD kFirstBuffer = 4096;

// PFENTRY: a find-data entry packed into a folder's buffer (offsets from the entry's start,
// little-endian); the length is 46 + 2 x (name + 1) rounded up to 8.
constexpr size_t kEntryAttributes = 0;
constexpr size_t kEntryReserved0 = 4;
constexpr size_t kEntryReserved1 = 8;
constexpr size_t kEntryCreated = 12;
constexpr size_t kEntryAccessed = 20;
constexpr size_t kEntryWritten = 28;
constexpr size_t kEntrySizeHigh = 36;
constexpr size_t kEntrySizeLow = 40;
constexpr size_t kEntryDevice = 44;
constexpr size_t kEntryInode = 52;
constexpr size_t kEntryLength = 60;
constexpr size_t kEntryName = 62;

// The lock gcsPF guards gPFTable, gpPFPending, gqwPFBuffered and the dwState of every folder.
CRITICAL_SECTION gcsPF;
PFDIR** gPFTable = nullptr;
size_t gnPFInTable = 0;  // folders linked into gPFTable, so that the stop walks no empty table
PFDIR* gpPFPending = nullptr;
QWORD gqwPFBuffered = 0;
QWORD gqwPFPeakBuffered = 0;
int gnPFReading = 0;
// The served find handles: the thread that started the read-ahead only.
PFFIND* gpPFFinds = nullptr;
HANDLE ghPFWork = nullptr;  // manual reset: work was queued, or stop
HANDLE ghPFDone = nullptr;  // auto reset: a worker finished a folder
std::atomic<bool> gfPFStop{false};
std::atomic<bool> gfPFActive{false};
bool gfPFRecursive = false;  // written before the workers start
DWORD gdwPFFindFlags = 0;    // the listings' flags (written before the workers start)
// The hooks of the read-ahead in progress (written before the workers start).
PFPREPAREFN gpfnPrepare = nullptr;
PFDROPFN gpfnDrop = nullptr;
// Set on the thread that started the read-ahead while it runs: only that thread is served (a
// thread-local flag, so that no entry costs a system call to learn the thread's id).
thread_local bool tlsPFServed = false;
HANDLE ghPFThreads[kMaxWorkers];
int gnPFThreads = 0;

// Listing buffers the consumer is done with, for the workers to fill again (under gcsPF): the
// buffers stay with the threads that make them instead of going back to another thread's heap
// for every folder. Each holds its capacity and the next one in its first bytes.
constexpr int kPooledBuffers = 64;
struct PooledBuffer {
  PooledBuffer* pNext;
  QWORD cbCapacity;
};
PooledBuffer* gpPFPool = nullptr;
int gnPFPooled = 0;
// Folders the consumer is done with, chained by pNext (under gcsPF): the workers free them, so
// that the consumer's thread spends no time giving blocks back to the workers' heaps.
PFDIR* gpPFSpent = nullptr;

template <class T>
void put(BYTE* at, T value) {
  std::memcpy(at, &value, sizeof value);
}
template <class T>
T get(const BYTE* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void freeDir(PFDIR* dir) {
  if (dir->pPrepared && gpfnDrop) gpfnDrop(dir->pPrepared);
  std::free(dir->pcbFolderEntries);
  std::free(dir->pdwPlace);
  std::free(dir->pBuffer);
  std::free(dir);
}

// Gives a pooled buffer to a folder about to be read (the caller holds gcsPF).
void takePooledBuffer(PFDIR* dir) {
  PooledBuffer* b = gpPFPool;
  if (!b || dir->pBuffer) return;
  gpPFPool = b->pNext;
  --gnPFPooled;
  dir->cbCapacity = b->cbCapacity;
  dir->pBuffer = reinterpret_cast<BYTE*>(b);
}

// Hands a folder the consumer took back to the workers: its buffer goes to the pool while the
// pool has room, the rest to the spent folders a worker frees.
void recycleDir(PFDIR* dir) {
  EnterCriticalSection(&gcsPF);
  if (dir->pBuffer && dir->cbCapacity >= sizeof(PooledBuffer) && gnPFPooled < kPooledBuffers) {
    auto* b = reinterpret_cast<PooledBuffer*>(dir->pBuffer);
    *b = PooledBuffer{gpPFPool, dir->cbCapacity};
    gpPFPool = b;
    ++gnPFPooled;
    dir->pBuffer = nullptr;
  }
  dir->pNext = gpPFSpent;
  gpPFSpent = dir;
  LeaveCriticalSection(&gcsPF);
}

// Frees a chain of spent folders.
void freeSpent(PFDIR* dir) {
  while (dir) {
    PFDIR* next = dir->pNext;
    freeDir(dir);
    dir = next;
  }
}

// ---- The table and the pending list (callers hold gcsPF) ----

PFDIR*& bucketOf(DWORD hash) { return gPFTable[hash & (kBuckets - 1)]; }

PFDIR* lookUp(const WCHAR* path, DWORD hash) {
  for (PFDIR* d = bucketOf(hash); d; d = d->pNextHash)
    if (d->dwHash == hash && wcscmp(d->wszPath, path) == 0) return d;
  return nullptr;
}

void removeFromBucket(PFDIR* dir) {
  for (PFDIR** link = &bucketOf(dir->dwHash); *link; link = &(*link)->pNextHash)
    if (*link == dir) {
      *link = dir->pNextHash;
      dir->pNextHash = nullptr;
      --gnPFInTable;
      return;
    }
}

void unlinkPending(PFDIR* dir) {
  if (dir->pPrev) dir->pPrev->pNext = dir->pNext;
  else gpPFPending = dir->pNext;
  if (dir->pNext) dir->pNext->pPrev = dir->pPrev;
  dir->pPrev = dir->pNext = nullptr;
}

// Whether folder a comes before folder b in the walk: their places compared index by index, a
// folder before those below it.
bool comesBefore(const PFDIR* a, const PFDIR* b) {
  DWORD n = std::min(a->nPlace, b->nPlace);
  for (DWORD i = 0; i < n; ++i)
    if (a->pdwPlace[i] != b->pdwPlace[i]) return a->pdwPlace[i] < b->pdwPlace[i];
  return a->nPlace < b->nPlace;
}

// Queues folders that follow one another in the walk (the subfolders of one folder, in listing
// order) in the pending list, which is kept in the walk's order so that the workers read first
// what the consumer takes first. A folder whose path the table already holds is freed. The place
// is searched from the front, where new folders belong: the workers take from there.
void queueInOrder(PFDIR* const* dirs, size_t count) {
  if (count == 0) return;
  PFDIR* prev = nullptr;
  PFDIR* next = gpPFPending;
  while (next && comesBefore(next, dirs[0])) {
    prev = next;
    next = next->pNext;
  }
  for (size_t i = 0; i < count; ++i) {
    PFDIR* dir = dirs[i];
    if (lookUp(dir->wszPath, dir->dwHash)) {
      freeDir(dir);
      continue;
    }
    dir->dwState = PF_QUEUED;
    PFDIR*& bucket = bucketOf(dir->dwHash);
    dir->pNextHash = bucket;
    bucket = dir;
    ++gnPFInTable;
    dir->pPrev = prev;
    dir->pNext = next;
    if (prev) prev->pNext = dir;
    else gpPFPending = dir;
    if (next) next->pPrev = dir;
    prev = dir;
  }
}

// Gives a folder its place: the parent's place and then `index`.
void setPlace(PFDIR* dir, const DWORD* parent, DWORD nParent, DWORD index) {
  dir->pdwPlace = static_cast<DWORD*>(qioAlloc((nParent + 1) * sizeof(DWORD), "qioPFNewDir"));
  if (nParent) std::memcpy(dir->pdwPlace, parent, nParent * sizeof(DWORD));
  dir->pdwPlace[nParent] = index;
  dir->nPlace = nParent + 1;
}

// ---- Reading ----

void appendEntry(PFDIR* dir, const WIN32_FIND_DATAW& fd) {
  size_t n = wcsnlen(fd.cFileName, MAX_PATH - 1);
  size_t length = (kEntryName + 2 * (n + 1) + 7) & ~size_t(7);
  if (dir->cbUsed + length > dir->cbCapacity) {
    QWORD capacity = dir->cbCapacity ? dir->cbCapacity * 2 : kFirstBuffer;
    while (capacity < dir->cbUsed + length) capacity *= 2;
    dir->pBuffer = static_cast<BYTE*>(qioRealloc(dir->pBuffer, capacity, "qioPFRead"));
    dir->cbCapacity = capacity;
  }
  BYTE* at = dir->pBuffer + dir->cbUsed;
  put<DWORD>(at + kEntryAttributes, fd.dwFileAttributes);
  put<DWORD>(at + kEntryReserved0, fd.dwReserved0);
  put<DWORD>(at + kEntryReserved1, fd.dwReserved1);
  put<FILETIME>(at + kEntryCreated, fd.ftCreationTime);
  put<FILETIME>(at + kEntryAccessed, fd.ftLastAccessTime);
  put<FILETIME>(at + kEntryWritten, fd.ftLastWriteTime);
  put<DWORD>(at + kEntrySizeHigh, fd.nFileSizeHigh);
  put<DWORD>(at + kEntrySizeLow, fd.nFileSizeLow);
  put<ULONGLONG>(at + kEntryDevice, fd.qwDevice);
  put<ULONGLONG>(at + kEntryInode, fd.qwInode);
  put<WORD>(at + kEntryLength, WORD(length));
  std::memcpy(at + kEntryName, fd.cFileName, n * sizeof(WCHAR));
  std::memset(at + kEntryName + n * sizeof(WCHAR), 0, length - kEntryName - n * sizeof(WCHAR));
  dir->cbUsed += length;
}

// The units of an entry's name: the entry's length bounds it, and what follows the name up to
// there is zero (the name itself holds none).
size_t nameUnits(const BYTE* at) {
  size_t n = (get<WORD>(at + kEntryLength) - kEntryName) / sizeof(WCHAR);
  while (n > 0 && get<WCHAR>(at + kEntryName + 2 * (n - 1)) == 0) --n;
  return std::min<size_t>(n, MAX_PATH - 1);
}

bool discovers(const WIN32_FIND_DATAW& fd) {
  DWORD a = fd.dwFileAttributes;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT) || qioIsDotName(fd.cFileName)) return false;
  return !qioHiddenByOption(fd, gbPFHideDirs & 1);
}

// Whether a worker may take the next queued folder (the caller holds gcsPF).
bool workWaiting() { return gqwPFBuffered < gqwPFBufferCap.load() && gpPFPending; }

// Takes the next queued folder and lists it as a worker does: called and returning with gcsPF
// held, which is left while the folder is read.
void readNextQueued() {
  PFDIR* dir = gpPFPending;
  unlinkPending(dir);
  takePooledBuffer(dir);
  dir->dwState = PF_READING;
  ++gnPFReading;
  LeaveCriticalSection(&gcsPF);
  qioPFRead(dir);
  EnterCriticalSection(&gcsPF);
  gqwPFBuffered += dir->cbUsed + dir->cbPrepared;
  gqwPFPeakBuffered = std::max(gqwPFPeakBuffered, gqwPFBuffered);
  --gnPFReading;
  dir->dwState = PF_DONE;
  SetEvent(ghPFDone);
}

DWORD worker(LPVOID) {
  while (!gfPFStop) {
    EnterCriticalSection(&gcsPF);
    PFDIR* spent = gpPFSpent;
    gpPFSpent = nullptr;
    if (workWaiting()) {
      readNextQueued();
      LeaveCriticalSection(&gcsPF);
      freeSpent(spent);
      continue;
    }
    ResetEvent(ghPFWork);
    LeaveCriticalSection(&gcsPF);
    freeSpent(spent);
    (void)WaitForSingleObject(ghPFWork, kWorkerIdleMs);
  }
  return 0;
}

bool isServedFind(HANDLE h) {
  if (!tlsPFServed || !gpPFFinds) return false;
  for (PFFIND* f = gpPFFinds; f; f = f->pNext)
    if (f == h) return true;
  return false;
}

}  // namespace

DWORD qioPFHash(const WCHAR* pszPath) {
  DWORD hash = 0x811C9DC5;
  for (const WCHAR* p = pszPath; *p; ++p) {
    hash ^= *p;
    hash *= 0x01000193;
  }
  return hash;
}

PFDIR* qioPFNewDir(const WCHAR* pszPath, const WCHAR* pszName) {
  size_t pathLength = wcslen(pszPath);
  size_t nameLength = pszName ? wcslen(pszName) : 0;
  size_t length = pathLength + (pszName ? 1 + nameLength : 0);
  auto* dir = static_cast<PFDIR*>(qioAlloc(sizeof(PFDIR) + length * sizeof(WCHAR), "qioPFNewDir"));
  std::memcpy(dir->wszPath, pszPath, pathLength * sizeof(WCHAR));
  if (pszName) {
    dir->wszPath[pathLength] = u'\\';
    std::memcpy(dir->wszPath + pathLength + 1, pszName, nameLength * sizeof(WCHAR));
  }
  dir->dwHash = qioPFHash(dir->wszPath);
  return dir;
}

void qioPFRead(PFDIR* pDir) {
  // The pattern is put together in room taken once.
  std::u16string_view path(pDir->wszPath);
  std::u16string pattern;
  pattern.reserve(4 + path.size() + 4);
  if (!path.starts_with(u"\\\\")) pattern += u"\\\\?\\";
  pattern += path;
  pattern += u"\\*.*";
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, gdwPFFindFlags);
  if (h == INVALID_HANDLE_VALUE) {
    pDir->dwError = GetLastError();
    return;
  }
  std::vector<PFDIR*> found;
  do {
    appendEntry(pDir, fd);
    if (gfPFRecursive && discovers(fd)) {
      PFDIR* child = qioPFNewDir(pDir->wszPath, fd.cFileName);
      setPlace(child, pDir->pdwPlace, pDir->nPlace, DWORD(found.size()));
      found.push_back(child);
    }
  } while (!gfPFStop && qioFindNextFileW(h, &fd));
  (void)qioFindClose(h);
  if (gfPFStop) {
    for (PFDIR* d : found) freeDir(d);
    return;
  }
  if (!found.empty()) {
    // The subfolders go where the walk meets them: behind the folders it takes before this one.
    EnterCriticalSection(&gcsPF);
    queueInOrder(found.data(), found.size());
    SetEvent(ghPFWork);
    LeaveCriticalSection(&gcsPF);
  }
  if (gpfnPrepare) pDir->pPrepared = gpfnPrepare(pDir, &pDir->cbPrepared);
}

void qioPFEntryFindData(const BYTE* at, WIN32_FIND_DATAW* pfd) {
  // Every field is set below; the name is terminated, not the whole array cleared.
  pfd->cAlternateFileName[0] = 0;
  pfd->dwFileAttributes = get<DWORD>(at + kEntryAttributes);
  pfd->dwReserved0 = get<DWORD>(at + kEntryReserved0);
  pfd->dwReserved1 = get<DWORD>(at + kEntryReserved1);
  pfd->ftCreationTime = get<FILETIME>(at + kEntryCreated);
  pfd->ftLastAccessTime = get<FILETIME>(at + kEntryAccessed);
  pfd->ftLastWriteTime = get<FILETIME>(at + kEntryWritten);
  pfd->nFileSizeHigh = get<DWORD>(at + kEntrySizeHigh);
  pfd->nFileSizeLow = get<DWORD>(at + kEntrySizeLow);
  pfd->qwDevice = get<ULONGLONG>(at + kEntryDevice);
  pfd->qwInode = get<ULONGLONG>(at + kEntryInode);
  size_t n = nameUnits(at);
  std::memcpy(pfd->cFileName, at + kEntryName, n * sizeof(WCHAR));
  pfd->cFileName[n] = 0;
}

void qioPFNextEntry(PFFIND* pFind, WIN32_FIND_DATAW* pfd) {
  const BYTE* at = pFind->pDir->pBuffer + pFind->cbOffset;
  qioPFEntryFindData(at, pfd);
  pFind->cbOffset += get<WORD>(at + kEntryLength);
}

PFFIND* qioPFServedFind(HANDLE hFind) { return isServedFind(hFind) ? static_cast<PFFIND*>(hFind) : nullptr; }

bool qioPFNextView(PFFIND* pFind, PFVIEW* pView) {
  if (pFind->cbOffset >= pFind->pDir->cbUsed) return false;
  qioPFViewAt(pFind->pDir, pFind->cbOffset, pView);
  pFind->cbOffset += get<WORD>(pView->pEntry + kEntryLength);
  return true;
}

void qioPFViewAt(const PFDIR* pDir, QWORD cbOffset, PFVIEW* pView) {
  const BYTE* at = pDir->pBuffer + cbOffset;
  pView->dwFileAttributes = get<DWORD>(at + kEntryAttributes);
  pView->ftCreationTime = get<FILETIME>(at + kEntryCreated);
  pView->ftLastAccessTime = get<FILETIME>(at + kEntryAccessed);
  pView->ftLastWriteTime = get<FILETIME>(at + kEntryWritten);
  pView->qwSize = (ULONGLONG(get<DWORD>(at + kEntrySizeHigh)) << 32) | get<DWORD>(at + kEntrySizeLow);
  pView->pszName = reinterpret_cast<const WCHAR*>(at + kEntryName);
  pView->cchName = nameUnits(at);
  pView->pEntry = at;
}

int qioPFStart(const WCHAR* const* ppszPaths, int nCount, int fRecursive, bool fNoDots, PFPREPAREFN prepare,
               PFDROPFN drop) {
  if (gfPFActive || nCount <= 0) return 0;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  gPFTable = static_cast<PFDIR**>(std::calloc(kBuckets, sizeof(PFDIR*)));
  gnPFInTable = 0;
  ghPFWork = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ghPFDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!gPFTable || !ghPFWork || !ghPFDone) {
    std::free(gPFTable);
    gPFTable = nullptr;
    if (ghPFWork) (void)CloseHandle(ghPFWork);
    if (ghPFDone) (void)CloseHandle(ghPFDone);
    ghPFWork = ghPFDone = nullptr;
    return 0;
  }
  InitializeCriticalSection(&gcsPF);
  gbPFHideDirs = gConfig.bHideDirs;
  gfPFRecursive = fRecursive != 0;
  gdwPFFindFlags = fNoDots ? FIND_FIRST_EX_NO_DOTS : 0;
  gpfnPrepare = prepare;
  gpfnDrop = drop;
  gpPFPending = nullptr;
  gpPFFinds = nullptr;
  gqwPFBuffered = gqwPFPeakBuffered = 0;
  gnPFReading = 0;
  gfPFStop = false;
  tlsPFServed = true;
  // The first path given is read first.
  std::vector<PFDIR*> starts;
  for (int i = 0; i < nCount; ++i) {
    PFDIR* dir = qioPFNewDir(ppszPaths[i], nullptr);
    setPlace(dir, nullptr, 0, DWORD(i));
    size_t length = wcslen(dir->wszPath);
    if (length >= 3 && dir->wszPath[length - 1] == u'\\') {
      dir->wszPath[length - 1] = 0;
      dir->dwHash = qioPFHash(dir->wszPath);
    }
    starts.push_back(dir);
  }
  queueInOrder(starts.data(), starts.size());
  SetEvent(ghPFWork);
  // One processor stays with the thread that builds the model from the listings.
  int wanted = gnPFWorkersWanted > 0 ? gnPFWorkersWanted : int(info.dwNumberOfProcessors) - 1;
  wanted = std::clamp(wanted, kMinWorkers, kMaxWorkers);
  gnPFThreads = 0;
  while (gnPFThreads < wanted) {
    HANDLE thread = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    if (!thread) break;
    ghPFThreads[gnPFThreads++] = thread;
  }
  gfPFActive = true;
  if (gnPFThreads == 0) {
    qioPFStop();
    return 0;
  }
  return 1;
}

void qioPFStop() {
  if (!gfPFActive) return;
  gfPFStop = true;
  SetEvent(ghPFWork);
  for (int i = 0; i < gnPFThreads; ++i) {
    (void)WaitForSingleObject(ghPFThreads[i], INFINITE);
    (void)qioCloseHandle(ghPFThreads[i]);
  }
  gnPFThreads = 0;
  while (PFFIND* find = gpPFFinds) {
    gpPFFinds = find->pNext;
    freeDir(find->pDir);
    std::free(find);
  }
  while (PooledBuffer* b = gpPFPool) {
    gpPFPool = b->pNext;
    std::free(b);
  }
  gnPFPooled = 0;
  freeSpent(gpPFSpent);
  gpPFSpent = nullptr;
  // The table is half a megabyte mostly never touched: it is walked only while folders remain.
  for (size_t b = 0; gnPFInTable && b < kBuckets; ++b)
    for (PFDIR* d = gPFTable[b]; d; --gnPFInTable) {
      PFDIR* next = d->pNextHash;
      freeDir(d);
      d = next;
    }
  std::free(gPFTable);
  gPFTable = nullptr;
  gpPFPending = nullptr;
  gqwPFBuffered = 0;
  tlsPFServed = false;
  (void)CloseHandle(ghPFWork);
  (void)CloseHandle(ghPFDone);
  ghPFWork = ghPFDone = nullptr;
  DeleteCriticalSection(&gcsPF);
  gpfnPrepare = nullptr;
  gpfnDrop = nullptr;
  gfPFActive = false;
}

bool qioPFIsActive() { return gfPFActive; }

void qioPFDropPrepared(void* pPrepared) {
  if (pPrepared && gpfnDrop) gpfnDrop(pPrepared);
}

void qioPFGetStats(PFSTATS* pStats) {
  *pStats = PFSTATS{};
  if (!gfPFActive) return;
  EnterCriticalSection(&gcsPF);
  pStats->qwBuffered = gqwPFBuffered;
  pStats->qwPeakBuffered = gqwPFPeakBuffered;
  pStats->nReading = gnPFReading;
  for (PFDIR* d = gpPFPending; d; d = d->pNext) ++pStats->nQueued;
  LeaveCriticalSection(&gcsPF);
}

bool qioPFWaitIdle(DWORD dwMilliseconds) {
  ULONGLONG until = GetTickCount64() + dwMilliseconds;
  for (;;) {
    PFSTATS stats;
    qioPFGetStats(&stats);
    bool held = stats.qwBuffered >= gqwPFBufferCap.load();
    if (stats.nReading == 0 && (stats.nQueued == 0 || held)) return true;
    ULONGLONG now = GetTickCount64();
    if (now >= until) return false;
    (void)WaitForSingleObject(ghPFDone, DWORD(std::min<ULONGLONG>(until - now, kConsumerWaitMs)));
  }
}

HANDLE qioPrefetchFindFirst(const WCHAR* pszPattern, WIN32_FIND_DATAW* pfd, int* pfHandled) {
  *pfHandled = 0;
  if (!gfPFActive || !tlsPFServed) return INVALID_HANDLE_VALUE;
  std::u16string_view pattern(pszPattern);
  if (pattern.starts_with(u"\\\\?\\")) pattern.remove_prefix(4);
  if (pattern.size() > 4 && pattern.ends_with(u"\\*.*")) pattern.remove_suffix(4);
  else if (pattern.size() >= 3 && pattern.ends_with(u"\\*")) pattern.remove_suffix(2);
  else return INVALID_HANDLE_VALUE;
  std::u16string folder(pattern);
  DWORD hash = qioPFHash(folder.c_str());
  PFDIR* dir = nullptr;
  for (;;) {
    EnterCriticalSection(&gcsPF);
    dir = lookUp(folder.c_str(), hash);
    if (dir && dir->dwState == PF_DONE) {
      removeFromBucket(dir);
      QWORD cap = gqwPFBufferCap.load();
      bool wasFull = gqwPFBuffered >= cap;
      gqwPFBuffered -= dir->cbUsed + dir->cbPrepared;
      if (wasFull && gqwPFBuffered < cap) SetEvent(ghPFWork);
      LeaveCriticalSection(&gcsPF);
      break;
    }
    if (dir && dir->dwState == PF_READING) {
      // Rather than sit idle while a worker reads it, the consumer lists the next queued folder
      // as a worker would, then looks again.
      if (workWaiting()) {
        readNextQueued();
        LeaveCriticalSection(&gcsPF);
        continue;
      }
      LeaveCriticalSection(&gcsPF);
      (void)WaitForSingleObject(ghPFDone, kConsumerWaitMs);
      continue;
    }
    if (dir) {  // queued: read it now rather than wait for a worker
      unlinkPending(dir);
      removeFromBucket(dir);
      dir->dwState = 0;
      LeaveCriticalSection(&gcsPF);
      qioPFRead(dir);
      break;
    }
    LeaveCriticalSection(&gcsPF);
    dir = qioPFNewDir(folder.c_str(), nullptr);
    qioPFRead(dir);
    break;
  }
  *pfHandled = 1;
  if (dir->dwError == 0 && dir->cbUsed > 0) {
    auto* find = static_cast<PFFIND*>(qioAlloc(sizeof(PFFIND), "qioPrefetchFindFirst"));
    find->pDir = dir;
    find->pNext = gpPFFinds;
    gpPFFinds = find;
    qioPFNextEntry(find, pfd);
    return reinterpret_cast<HANDLE>(find);
  }
  DWORD err = dir->dwError ? dir->dwError : ERROR_NO_MORE_FILES;
  recycleDir(dir);
  SetLastError(err);
  return INVALID_HANDLE_VALUE;
}

BOOL qioPFFindNext(HANDLE hFind, WIN32_FIND_DATAW* pfd) {
  if (!isServedFind(hFind)) return qioFindNextFileW(hFind, pfd);
  auto* find = static_cast<PFFIND*>(hFind);
  if (find->cbOffset >= find->pDir->cbUsed) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  qioPFNextEntry(find, pfd);
  return TRUE;
}

BOOL qioPFFindClose(HANDLE hFind) {
  if (!isServedFind(hFind)) return qioFindClose(hFind);
  for (PFFIND** link = &gpPFFinds; *link; link = &(*link)->pNext)
    if (*link == hFind) {
      PFFIND* find = *link;
      *link = find->pNext;
      recycleDir(find->pDir);
      std::free(find);
      break;
    }
  return TRUE;
}
