// Saving and loading a logged volume of about 1,000,000 files as a saved volume file, next to
// logging the same tree from disk: the time of each, the file's bytes per entry, and the ratio of
// logging to loading (goal: loading at least five times faster).
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/treegen.h"
#include "commands/commandhooks.h"
#include "commands/qlogdialog.h"
#include "commands/qlogfile.h"
#include "core/logging.h"
#include "core/ring.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The tree (QDR_BENCH_FILES files, 1,000,000 by default; kept in QDR_BENCH_TREE when set) on
// drive L:, the saved file in a temporary folder of its own on drive S:.
struct Tree : treegen::BenchTree {
  std::string folder;
  Tree() : BenchTree("qdrqlogbench", treegen::shapeFor(treegen::benchFiles(), treegen::benchFiles() / 63)) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrqlogsave.XXXXXX";
    folder = mkdtemp(pattern.data());
    setenv("QDRDRIVES", ("L=" + root + ";S=" + folder).c_str(), 1);
    drvReloadTable();
    InstallCommandHooks();
  }
  ~Tree() {
    nftw(folder.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 64,
         FTW_DEPTH | FTW_PHYS);
  }
};

void BM_QlogSaveLoad(benchmark::State& state) {
  static Tree tree;
  double logged = 0, saved = 0, loaded = 0, decoded = 0;
  size_t bytes = 0;
  LONG files = 0, nodes = 0;
  for (auto _ : state) {
    while (gpdiFirst) ReleaseVolume(gpdiFirst);
    gwLogMethod = 2;
    auto start = Clock::now();
    DISKINFO* pdi = nullptr;
    AddVolume(u'L', 1, &pdi, 1);
    LogVolume(0);
    logged += seconds(start);
    files = pdi->nFiles;
    nodes = pdi->nNodes;
    start = Clock::now();
    if (SaveQlogFile(u"S:\\bench.qlog", 0) != 0) state.SkipWithError("save failed");
    saved += seconds(start);
    struct stat st;
    stat((tree.folder + "/bench.qlog").c_str(), &st);
    bytes = size_t(st.st_size);
    while (gpdiFirst) ReleaseVolume(gpdiFirst);
    start = Clock::now();
    wcscpy(gszQlogFile, u"S:\\bench.qlog");
    if (!LoadQlogFile(nullptr, nullptr, 1)) state.SkipWithError("load failed");
    loaded += seconds(start);
    // The same bytes read from memory, without the file.
    std::vector<BYTE> image = EncodeQlog();
    while (gpdiFirst) ReleaseVolume(gpdiFirst);
    start = Clock::now();
    benchmark::DoNotOptimize(DecodeQlog(image, 1));
    decoded += seconds(start);
  }
  double n = double(state.iterations());
  state.counters["files"] = files;
  state.counters["log_s"] = logged / n;
  state.counters["save_s"] = saved / n;
  state.counters["load_s"] = loaded / n;
  state.counters["decode_s"] = decoded / n;
  state.counters["log_over_load"] = loaded ? logged / loaded : 0;
  state.counters["file_bytes_per_entry"] = double(bytes) / double(files + nodes);
  while (gpdiFirst) ReleaseVolume(gpdiFirst);
}
BENCHMARK(BM_QlogSaveLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
