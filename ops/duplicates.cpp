// The duplicates finder's worker (its dialog, Alt+F4 in a branch, showall or global list, is
// ops/duplicatesdialog.cpp): the list is sorted so that candidates lie next to each other, walked
// once and narrowed to the files that have a duplicate (or, for unique names, to those that have
// none) by name, by size or by content. Nothing on disk
// changes, no entry is tagged, and the model's flags stay as they were: the walk keeps its marks
// in its own records, and a dropped entry only leaves the list.
#include "ops/duplicates.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/filelist.h"
#include "core/model.h"
#include "core/sort.h"
#include "fs/packdate.h"
#include "ops/bytecompare.h"
#include "ops/fileops.h"
#include "platform/textcompare.h"
#include "ui/busy.h"
#include "ui/keycodes.h"
#include "views/filelist.h"
#include "views/fileview.h"

QWORD DupToleranceBytes(const char* text) {
  constexpr QWORD kMax = ~QWORD(0);
  auto times = [](QWORD a, QWORD b) { return a > kMax / b ? kMax : a * b; };
  QWORD value = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    const QWORD digit = QWORD(*p - '0');
    value = times(value, 10);
    value = value > kMax - digit ? kMax : value + digit;
  }
  if (std::strpbrk(text, "kK")) value = times(value, 1024);
  if (std::strpbrk(text, "mM")) value = times(value, 1024000);
  return value;
}

namespace {

using Mode = DuplicateMode;

int foldCompare(std::u16string_view a, std::u16string_view b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), int(a.size()), b.data(), int(b.size())) -
         CSTR_EQUAL;
}

const DISKINFO* diskOf(const ENTRYHEAD* e) {
  const SUBDIRINFO* dir = EntryParent(e);
  return dir ? dir->pdi : nullptr;
}

// The path of the entry's directory without its "X:".
std::u16string_view pathAfterDrive(const ENTRYHEAD* e) {
  const SUBDIRINFO* dir = EntryParent(e);
  const WCHAR* p = dir && dir->pszFullName ? dir->pszFullName : u"";
  std::u16string_view path(p);
  return path.size() >= 2 && path[1] == u':' ? path.substr(2) : path;
}

int nameOrder(const ENTRYHEAD* a, const ENTRYHEAD* b) {
  EntryNameBuf x, y;
  return foldCompare(EntryNameView(a, x), EntryNameView(b, y));
}

// Entries of one name group: equal names, and for matching paths also equal directory paths.
int groupOrder(const ENTRYHEAD* a, const ENTRYHEAD* b, int scope) {
  if (int c = nameOrder(a, b)) return c;
  return scope == 3 ? foldCompare(pathAfterDrive(a), pathAfterDrive(b)) : 0;
}

// The name sort leaves names that are equal without case side by side in most orders; a stable
// pass by the groups' own order makes sure of it and keeps the sort's order inside each group.
int gGroupScope = 0;
int gGroupSign = 1;
int groupSortOrder(const ENTRYHEAD* a, const ENTRYHEAD* b) { return gGroupSign * groupOrder(a, b, gGroupScope); }

void groupNames(ENTRYHEAD** slots, LONG n, int scope, bool descending) {
  if (n < 2) return;
  auto* work = static_cast<ENTRYHEAD**>(std::malloc(size_t(n) * sizeof(ENTRYHEAD*)));
  gGroupScope = scope;
  gGroupSign = descending ? -1 : 1;
  if (work) {
    MergeSortList(slots, size_t(n), work, groupSortOrder);
    std::free(work);
  } else {
    std::stable_sort(slots, slots + n, [](const ENTRYHEAD* a, const ENTRYHEAD* b) { return groupSortOrder(a, b) < 0; });
  }
}

using StampOrder = int (*)(const PACKEDSTAMP*, const PACKEDSTAMP*);

