// What several benchmarks share: running another program by its argument list (no shell, so no
// path is ever read as shell text), files made and removed, the median of a side's turns, the two
// sides timed in turns, the machine's load, and keys typed ahead for a command.
#pragma once

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double millisSince(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Runs `args[0]` (looked up in PATH) with the arguments as they are, in `cwd` when given, its
// output thrown away (standard error kept). True when it ended with 0.
inline bool runProgram(const std::vector<std::string>& args, const std::string& cwd = "") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    fprintf(stderr, "failed:");
    for (const std::string& a : args) fprintf(stderr, " [%s]", a.c_str());
    fprintf(stderr, "\n");
    return false;
  }
  return true;
}

// Removes a file or a folder with everything below it (links themselves, never their targets).
inline void removeTree(const std::string& path) {
  nftw(path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
}

// Writes `size` bytes of a pattern that depends on `seed`.
inline bool writeFile(const std::string& path, size_t size, unsigned seed = 0) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<char> block(std::min<size_t>(size, 1 << 20) + 1);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + seed) >> 3);
  bool ok = true;
  for (size_t done = 0; ok && done < size;) {
    const size_t n = std::min(block.size(), size - done);
    ok = write(fd, block.data(), n) == static_cast<ssize_t>(n);
    done += n;
  }
  return close(fd) == 0 && ok;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// A count set by an environment variable (`fallback` when it is unset or empty), at least `least`.
inline int envCount(const char* name, long fallback, long least) {
  const char* n = getenv(name);
  const long v = n && *n ? strtol(n, nullptr, 10) : fallback;
  return int(v >= least ? v : least);
}

// The one-minute load average of the machine.
inline double loadAverage() {
  double load = 0;
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    if (fscanf(f, "%lf", &load) != 1) load = 0;
    fclose(f);
  }
  return load;
}

// A figure of /proc/self/status in bytes ("VmRSS:", "VmHWM:").
inline size_t statusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + std::strlen(field) + 1, nullptr, 10) * 1024;
  return 0;
}

// The entries of `folder` whose names do not begin with '.'.
inline size_t filesIn(const std::string& folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The peak resident size (VmHWM) starts again from the present one.
inline void restartPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The processor time in milliseconds this process (all its threads) and its waited-for children
// have used so far.
inline double processorMillis() {
  double ms = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    ms += (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  }
  return ms;
}

// The milliseconds of each side's turns, by the clock and in processor time (the process and the
// children it waited for: a tool's process, or the program's own threads and helpers).
struct Turns {
  std::vector<double> tool, qdr;
  std::vector<double> toolCpu, qdrCpu;
};

// Runs the tool's side and the program's in turns, each after its `prepare` (untimed), once per
// iteration of the state; the side that goes first alternates. False (the state skipped with an
// error) when a side failed.
inline bool runTurns(benchmark::State& state, Turns& t, const std::function<void()>& prepareTool,
                     const std::function<bool()>& byTool, const std::function<void()>& prepareQdr,
                     const std::function<bool()>& byQdr) {
  int round = 0;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const bool toolNow = (side == 0) == (round % 2 == 0);
      (toolNow ? prepareTool : prepareQdr)();
      sync();
      const double cpuStart = processorMillis();
      const auto start = Clock::now();
      const bool ok = (toolNow ? byTool : byQdr)();
      (toolNow ? t.tool : t.qdr).push_back(millisSince(start));
      (toolNow ? t.toolCpu : t.qdrCpu).push_back(processorMillis() - cpuStart);
      if (!ok) {
        state.SkipWithError(toolNow ? "the tool failed" : "the program's side failed");
        return false;
      }
    }
    ++round;
  }
  return true;
}

// The medians as `toolName` and `qdr_ms`, `ratio` = the program's median / the tool's,
// and `cpu_ratio` the same of their processor times (on a shared machine the clock moves with the
// others' load; processor time far less).
inline void reportTurns(benchmark::State& state, const Turns& t, const char* toolName) {
  state.counters[toolName] = median(t.tool);
  state.counters["qdr_ms"] = median(t.qdr);
  state.counters["ratio"] = median(t.qdr) / median(t.tool);
  if (median(t.toolCpu) > 0) state.counters["cpu_ratio"] = median(t.qdrCpu) / median(t.toolCpu);
}

// A headless screen of 100 x 30 with its rows laid out, and the keyboard open and empty.
inline void openHeadlessScreen() {
  conHeadlessReset(100, 30);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  gfTerminal = 1;
  gnRows = 30;
  gnCols = 100;
  gyLast = 29;
  gxLast = 99;
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  kbdOpenInput(1);
  FlushConsoleInputBuffer(ghConIn);
}

// Keys for the next command, first key first ('\r' is Enter).
inline void queueKeys(const std::u16string& keys) {
  for (size_t i = keys.size(); i-- > 0;) kbdPushKey(keys[i] == u'\r' ? KEY_ENTER : KEYCODE(keys[i]));
}

}  // namespace bench
