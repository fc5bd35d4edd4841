// Drawing a file window and moving its cursor on global lists of 1,000 and 1,000,000 entries.
//
// BM_DrawPage draws one full page (200 x 60 screen, display mode 3: eight columns of 54 rows)
// from the middle of the list; BM_PageDown moves the cursor from the last slot of a page in the
// middle one page down (PgDn, which draws the new page); BM_JumpToEntry moves the
// cursor to an entry far down the list (MoveFileCursorTo, as the commands that walk the tagged
// entries and the typed position do). Each cost should not depend on the list's size.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/filelist.h"
#include "core/layout.h"
#include "core/model.h"
#include "core/treelines.h"
#include "platform/console.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelayout.h"

namespace {

// dirs directories of 1,000 files each, kept for the whole run.
std::vector<ENTRYHEAD*> makeEntries(int dirs) {
  std::vector<ENTRYHEAD*> entries;
  auto* pdi = static_cast<DISKINFO*>(ModelCalloc(1, sizeof(DISKINFO)));
  pdi->cDrive = 'C';
  SUBDIRINFO* root = NewDirNode(u"C:\\");
  root->psiParent = root;
  root->pdi = pdi;
  pdi->psiRoot = root;
  for (int d = 0; d < dirs; ++d) {
    SUBDIRINFO* dir = NewDirNode(qformat(u"C:\\folder %04d", d));
    dir->psiParent = root;
    dir->wLevel = 1;
    dir->pdi = pdi;
    FILEINFO* files = NewFileArray(1000);
    for (int i = 0; i < 1000; ++i) {
      SetEntryName(qformat(u"document number %06d of the archive.txt", d * 1000 + i).c_str(), &files[i]);
      files[i].dwOrdinal = DWORD(i + 1);
      files[i].qwSize = QWORD(i) * 7919;
      SetFileParent(&files[i], dir);
      files[i].abPaneFlags[0] = PF_MATCH;
      entries.push_back(&files[i]);
    }
    dir->pFiles = files;
  }
  return entries;
}

FILELIST* listOf(const std::vector<ENTRYHEAD*>& entries) {
  auto* list = static_cast<FILELIST*>(ModelCalloc(1, sizeof(FILELIST) + entries.size() * sizeof(ENTRYHEAD*)));
  for (size_t i = 0; i < entries.size(); ++i) list->apEntries[i] = entries[i];
  return list;
}

FILELIST* listFor(int64_t size) {
  static FILELIST* small = nullptr;
  static FILELIST* large = nullptr;
  FILELIST*& list = size <= 1000 ? small : large;
  if (!list) list = listOf(makeEntries(size <= 1000 ? 1 : 1000));
  return list;
}

void openWindow(int64_t size) {
  conHeadlessReset(200, 60);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  gAttrWindow = 0x1E;
  gAttrBar = 0x70;
  gScreenState = SCREEN_FILES;
  gaUiPane[0].viewMode = VIEW_GLOBAL;
  gUi.pane = 0;
  gUi.split = FALSE;
  gUi.fileDisplay = FD_NAMES;
  gaPane[0].fTreeVisible = 0;
  gConsoleOptions.bTitleFlags = 0x10;  // no path line: the page and the cursor are what is measured
  gView.list = listFor(size);
  gView.count = LONG(size);
  LayoutFileWindow(-1);
}

void BM_DrawPage(benchmark::State& state) {
  openWindow(state.range(0));
  gnFirstShown = gView.count / 2;
  for (auto _ : state) benchmark::DoNotOptimize(DrawFileList(0, 0, -1));
  state.counters["entries"] = double(gView.count);
  state.counters["per_page"] = double(gaPane[0].nPerPage);
}
BENCHMARK(BM_DrawPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_PageDown(benchmark::State& state) {
  openWindow(state.range(0));
  const PANEINFO& pane = gaPane[0];
  for (auto _ : state) {
    // The cursor on the page's last slot, so that PgDn scrolls a whole page and draws it.
    gnFirstShown = gView.count / 2 - pane.nPerPage;
    int row = gwFileRows - 1, column = (pane.nColumns - 1) * pane.nColumnPitch;
    benchmark::DoNotOptimize(FileCursorKey(KEY_PGDN, &row, &column));
  }
  state.counters["entries"] = double(gView.count);
}
BENCHMARK(BM_PageDown)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_JumpToEntry(benchmark::State& state) {
  openWindow(state.range(0));
  int row = 0, column = 0;
  for (auto _ : state) {
    gnFirstShown = 0;
    row = column = 0;
    benchmark::DoNotOptimize(MoveFileCursorTo(&row, &column, gView.count - 10, 0, nullptr));
  }
  state.counters["entries"] = double(gView.count);
}
BENCHMARK(BM_JumpToEntry)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
