// Wash Disk against `dd` filling the same volume, in turns (`turns.h`), medians of 5:
//
// - patterns 0 (nulls) and 1 (random bytes): `WashDisk` with its keys typed, against
//   `dd if=/dev/zero bs=65535` writing the volume's free bytes, then `sync` (the file removed
//   untimed); goal 1.1;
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
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/turns.h"
#include "fs/pathsvc.h"
#include "fs/wash.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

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
    if (getuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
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
      if (!bench::runProgram({"truncate", "-s", mib + "M", image}) ||
          !bench::runProgram({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image}) ||
          !bench::runProgram({"mount", "-o", "loop", image, mount}))
        error = "no ext4 image on a loop device";
    }
    setenv("QDRDRIVES", ("V=" + mount).c_str(), 1);
    drvReloadTable();
    bench::openHeadlessScreen();
    gModelHooks.currentDriveLetter = [] { return WCHAR(u'V'); };
  }
  ~Volume() {
    umount2(mount.c_str(), MNT_DETACH);
    bench::removeTree(folder);
  }
  std::string fill() const { return mount + "/fill"; }
};

Volume& volume() {
  static Volume v;
  return v;
}

// Wash Disk with its keys typed: F2 for each step to the pattern, Enter to start, Enter at the
// closing line.
bool wash(int pattern) {
  std::vector<KEYCODE> keys(size_t(pattern), KEY_F2);
  keys.push_back(KEY_ENTER);
  keys.push_back(KEY_ENTER);
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) kbdPushKey(*k);
  return WashDisk().isDone();
}

// `passes` passes of dd over one file that takes all the free space, then sync.
bool fillByDd(int passes, bool dsync) {
  struct statvfs st {};
  statvfs(volume().mount.c_str(), &st);
  const std::string bytes = std::to_string(QWORD(st.f_bavail) * st.f_frsize);
  for (int i = 0; i < passes; ++i) {
    std::vector<std::string> args{"dd", "if=/dev/zero", "of=" + volume().fill(), "bs=65535", "count=" + bytes,
                                  "iflag=count_bytes", "status=none"};
    if (dsync) args.push_back("oflag=dsync");
    if (i) args.push_back("conv=notrunc");
    if (!bench::runProgram(args)) return false;
  }
  sync();
  return true;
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
  const long peakBefore = peakKiB();
  const auto removeFill = [] {
    unlink(volume().fill().c_str());
    sync();
  };
  bench::Turns t;
  if (!bench::runTurns(
          state, t, removeFill, [pattern] { return pattern == WASH_DOD ? fillByDd(3, true) : fillByDd(1, false); },
          removeFill, [pattern] { return wash(pattern); }))
    return;
  bench::reportTurns(state, t, "dd_ms");
  state.counters["goal"] = pattern == WASH_DOD ? 1.2 : 1.1;
  state.counters["peak_growth_KiB"] = double(peakKiB() - peakBefore);
  state.counters["volume_MiB"] = double(volumeMiB());
  state.counters["load"] = bench::loadAverage();
}
BENCHMARK(BM_WashAgainstDd)
    ->Arg(WASH_ZERO)
    ->Arg(WASH_RANDOM)
    ->Arg(WASH_DOD)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
