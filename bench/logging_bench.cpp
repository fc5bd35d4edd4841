// Logging a generated tree through LogVolume into the model, with the read-ahead, next to a floor
// walk of the same tree in the same process that does only what the log must do per entry
// (getdents64, statx and the stored attribute), with as many threads as processors. The ratios of
// the two, in wall time and in processor time, are the figures to watch. The run with two workers
// is pinned to two processors, log and walk alike.
//
// QDR_BENCH_FILES sets the number of files (1,000,000 by default, in about 16,000 folders with
// some links; 50,000 is a quick run).
// BM_LogTurns/4 sets the log with 4 workers against the floor with 4 threads in QDR_BENCH_TURNS
// turns (5 unless set), on the processors the process is started on (`taskset -c 4-7`).
// QDR_BENCH_TREE names a folder to keep the tree in (made when empty, kept afterwards), so that
// other programs can walk the same tree (bench/README.md); without it a temporary folder is used.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/logfloor.h"
#include "bench/treegen.h"
#include "bench/turns.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "fs/readdir.h"
#include "platform/console.h"
#include "platform/fileimpl.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/viewhooks.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The tree, made once per run on drive L:.
struct Tree : treegen::BenchTree {
  Tree() : BenchTree("qdrlogbench", shape()) {
    setenv("QDRDRIVES", ("L=" + root).c_str(), 1);
    drvReloadTable();
    std::fprintf(stderr, "tree %s: %zu files in %zu folders with %zu links made now\n", root.c_str(), made.files,
                 made.dirs, made.links);
  }
  static treegen::Shape shape() {
    size_t wanted = treegen::benchFiles();
    treegen::Shape s = treegen::shapeFor(wanted, wanted / 63);
    s.linkEvery = 6;
    return s;
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

using bench::floorWalk;
using bench::processUsage;
using bench::threadSeconds;
using bench::Usage;

// Logs L: anew: the seconds it took, with the volume's figures, the heap the settled model holds
// and the most memory the process gained during the log (its peak resident size, reset first).
struct LogRun {
  double seconds = 0;
  LONG files = 0;
  LONG nodes = 0;
  size_t heap = 0;
  size_t peak = 0;
  double mainSeconds = 0;  // processor time of the thread that builds the model
  Usage used;              // the whole log's, workers included
};

// Logs with the read-ahead's own choice of workers (0), a number of them, or (1) the main thread
// alone; `shown` as the program's start logs, with its progress on the screen.
LogRun logVolume(int workers, int shown = 0) {
  while (gpdiFirst) ReleaseVolume(gpdiFirst);
  malloc_trim(0);
  gfMultiThreadLog = workers != 1;
  gnPFWorkersWanted = workers;
  gwLogMethod = 2;
  size_t before = mallinfo2().uordblks + ModelBulkBytes();
  size_t residentBefore = bench::statusBytes("VmRSS:");
  bench::restartPeak();
  auto start = Clock::now();
  DISKINFO* pdi = nullptr;
  AddVolume(u'L', 1, &pdi, 1);
  double mainBefore = threadSeconds();
  Usage processBefore = processUsage();
  LogVolume(shown);
  LogRun run{seconds(start), pdi->nFiles, pdi->nNodes, mallinfo2().uordblks + ModelBulkBytes() - before, 0};
  run.mainSeconds = threadSeconds() - mainBefore;
  run.used = processUsage() - processBefore;
  size_t peak = bench::statusBytes("VmHWM:");
  run.peak = peak > residentBefore ? peak - residentBefore : 0;
  return run;
}

// Where the settled model's bytes go, per entry (file or folder): the file records, the
// terminators of the arrays, the long names, the folder nodes, their paths, the storage's own
// headers and the room paths keep to grow (what the blocks hold beyond the rest), and what the
// heap adds to the blocks (its chunk headers and rounding, the volume record and other tables).
void reportBreakdown(benchmark::State& state, const LogRun& run, size_t entries) {
  double records = 0, terminators = 0, names = 0, nodes = 0, paths = 0;
  DISKINFO* pdi = gpdiFirst;
  for (SUBDIRINFO* n = pdi ? pdi->psiRoot : nullptr; n; n = NextInBranch(n, pdi->psiRoot)) {
    nodes += sizeof(SUBDIRINFO);
    paths += double(wcslen(n->pszFullName) + 1) * sizeof(WCHAR);
    if (!n->pFiles) continue;
    size_t slots = FileArrayCapacity(n->pFiles);
    records += double(slots * sizeof(FILEINFO));
    terminators += sizeof(FILEINFO);
    for (size_t i = 0; i < slots; ++i)
      if (const WCHAR* name = EntryLongName(&n->pFiles[i])) names += double(wcslen(name) + 1) * sizeof(WCHAR);
  }
  double store = double(ModelStoreBytes());
  double per = entries ? 1.0 / double(entries) : 0;
  state.counters["b_records"] = records * per;
  state.counters["b_terminators"] = terminators * per;
  state.counters["b_names"] = names * per;
  state.counters["b_nodes"] = nodes * per;
  state.counters["b_paths"] = paths * per;
  state.counters["b_store_headers_room"] = (store - records - terminators - names - nodes - paths) * per;
  state.counters["b_heap_over_store"] = (double(run.heap) - store) * per;
}

// Keeps the process (and the threads it starts) on the first `count` processors it may use, for
// the life of the object; 0 leaves it free.
class Pinning {
 public:
  explicit Pinning(int count) {
    if (count <= 0 || sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
      if (CPU_ISSET(cpu, &saved_)) CPU_SET(cpu, &pinned), ++taken;
    active_ = sched_setaffinity(0, sizeof pinned, &pinned) == 0;
  }
  ~Pinning() {
    if (active_) sched_setaffinity(0, sizeof saved_, &saved_);
  }

 private:
  cpu_set_t saved_{};
  bool active_ = false;
};

// The arguments are the processors and the workers: 1/1 is the main thread alone, 2/2 two workers
// pinned with the main thread to two processors, 8/0 the read-ahead's own number of workers (one
// per processor but one), 8/8 one worker per processor. The floor uses as many threads as
// processors.
void BM_LogVolume(benchmark::State& state) {
  Tree& t = tree();
  int processors = int(state.range(0));
  int workers = int(state.range(1));
  Pinning pinning(processors == 2 ? 2 : 0);
  double logged = 0, floor = 0;
  Usage loggedUse, floorUse;
  LogRun run;
  for (auto _ : state) {
    run = logVolume(workers);
    logged += run.seconds;
    loggedUse += run.used;
    auto start = Clock::now();
    Usage floorStart = processUsage();
    benchmark::DoNotOptimize(floorWalk(t.root, processors));
    floor += seconds(start);
    floorUse += processUsage() - floorStart;
  }
  double entries = double(run.files + run.nodes);
  double n = double(state.iterations());
  state.counters["files"] = run.files;
  state.counters["log_files_per_s"] = run.files * n / logged;
  state.counters["floor_files_per_s"] = run.files * n / floor;
  state.counters["ratio"] = logged / floor;
  state.counters["log_s"] = logged / n;
  state.counters["log_cpu_s"] = loggedUse.seconds() / n;
  state.counters["cpu_ratio"] = floorUse.seconds() > 0 ? loggedUse.seconds() / floorUse.seconds() : 0;
  // Where the processor time goes, each side's per entry: user and system microseconds, minor
  // page faults, waits (voluntary switches) and preemptions.
  auto perEntry = [&](const char* side, const Usage& u) {
    double per = entries > 0 ? 1.0 / (entries * n) : 0;
    std::string s(side);
    state.counters[s + "_user_us"] = u.user * 1e6 * per;
    state.counters[s + "_sys_us"] = u.system * 1e6 * per;
    state.counters[s + "_faults"] = u.faults * per;
    state.counters[s + "_waits"] = u.waits * per;
    state.counters[s + "_preempts"] = u.preempts * per;
  };
  perEntry("log", loggedUse);
  perEntry("floor", floorUse);
  state.counters["bytes_per_entry"] = entries ? double(run.heap) / entries : 0;
  state.counters["main_busy"] = run.mainSeconds / run.seconds;
  state.counters["peak_over_model"] = run.heap ? double(run.peak) / double(run.heap) : 0;
  reportBreakdown(state, run, size_t(entries));
  while (gpdiFirst) ReleaseVolume(gpdiFirst);
}

// The number of turns of BM_LogTurns: QDR_BENCH_TURNS, 5 unless set.
int turnCount() { return bench::envCount("QDR_BENCH_TURNS", 5, 1); }

// A side's figure over the turns: the median and the range.
struct Spread {
  double median = 0, least = 0, most = 0;
  explicit Spread(const std::vector<double>& v) {
    if (v.empty()) return;
    median = bench::median(v);
    least = *std::min_element(v.begin(), v.end());
    most = *std::max_element(v.begin(), v.end());
  }
};

// The log with a given number of workers against the floor with as many threads, in turns (the
// side going first alternating; bench/turns.h), on the processors the process was started on
// (`taskset -c 4-7`). Each figure is the median of the turns with its range, printed to the error
// output with the load before and after: the clock and processor time of each side, their
// ratios turn by turn, the share of the log during which the thread building the model was busy,
// and each side's user time per entry.
void BM_LogTurns(benchmark::State& state) {
  Tree& t = tree();
  int workers = int(state.range(0));
  double loadBefore = bench::loadAverage();
  bench::Turns turns;
  std::vector<double> busy, logUser, floorUser;
  double entries = 0;
  // The model of the turn before goes outside the timed side.
  auto prepareLog = [] {
    while (gpdiFirst) ReleaseVolume(gpdiFirst);
    malloc_trim(0);
  };
  auto prepareFloor = [] {};
  auto byFloor = [&] {
    Usage before = processUsage();
    benchmark::DoNotOptimize(floorWalk(t.root, workers));
    if (entries > 0) floorUser.push_back((processUsage() - before).user * 1e6 / entries);
    return true;
  };
  auto byLog = [&] {
    LogRun run = logVolume(workers);
    entries = double(run.files + run.nodes);
    busy.push_back(run.mainSeconds / run.seconds);
    logUser.push_back(run.used.user * 1e6 / entries);
    return run.files > 0;
  };
  // runTurns' first side (its "tool") is the log, which goes first in the first turn, so that the
  // floor's first turn knows the entries.
  if (!bench::runTurns(state, turns, prepareLog, byLog, prepareFloor, byFloor)) return;
  while (gpdiFirst) ReleaseVolume(gpdiFirst);
  double loadAfter = bench::loadAverage();
  std::vector<double> ratios, cpuRatios;
  for (size_t i = 0; i < turns.tool.size() && i < turns.qdr.size(); ++i) {
    ratios.push_back(turns.tool[i] / turns.qdr[i]);
    cpuRatios.push_back(turns.toolCpu[i] / turns.qdrCpu[i]);
  }
  auto report = [&](const char* name, const std::vector<double>& v) {
    Spread s(v);
    state.counters[name] = s.median;
    std::fprintf(stderr, "  %-14s %9.3f  (%.3f .. %.3f)\n", name, s.median, s.least, s.most);
  };
  std::fprintf(stderr, "%d workers, %zu turns, %.0f entries, load %.2f before, %.2f after:\n", workers,
               turns.tool.size(), entries, loadBefore, loadAfter);
  report("log_ms", turns.tool);
  report("floor_ms", turns.qdr);
  report("log_cpu_ms", turns.toolCpu);
  report("floor_cpu_ms", turns.qdrCpu);
  report("ratio", ratios);
  report("cpu_ratio", cpuRatios);
  report("main_busy", busy);
  report("log_user_us", logUser);
  report("floor_user_us", floorUser);
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = loadAfter;
}
BENCHMARK(BM_LogTurns)->Arg(4)->Iterations(turnCount())->Unit(benchmark::kMillisecond)->UseRealTime();

// A headless console of the size bench/startup.sh gives the program, drawn by the views.
void openShownConsole() {
  conHeadlessReset(120, 36);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  InstallViewHooks();
  // The model reads the tree's extent as the program's commands layer installs it.
  gCoreUpHooks.treeEnd = [] { return gyTreeEnd; };
  LayoutFileWindow(-1);
  gScreenState = SCREEN_TREE;
}

// The log as `qdr64 /LF` runs it at its start: the read-ahead's own workers, the progress drawn
// (the path line and the running totals, then the logged tree) on a headless console through the
// views. What the whole program adds to this is its start and the terminal's output
// (bench/startup.sh times the program against it).
void BM_LogVolumeShown(benchmark::State& state) {
  tree();
  openShownConsole();
  double logged = 0;
  Usage used;
  for (auto _ : state) {
    LogRun run = logVolume(0, 1);
    logged += run.seconds;
    used += run.used;
  }
  double n = double(state.iterations());
  state.counters["log_s"] = logged / n;
  state.counters["log_cpu_s"] = used.seconds() / n;
  while (gpdiFirst) ReleaseVolume(gpdiFirst);
}
BENCHMARK(BM_LogVolumeShown)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK(BM_LogVolume)
    ->Args({1, 1})
    ->Args({2, 2})
    ->Args({8, 0})
    ->Args({8, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
