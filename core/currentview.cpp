// The writers of the current view (gView) and of the panes' state (gaPane): every change to
// either goes through these, so each change has one place to look for.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/filelist.h"
#include "core/model.h"
#include "core/sort.h"

const WCHAR* CurrentDirPath() { return gView.psi ? gView.psi->pszFullName : nullptr; }

bool ViewHasFileList() { return gView.list != nullptr; }

// Sets both halves together; SetCurrentDisk and SetCurrentDir each leave the other half as it was.
void SetCurrentPlace(DISKINFO* disk, SUBDIRINFO* dir) {
  gView.pdi = disk;
  gView.psi = dir;
}

void SetCurrentDisk(DISKINFO* disk) { gView.pdi = disk; }

void SetCurrentDir(SUBDIRINFO* dir) { gView.psi = dir; }

void SetVolumeTreePlace(WORD pane, LONG offset, WORD bar) {
  gView.pdi->Offset[pane] = offset;
  gView.pdi->yBar[pane] = bar;
}

void SetVolumeViewKey(WORD pane, LONG key) { gView.pdi->anViewKey[pane] = key; }

// Does not free the list it replaces. Passing the present pointer with another count, as
// NarrowFileList does, just shortens the view.
void SetViewList(FILELIST* list, LONG count) {
  gView.list = list;
  gView.count = count;
}

// Frees the pointer array but not the entries it points to. With no list this is harmless, since
// free accepts null.
void FreeFileList() {
  std::free(gView.list);
  SetViewList(nullptr, 0);
}

// Expects a list to be present and n to be at most gView.count. Order is kept, and the figures are
// summed again from the kept entries alone.
void NarrowFileList(WORD pane, ENTRYHEAD* const* kept, LONG n) {
  LONG tagged = 0;
  QWORD matchBytes = 0, tagBytes = 0;
  for (LONG i = 0; i < n; ++i) {
    ENTRYHEAD* e = kept[i];
    gView.list->apEntries[i] = e;
    matchBytes += e->qwSize;
    if (IsTagged(e, pane)) ++tagged, tagBytes += e->qwSize;
  }
  // The array has one slot more than the count, for a closing null. With 5 entries narrowed to 3,
  // slots 3, 4 and 5 become null. This needs the old gView.count, so it comes before SetViewList.
  std::fill(gView.list->apEntries + n, gView.list->apEntries + gView.count + 1, nullptr);
  SetListTagFigures(pane, tagged, tagged, tagBytes);
  SetListMatchBytes(pane, matchBytes);
  SetViewList(gView.list, n);
  SetViewFigures(n, n, tagged);
  // Freed last, because the tag and match figures above are written into the list itself.
  if (n == 0) FreeFileList();
}

void SetViewFigures(LONG files, LONG matching, LONG tagged) {
  gView.files = files;
  gView.matching = matching;
  gView.tagged = tagged;
}

void AddViewFigures(LONG files, LONG matching, LONG tagged) {
  gView.files += files;
  gView.matching += matching;
  gView.tagged += tagged;
}

void CountViewTag(LONG step) {
  // A step of -1 at zero is ignored, so single steps cannot make the count negative.
  if (step < 0 && gView.tagged <= 0) return;
  gView.tagged += step;
}

void SetVolumeViewCursor(WORD pane, LONG cursor, LONG firstShown) {
  gView.pdi->anViewCursor[pane] = cursor;
  gView.pdi->anViewFirstShown[pane] = firstShown;
}

void SetVolumeSavedPath(WORD pane, const WCHAR* path) { CopyPathLimited(gView.pdi->szSavedPathname[pane], path); }

void SetVolumeBrowsePlace(const WCHAR* path, LONG offset, WORD bar) {
  CopyPathLimited(gView.pdi->szBrowsePath, path);
  gView.pdi->nBrowseOffset = offset;
  gView.pdi->wBrowseBar = bar;
}

void SetCurrentDiskFree(QWORD bytes) { gView.pdi->qwFree = bytes; }

void SetCurrentDiskLabel(const char* label) {
  // The clearing supplies the final zero: strncpy stops one byte short and adds no terminator when
  // the label fills that space.
  std::memset(gView.pdi->szLabel, 0, sizeof gView.pdi->szLabel);
  std::strncpy(gView.pdi->szLabel, label, sizeof gView.pdi->szLabel - 1);
}

void SetCurrentDiskShownDirs(LONG dirs) { gView.pdi->nDirs = dirs; }

void MarkCurrentDiskChanged() { gView.pdi->bChanged = 1; }

void SetCurrentDirCursor(WORD pane, LONG cursor, LONG firstShown) {
  gView.psi->anFileCursor[pane] = cursor;
  gView.psi->anFileFirstShown[pane] = firstShown;
}

void ClearCurrentDirChanges() { gView.psi->bChangeBits = 0; }

void SetListTagFigures(WORD pane, LONG entries, LONG files, QWORD bytes) {
  gView.list->anTagEntries[pane] = entries;
  gView.list->anTagListFiles[pane] = files;
  gView.list->aqwTagListBytes[pane] = bytes;
}

