// The model's memory per entry and the time to sort a large directory by each criterion.
//
// BM_BuildModel builds a volume of 1,000,000 files in 20,100 directories with names like those of
// a real disk (short 8.3 names stored inline, long names stored apart) and reports the heap bytes
// the model uses per file, names included. BM_SortDirectory sorts one directory of 100,000 files
// by each criterion (the argument), from the same shuffled order every time.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/sort.h"
#include "core/tree.h"
#include "model_nodes.h"
#include "platform/wstr.h"

namespace {

const char16_t* const kWords[] = {u"report", u"Quarterly", u"invoice", u"IMG", u"photo", u"backup", u"index",
                                  u"README", u"notes", u"draft", u"final", u"budget", u"meeting", u"DSC",
                                  u"setup", u"config", u"main", u"test", u"summary", u"Projekt"};
const char16_t* const kExtensions[] = {u"txt", u"jpg", u"pdf", u"docx", u"js", u"h", u"cpp", u"xlsx", u"png", u"md"};

// A name as found on disks: about half fit the inline 8.3 form, the rest are long.
std::u16string fileName(std::mt19937& rng) {
  const char16_t* word = kWords[rng() % std::size(kWords)];
  const char16_t* ext = kExtensions[rng() % std::size(kExtensions)];
  switch (rng() % 4) {
    case 0: return qformat(u"%s%u.%s", word, unsigned(rng() % 100), ext);
    case 1: return qformat(u"%s_%08u_%06u.%s", word, unsigned(20000000 + rng() % 9999999), unsigned(rng() % 999999), ext);
    case 2: return qformat(u"%s %s %u.%s", word, kWords[rng() % std::size(kWords)], unsigned(2000 + rng() % 25), ext);
    default: return qformat(u"%.8s.%s", word, ext);
  }
}

FILEINFO* newFiles(SUBDIRINFO* dir, size_t count, std::mt19937& rng) {
  FILEINFO* files = NewFileArray(count);
  for (size_t i = 0; i < count; ++i) {
    SetEntryName(fileName(rng).c_str(), &files[i]);
    files[i].dwOrdinal = DWORD(i + 1);
    files[i].qwSize = rng() % 10000000;
    files[i].stWritten = {PackDate(2000 + rng() % 25, 1 + rng() % 12, 1 + rng() % 28), DWORD(rng() & 0xFFFFFFF)};
    files[i].stCreated = {PackDate(2000 + rng() % 25, 1 + rng() % 12, 1 + rng() % 28), 0};
    SetFileParent(&files[i], dir);
  }
  dir->pFiles = files;
  dir->nFiles = LONG(count);
  dir->bFilesRead = FILES_READ;
  return files;
}

// A volume of topDirs x subDirs directories with filesPerDir files each.
DISKINFO* buildVolume(int topDirs, int subDirs, size_t filesPerDir) {
  std::mt19937 rng(12345);
  auto* pdi = static_cast<DISKINFO*>(ModelCalloc(1, sizeof(DISKINFO)));
  pdi->cDrive = 'C';
  SUBDIRINFO* root = bench_model::NewNode(pdi, nullptr, u"C:\\");
  pdi->psiRoot = root;
  SUBDIRINFO* previousTop = nullptr;
  for (int t = 0; t < topDirs; ++t) {
    SUBDIRINFO* top = bench_model::NewNode(pdi, root, qformat(u"%s %d", kWords[t % std::size(kWords)], t));
    (previousTop ? previousTop->psiNext : root->psiChild) = top;
    previousTop = top;
    SUBDIRINFO* previous = nullptr;
    for (int s = 0; s < subDirs; ++s) {
      SUBDIRINFO* sub = bench_model::NewNode(pdi, top, qformat(u"%s_%04d", kWords[rng() % std::size(kWords)], s));
      (previous ? previous->psiNext : top->psiChild) = sub;
      previous = sub;
      newFiles(sub, filesPerDir, rng);
    }
  }
  RethreadBranch(root->psiChild);
  return pdi;
}

void freeVolume(DISKINFO* pdi) {
  gView.pdi = pdi;
  FreeVolumeTree(pdi);
  std::free(pdi);
}

void BM_BuildModel(benchmark::State& state) {
  const int topDirs = 100, subDirs = 200;
  const size_t filesPerDir = 50;
  for (auto _ : state) {
    size_t before = mallinfo2().uordblks;
    DISKINFO* pdi = buildVolume(topDirs, subDirs, filesPerDir);
    size_t used = mallinfo2().uordblks - before;
    double files = double(topDirs) * subDirs * filesPerDir;
    state.counters["files"] = files;
    state.counters["bytes_per_file"] = double(used) / files;
    state.counters["bytes_per_file_record"] = double(sizeof(FILEINFO));
    state.counters["bytes_per_dir_record"] = double(sizeof(SUBDIRINFO));
    state.PauseTiming();
    freeVolume(pdi);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildModel)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SortDirectory(benchmark::State& state) {
  std::mt19937 rng(777);
  DISKINFO* pdi = buildVolume(1, 1, 100000);
  SUBDIRINFO* dir = pdi->psiRoot->psiChild->psiChild;
  // The records in a shuffled order, parked outside the array (MoveEntryRecord keeps their names
  // right once they are moved back in).
  std::vector<uint32_t> order(100000);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<FILEINFO> shuffled(order.size());
  for (size_t i = 0; i < order.size(); ++i) MoveEntryRecord(&shuffled[i], &dir->pFiles[order[i]]);
  gaSort[0].file = SORTREC{BYTE(state.range(0)), 0, 0, BYTE(state.range(1)), 0};
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < shuffled.size(); ++i) MoveEntryRecord(&dir->pFiles[i], &shuffled[i]);
    state.ResumeTiming();
    SortDirFiles(dir);
  }
  state.SetLabel(state.range(1) ? "ANSI names" : "OEM names");
  freeVolume(pdi);
}
BENCHMARK(BM_SortDirectory)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 14, 1), {0}})
    ->Args({SORT_NAME, 1})
    ->Args({SORT_EXTENSION, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