// The walk over a copy of the sorted list's slots: a dropped entry's slot is emptied, and the list
// takes the survivors at the end. `stopped` is set when Esc ended the walk; entries not reached stay.
struct Walk {
  ENTRYHEAD** slots;
  LONG n;
  DuplicatesReport& report;
  bool zeroByteFiles;  // files of size 0 take part
  bool stopped = false;

  bool aborted() {
    if (gfAbort) stopped = true;
    return stopped;
  }
  void drop(LONG from, LONG to) { std::fill(slots + from, slots + to, nullptr); }
};

// ---- Name modes ----

// Keeps the entries of the group whose written time another entry of the group shares: runs of
// equal time (by `same`, against each run's first entry) of two or more.
void keepIdenticalTimes(Walk& w, LONG from, LONG to, StampOrder same) {
  std::vector<LONG> byTime(size_t(to - from));
  for (LONG k = from; k < to; ++k) byTime[size_t(k - from)] = k;
  std::stable_sort(byTime.begin(), byTime.end(), [&](LONG a, LONG b) {
    return qioCompareStamps(&w.slots[a]->stWritten, &w.slots[b]->stWritten) < 0;
  });
  for (size_t r = 0; r < byTime.size();) {
    size_t end = r + 1;
    while (end < byTime.size() && same(&w.slots[byTime[r]]->stWritten, &w.slots[byTime[end]]->stWritten) == 0) ++end;
    if (end - r == 1) w.slots[byTime[r]] = nullptr;
    r = end;
  }
}

// Keeps the entries with the latest (newest) or earliest written time of the group; a group whose
// times are all equal goes.
void keepExtremeTimes(Walk& w, LONG from, LONG to, StampOrder order, bool newest) {
  LONG lo = from, hi = from;
  for (LONG k = from + 1; k < to; ++k) {
    if (order(&w.slots[k]->stWritten, &w.slots[lo]->stWritten) < 0) lo = k;
    if (order(&w.slots[k]->stWritten, &w.slots[hi]->stWritten) > 0) hi = k;
  }
  if (order(&w.slots[lo]->stWritten, &w.slots[hi]->stWritten) == 0) return w.drop(from, to);
  const PACKEDSTAMP keep = w.slots[newest ? hi : lo]->stWritten;
  for (LONG k = from; k < to; ++k)
    if (order(&w.slots[k]->stWritten, &keep) != 0) w.slots[k] = nullptr;
}

// A group of equal names is a group of duplicates when it has two entries or more and, across
// drives or at matching paths, lies on two disks or more.
bool isDuplicateGroup(const Walk& w, LONG from, LONG to, int scope) {
  if (to - from < 2) return false;
  if (scope < 2) return true;
  for (LONG k = from + 1; k < to; ++k)
    if (diskOf(w.slots[k]) != diskOf(w.slots[from])) return true;
  return false;
}

void walkNames(Walk& w, Mode mode, int scope, StampOrder same) {
  for (LONG i = 0; i < w.n && !w.aborted();) {
    LONG end = i + 1;
    while (end < w.n && groupOrder(w.slots[i], w.slots[end], scope) == 0) ++end;
    if (!isDuplicateGroup(w, i, end, scope)) {
      if (mode != Mode::Unique) w.drop(i, end);
    } else if (mode == Mode::Unique) {
      w.drop(i, end);
    } else if (mode == Mode::Identical) {
      keepIdenticalTimes(w, i, end, same);
    } else if (mode == Mode::Newest || mode == Mode::Oldest) {
      keepExtremeTimes(w, i, end, same, mode == Mode::Newest);
    }
    i = end;
  }
}

// ---- Content and size ----

// Whether two listed files hold the same bytes; a file that cannot be read is equal to none.
// Esc stops the walk.
bool sameBytes(Walk& w, const ENTRYHEAD* a, const ENTRYHEAD* b) {
  WCHAR first[MAX_PATH_CHARS + 1], second[MAX_PATH_CHARS + 1];
  if (!GetEntryPath(first, a) || !GetEntryPath(second, b)) return false;
  const int r = CompareFileBytes(first, second, w.report.byteCompare(), a->qwSize == b->qwSize ? LONGLONG(a->qwSize) : -1);
  if (r == COMPARE_CANCELLED) w.stopped = true;
  return r == COMPARE_EQUAL;
}

