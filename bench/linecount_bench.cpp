// The viewer's line count (the count its counter thread makes of the lines before the shown one)
// over a whole text file mapped as the viewer maps it (the count reads such a view's file), next
// to `wc -l` on the same warm file, in turns. The text has
// lines of 20 to 100 characters ended by LF, with every tenth ended by CR LF. Goal: `ratio`
// (count / wc -l) at most 1.5. `cpu_ratio` compares their processor times, which move far less
// than the clock with the load of a shared machine.
//
// Argument 1: the viewer's view (the count reads its file); 0: the same file through a plain
// mapping, which the count reads through memory (as every view was counted before).
//
// QDR_BENCH_LINES_MIB sets the file's size in MiB (4096 by default).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "bench/turns.h"
#include "platform/fileapi.h"
#include "platform/fileview.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "viewer/layout.h"
#include "viewer/state.h"

namespace {

size_t fileBytes() {
  const char* mib = getenv("QDR_BENCH_LINES_MIB");
  long n = mib && *mib ? strtol(mib, nullptr, 10) : 4096;
  return static_cast<size_t>(n > 0 ? n : 1) << 20;
}

// The text file, mapped whole through the viewer's own mapping and by a plain mapping.
struct Text {
  std::string folder, path;
  const BYTE* data = nullptr;
  const BYTE* plain = nullptr;
  size_t size = fileBytes();
  Text() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrlinecount.XXXXXX";
    folder = mkdtemp(pattern.data());
    path = folder + "/lines.txt";
    std::mt19937 rng(49);
    std::string chunk;
    for (size_t line = 0; chunk.size() < (8u << 20); ++line) {
      chunk.append(20 + rng() % 81, char('a' + line % 26));
      chunk += line % 10 == 9 ? "\r\n" : "\n";
    }
    int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0644);
    for (size_t done = 0; done < size;) {
      size_t n = std::min(chunk.size(), size - done);
      if (write(fd, chunk.data(), n) != ssize_t(n)) abort();
      done += n;
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) abort();
    plain = static_cast<const BYTE*>(mapped);
    std::u16string name = hostToDrivePath(path);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE || MapFileView(h, size, &data)) abort();
    CloseHandle(h);
  }
  ~Text() {
    UnmapFileView(data);
    munmap(const_cast<BYTE*>(plain), size);
    unlink(path.c_str());
    rmdir(folder.c_str());
  }
};

double seconds(const struct timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }
// The processor time of the programs this process waited for, and of the calling thread.
double childSeconds() {
  struct rusage ru;
  getrusage(RUSAGE_CHILDREN, &ru);
  return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}
double threadSeconds() {
  struct rusage ru;
  getrusage(RUSAGE_THREAD, &ru);
  return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

void BM_CountLines(benchmark::State& state) {
  static Text text;
  gViewFile.start = state.range(0) ? text.data : text.plain;
  gViewFile.end = gViewFile.start + text.size;
  gViewDisplay.charset = VCS_ANSI;
  gViewDisplay.encoding = {};
  vwSetLineEndCodes();
  LONG lines = 0;
  bench::Turns turns, cpu;  // the wall time of each turn, and its processor time
  bench::runProgram({"wc", "-l", text.path});  // the file is warm for both
  bench::runTurns(
      state, turns, [] {},
      [&] {
        double before = childSeconds();
        bool ok = bench::runProgram({"wc", "-l", text.path});
        cpu.tool.push_back((childSeconds() - before) * 1e3);
        return ok;
      },
      [] {},
      [&] {
        double before = threadSeconds();
        lines = vwCountLineEnds(gViewFile.start, gViewFile.end, false, nullptr, false);
        cpu.qdr.push_back((threadSeconds() - before) * 1e3);
        return lines > 0;
      });
  bench::reportTurns(state, turns, "wc_ms");
  state.counters["wc_cpu_ms"] = bench::median(cpu.tool);
  state.counters["qdr_cpu_ms"] = bench::median(cpu.qdr);
  state.counters["cpu_ratio"] = bench::median(cpu.qdr) / bench::median(cpu.tool);
  state.counters["lines"] = double(lines);
  state.counters["load"] = bench::loadAverage();
  gViewFile.start = gViewFile.end = nullptr;
}
BENCHMARK(BM_CountLines)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
