// Find and Log: searches the current drive, or one branch of it, for files that match the current
// pane's filter without logging the drive, then logs exactly the directories that hold such files
// and the directories on the way to them.
//
// The search runs on 2 to 8 worker threads (the processors, clamped; none on a remote drive) that
// read directories from one work list (a stack: the search goes depth-first) into listing buffers,
// while the main thread filters the listings; the model is changed by the main thread alone.
// Workers wait on a condition variable while the work list is empty.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "commands/filterprompt.h"  // gszFindLogBranch, gnFindLogLevel, gfFindLogRequest
#include "core/model.h"

extern BOOL gfFindLogLogging;  // the found directories are being logged (no Esc polling)
extern BOOL gfFindLogStoring;  // the logged directories are stored (no recount, no rethreading)
// Workers for a search: 0 by the processors (2 to 8), -1 none (tests and benchmarks).
extern int gnFindLogWorkersWanted;

// Searches gView.pdi with the filter of the current pane, logs the directories found and puts
// the tree cursor on the first of them (or on the branch's node). 1 when a directory held a
// matching file, else 0.
[[nodiscard]] int FindAndLog();

// One record of a listing buffer, laid end to end at multiples of 8 bytes. The fields past the
// attributes are not naturally aligned: read them with memcpy.
struct FINDLOGENTRY {
  static constexpr size_t kAttributes = 0, kSizeHigh = 4, kSizeLow = 8, kCreated = 12, kAccessed = 20, kWritten = 28,
                          kLength = 36, kName = 38;
};

// One directory to search: allocated zero-filled with room for its path.
struct FINDLOGDIR {
  FINDLOGDIR* pNext;
  int nLevel;
  int fSubdirsQueued;
  BYTE* pListing;
  QWORD cbUsed;
  QWORD cbCapacity;
  WCHAR szPath[1];
};

// Builds a node "parent\name" (a root is "X:" with an empty name). Out of memory is fatal.
[[nodiscard]] FINDLOGDIR* FindLogNewDir(const WCHAR* parent, const WCHAR* name, int level);
void FindLogFreeDir(FINDLOGDIR* dir);
// Appends one record to a node's listing (the buffer doubles when full).
void FindLogKeep(FINDLOGDIR* dir, const WIN32_FIND_DATAW& fd);

// What a search must know of a file, by its name alone, to test it: Nothing (it cannot match and
// stays out of the listing), Name (the name decides; its facts are not read) or Facts (its size,
// attributes and times are read for the test).
enum class FindLogNeed { Nothing, Name, Facts };
// The need of a file name. Workers call it, so it reads nothing another thread writes.
using FindLogNeeds = std::function<FindLogNeed(const WCHAR* name)>;
// The needs of a pane's filter: the name decides unless the filter compares sizes or dates; a
// filter that is not inverted leaves out every name its name terms refuse.
FindLogNeeds PaneFindLogNeeds(WORD pane);

// What a search found: the directories with at least one matching file (in the order found), the
// matching files, the directories searched, and whether it was stopped.
struct FINDLOGRESULT {
  std::vector<std::u16string> dirs;
  unsigned nFiles = 0;
  unsigned nSearched = 0;
  bool fStopped = false;
};
// The search itself, without the screen: from a start path ("X:" for the drive root) at a level;
// `matches` tests a file entry (its parent node carries the directory's path); `tick` runs on the
// main thread at most every 75 ms with the counts so far and the path of the directory handled
// last, and stops the search when it returns false. With `needs` the directories are listed by
// name (folders whole) and a file's facts are read only when its need says so: `matches` must then
// decide a Name file without its facts; without it every entry is listed whole.
FINDLOGRESULT FindLogSearch(const WCHAR* start, int level, bool remote, bool wantTimes,
                            const std::function<bool(const FILEINFO&)>& matches,
                            const std::function<bool(const FINDLOGRESULT&, const WCHAR*)>& tick,
                            const FindLogNeeds& needs = nullptr);

// Makes the logged tree reach one found directory (paths given in sorted order): its node, or null.
[[nodiscard]] SUBDIRINFO* FindLogPath(const WCHAR* path);
// Forgets the sibling remembered by FindLogPath between paths.
void FindLogPathReset();
// The status line (row gyCmd2) when it changed; null forgets the previous text.
void ShowFindLogStatus(const char* text);