// One candidate of a run of equal size: the key of its first block, its place in the run and
// whether it was found equal to an earlier one.
struct Candidate {
  uint32_t key;
  uint32_t pos : 31;
  uint32_t equal : 1;
};
static_assert(sizeof(Candidate) == 8);

// The run [from, to) of files of one size above 0: each file not yet found equal is compared with
// every later one of the same first-block key that is not either; a file equal to none goes.
// The keys only spare compares between files that differ in their first block.
void walkRun(Walk& w, LONG from, LONG to) {
  if (to - from == 2) {
    const bool equal = sameBytes(w, w.slots[from], w.slots[from + 1]);
    if (!equal && !w.stopped) w.drop(from, to);
    return;
  }
  std::vector<Candidate> run;
  run.reserve(size_t(to - from));
  for (LONG k = from; k < to; ++k) {
    if (w.aborted()) return;
    WCHAR path[MAX_PATH_CHARS + 1];
    DWORD key = 0;
    if (GetEntryPath(path, w.slots[k]) && FirstBlockKey(path, &key))
      run.push_back({key, uint32_t(k - from), 0});
    else
      w.slots[k] = nullptr;  // cannot be read: equal to none
  }
  std::sort(run.begin(), run.end(),
            [](const Candidate& a, const Candidate& b) { return a.key != b.key ? a.key < b.key : a.pos < b.pos; });
  for (size_t g = 0; g < run.size();) {
    size_t h = g + 1;
    while (h < run.size() && run[h].key == run[g].key) ++h;
    for (size_t a = g; a < h; ++a) {
      if (run[a].equal) continue;
      bool found = false;
      for (size_t b = a + 1; b < h; ++b) {
        if (run[b].equal) continue;
        if (sameBytes(w, w.slots[from + LONG(run[a].pos)], w.slots[from + LONG(run[b].pos)])) run[b].equal = 1, found = true;
        if (w.stopped) return;
      }
      if (!found) w.slots[from + LONG(run[a].pos)] = nullptr;
    }
    g = h;
  }
}

void walkBinary(Walk& w) {
  for (LONG i = 0; i < w.n && !w.aborted();) {
    const QWORD size = w.slots[i]->qwSize;
    LONG end = i + 1;
    while (end < w.n && w.slots[end]->qwSize == size) ++end;
    if (size == 0) {
      if (!w.zeroByteFiles || end - i < 2) w.drop(i, end);  // files of size 0 are all equal
    } else if (end - i == 1) {
      w.drop(i, end);
    } else {
      walkRun(w, i, end);
    }
    if (!w.stopped) i = end;
  }
}

// Runs of equal size, or with a tolerance of sizes within it of the run's first entry; with a
// tolerance the next run starts at the last member, so that runs chain. Files of size 0 take no
// part when they are left out.
void walkSizes(Walk& w, QWORD tolerance) {
  std::vector<bool> marked(size_t(w.n));
  auto counts = [&](const ENTRYHEAD* e) { return w.zeroByteFiles || e->qwSize != 0; };
  auto near = [&](const ENTRYHEAD* a, const ENTRYHEAD* b) {
    const QWORD d = a->qwSize > b->qwSize ? a->qwSize - b->qwSize : b->qwSize - a->qwSize;
    return d <= tolerance;
  };
  for (LONG i = 0; i < w.n && !w.aborted();) {
    w.report.itemDone();
    if (!counts(w.slots[i])) {
      w.slots[i++] = nullptr;
      continue;
    }
    LONG j = i + 1;
    for (; j < w.n && counts(w.slots[j]) && near(w.slots[i], w.slots[j]); ++j) marked[size_t(j)] = true;
    if (j > i + 1) {
      i = tolerance ? j - 1 : j;
    } else {
      if (!marked[size_t(i)]) w.slots[i] = nullptr;
      ++i;
    }
  }
}

