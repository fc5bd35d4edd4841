// The companion status file: `QaapNotify` per command (the record built, written at offset 0 and
// the file cut after it, through the program's file layer) against a bare pwrite + ftruncate of
// the same record on an open descriptor, 10,000 records a turn, in turns (`turns.h`), medians of
// the turns; goal: `ratio` at most 1.5. The data folder is a new folder in TMPDIR (else /tmp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/turns.h"
#include "commands/qaap.h"
#include "fs/pathsvc.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/hooks.h"

namespace {

constexpr int kRecords = 10000;

void QaapNotifyAgainstPwrite(benchmark::State& state) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrqaapbench.XXXXXX";
  const std::string root = mkdtemp(pattern.data());
  const std::u16string saved = gszDataDir;
  qswprintf(gszDataDir, PATH_BUFFER_CHARS, u"%s\\", hostToDrivePath(root).c_str());
  gQaapMode.fActive = 1;
  gQaapMode.fUtf8 = 1;
  QaapReset();
  if (QaapNotify(0, '-', '@', '-', 0) != 0 || QaapNotify(1, '-', 'h', '-', 0) < 0) {
    state.SkipWithError("qbar.dat could not be written");
    return;
  }
  const std::string qbar = root + "/qbar.dat";
  std::string record;
  {
    const int fd = open(qbar.c_str(), O_RDONLY);
    char buffer[4200];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    record.assign(buffer, size_t(n > 0 ? n : 0));
  }
  const int fd = open(qbar.c_str(), O_WRONLY);
  bench::Turns t;
  const bool ok = bench::runTurns(
      state, t, [] {},
      [&] {
        for (int i = 0; i < kRecords; ++i)
          if (pwrite(fd, record.data(), record.size(), 0) != ssize_t(record.size()) ||
              ftruncate(fd, off_t(record.size())) != 0)
            return false;
        return true;
      },
      [] {},
      [] {
        for (int i = 0; i < kRecords; ++i)
          if (QaapNotify(1, '-', 'h', '-', 0) < 0) return false;
        return true;
      });
  close(fd);
  if (ok) bench::reportTurns(state, t, "pwrite_ms");
  QaapReset();
  gQaapMode.fActive = 0;
  qswprintf(gszDataDir, PATH_BUFFER_CHARS, u"%s", saved.c_str());
  bench::removeTree(root);
}

BENCHMARK(QaapNotifyAgainstPwrite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
