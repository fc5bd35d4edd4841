// The description cache and the description of many entries by worker threads.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/handles.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "platform/wstr.h"
#include "search/describe.h"

// Remembers file descriptions in a hash table of chained entries and computes the missing ones,
// for one file at once or for many through a job list. A batch first answers what the cache holds,
// then lets worker threads take the remaining jobs by index, each writing only into the job it
// took. The cache has no lock: the calling thread alone looks up, adds and delivers, while
// gcsDescribe guards the next index and the done flags. The job list is global, so one batch must
// finish before another starts.
DESCENTRY** gpDescBuckets = nullptr;
int gnDescEntries = 0;

namespace {

// One description to compute.
struct DESCJOB {
  const ENTRYHEAD* pEntry;
  int iIndex;
  int fDone;       // set by the worker under gcsDescribe
  int fDelivered;
  DWORD dwHash;
  WORD wAttrib;
  WORD wKind;
  QWORD qwSize;
  WCHAR szPath[PATH_BUFFER_CHARS];
  WCHAR szText[DESC_TEXT_CHARS + 1];
};

CRITICAL_SECTION gcsDescribe;
int gfDescLockInit = 0;
DESCJOB* gpDescJobs = nullptr;
int gnDescJobs = 0;
int gnDescNext = 0;

void initLock() {
  if (!gfDescLockInit) {
    InitializeCriticalSection(&gcsDescribe);
    gfDescLockInit = 1;
  }
}

bool sameStamp(const PACKEDSTAMP& a, const PACKEDSTAMP& b) { return a.dwDate == b.dwDate && a.dwTime == b.dwTime; }

// A hit needs the same path, size, attributes and write time, so a file changed in any of these
// misses. The pointer holds only until the next addCached, which may empty the cache.
DESCENTRY* findCached(DWORD hash, const ENTRYHEAD* entry, const WCHAR* path) {
  if (!gpDescBuckets) return nullptr;
  for (DESCENTRY* e = gpDescBuckets[hash & (DESC_BUCKETS - 1)]; e; e = e->pNext)
    if (e->dwHash == hash && e->qwSize == entry->qwSize && e->wAttrib == entry->wAttrib &&
        sameStamp(e->stWritten, entry->stWritten) && wcscmp(e->szPath, path) == 0)
      return e;
  return nullptr;
}

void addCached(DWORD hash, const ENTRYHEAD* entry, const WCHAR* path, const WCHAR* text, WORD kind) {
  if (!gpDescBuckets) {
    gpDescBuckets = static_cast<DESCENTRY**>(calloc(DESC_BUCKETS, sizeof(DESCENTRY*)));
    if (!gpDescBuckets) return;  // described, only not cached
  }
  // A full cache is emptied whole, so path and text must not point into it.
  if (gnDescEntries > DESC_MAX_ENTRIES) ClearDescCacheEntries();
  size_t pathChars = wcslen(path) + 1, textChars = wcslen(text) + 1;
  auto* e = static_cast<DESCENTRY*>(malloc(sizeof(DESCENTRY) + (pathChars + textChars) * sizeof(WCHAR)));
  if (!e) return;
  e->dwHash = hash;
  e->wAttrib = entry->wAttrib;
  e->wKind = kind;
  e->qwSize = entry->qwSize;
  e->stWritten = entry->stWritten;
  memcpy(e->szPath, path, pathChars * sizeof(WCHAR));
  // The text lies right behind the path's NUL in the same block, so one free releases both.
  e->pszText = e->szPath + pathChars;
  memcpy(e->pszText, text, textChars * sizeof(WCHAR));
  DESCENTRY*& head = gpDescBuckets[hash & (DESC_BUCKETS - 1)];
  // The newest entry leads its chain; an outdated one for the same path stays behind it until the
  // cache is emptied.
  e->pNext = head;
  head = e;
  ++gnDescEntries;
}

void describeJob(DESCJOB* job) {
  // DescribeFileByType writes over a blank field and sets no end, so spaces and the NUL go in
  // first; the spaces left over are cut afterwards.
  for (int i = 0; i < DESC_TEXT_CHARS; ++i) job->szText[i] = ' ';
  job->szText[DESC_TEXT_CHARS] = 0;
  job->wKind = WORD(DescribeFileByType(job->szPath, job->wAttrib, job->qwSize, job->szText));
  int n = DESC_TEXT_CHARS;
  while (n > 0 && job->szText[n - 1] == ' ') --n;
  job->szText[n] = 0;
}

DWORD describeWorker(LPVOID) {
  for (;;) {
    EnterCriticalSection(&gcsDescribe);
    // Taken and advanced under the lock, so no two threads get the same job; the slow description
    // runs outside it.
    int i = gnDescNext < gnDescJobs ? gnDescNext++ : -1;
    LeaveCriticalSection(&gcsDescribe);
    if (i < 0) return 0;
    describeJob(&gpDescJobs[i]);
    EnterCriticalSection(&gcsDescribe);
    // Set under the lock once the text is complete: whoever sees fDone under the same lock also
    // sees the finished szText and wKind.
    gpDescJobs[i].fDone = 1;
    LeaveCriticalSection(&gcsDescribe);
  }
}

bool fillJob(DESCJOB* job, const ENTRYHEAD* entry, int index) {
  if (!GetEntryPathStatic(job->szPath, entry)) return false;
  // Read again when the result is cached, so the entry must outlive the job.
  job->pEntry = entry;
  job->iIndex = index;
  job->dwHash = DescPathHash(job->szPath);
  job->wAttrib = entry->wAttrib;
  job->qwSize = entry->qwSize;
  return true;
}

// The description into the caller's blank field of width characters.
void copyField(WCHAR* field, int width, const WCHAR* text) {
  // Longer text is cut, shorter text leaves the caller's blanks behind it. The NUL goes to
  // field[width], so the field needs width + 1 characters.
  int n = int(wcslen(text));
  if (n > width) n = width;
  memcpy(field, text, size_t(n) * sizeof(WCHAR));
  field[width] = 0;
}

}  // namespace

