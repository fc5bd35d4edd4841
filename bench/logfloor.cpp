// One side of the log against the floor, in a process of its own (bench/logturns.sh runs the two
// in turns):
//
//   logfloor log FOLDER THREADS    logs FOLDER (mapped to drive L:) through LogVolume with the
//                                  read-ahead's THREADS workers, as the program's start logs
//   logfloor floor FOLDER THREADS  the floor walk of FOLDER with THREADS threads (bench/logfloor.h)
//
// Each prints one line of figures, name=value: `ms` (the clock from just before the walk to just
// after it; the process's start and end are outside), `cpu_ms` (the process's processor time in
// that span, all threads), `entries` (files and folders: the log's count of its volume, the floor's
// of what it statted), `user_us` and `sys_us` (processor time per entry), `faults` (minor page
// faults per entry) and, for the log, `main_busy` (the processor time of the thread that builds the
// model over the log's time) and `bytes_per_entry` (the settled model's heap and regions per entry).
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/logfloor.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/ring.h"
#include "platform/pathmap.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void print(const char* side, double ms, const bench::Usage& used, double entries) {
  const double per = entries > 0 ? 1e6 / entries : 0;
  std::printf("side=%s ms=%.1f cpu_ms=%.1f entries=%.0f user_us=%.3f sys_us=%.3f faults=%.4f", side, ms,
              used.seconds() * 1e3, entries, used.user * per, used.system * per, used.faults / entries);
}

int logSide(const std::string& folder, int workers) {
  setenv("QDRDRIVES", ("L=" + folder).c_str(), 1);
  drvReloadTable();
  gfMultiThreadLog = TRUE;
  gnPFWorkersWanted = workers;
  gwLogMethod = 2;
  const size_t heapBefore = mallinfo2().uordblks + ModelBulkBytes();
  DISKINFO* pdi = nullptr;
  const bench::Usage before = bench::processUsage();
  const double mainBefore = bench::threadSeconds();
  const auto start = Clock::now();
  AddVolume(u'L', 1, &pdi, 1);
  const int logged = LogVolume(0);
  const double ms = millisSince(start);
  const double mainSeconds = bench::threadSeconds() - mainBefore;
  const bench::Usage used = bench::processUsage() - before;
  if (!logged || !pdi) {
    std::fprintf(stderr, "logfloor: the log of %s failed\n", folder.c_str());
    return 1;
  }
  const double entries = double(pdi->nFiles + pdi->nNodes);
  const size_t heap = mallinfo2().uordblks + ModelBulkBytes() - heapBefore;
  print("log", ms, used, entries);
  std::printf(" main_busy=%.3f bytes_per_entry=%.1f\n", mainSeconds * 1e3 / ms, double(heap) / entries);
  return 0;
}

int floorSide(const std::string& folder, int threads) {
  const bench::Usage before = bench::processUsage();
  const auto start = Clock::now();
  const size_t entries = bench::floorWalk(folder, threads);
  const double ms = millisSince(start);
  print("floor", ms, bench::processUsage() - before, double(entries));
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc == 4 ? std::atoi(argv[3]) : 0;
  if (argc != 4 || threads < 1) {
    std::fprintf(stderr, "usage: logfloor log|floor FOLDER THREADS\n");
    return 2;
  }
  if (std::strcmp(argv[1], "log") == 0) return logSide(argv[2], threads);
  if (std::strcmp(argv[1], "floor") == 0) return floorSide(argv[2], threads);
  std::fprintf(stderr, "logfloor: the side is log or floor\n");
  return 2;
}
