// Wash Disk against `dd` filling the same volume, in turns, medians of 5:
//
// - patterns 0 (nulls) and 1 (random bytes): `WashDisk` with its keys typed, against
//   `dd if=/dev/zero bs=65535` writing until the volume is full, then `sync` and the file removed;
//   goal 1.1;
// - pattern 2 (DoD: zeros, 0xFF and random bytes, each block read back): against three such `dd`
//   passes with `oflag=dsync` over the same file; goal 1.2;
// - `peak_growth_KiB`: how much the process's peak resident size grew during the washes (the four
//   pattern buffers only: flat in the volume's size).
//
// The volume is an ext4 image of QDR_BENCH_WASH_MIB MiB (1,024 by default) in TMPDIR mounted on a
// loop device, or with QDR_BENCH_WASH_FS=tmpfs a tmpfs of that size; either way in a mount
// namespace of the benchmark's own, so it runs as root.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fs/pathsvc.h"
#include "fs/wash.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs a program with its arguments (no shell): true when it ended with 0.
bool run(std::vector<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);  // dd's "No space left on device" is how its fill ends
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long volumeMiB() {
  const char* v = getenv("QDR_BENCH_WASH_MIB");
  return v && *v ? std::max(16L, strtol(v, nullptr, 10)) : 1024;
}

// The volume on drive V:, made once per run.
struct Volume {
  std::string folder, mount, error;
  Volume() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrwashbench.XXXXXX";
    folder = mkdtemp(pattern.data());
    mount = folder + "/vol";
    mkdir(mount.c_str(), 0755);
    if (getuid() != 0 || unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      error = "needs root and a mount namespace";
      return;
    }
    const std::string mib = std::to_string(volumeMiB());
    const char* fs = getenv("QDR_BENCH_WASH_FS");
    if (fs && std::string(fs) == "tmpfs") {
      if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, ("size=" + mib + "m").c_str()) != 0) error = "no tmpfs";
    } else {
      const std::string image = folder + "/vol.img";
      // Made whole at once: no background initialisation runs during the turns.
      if (!run({"truncate", "-s", mib + "M", image}) ||
          !run({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image}) ||
          !run({"mount", "-o", "loop", image, mount}))
        error = "no ext4 image on a loop device";
    }
    setenv("QDRDRIVES", ("V=" + mount).c_str(), 1);
    drvReloadTable();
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
    gpfnCurrentDriveLetter = [] { return WCHAR(u'V'); };
  }
  ~Volume() {
    umount2(mount.c_str(), MNT_DETACH);
    run({"rm", "-rf", folder});
  }
};

Volume& volume() {
  static Volume v;
  return v;
}

void queueKey(WORD vk, WCHAR c = 0) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = TRUE;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.uChar.UnicodeChar = c;
  DWORD written;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &r, 1, &written);
}

double washMs(int pattern) {
  for (int i = 0; i < pattern; ++i) queueKey(0x71);  // F2
  queueKey(13, u'\r');                                // start
  queueKey(13, u'\r');                                // the closing line
  const auto start = Clock::now();
  if (WashDisk() != 1) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double ddMs(int passes, bool dsync) {
  const std::string file = volume().mount + "/fill";
  const auto start = Clock::now();
  for (int i = 0; i < passes; ++i) {
    std::vector<std::string> args{"dd", "if=/dev/zero", "of=" + file, "bs=65535", "status=none"};
    if (dsync) args.push_back("oflag=dsync");
    if (i) args.push_back("conv=notrunc");
    run(args);  // ends with "No space left on device"
  }
  run({"sync"});
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  unlink(file.c_str());
  run({"sync"});
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

long peakKiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_WashAgainstDd(benchmark::State& state) {
  const int pattern = int(state.range(0));
  if (!volume().error.empty()) {
    state.SkipWithError(volume().error.c_str());
    return;
  }
  std::vector<double> wash, dd;
  const long peakBefore = peakKiB();
  for (auto _ : state) {
    for (int turn = 0; turn < 5; ++turn) {
      wash.push_back(washMs(pattern));
      dd.push_back(pattern == WASH_DOD ? ddMs(3, true) : ddMs(1, false));
    }
  }
  const double w = median(wash), d = median(dd);
  state.counters["wash_ms"] = w;
  state.counters["dd_ms"] = d;
  state.counters["ratio"] = d > 0 ? w / d : 0;
  state.counters["goal"] = pattern == WASH_DOD ? 1.2 : 1.1;
  state.counters["peak_growth_KiB"] = double(peakKiB() - peakBefore);
  state.counters["volume_MiB"] = double(volumeMiB());
}
BENCHMARK(BM_WashAgainstDd)->Arg(WASH_ZERO)->Arg(WASH_RANDOM)->Arg(WASH_DOD)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