DWORD DescPathHash(const WCHAR* path) {
  DWORD hash = 0x811C9DC5;
  // Case counts, as in the wcscmp of findCached: a path spelled in another case is another entry.
  for (; *path; ++path) hash = (hash ^ DWORD(*path)) * 16777619u;
  return hash;
}

// Keeps the bucket array, which addCached goes on using right after this call.
void ClearDescCacheEntries() {
  if (!gpDescBuckets) return;
  for (int b = 0; b < DESC_BUCKETS; ++b) {
    for (DESCENTRY* e = gpDescBuckets[b]; e;) {
      DESCENTRY* next = e->pNext;
      free(e);
      e = next;
    }
    gpDescBuckets[b] = nullptr;
  }
  gnDescEntries = 0;
}

void ClearDescCache() {
  ClearDescCacheEntries();
  free(gpDescBuckets);
  gpDescBuckets = nullptr;
}

int DescribeEntry(const ENTRYHEAD* entry, WCHAR* text) {
  WCHAR path[PATH_BUFFER_CHARS];
  if (!GetEntryPathStatic(path, entry)) return 0;
  return DescribeFileByType(path, entry->wAttrib, entry->qwSize, text);
}

WORD DescribeFile(const ENTRYHEAD* entry, WCHAR* text, int width) {
  auto* job = new (std::nothrow) DESCJOB{};
  if (!job) {
    WCHAR field[DESC_TEXT_CHARS + 1];
    for (int i = 0; i < DESC_TEXT_CHARS; ++i) field[i] = ' ';
    field[DESC_TEXT_CHARS] = 0;
    WORD kind = WORD(DescribeEntry(entry, field));
    copyField(text, width, field);
    return kind;
  }
  // Stays 0, with the caller's field untouched, when the entry gives no path.
  WORD kind = 0;
  if (fillJob(job, entry, 0)) {
    if (DESCENTRY* cached = findCached(job->dwHash, entry, job->szPath)) {
      copyField(text, width, cached->pszText);
      kind = cached->wKind;
    } else {
      describeJob(job);
      addCached(job->dwHash, entry, job->szPath, job->szText, job->wKind);
      copyField(text, width, job->szText);
      kind = job->wKind;
    }
  }
  delete job;
  return kind;
}

