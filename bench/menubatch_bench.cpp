// A menu script's list of tagged files: "REM #QTTag list.txt -f%1" (each path quoted for sh) over
// 100,000 tagged files of one folder, against `find DIR -maxdepth 1 -type f -fprintf FILE '%p\n'`
// writing the same names, one run each (turns, the side first alternating; the medians of 3).
// `ratio` = the list's time / find's, goal at most 2; both lists must hold the same names.
// QDR_BENCH_FILES sets the number of files.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "bench/filewindow.h"
#include "bench/turns.h"
#include "commands/commandhooks.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/tree.h"
#include "launch/menubatch.h"
#include "platform/pathmap.h"
#include "views/filelist.h"
#include "views/tagging.h"
#include "windows/windowhooks.h"

namespace {

int fileCount() { return bench::envCount("QDR_BENCH_FILES", 100000, 1); }

// The files, empty, in M:\files.
struct Data {
  std::string root;
  Data() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrmenubench.XXXXXX";
    root = mkdtemp(pattern.data());
    setenv("QDRDRIVES", ("M=" + root).c_str(), 1);
    drvReloadTable();
    mkdir((root + "/files").c_str(), 0755);
    for (int i = 0; i < fileCount(); ++i) {
      char name[40];
      snprintf(name, sizeof name, "/files/name-%06d.dat", i);
      if (FILE* f = fopen((root + name).c_str(), "wb")) fclose(f);
    }
  }
  ~Data() { bench::removeTree(root); }
};

Data& data() {
  static Data d;
  return d;
}

std::set<std::string> lines(const std::string& path) {
  std::set<std::string> names;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return names;
  std::string text;
  char block[65536];
  for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
  fclose(f);
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    names.insert(text.substr(start, end - start));
  return names;
}

bool setUp() {
  static int state = 0;
  if (state) return state == 1;
  data();
  state = 2;
  if (!bench::openFolderWindow(u'M', u"M:\\files")) return false;
  for (LONG i = 0; i < gView.count; ++i)
    if (!IsTagged(gView.list->apEntries[i], 0)) TagEntry(nullptr, i);
  state = 1;
  return true;
}

void BM_TagList(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("M: cannot be logged");
    return;
  }
  const std::string listFile = data().root + "/files/list.txt", findFile = data().root + "/find.txt";
  std::string line = "REM #QTTag list.txt -f%1";
  MenuBatchRequest rq;
  rq.lines = {line.c_str()};
  auto byFind = [&] {
    return bench::runProgram({"find", data().root + "/files", "-maxdepth", "1", "-type", "f", "-fprintf", findFile, "%p\n"});
  };
  auto byList = [&] { return !BuildMenuBatch(rq).stopped; };
  bench::Turns turns;
  if (bench::runTurns(state, turns, [] {}, byFind, [] {}, byList)) bench::reportTurns(state, turns, "find_ms");
  // The same names: find's list also names list.txt, when it was written first.
  std::set<std::string> found = lines(findFile), listed = lines(listFile);
  found.erase(listFile);
  if (found != listed) state.SkipWithError("the lists differ");
  state.counters["files"] = double(listed.size());
}
BENCHMARK(BM_TagList)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
