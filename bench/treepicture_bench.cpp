// The tree picture and the file list's sort on large volumes.
//
// BM_RebuildPicture rebuilds the tree picture (showtree) of a volume of about 1,000 or 1,000,000
// folders, without a size column (argument 2: 0) and with the branch byte column (2), and reports
// the picture's heap bytes per folder. BM_PaintScreen paints one 200 x 60 screen of tree rows
// from the middle of the picture: its cost should not depend on the volume's size.
// BM_SortGlobalList sorts a global list of 1,000,000 files (1,000 directories of 1,000 files, each
// directory in name order, as a global list is built) by name (argument 0) or size (3), with the
// list's merge sort (argument 2: 0) and with std::stable_sort on the same pointers and comparator.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/layout.h"
#include "core/model.h"
#include "core/sort.h"
#include "core/tree.h"
#include "model_nodes.h"
#include "platform/console.h"
#include "platform/wstr.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/treepaint.h"

namespace {

FILEINFO gLeafFiles[2];  // one file shared by every leaf folder, so branch sums have work to do

// A volume of fanout^3 leaf folders under fanout^2 and fanout folders (kept for the whole run).
DISKINFO* buildVolume(int fanout) {
  auto* pdi = static_cast<DISKINFO*>(ModelCalloc(1, sizeof(DISKINFO)));
  pdi->cDrive = 'C';
  SUBDIRINFO* root = bench_model::NewNode(pdi, nullptr, u"C:\\");
  pdi->psiRoot = root;
  gLeafFiles[0].qwSize = 4096;
  gLeafFiles[0].szShortName[0] = u'f';
  std::vector<SUBDIRINFO*> level{root};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<SUBDIRINFO*> next;
    for (SUBDIRINFO* parent : level) {
      SUBDIRINFO* previous = nullptr;
      for (int i = 0; i < fanout; ++i) {
        SUBDIRINFO* n = bench_model::NewNode(pdi, parent, qformat(u"folder name %04d", i));
        (previous ? previous->psiNext : parent->psiChild) = n;
        previous = n;
        parent->nSubdirs += 1;
        if (depth == 2) {
          n->pFiles = gLeafFiles;
          n->bFilesRead = FILES_READ;
          n->nFiles = 1;
          n->qwBytes = 4096;
        }
        next.push_back(n);
      }
    }
    level.swap(next);
  }
  RethreadBranch(root->psiChild);
  return pdi;
}

DISKINFO* volumeOf(int fanout) {
  static DISKINFO* small = nullptr;
  static DISKINFO* large = nullptr;
  DISKINFO*& v = fanout == 10 ? small : large;
  if (!v) v = buildVolume(fanout);
  return v;
}

void openScreen() {
  conHeadlessReset(200, 60);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  gnRows = 60;
  gnCols = 200;
  gyTreeEnd = 57;
  gwTreeWidth = 177;
  gScreenState = SCREEN_NONE;
}

// 10 gives 1,110 folders, 100 gives 1,010,100.
int fanoutFor(int64_t folders) { return folders <= 1000 ? 10 : 100; }

void BM_RebuildPicture(benchmark::State& state) {
  openScreen();
  gView.pdi = volumeOf(fanoutFor(state.range(0)));
  gHistToggles.bTreeSizeColumn = BYTE(state.range(1));
  for (auto _ : state) showtree();
  double folders = double(gView.pdi->nDirs + 1);
  state.counters["folders"] = folders;
  state.counters["bytes_per_folder"] = double(TreePictureBytes(0)) / folders;
  gHistToggles.bTreeSizeColumn = 0;
}
BENCHMARK(BM_RebuildPicture)->ArgsProduct({{1000, 1000000}, {0, 2}})->Unit(benchmark::kMillisecond);

void BM_PaintScreen(benchmark::State& state) {
  openScreen();
  gView.pdi = volumeOf(fanoutFor(state.range(0)));
  gHistToggles.bTreeSizeColumn = BYTE(state.range(1));
  showtree();
  DWORD first = DWORD(gView.pdi->nDirs / 2);
  for (auto _ : state) benchmark::DoNotOptimize(PaintTreeLines(first));
  state.counters["folders"] = double(gView.pdi->nDirs + 1);
  gHistToggles.bTreeSizeColumn = 0;
}
BENCHMARK(BM_PaintScreen)->ArgsProduct({{1000, 1000000}, {0, 2}})->Unit(benchmark::kMicrosecond);

const char16_t* const kWords[] = {u"report", u"Quarterly", u"invoice", u"IMG", u"photo", u"backup", u"index",
                                  u"README", u"notes", u"draft", u"final", u"budget", u"meeting", u"DSC"};

// 1,000 directories of 1,000 files, each array in name order, listed one directory after another.
std::vector<ENTRYHEAD*>& globalList() {
  static std::vector<ENTRYHEAD*> list;
  if (!list.empty()) return list;
  std::mt19937 rng(4242);
  auto* pdi = static_cast<DISKINFO*>(ModelCalloc(1, sizeof(DISKINFO)));
  pdi->cDrive = 'C';
  SUBDIRINFO* root = bench_model::NewNode(pdi, nullptr, u"C:\\");
  pdi->psiRoot = root;
  gaSort[0].file = SORTREC{SORT_NAME, 0, 0, 0, 0};
  for (int d = 0; d < 1000; ++d) {
    SUBDIRINFO* dir = bench_model::NewNode(pdi, root, qformat(u"dir%04d", d));
    FILEINFO* files = NewFileArray(1000);
    for (int i = 0; i < 1000; ++i) {
      std::u16string name = qformat(u"%s %u.dat", kWords[rng() % std::size(kWords)], unsigned(rng() % 100000));
      SetEntryName(name.c_str(), &files[i]);
      files[i].dwOrdinal = DWORD(i + 1);
      files[i].qwSize = rng() % 100000000;
      SetFileParent(&files[i], dir);
    }
    dir->pFiles = files;
    SortFileEntries(files, 1000, gaSort[0].file, gaSort[0].dir);
    for (int i = 0; i < 1000; ++i) list.push_back(&files[i]);
  }
  return list;
}

void BM_SortGlobalList(benchmark::State& state) {
  const std::vector<ENTRYHEAD*>& source = globalList();
  gUi.pane = 0;
  gaSort[0].file = SORTREC{BYTE(state.range(0)), 0, 0, 0, 0};
  std::vector<ENTRYHEAD*> list, work(source.size());
  for (auto _ : state) {
    state.PauseTiming();
    list = source;
    state.ResumeTiming();
    if (state.range(1) == 0)
      MergeSortList(list.data(), list.size(), work.data(), CompareFileEntries);
    else
      std::stable_sort(list.begin(), list.end(),
                       [](const ENTRYHEAD* a, const ENTRYHEAD* b) { return CompareFileEntries(a, b) < 0; });
  }
  state.SetLabel(std::string(state.range(0) == SORT_NAME ? "by name, " : "by size, ") +
                 (state.range(1) == 0 ? "merge sort" : "std::stable_sort"));
}
BENCHMARK(BM_SortGlobalList)->ArgsProduct({{SORT_NAME, SORT_SIZE}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
