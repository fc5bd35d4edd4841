// The viewer's line count of a whole text file (what its counter thread counts for a line at the
// end of the file) next to `wc -l` on the same file, in turns, each side a process of its own:
// `linecount_run` (built beside this program) maps the file as the viewer maps it and counts it on
// the counter thread, as the viewer does. Both count on one thread; pin the run to processors
// with `taskset` to give both the same ones. Goal: `ratio` (count / wc -l) at most 0.8.
// `cpu_ratio` compares their processor times, which move far less than the clock with the load of
// a shared machine.
//
// Argument 1: the viewer's view (the count reads its file); 0: the same file through a plain
// mapping, which the count reads through memory (as every view was counted before).
//
// QDR_BENCH_LINES_FILE names a file to count (kept); otherwise a text of QDR_BENCH_LINES_MIB MiB
// (4096 by default) is written: lines of 20 to 100 characters ended by LF, every tenth by CR LF,
// every 97th by a CR alone. The count each turn gives is checked against the rules' count.
// QDR_BENCH_LINES_COLD=1 drops the page cache before every turn (root only; `cold` tells whether
// it did), else both sides count a warm file. QDR_BENCH_TURNS sets the turns a side (5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/turns.h"

namespace {

size_t fileBytes() {
  const char* mib = getenv("QDR_BENCH_LINES_MIB");
  long n = mib && *mib ? strtol(mib, nullptr, 10) : 4096;
  return static_cast<size_t>(n > 0 ? n : 1) << 20;
}

// The lines of the file by the rules for 8-bit text: one more than its line ends, a line end
// being a CR, an LF without a CR before it, or a 0; the file's first byte never ends a line.
long countByRule(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::vector<unsigned char> block(1 << 20);
  long lines = 1;
  bool first = true;
  unsigned char before = 0;
  for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;) {
    for (ssize_t i = 0; i < n; ++i) {
      const unsigned char u = block[size_t(i)];
      if (!first) lines += u == '\r' || u == 0 || (u == '\n' && before != '\r');
      first = false;
      before = u;
    }
  }
  close(fd);
  return lines;
}

// The file counted: the one named, or a text written for the run (removed at the end).
struct Text {
  std::string folder, path;
  long lines = 0;
  Text() {
    if (const char* named = getenv("QDR_BENCH_LINES_FILE"); named && *named) {
      path = named;
    } else {
      const char* base = getenv("TMPDIR");
      std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrlinecount.XXXXXX";
      folder = mkdtemp(pattern.data());
      path = folder + "/lines.txt";
      std::mt19937 rng(49);
      std::string chunk;
      for (size_t line = 0; chunk.size() < (8u << 20); ++line) {
        chunk.append(20 + rng() % 81, char('a' + line % 26));
        chunk += line % 97 == 96 ? "\r" : line % 10 == 9 ? "\r\n" : "\n";
      }
      const size_t size = fileBytes();
      int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
      for (size_t done = 0; done < size;) {
        size_t n = std::min(chunk.size(), size - done);
        if (write(fd, chunk.data(), n) != ssize_t(n)) abort();
        done += n;
      }
      close(fd);
    }
    lines = countByRule(path);
  }
  ~Text() {
    if (folder.empty()) return;
    unlink(path.c_str());
    rmdir(folder.c_str());
  }
};

// linecount_run, beside this program.
std::string runner() {
  std::string self(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
  self.resize(n > 0 ? size_t(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + "linecount_run";
}

// Empties the page cache (the file's pages too); false where the process may not.
bool dropCaches() {
  sync();
  const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, "3", 1) == 1;
  close(fd);
  return ok;
}

void BM_CountLines(benchmark::State& state) {
  static Text text;
  const bool cold = bench::envCount("QDR_BENCH_LINES_COLD", 0, 0) != 0;
  bool dropped = cold;
  auto prepare = [&] {
    if (cold) dropped = dropCaches() && dropped;
  };
  std::vector<std::string> count = {runner(), text.path, std::to_string(text.lines)};
  if (state.range(0) == 0) count.push_back("map");
  const std::vector<std::string> wc = {"wc", "-l", text.path};
  state.counters["load_before"] = bench::loadAverage();
  if (!cold) bench::runProgram(wc);  // the file is warm for both
  bench::Turns turns;
  bench::runTurns(state, turns, prepare, [&] { return bench::runProgram(wc); }, prepare,
                  [&] { return bench::runProgram(count); });
  bench::reportTurns(state, turns, "wc_ms");
  auto [wcMin, wcMax] = std::minmax_element(turns.tool.begin(), turns.tool.end());
  auto [qdrMin, qdrMax] = std::minmax_element(turns.qdr.begin(), turns.qdr.end());
  state.counters["wc_min"] = *wcMin;
  state.counters["wc_max"] = *wcMax;
  state.counters["qdr_min"] = *qdrMin;
  state.counters["qdr_max"] = *qdrMax;
  state.counters["wc_cpu_ms"] = bench::median(turns.toolCpu);
  state.counters["qdr_cpu_ms"] = bench::median(turns.qdrCpu);
  state.counters["lines"] = double(text.lines);
  state.counters["cold"] = dropped;
  state.counters["load"] = bench::loadAverage();
}
BENCHMARK(BM_CountLines)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(bench::envCount("QDR_BENCH_TURNS", 5, 1))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
