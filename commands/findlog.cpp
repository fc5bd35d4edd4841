// Find and Log: the search over the disk (workers read, the main thread filters) and the command
// that shows it and logs what it found.
#include "commands/findlog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/display.h"
#include "core/filespec.h"
#include "core/filters.h"
#include "core/logging.h"
#include "core/nolog.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "core/wildcard.h"
#include "fs/packdate.h"
#include "fs/qio.h"
#include "fs/readdir.h"
#include "fs/remote.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "views/filelayout.h"

BOOL gfFindLogLogging = FALSE;
BOOL gfFindLogStoring = FALSE;
int gnFindLogWorkersWanted = 0;

namespace {

constexpr DWORD kStatusMs = 75;
constexpr QWORD kFirstListing = 4096;
constexpr DWORD kNameSurrogate = 0x20000000;

// ---- Nodes and listings ----

size_t recordLength(size_t nameChars) { return (FINDLOGENTRY::kName + 2 * (nameChars + 1) + 7) & ~size_t(7); }

template <typename T>
T readField(const BYTE* record, size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// ---- The shared run state ----

struct SearchRun {
  CRITICAL_SECTION cs;           // gcsFindLog: the two lists and the pending count
  CONDITION_VARIABLE workReady;  // a node was queued, or the run stops
  CONDITION_VARIABLE doneReady;  // a node was read
  FINDLOGDIR* work = nullptr;    // a stack: new subdirectories go to the front
  FINDLOGDIR* done = nullptr;
  LONG pending = 0;              // queued, being read, or read but not handled
  bool threaded = false;
  std::atomic<bool> stop{false};
  bool noLogTest = false;        // the never-log list holds entries: the main thread queues
  const FindLogNeeds* needs = nullptr;  // set: files are listed by name, facts read as needed
};

void freeNodes(FINDLOGDIR* n) {
  while (n) {
    FINDLOGDIR* next = n->pNext;
    FindLogFreeDir(n);
    n = next;
  }
}

// Reads one directory into its listing: every entry but "." and "..", hidden or system directories
// left out when the option hides them, directory links and mount points never listed. Listed by
// name, a file that cannot match is left out and only one whose test needs them gets its facts.
void readDir(SearchRun& run, FINDLOGDIR* dir) {
  std::u16string pattern = std::u16string(dir->szPath) + u"\\*.*";
  WIN32_FIND_DATAW fd;
  const FindLogNeeds* needs = run.needs;
  HANDLE h = needs ? qioFindFirstFileNames(pattern.c_str(), &fd) : qioFindFirstFileBasic(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  bool hideHidden = gConfig.bHideDirs & 1;
  do {
    if (run.stop.load(std::memory_order_relaxed)) break;
    const WCHAR* name = fd.cFileName;
    if (name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]))) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (hideHidden && (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) continue;
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (fd.dwReserved0 & kNameSurrogate)) continue;
    } else if (needs) {
      FindLogNeed need = (*needs)(name);
      if (need == FindLogNeed::Nothing) continue;
      if (need == FindLogNeed::Facts && !qioFindEntryFacts(h, &fd)) continue;  // gone since it was listed
    }
    FindLogKeep(dir, fd);
  } while (qioPFFindNext(h, &fd));
  (void)qioPFFindClose(h);
}