// ---- The end ----

// The survivors, in their order, are the list now.
void compact(Walk& w) {
  const auto end = std::remove(w.slots, w.slots + w.n, nullptr);
  NarrowFileList(gUi.pane, w.slots, LONG(end - w.slots));
}

// "All files": the pane's whole list again.
KEYCODE allFiles(DuplicatesReport& report) {
  if (gafDuplicatesList[gUi.pane]) {
    SetDuplicatesList(gUi.pane, 0);
    FreeFileList();
    BuildGlobalFileList(gaUiPane[gUi.pane].taggedOnly, 0, 0);
    report.listKind();
  }
  return WindowAction::Refresh;
}

KEYCODE narrow(const DUPLICATESREQUEST& request, DuplicatesReport& report) {
  const Mode mode = request.mode;
  const int scope = request.scope;
  SORTREC rec = gaSort[gUi.pane].pActive ? *gaSort[gUi.pane].pActive : gaSort[gUi.pane].file;
  const bool byContent = mode == Mode::Binary || mode == Mode::Size;
  const QWORD tolerance = mode == Mode::Size ? request.tolerance : 0;
  const StampOrder same = qioCompareStampsConfigured;
  if (byContent) {
    if (rec.bCriterion != SORT_SIZE) rec.bCriterion = SORT_SIZE, rec.fDescending = 1;
    report.progressStart(mode == Mode::Binary && gView.list ? LONGLONG(gView.list->aqwMatchListBytes[gUi.pane]) : gView.count);
  } else {
    rec.bCriterion = scope >= 2 ? SORT_NAME_DATE_PATH : SORT_NAME_DATE;
  }
  rec.fByPath = 0;
  SetActiveSort(gUi.pane, rec);
  SortFileList();
  report.busy(true);
  std::vector<ENTRYHEAD*> slots(gView.list ? gView.list->apEntries : nullptr,
                                gView.list ? gView.list->apEntries + gView.count : nullptr);
  Walk w{slots.data(), LONG(slots.size()), report, request.zeroByteFiles};
  if (mode == Mode::Binary) {
    LONGLONG pairs = 0;
    for (LONG k = 0; k + 1 < w.n; ++k)
      pairs += w.slots[k]->qwSize == w.slots[k + 1]->qwSize ? LONGLONG(w.slots[k]->qwSize) : 65535;
    report.progressStart(pairs);
  }
  if (!byContent) groupNames(w.slots, w.n, scope, rec.fDescending != 0);
  if (w.n) {
    if (mode == Mode::Binary) walkBinary(w);
    else if (mode == Mode::Size) walkSizes(w, tolerance);
    else walkNames(w, mode, scope, same);
    compact(w);
  }
  if (byContent) report.progressEnd(mode == Mode::Binary && !w.stopped);
  if (w.stopped) uiClearAbort();
  report.sortOrder();
  if (gView.count) {
    SetDuplicatesList(gUi.pane, 1);
    report.listKind();
  }
  report.busy(false);
  return gView.count ? KEY_HOME : KEY_ESC;
}

}  // namespace

int CompareDuplicatePair(LONG a, LONG b, int scope) {
  const ENTRYHEAD* x = gView.list->apEntries[a];
  const ENTRYHEAD* y = gView.list->apEntries[b];
  if (int c = nameOrder(x, y)) return c;
  if (scope < 2) return 0;
  if (diskOf(x) == diskOf(y)) return -1;
  return scope == 2 ? 0 : foldCompare(pathAfterDrive(x), pathAfterDrive(y));
}

KEYCODE RunDuplicates(const DUPLICATESREQUEST& request, DuplicatesReport& report) {
  return request.mode == DuplicateMode::AllFiles ? allFiles(report) : narrow(request, report);
}
