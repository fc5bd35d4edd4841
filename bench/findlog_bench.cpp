// Find and Log's search over a generated tree for a name pattern (workers reading, the main
// thread filtering with the pane's filter), next to `find -name` and `fdfind` on the same tree in
// the same run, warm cache. Each benchmark reports the search's time and the ratios
// find_ratio = find time / search time and fd_ratio = fdfind time / search time. The search lists
// by name and reads the facts of the files whose test needs them (PaneFindLogNeeds);
// whole_over_names = the same search with every entry listed whole / the search.
// Goals: find_ratio at least 2, fd_ratio at least 1.
//
// QDR_BENCH_FILES sets the number of files (1,000,000 by default, in about 16,000 folders);
// QDR_BENCH_TREE names a folder to keep the tree in (made when empty, kept afterwards).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/treegen.h"
#include "commands/findlog.h"
#include "core/filespec.h"
#include "core/filters.h"
#include "tests/core/filter_support.h"
#include "platform/pathmap.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct Tree : treegen::BenchTree {
  Tree() : BenchTree("qdrfindbench", treegen::shapeFor(treegen::benchFiles(), treegen::benchFiles() / 63)) {
    setenv("QDRDRIVES", ("L=" + root).c_str(), 1);
    drvReloadTable();
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

// Runs a program with its output thrown away: the wall time, or -1 when it could not run.
double timeProgram(const std::vector<std::string>& args) {
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  return seconds(start);
}

void search(benchmark::State& state, const char16_t* filter, const char* pattern) {
  Tree& t = tree();
  InitFileSpecSlots();
  filter_test::setFilter(filter);
  gnFindLogWorkersWanted = 0;
  unsigned found = 0;
  double total = 0;
  int runs = 0;
  auto matches = [](const FILEINFO& e) { return PassesPaneFilter(&e, 0) != 0; };
  FindLogNeeds needs = PaneFindLogNeeds(0);
  for (auto _ : state) {
    auto start = Clock::now();
    FINDLOGRESULT r = FindLogSearch(u"L:", 0, false, false, matches, nullptr, needs);
    double s = seconds(start);
    state.SetIterationTime(s);
    total += s;
    ++runs;
    found = r.nFiles;
  }
  double ours = total / runs;
  auto start = Clock::now();
  FINDLOGRESULT whole = FindLogSearch(u"L:", 0, false, false, matches, nullptr);
  double wholeSeconds = seconds(start);
  if (whole.nFiles != found) state.SkipWithError("the whole listing found other files");
  double find = timeProgram({"find", t.root, "-name", pattern});
  double fd = timeProgram({"fdfind", "-uu", "-g", pattern, t.root});
  state.counters["files_found"] = found;
  state.counters["whole_over_names"] = wholeSeconds / ours;
  if (find > 0) state.counters["find_ratio"] = find / ours;
  if (fd > 0) state.counters["fd_ratio"] = fd / ours;
}

void BM_FindLogTxt(benchmark::State& state) { search(state, u"*.txt", "*.txt"); }
void BM_FindLogOneName(benchmark::State& state) { search(state, u"file00007.dat", "file00007.dat"); }

BENCHMARK(BM_FindLogTxt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FindLogOneName)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