// The node's subdirectories as new nodes in front of the work list (the caller holds the lock when
// workers run). The never-log test runs only on the main thread.
void queueSubdirs(SearchRun& run, FINDLOGDIR* dir, bool noLogTest) {
  FINDLOGDIR* chain = nullptr;
  FINDLOGDIR* last = nullptr;
  LONG count = 0;
  for (QWORD at = 0; at < dir->cbUsed;) {
    const BYTE* record = dir->pListing + at;
    at += readField<WORD>(record, FINDLOGENTRY::kLength);
    if (!(readField<DWORD>(record, FINDLOGENTRY::kAttributes) & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const WCHAR* name = reinterpret_cast<const WCHAR*>(record + FINDLOGENTRY::kName);
    FINDLOGDIR* child = FindLogNewDir(dir->szPath, name, dir->nLevel + 1);
    if (noLogTest && IsNoLogPath(child->nLevel, child->szPath)) {
      FindLogFreeDir(child);
      continue;
    }
    child->pNext = chain;  // reverse listing order
    if (!chain) last = child;
    chain = child;
    ++count;
  }
  dir->fSubdirsQueued = 1;
  if (!chain) return;
  if (run.threaded) EnterCriticalSection(&run.cs);
  last->pNext = run.work;
  run.work = chain;
  run.pending += count;
  if (run.threaded) {
    LeaveCriticalSection(&run.cs);
    if (count == 1)
      WakeConditionVariable(&run.workReady);
    else
      WakeAllConditionVariable(&run.workReady);
  }
}

DWORD worker(LPVOID parameter) {
  SearchRun& run = *static_cast<SearchRun*>(parameter);
  for (;;) {
    EnterCriticalSection(&run.cs);
    while (!run.stop && !run.work) (void)SleepConditionVariableCS(&run.workReady, &run.cs, INFINITE);
    if (run.stop) {
      LeaveCriticalSection(&run.cs);
      return 0;
    }
    FINDLOGDIR* dir = run.work;
    run.work = dir->pNext;
    LeaveCriticalSection(&run.cs);
    readDir(run, dir);
    if (!run.noLogTest) queueSubdirs(run, dir, false);
    EnterCriticalSection(&run.cs);
    dir->pNext = run.done;
    run.done = dir;
    LeaveCriticalSection(&run.cs);
    WakeConditionVariable(&run.doneReady);
  }
}

// Whether the name terms of a filter that is not inverted let a file name pass: no excluding name
// term holds, and an including one holds when there is any. A regular expression counts as
// holding (its matcher belongs to the main thread); comparisons are left to the full test.
bool namePasses(const std::vector<FILTERREC>& terms, const WCHAR* name) {
  bool needed = false, held = false;
  for (const FILTERREC& r : terms) {
    bool regex = r.nKind == FK_REGEX;
    if (r.nKind != FK_NAME && r.nKind != FK_NAME_STAR && !regex) continue;
    bool holds = regex || MatchFilterName(r.szPattern, name) != 0;
    if (r.fExclude) {
      if (holds && !regex) return false;
      continue;
    }
    needed = true;
    held = held || holds;
  }
  return !needed || held;
}

int workerCount(bool remote) {
  if (remote || gnFindLogWorkersWanted < 0) return 0;
  if (gnFindLogWorkersWanted > 0) return std::clamp(gnFindLogWorkersWanted, 2, 8);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return std::clamp(int(info.dwNumberOfProcessors), 2, 8);
}

char gszLastStatus[100];
size_t gnLastStatus = 0;

}  // namespace

FindLogNeeds PaneFindLogNeeds(WORD pane) {
  if (!gafSpecNotAll[pane] && !gafFilterInverted[pane]) return [](const WCHAR*) { return FindLogNeed::Name; };
  std::vector<FILTERREC> terms(gapSpecRecords[pane], gapSpecRecords[pane] + gawSpecTerms[pane]);
  bool facts = std::any_of(terms.begin(), terms.end(),
                           [](const FILTERREC& r) { return r.nKind == FK_DATE || r.nKind == FK_SIZE; });
  FindLogNeed kept = facts ? FindLogNeed::Facts : FindLogNeed::Name;
  // An inverted filter passes what its terms refuse: the name alone never leaves a file out.
  if (gafFilterInverted[pane]) return [kept](const WCHAR*) { return kept; };
  return [terms = std::move(terms), kept](const WCHAR* name) {
    return namePasses(terms, name) ? kept : FindLogNeed::Nothing;
  };
}

FINDLOGDIR* FindLogNewDir(const WCHAR* parent, const WCHAR* name, int level) {
  size_t parentChars = wcslen(parent), nameChars = wcslen(name);
  size_t chars = parentChars + (nameChars ? nameChars + 1 : 0);
  auto* dir = static_cast<FINDLOGDIR*>(std::calloc(1, sizeof(FINDLOGDIR) + chars * sizeof(WCHAR)));
  if (!dir) FatalOutOfMemory(__FILE__, __LINE__, "FindLogNewDir");
  std::memcpy(dir->szPath, parent, parentChars * sizeof(WCHAR));
  if (nameChars) {
    dir->szPath[parentChars] = u'\\';
    std::memcpy(dir->szPath + parentChars + 1, name, nameChars * sizeof(WCHAR));
  }
  dir->nLevel = level;
  return dir;
}

void FindLogFreeDir(FINDLOGDIR* dir) {
  if (!dir) return;
  std::free(dir->pListing);
  std::free(dir);
}

void FindLogKeep(FINDLOGDIR* dir, const WIN32_FIND_DATAW& fd) {
  size_t nameChars = wcslen(fd.cFileName);
  size_t length = recordLength(nameChars);
  if (dir->cbUsed + length > dir->cbCapacity) {
    QWORD capacity = std::max<QWORD>(dir->cbCapacity ? dir->cbCapacity * 2 : kFirstListing, dir->cbUsed + length);
    auto* grown = static_cast<BYTE*>(std::realloc(dir->pListing, capacity));
    if (!grown) FatalOutOfMemory(__FILE__, __LINE__, "FindLogKeep");
    dir->pListing = grown;
    dir->cbCapacity = capacity;
  }
  BYTE* record = dir->pListing + dir->cbUsed;
  auto put = [record](size_t offset, const void* value, size_t bytes) { std::memcpy(record + offset, value, bytes); };
  put(FINDLOGENTRY::kAttributes, &fd.dwFileAttributes, 4);
  put(FINDLOGENTRY::kSizeHigh, &fd.nFileSizeHigh, 4);
  put(FINDLOGENTRY::kSizeLow, &fd.nFileSizeLow, 4);
  put(FINDLOGENTRY::kCreated, &fd.ftCreationTime, 8);
  put(FINDLOGENTRY::kAccessed, &fd.ftLastAccessTime, 8);
  put(FINDLOGENTRY::kWritten, &fd.ftLastWriteTime, 8);
  WORD recordBytes = WORD(length);
  put(FINDLOGENTRY::kLength, &recordBytes, 2);
  std::memset(record + FINDLOGENTRY::kName, 0, length - FINDLOGENTRY::kName);
  put(FINDLOGENTRY::kName, fd.cFileName, nameChars * sizeof(WCHAR));
  dir->cbUsed += length;
}

namespace {

// The first node of a search: the drive root "X:", or the branch split at its last backslash.
FINDLOGDIR* firstSearchNode(const WCHAR* start, int level) {
  std::u16string path = start;
  if (path.size() > 2 && path.back() == u'\\') path.pop_back();
  size_t cut = path.rfind(u'\\');
  return cut == std::u16string::npos ? FindLogNewDir(path.c_str(), u"", level)
                                     : FindLogNewDir(path.substr(0, cut).c_str(), path.c_str() + cut + 1, level);
}

// Starts the workers that read the queued directories; none on a remote drive, or when no thread
// could be started (the main thread then reads them itself).
std::vector<HANDLE> startWorkers(SearchRun& run, bool remote) {
  std::vector<HANDLE> threads;
  int wanted = workerCount(remote);
  if (!wanted) return threads;
  InitializeCriticalSection(&run.cs);
  InitializeConditionVariable(&run.workReady);
  InitializeConditionVariable(&run.doneReady);
  run.threaded = true;
  for (int i = 0; i < wanted; ++i) {
    HANDLE t = CreateThread(nullptr, 0, worker, &run, 0, nullptr);
    if (t) threads.push_back(t);
  }
  if (threads.empty()) {
    run.threaded = false;
    DeleteCriticalSection(&run.cs);
  }
  return threads;
}

// Tells the workers to stop and waits for each.
void stopWorkers(SearchRun& run, const std::vector<HANDLE>& threads) {
  if (!run.threaded) return;
  EnterCriticalSection(&run.cs);
  run.stop = true;
  LeaveCriticalSection(&run.cs);
  WakeAllConditionVariable(&run.workReady);
  for (HANDLE t : threads) {
    (void)WaitForSingleObject(t, INFINITE);
    (void)CloseHandle(t);
  }
  DeleteCriticalSection(&run.cs);
}

// The directories read since the last call, chained: those the workers finished (waiting a status
// interval at most for one), or without workers the next queued one, read here.
FINDLOGDIR* takeReadDirs(SearchRun& run) {
  FINDLOGDIR* batch = nullptr;
  if (run.threaded) {
    EnterCriticalSection(&run.cs);
    if (!run.done && run.pending > 0) (void)SleepConditionVariableCS(&run.doneReady, &run.cs, kStatusMs);
    batch = run.done;
    run.done = nullptr;
    LeaveCriticalSection(&run.cs);
  } else if (run.work) {
    batch = run.work;
    run.work = batch->pNext;
    batch->pNext = nullptr;
    readDir(run, batch);
  }
  return batch;
}

// The entry each listed file is tested as: a file whose directory node carries the path of the
// directory tested. Its name borrows the listing's, and is let go before the entry ends.
struct FileTest {
  SUBDIRINFO parent{};
  NodeNumberScope parentNumber{parent};
  FILEINFO entry{};
  BorrowedEntryName name{&entry};
  bool wantTimes;
  const std::function<bool(const FILEINFO&)>& matches;

  FileTest(bool times, const std::function<bool(const FILEINFO&)>& test) : wantTimes(times), matches(test) {
    SetFileParent(&entry, &parent);
    entry.szShortName[0] = u'?';
  }
  FileTest(const FileTest&) = delete;
  FileTest& operator=(const FileTest&) = delete;
};

// Fills the test entry from one listing record.
void loadTestEntry(FileTest& test, const BYTE* record, DWORD attributes) {
  FILEINFO& entry = test.entry;
  test.name.point(reinterpret_cast<const WCHAR*>(record + FINDLOGENTRY::kName));
  entry.qwSize = QWORD(readField<DWORD>(record, FINDLOGENTRY::kSizeHigh)) << 32 |
                 readField<DWORD>(record, FINDLOGENTRY::kSizeLow);
  entry.wAttrib = WORD(attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes);
  if (!test.wantTimes) return;
  qioPackFileTime(readField<FILETIME>(record, FINDLOGENTRY::kCreated), &entry.stCreated.dwDate,
                  &entry.stCreated.dwTime);
  qioPackFileTime(readField<FILETIME>(record, FINDLOGENTRY::kAccessed), &entry.stAccessed.dwDate,
                  &entry.stAccessed.dwTime);
  qioPackFileTime(readField<FILETIME>(record, FINDLOGENTRY::kWritten), &entry.stWritten.dwDate,
                  &entry.stWritten.dwTime);
}

// Tests the files of one directory read: each match counted, the directory listed once when any
// file in it matches.
void testDirFiles(FileTest& test, FINDLOGDIR* dir, FINDLOGRESULT& result) {
  test.parent.pszFullName = dir->szPath;
  bool found = false;
  for (QWORD at = 0; at < dir->cbUsed;) {
    const BYTE* record = dir->pListing + at;
    at += readField<WORD>(record, FINDLOGENTRY::kLength);
    DWORD attributes = readField<DWORD>(record, FINDLOGENTRY::kAttributes);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    loadTestEntry(test, record, attributes);
    if (!test.matches(test.entry)) continue;
    ++result.nFiles;
    if (!found) {
      found = true;
      result.dirs.emplace_back(dir->szPath);
    }
  }
  ++result.nSearched;
}

// A node handled: no longer pending, and freed.
void finishDir(SearchRun& run, FINDLOGDIR* dir) {
  if (run.threaded) EnterCriticalSection(&run.cs);
  --run.pending;
  if (run.threaded) LeaveCriticalSection(&run.cs);
  FindLogFreeDir(dir);
}

// Whether every node queued has been handled.
bool allHandled(SearchRun& run) {
  if (run.threaded) EnterCriticalSection(&run.cs);
  bool finished = run.pending == 0;
  if (run.threaded) LeaveCriticalSection(&run.cs);
  return finished;
}

// What the status line is given once per interval: the last directory handled when it came due.
struct StatusTick {
  DWORD last = GetTickCount();
  const WCHAR* path = nullptr;
  std::u16string pathText;
};

}  // namespace

FINDLOGRESULT FindLogSearch(const WCHAR* start, int level, bool remote, bool wantTimes,
                            const std::function<bool(const FILEINFO&)>& matches,
                            const std::function<bool(const FINDLOGRESULT&, const WCHAR*)>& tick,
                            const FindLogNeeds& needs) {
  FINDLOGRESULT result;
  SearchRun run;
  run.noLogTest = gnNoLogEntries > 0;
  if (needs) run.needs = &needs;
  run.work = firstSearchNode(start, level);
  run.pending = 1;
  const std::vector<HANDLE> threads = startWorkers(run, remote);
  FileTest test(wantTimes, matches);
  StatusTick status;
  while (true) {
    const bool due = GetTickCount() - status.last >= kStatusMs;
    for (FINDLOGDIR* batch = takeReadDirs(run); batch;) {
      FINDLOGDIR* dir = batch;
      batch = dir->pNext;
      if (!dir->fSubdirsQueued) queueSubdirs(run, dir, run.noLogTest);
      testDirFiles(test, dir, result);
      if (due) {
        status.pathText = dir->szPath;
        status.path = status.pathText.c_str();
      }
      finishDir(run, dir);
    }
    if (due) {
      status.last = GetTickCount();
      if (tick && !tick(result, status.path)) {
        result.fStopped = true;
        break;
      }
    }
    if (allHandled(run)) break;
  }
  stopWorkers(run, threads);
  freeNodes(run.work);
  freeNodes(run.done);
  return result;
}

void ShowFindLogStatus(const char* text) {
  if (!text) {
    gszLastStatus[0] = 0;
    gnLastStatus = 0;
    return;
  }
  if (std::strcmp(text, gszLastStatus) == 0) return;
  char line[100];
  size_t n = std::min(std::strlen(text), sizeof line - 1);
  std::memcpy(line, text, n);
  size_t width = std::max(n, gnLastStatus);
  std::memset(line + n, ' ', width - n);
  line[width] = 0;
  conPutText(gyCmd2, 0, line, gAttrFrames);
  std::snprintf(gszLastStatus, sizeof gszLastStatus, "%s", text);
  gnLastStatus = n;
}

namespace {

// The command's rows: the filter, the branch searched (its start cut to fit) and how to stop.
void showFindLogHeader(WORD pane, const std::u16string& branch) {
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrNormal);
  ShowFindLogStatus(nullptr);
  conPutText(gyCmd1, 0, "FIND & LOG:", gAttrNormal);
  const WCHAR* filterText = gaszSpecLabel[pane][0] ? gaszSpecLabel[pane] : u"*.*";
  conPutTextW(gyCmd1, 12, filterText, gAttrWindow);
  int filterLength = int(wcslen(filterText));
  if (!branch.empty()) {
    int room = int(gnCols) - (filterLength + 13);
    if (filterLength + 17 + int(branch.size()) < int(gnCols)) {
      conPutTextW(gyCmd1, WORD(filterLength + 13), (u"in " + branch).c_str(), gAttrNormal);
    } else if (room > 7) {
      std::u16string tail = branch.substr(branch.size() - std::min<size_t>(branch.size(), size_t(room - 6)));
      conPutTextW(gyCmd1, WORD(filterLength + 13), (u"in ..." + tail).c_str(), gAttrNormal);
    }
  }
  conPutText(gyMsg, 0, "Esc Stop", gAttrNormal);
}

// Searches the disk (or the branch) for files the pane's filter lets through, the count shown
// as it goes; Esc stops it.
FINDLOGRESULT searchForFiles(DISKINFO* pdi, WORD pane, const std::u16string& branch) {
  bool dateTerm = false;
  for (int i = 0; i < gawSpecTerms[pane]; ++i)
    if (gapSpecRecords[pane][i].nKind == FK_DATE) dateTerm = true;
  bool everything = !gafSpecNotAll[pane] && !gafFilterInverted[pane];
  std::u16string start = branch.empty() ? std::u16string{WCHAR(pdi->cDrive), u':'} : branch;
  bool remote = gnRemoteDrives > 0 && gRemoteDrives[pdi->cDrive - 'A'].load() != nullptr;
  return FindLogSearch(
      start.c_str(), branch.empty() ? 0 : gnFindLogLevel, remote, dateTerm,
      [&](const FILEINFO& e) {
        return everything || MatchFilter(gapSpecRecords[pane], gawSpecTerms[pane], &e, gafFilterInverted[pane]) != 0;
      },
      [&](const FINDLOGRESULT& r, const WCHAR* path) {
        if (path) gDisplay.drawPathLine(path);
        char status[100];
        std::snprintf(status, sizeof status, "%u files found in %u directories - %u searched", r.nFiles,
                      unsigned(r.dirs.size()), r.nSearched);
        ShowFindLogStatus(status);
        if (gfAbort) return false;
        if (kbdPoll(0) == KEY_ESC) {
          uiRaiseAbort();
          return false;
        }
        return true;
      },
      PaneFindLogNeeds(pane));
}

// What logging the directories found came to.
struct FoundLogged {
  unsigned logged = 0;
  bool stopped = false;
  SUBDIRINFO* first = nullptr;  // the first directory logged
};

// Logs the directories found, parents before their children and siblings next to each other, the
// count shown as it goes; Esc stops it.
FoundLogged logFoundDirs(DISKINFO* pdi, std::vector<std::u16string>& dirs) {
  FoundLogged done;
  std::sort(dirs.begin(), dirs.end(), [](const std::u16string& a, const std::u16string& b) {
    int c = _wcsicmp(a.c_str(), b.c_str());
    return c ? c < 0 : a < b;
  });
  char status[100];
  std::snprintf(status, sizeof status, "Logging %u directories", unsigned(dirs.size()));
  ShowFindLogStatus(status);
  gfFindLogLogging = TRUE;
  uiClearAbort();
  BOOL nested = StartReadAheadList();
  gfFindLogStoring = TRUE;
  FindLogPathReset();
  DWORD lastStatus = GetTickCount();
  for (const std::u16string& path : dirs) {
    if (GetTickCount() - lastStatus >= kStatusMs) {
      lastStatus = GetTickCount();
      std::snprintf(status, sizeof status, "Logging %u directories - %u done", unsigned(dirs.size()), done.logged);
      ShowFindLogStatus(status);
      if (kbdPoll(0) == KEY_ESC) uiRaiseAbort();
    }
    if (gfAbort) {
      done.stopped = true;
      break;
    }
    SUBDIRINFO* node = FindLogPath(path.c_str());
    if (node && !done.first) done.first = node;
    ++done.logged;
  }
  uiClearAbort();
  gfFindLogStoring = FALSE;
  gfFindLogLogging = FALSE;
  if (pdi->psiRoot->psiChild) RethreadBranch(pdi->psiRoot->psiChild);
  EndReadAheadList(nested, pdi);
  return done;
}

// Tells how the command ended when it found nothing or was stopped.
void tellFindLogOutcome(const FINDLOGRESULT& found, const FoundLogged& done) {
  char message[120] = {};
  unsigned dirs = unsigned(found.dirs.size());
  if (dirs == 0 && found.fStopped)
    std::snprintf(message, sizeof message, "Stopped - no matching files in %u directories searched", found.nSearched);
  else if (dirs == 0)
    std::snprintf(message, sizeof message, "No matching files in %u directories searched", found.nSearched);
  else if (done.stopped)
    std::snprintf(message, sizeof message, "Stopped - %u of the %u directories found logged", done.logged, dirs);
  else if (found.fStopped)
    std::snprintf(message, sizeof message, "Stopped - %u files found in %u directories so far", found.nFiles, dirs);
  if (message[0]) ShowErrorText(0, message);
}

}  // namespace

int FindAndLog() {
  DISKINFO* pdi = gView.pdi;
  if (!pdi || !pdi->psiRoot) return 0;
  WORD pane = gUi.pane;
  std::u16string branch = gszFindLogBranch;
  showFindLogHeader(pane, branch);
  SetBusy(1);
  FINDLOGRESULT found = searchForFiles(pdi, pane, branch);
  FoundLogged done;
  if (!found.dirs.empty()) done = logFoundDirs(pdi, found.dirs);
  RecountAllVolumes();
  SetBusy(0);

  // The cursor goes to the branch searched, else to the first directory logged.
  if (SUBDIRINFO* first = done.first) {
    if (!branch.empty())
      if (SUBDIRINFO* b = FindNodeByPath(branch.c_str(), nullptr, 1)) first = b;
    SetCurrentDir(first);
    SetVolumeSavedPath(pane, first->pszFullName);
    gDisplay.updateDiskStatistics();
  }
  tellFindLogOutcome(found, done);
  return found.dirs.empty() ? 0 : 1;
}