void AddListTagFigures(WORD pane, LONG entries, LONG files, LONGLONG bytes) {
  gView.list->anTagEntries[pane] += entries;
  gView.list->anTagListFiles[pane] += files;
  // A negative step wraps when converted, and the unsigned sum wraps back: 1000 plus -400 gives
  // 600.
  gView.list->aqwTagListBytes[pane] += QWORD(bytes);
}

void SetListMatchBytes(WORD pane, QWORD bytes) { gView.list->aqwMatchListBytes[pane] = bytes; }

// Changes just the given bits for one pane; the tag counts stay as they are.
void MarkViewEntry(LONG index, WORD pane, BYTE flags, bool on) {
  BYTE& f = gView.list->apEntries[index]->abPaneFlags[pane];
  f = on ? BYTE(f | flags) : BYTE(f & ~flags);
}

// Copies the list pointer too and frees nothing, so the list of the saved view must still exist.
void RestoreView(const VIEWSTATE& view) { gView = view; }

void SetPaneCursor(WORD pane, LONG cursor, LONG firstShown) {
  gaPane[pane].nCursor = cursor;
  gaPane[pane].nFirstShown = firstShown;
}

void SetPaneCursorEntry(WORD pane, ENTRYHEAD* entry) { gaPane[pane].pCursorEntry = entry; }

void SetPaneCursorCell(WORD pane, WORD row, WORD column) {
  gaPane[pane].wCursorRow = row;
  gaPane[pane].wCursorCol = column;
}

// Takes the geometry only; cursor, path and search texts of the pane stay.
void SetPaneLayout(WORD pane, const PANEINFO& from) {
  PANEINFO& p = gaPane[pane];
  p.xLeft = from.xLeft;
  p.yTop = from.yTop;
  p.xText = from.xText;
  p.nColumns = from.nColumns;
  p.nPerPage = from.nPerPage;
  p.nColumnPitch = from.nColumnPitch;
  p.nColumnWidth = from.nColumnWidth;
  p.nNameWidth = from.nNameWidth;
}

void SetPaneSearch(WORD pane, bool dirs, const PANEINFO& from) {
  PANEINFO& p = gaPane[pane];
  // The tree's and the file list's searches are alike fields of the pane: one set is taken.
  auto take = [&](auto name, auto ext, auto text, auto nameLen, auto extLen, auto inExt) {
    // Copies whole arrays, not just up to the first zero, so nothing of an older search remains.
    auto copy = [](auto& to, const auto& in) { std::copy(std::begin(in), std::end(in), std::begin(to)); };
    copy(p.*name, from.*name);
    copy(p.*ext, from.*ext);
    copy(p.*text, from.*text);
    p.*nameLen = from.*nameLen;
    p.*extLen = from.*extLen;
    p.*inExt = from.*inExt;
  };
  if (dirs)
    take(&PANEINFO::szDirSearchName, &PANEINFO::szDirSearchExt, &PANEINFO::szDirSearchText,
         &PANEINFO::bDirSearchNameLen, &PANEINFO::bDirSearchExtLen, &PANEINFO::fDirSearchInExt);
  else
    take(&PANEINFO::szFileSearchName, &PANEINFO::szFileSearchExt, &PANEINFO::szFileSearchText,
         &PANEINFO::bFileSearchNameLen, &PANEINFO::bFileSearchExtLen, &PANEINFO::fFileSearchInExt);
}

void SetPaneShown(WORD pane, DISKINFO* disk, SUBDIRINFO* dir) {
  gaPane[pane].pdiShown = disk;
  gaPane[pane].psiShown = dir;
}

void SetPanePath(WORD pane, const WCHAR* path) {
  WCHAR* to = gaPane[pane].szPath;
  const size_t room = std::size(gaPane[pane].szPath) - 1;
  // The search is bounded by room, so a long path is cut there; after a shorter one the rest, up
  // to room, is zeroed.
  const WCHAR* end = std::find(path, path + room, WCHAR(0));
  std::fill(std::copy(path, end, to), to + room, WCHAR(0));
}

void SetPaneTreeLine(WORD pane, LONG offset, LONG bar) {
  gaPane[pane].nLiveTreeOffset = offset;
  gaPane[pane].wLiveTreeBar = bar;
}

void MarkPane(WORD pane, PaneMark mark, LONG value) {
  PANEINFO& p = gaPane[pane];
  switch (mark) {
    case PaneMark::FileWindow: p.fInFileWindow = value; break;
    case PaneMark::Suspended: p.fWindowSuspended = value; break;
    case PaneMark::TreeVisible: p.fTreeVisible = value; break;
    case PaneMark::SortedOther: p.fArraysSortedOther = value; break;
    case PaneMark::AutoviewPending: p.nAutoviewPending = value; break;
    case PaneMark::WindowAttr: p.bWindowAttr = BYTE(value); break;
  }
}

// Replaces the whole record, including its entry and node pointers, which must still be valid.
void RestorePane(WORD pane, const PANEINFO& record) { gaPane[pane] = record; }