void DescribeFiles(const ENTRYHEAD* const* entries, int count, DESCDELIVER deliver, void* context) {
  // Without deliver the call only fills the cache, which gains nothing for a single file.
  if (count <= 0 || (count == 1 && !deliver)) return;
  initLock();
  auto* jobs = new (std::nothrow) DESCJOB[count];
  if (!jobs) {
    if (!deliver) return;
    for (int i = 0; i < count; ++i) {
      WCHAR text[DESC_TEXT_CHARS + 1];
      for (int k = 0; k < DESC_TEXT_CHARS; ++k) text[k] = ' ';
      text[DESC_TEXT_CHARS] = 0;
      WORD kind = DescribeFile(entries[i], text, DESC_TEXT_CHARS);
      deliver(i, text, kind, context);
    }
    return;
  }
  int j = 0;
  for (int i = 0; i < count; ++i) {
    DESCJOB* job = &jobs[j];
    *job = DESCJOB{};
    if (!fillJob(job, entries[i], i)) continue;
    if (DESCENTRY* cached = findCached(job->dwHash, entries[i], job->szPath)) {
      if (deliver) deliver(i, cached->pszText, cached->wKind, context);
      continue;
    }
    // Only a job to compute keeps its slot. With entry 0 cached, entry 1 becomes job 0, and iIndex
    // still delivers it as 1.
    ++j;
  }
  if (j) {
    gpDescJobs = jobs;
    gnDescJobs = j;
    gnDescNext = 0;
    // Without deliver this thread works too: 3 jobs start at most 2 threads, and 1 job starts
    // none.
    int wanted = deliver ? j : j - 1;
    if (wanted > DESC_MAX_WORKERS) wanted = DESC_MAX_WORKERS;
    HANDLE workers[DESC_MAX_WORKERS];
    int started = 0;
    while (started < wanted) {
      HANDLE h = CreateThread(nullptr, 0, describeWorker, nullptr, 0, nullptr);
      if (!h) break;
      workers[started++] = h;
    }
    // When no thread could be started, the whole list is worked off here and the delivery loop
    // finds each job done.
    if (!deliver || !started) describeWorker(nullptr);
    if (deliver) {
      // Results go out as they finish, not in entry order. fDelivered needs no lock, as this
      // thread alone uses it.
      for (int delivered = 0; delivered < j;) {
        int now = 0;
        for (int k = 0; k < j; ++k) {
          if (jobs[k].fDelivered) continue;
          EnterCriticalSection(&gcsDescribe);
          int done = jobs[k].fDone;
          LeaveCriticalSection(&gcsDescribe);
          if (!done) continue;
          addCached(jobs[k].dwHash, jobs[k].pEntry, jobs[k].szPath, jobs[k].szText, jobs[k].wKind);
          deliver(jobs[k].iIndex, jobs[k].szText, jobs[k].wKind, context);
          jobs[k].fDelivered = 1;
          ++now;
        }
        delivered += now;
        if (!now) Sleep(2);
      }
    }
    // The workers must have ended before the list is freed: each still tests the shared indexes
    // after its last job.
    for (int k = 0; k < started; ++k) {
      (void)WaitForSingleObject(workers[k], INFINITE);
      (void)CloseHandle(workers[k]);
    }
    gpDescJobs = nullptr;
    gnDescJobs = 0;
    if (!deliver)
      for (int k = 0; k < j; ++k) addCached(jobs[k].dwHash, jobs[k].pEntry, jobs[k].szPath, jobs[k].szText, jobs[k].wKind);
  }
  delete[] jobs;
}
