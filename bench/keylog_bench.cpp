// The keystroke log's cost per key: KeyLogRecorder logging 200,000 keys to qkeys.log against
// write(2) of the same lines to a file opened the same way; `ratio` = ours / write, goal 1.5.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/macros.h"
#include "fs/pathsvc.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/hooks.h"

namespace {

constexpr int kKeys = 200000;

// The keys: letters, function keys and cursor keys in turn.
KEYCODE keyAt(int i) {
  // This array hides the constant of the same name inside the function. Its length must match the
  // 8 below: i = 10 gives index 2, the key 0x170.
  static const KEYCODE kKeys[] = {u'a', u'x', 0x170, 0x128, u' ', 0x00D, 0x441, u'7'};
  return kKeys[i % 8];
}

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void KeyLog(benchmark::State& state) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char folder[] = "/tmp/qdrkeylog.XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // The drive variable is set before the table is reloaded, so that the T: paths below lead into
  // the temporary folder.
  setenv("QDRDRIVES", (std::string("T=") + folder).c_str(), 1);
  drvReloadTable();
  mkdir((std::string(folder) + "/tmp").c_str(), 0700);
  wcscpy(gszRunTempDir, u"T:\\tmp");
  wcscpy(gszDataDir, u"T:\\");
  // The same lines for the floor.
  std::vector<std::string> lines;
  // The lines are built ahead of the timing, so the floor pays for the writes alone. The key 'a'
  // gives "Key = [0061] ", then its name and a line end.
  for (int i = 0; i < kKeys; ++i) {
    bool isName = false;
    char head[32];
    std::snprintf(head, sizeof head, "Key = [%04x] ", unsigned(keyAt(i)));
    lines.push_back(head + std::string(RecorderKeyName(keyAt(i), 0, &isName)) + "\n");
  }
  double ours = 0, floor = 0;
  for (auto _ : state) {
    // The calls with 0 and 4 stay outside the clock; only the 200,000 calls with 2 are timed.
    KeyLogRecorder(0, 0, 0, nullptr);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kKeys; ++i) KeyLogRecorder(2, keyAt(i), 0, nullptr);
    ours = seconds(start);
    KeyLogRecorder(4, 0, 0, nullptr);

    const std::string plain = std::string(folder) + "/plain.log";
    int fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    start = std::chrono::steady_clock::now();
    // One write call a line, without buffering, makes this a cost per key.
    for (const std::string& line : lines)
      if (write(fd, line.data(), line.size()) < 0) break;
    floor = seconds(start);
    close(fd);
  }
  // Seconds over all keys become nanoseconds for one: 0.2 s / 200,000 keys is 1,000 ns.
  state.counters["ns_per_key"] = ours / kKeys * 1e9;
  state.counters["write_ns_per_key"] = floor / kKeys * 1e9;
  state.counters["ratio"] = ours / floor;
  // The log is looked for in both folders, and an unlink that finds nothing does no harm. Files go
  // first, then the inner folder, because rmdir removes only empty ones.
  for (const char* name : {"/tmp/qkeys.log", "/qkeys.log", "/plain.log"}) unlink((std::string(folder) + name).c_str());
  rmdir((std::string(folder) + "/tmp").c_str());
  rmdir(folder);
}

}  // namespace

BENCHMARK(KeyLog)->Iterations(1)->Unit(benchmark::kMillisecond);
