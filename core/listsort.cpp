// Sorting the current file list (gView.list) in place: the view's own sort, and the stable merge
// sort it and the duplicate finder's grouping use.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "core/filelist.h"
#include "core/sort.h"
#include "ui/busy.h"

// Sorts arrays of entry pointers in place, so the entries themselves never move. The list is cut
// into ascending runs, short ones are grown by insertion, and neighbouring runs are merged through
// the work array. Entries that compare equal keep their order. The current list goes through this
// sort when the work array can be allocated, while the sort by depth uses std::sort.
void MergeSortList(ENTRYHEAD** a, size_t n, ENTRYHEAD** work, EntryCompare compare) {
  if (n < 2) return;
  // For 1000 entries the halving gives 62 with a bit lost, so runs have at least 63 entries and 16
  // of them cover the list. Below 64 entries the whole list is one run.
  size_t minRun = n;
  {
    size_t r = 0;
    while (minRun >= 64) {
      r |= minRun & 1;
      minRun >>= 1;
    }
    minRun += r;
  }
  struct Run {
    size_t base, length;
  };
  std::vector<Run> runs;
  // Merges runs i and i + 1: only the part of A greater than B's first entry and the part of B
  // less than A's last entry move; A's entry goes first when two compare equal.
  auto mergeAt = [&](size_t i) {
    Run& ra = runs[i];
    // A copy, because the erase below moves the later runs down.
    const Run rb = runs[i + 1];
    ENTRYHEAD** A = a + ra.base;
    ENTRYHEAD** B = a + rb.base;
    ra.length += rb.length;
    runs.erase(runs.begin() + ptrdiff_t(i) + 1);
    size_t lenA = size_t(B - A), lenB = rb.length;
    if (compare(A[lenA - 1], B[0]) <= 0) return;
    size_t from =
        size_t(std::upper_bound(A, A + lenA, B[0], [&](ENTRYHEAD* x, ENTRYHEAD* y) { return compare(x, y) < 0; }) - A);
    size_t upto = size_t(
        std::lower_bound(B, B + lenB, A[lenA - 1], [&](ENTRYHEAD* x, ENTRYHEAD* y) { return compare(x, y) < 0; }) - B);
    size_t left = lenA - from;
    // Only A's part is saved, so work may need nearly n places. Writing cannot overtake B's unread
    // entries, and B's rest already stands in place.
    std::copy(A + from, A + lenA, work);
    ENTRYHEAD** out = A + from;
    size_t i1 = 0, j = 0;
    while (i1 < left && j < upto) *out++ = compare(B[j], work[i1]) < 0 ? B[j++] : work[i1++];
    while (i1 < left) *out++ = work[i1++];
  };
  size_t lo = 0;
  while (lo < n) {
    size_t hi = lo + 1;
    if (hi < n) {
      // Only a strictly falling run is reversed; with equal entries in it, the reversal would swap
      // them.
      if (compare(a[hi++], a[lo]) < 0) {
        while (hi < n && compare(a[hi], a[hi - 1]) < 0) ++hi;
        std::reverse(a + lo, a + hi);
      } else {
        while (hi < n && compare(a[hi], a[hi - 1]) >= 0) ++hi;
      }
    }
    size_t end = std::min(n, lo + std::max(minRun, hi - lo));
    for (; hi < end; ++hi) {
      ENTRYHEAD* x = a[hi];
      ENTRYHEAD** at =
          std::upper_bound(a + lo, a + hi, x, [&](ENTRYHEAD* v, ENTRYHEAD* w) { return compare(v, w) < 0; });
      std::move_backward(at, a + hi, a + hi + 1);
      *at = x;
    }
    runs.push_back({lo, end - lo});
    lo = end;
    while (runs.size() > 1) {
      size_t k = runs.size() - 2;
      // Lengths 100, 60, 50 break the rule (100 <= 110): 60 and 50 merge to 110, then 100 and 110
      // to 210.
      if ((k > 0 && runs[k - 1].length <= runs[k].length + runs[k + 1].length) ||
          (k > 1 && runs[k - 2].length <= runs[k - 1].length + runs[k].length)) {
        if (runs[k - 1].length < runs[k + 1].length) --k;
        mergeAt(k);
      } else if (runs[k].length <= runs[k + 1].length) {
        mergeAt(k);
      } else {
        break;
      }
    }
  }
  while (runs.size() > 1) {
    size_t k = runs.size() - 2;
    if (k > 0 && runs[k - 1].length < runs[k + 1].length) --k;
    mergeAt(k);
  }
}

void SortFileList() {
  if (!gView.list || gView.count < 2) return;
  SetBusy(1);
  size_t n = size_t(gView.count);
  auto* work = static_cast<ENTRYHEAD**>(std::malloc(n * sizeof(ENTRYHEAD*)));
  if (work) {
    MergeSortList(gView.list->apEntries, n, work, CompareFileEntries);
    std::free(work);
  } else {
    // Without the work array, entries that compare equal may change places.
    std::sort(gView.list->apEntries, gView.list->apEntries + n,
              [](const ENTRYHEAD* x, const ENTRYHEAD* y) { return CompareFileEntries(x, y) < 0; });
  }
  SetBusy(0);
}

void SortFileListByDepth() {
  if (!gView.list || gView.count < 2) return;
  std::sort(gView.list->apEntries, gView.list->apEntries + gView.count,
            [](const ENTRYHEAD* x, const ENTRYHEAD* y) { return x->wLevel < y->wLevel; });
}
