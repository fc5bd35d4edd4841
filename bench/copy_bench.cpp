// Copying one big file and 10,000 small files against cp on the same data in the same run: the
// big file by qioCopyFileWithProgress against cp -p, and the small files by a Ctrl-Copy of them in
// a file window (CopyMoveTaggedFiles with its keys typed: the command with the model's upkeep)
// against cp -a (cp -p keeps times and permissions as the program's copy does). The program's side
// of those two runs in a process of its own (copy_side, started for every turn and timed from the
// moment it is told to start, once it has logged and tagged), as cp does; the sides take turns,
// the side going first alternating. Each reports the medians of its turns with their ranges and
// ratio; the goal is 0.8. The small files are also copied twice over by the bare call in this
// process: without a file list (the copy reads the source's attributes itself) and with one (the
// attributes come from the list, as when the file windows run the copy).
//
// BM_NewFileNaming compares the two ways a complete copy can take its name (an unnamed file linked
// under it, a temporary name renamed without replacing) on the file system of TMPDIR.
//
// QDR_BENCH_BIG_MIB sets the size of the big file in MiB (1024 by default), so that the benchmark
// can be run small; QDR_BENCH_AHEAD the threads of the tagged copy that make copies ahead (0, the
// default: the program's own count); QDR_BENCH_TARGET an existing folder the bare calls' small
// files are copied into (drive E:), on another file system for a copy between two (by default
// they are copied beside their source).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/turns.h"
#include "commands/commandhooks.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/copy.h"
#include "ops/copymove.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/opsupport.h"
#include "ui/progress.h"
#include "platform/console.h"
#include "settings/options.h"
#include "ui/keys.h"
#include "ui/errors.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/tagging.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"

namespace {

constexpr int kSmallFiles = 10000;

size_t bigFileBytes() {
  const char* mib = getenv("QDR_BENCH_BIG_MIB");
  long n = mib && *mib ? strtol(mib, nullptr, 10) : 1024;
  return static_cast<size_t>(n > 0 ? n : 1) << 20;
}

void removeTree(const std::string& path) {
  nftw(path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16, FTW_DEPTH | FTW_PHYS);
}

void writeBytes(const std::string& path, size_t size, unsigned seed) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + seed) >> 3);
  for (size_t done = 0; done < size;) {
    size_t n = std::min(block.size(), size - done);
    if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
    block[0] = static_cast<char>(done);
    done += n;
  }
  close(fd);
}

// The source data on drive B: (src/big.dat and src/small/NNNNN.dat), made once per run; `target`
// (drive E:) where the bare calls copy the small files.
struct Data {
  std::string root, target;
  std::vector<std::string> smallNames;
  Data() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrcopybench.XXXXXX";
    root = mkdtemp(pattern.data());
    const char* into = getenv("QDR_BENCH_TARGET");
    target = into && *into ? into : root;
    setenv("QDRDRIVES", ("B=" + root + ";E=" + target).c_str(), 1);
    drvReloadTable();
    mkdir((root + "/src").c_str(), 0755);
    mkdir((root + "/src/small").c_str(), 0755);
    writeBytes(root + "/src/big.dat", bigFileBytes(), 7);
    for (int i = 0; i < kSmallFiles; ++i) {
      char name[32];
      snprintf(name, sizeof name, "%05d.dat", i);
      smallNames.push_back(name);
      writeBytes(root + "/src/small/" + name, 512 + (i * 977) % 16384, i);
    }
  }
  ~Data() {
    removeTree(root);
    removeTree(target + "/cp");
    removeTree(target + "/qdr");
  }
};

Data& data() {
  static Data d;
  return d;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Runs a shell command of the benchmark's own fixed text; false when it failed.
bool run(const std::string& command) { return system(command.c_str()) == 0; }

// A fresh empty folder `name` in the bare calls' target.
std::string freshFolder(const std::string& name) {
  std::string path = data().target + "/" + name;
  removeTree(path);
  mkdir(path.c_str(), 0755);
  return path;
}

// The fastest and slowest turn of each side beside reportTurns' medians (`<tool>_min`,
// `<tool>_max`, `qdr_min`, `qdr_max`, clock milliseconds): on a shared machine the spread tells
// how far a median can be trusted.
void reportRanges(benchmark::State& state, const bench::Turns& t, const std::string& tool) {
  auto put = [&](const std::string& side, const std::vector<double>& v) {
    if (v.empty()) return;
    state.counters[side + "_min"] = *std::min_element(v.begin(), v.end());
    state.counters[side + "_max"] = *std::max_element(v.begin(), v.end());
  };
  put(tool, t.tool);
  put("qdr", t.qdr);
}

// The time one side took: on the clock, and the processor time (user and system) of the process
// that copied. The processor time varies less while other programs load the machine.
struct Spent {
  double wall = 0;
  double cpu = 0;
};

double cpuSeconds(int who) {
  struct rusage u;
  getrusage(who, &u);
  auto s = [](const struct timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// Times one side from the same state as the other: the earlier copies removed and everything
// written back, so that neither side pays for the other's writes. `child`: the side runs in child
// processes (cp, with the shell that starts it). False when the side failed.
bool timed(const std::function<bool()>& copy, bool child, Spent& total, const std::function<void()>& prepare) {
  removeTree(data().target + "/cp");
  removeTree(data().target + "/qdr");
  if (prepare) prepare();
  sync();
  int who = child ? RUSAGE_CHILDREN : RUSAGE_SELF;
  double cpu = cpuSeconds(who);
  auto start = Clock::now();
  bool ok = copy();
  total.wall += seconds(start);
  total.cpu += cpuSeconds(who) - cpu;
  return ok;
}

void report(benchmark::State& state, const Spent& cp, const Spent& qdr) {
  state.counters["cp_ms"] = cp.wall * 1000 / state.iterations();
  state.counters["qdr_ms"] = qdr.wall * 1000 / state.iterations();
  state.counters["ratio"] = qdr.wall / cp.wall;
  state.counters["cpu_ratio"] = qdr.cpu / cp.cpu;
}

// Runs both sides once; `round` decides which goes first, in turns.
// `prepare` (untimed) runs before the program's side.
void runBoth(benchmark::State& state, int round, const std::function<bool()>& cp, const std::function<bool()>& qdr,
             Spent& cpTotal, Spent& qdrTotal, const std::function<void()>& prepare = nullptr) {
  bool cpFirst = round % 2 == 0;
  for (int side = 0; side < 2; ++side) {
    bool cpNow = (side == 0) == cpFirst;
    if (!(cpNow ? timed(cp, true, cpTotal, nullptr) : timed(qdr, false, qdrTotal, prepare)))
      state.SkipWithError(cpNow ? "cp failed" : "a copy failed");
  }
}

// The program's side in a process of its own: copy_side beside this benchmark, started ready and
// waiting (its setup untimed), then told to start; the processor time is the one it reports for
// its copy (all its threads).
class Side {
 public:
  ~Side() { reap(); }
  // Starts `copy_side args...` and waits until it is ready; false when it failed.
  bool start(const std::vector<std::string>& args) {
    reap();
    int go[2], told[2];
    if (pipe(go) != 0 || pipe(told) != 0) return false;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    const std::string program = std::string(self, strrchr(self, '/') + 1) + "copy_side";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(go[0], 0);
      dup2(told[1], 3);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1);
      for (int fd : {go[0], go[1], told[0], told[1], null})
        if (fd > 3) close(fd);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(go[0]);
    close(told[1]);
    go_ = go[1];
    told_ = fdopen(told[0], "r");
    char line[64];
    return told_ && fgets(line, sizeof line, told_) && strcmp(line, "ready\n") == 0;
  }
  // Tells it to start and waits for its report; false when the copy failed.
  bool run() {
    char line[64];
    int ok = 0;
    double cpu = 0;
    if (write(go_, "g", 1) != 1 || !fgets(line, sizeof line, told_) || sscanf(line, "%d %lf", &ok, &cpu) != 2) return false;
    cpu_.push_back(cpu);
    return ok == 1;
  }
  // The processor milliseconds of each run's copy.
  const std::vector<double>& cpu() const { return cpu_; }
  // Waits for the process of the last run to end (between turns, so that its end is in no turn).
  void reap() {
    if (pid_ <= 0) return;
    close(go_);
    fclose(told_);
    int status;
    while (waitpid(pid_, &status, 0) < 0) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  FILE* told_ = nullptr;
  std::vector<double> cpu_;
};

// Runs the turns of cp (`byCp`, after `clear`) and of the program's side (`args`, started after
// `clear` and `prepareQdr`), and reports the medians and ranges with the side's own processor time.
void sideTurns(benchmark::State& state, const char* toolName, const std::function<void()>& clear,
               const std::function<bool()>& byCp, const std::function<void()>& prepareQdr,
               const std::vector<std::string>& args) {
  Side side;
  bool started = true;
  bench::Turns turns;
  const double loadBefore = bench::loadAverage();
  auto prepareCp = [&] {
    side.reap();
    clear();
  };
  auto prepare = [&] {
    side.reap();
    clear();
    prepareQdr();
    started = side.start(args);
  };
  auto byQdr = [&] { return started && side.run(); };
  if (bench::runTurns(state, turns, prepareCp, byCp, prepare, byQdr)) {
    side.reap();
    turns.qdrCpu = side.cpu();  // the parent's own time in those turns is only the waiting
    bench::reportTurns(state, turns, toolName);
    std::string tool = toolName;
    reportRanges(state, turns, tool.substr(0, tool.find('_')));
  }
  state.counters["load"] = std::max(loadBefore, bench::loadAverage());
}

void BM_CopyBigFile(benchmark::State& state) {
  Data& d = data();
  auto clear = [&] {
    removeTree(d.root + "/cp");
    removeTree(d.root + "/qdr");
  };
  auto byCp = [&] { return bench::runProgram({"cp", "-p", d.root + "/src/big.dat", d.root + "/cp/big.dat"}); };
  auto madeFolders = [&] {
    mkdir((d.root + "/cp").c_str(), 0755);
    mkdir((d.root + "/qdr").c_str(), 0755);
  };
  auto clearAndMake = [&] {
    clear();
    madeFolders();
  };
  sideTurns(state, "cp_ms", clearAndMake, byCp, [] {}, {"big", d.root});
  state.counters["MiB"] = static_cast<double>(bigFileBytes() >> 20);
}
BENCHMARK(BM_CopyBigFile)->Unit(benchmark::kMillisecond)->Iterations(7);

// The small files; with `fromList` the source attributes come from a file list, as the file
// windows hand them to the copy (read once beforehand, as listing the folder reads them).
void copySmallFiles(benchmark::State& state, bool fromList) {
  Data& d = data();
  std::vector<std::u16string> sources, targets;
  std::vector<COPYSOURCE> listed;
  for (const auto& name : d.smallNames) {
    sources.push_back(u"B:\\src\\small\\" + utf8ToWide(name));
    targets.push_back(u"E:\\qdr\\" + utf8ToWide(name));
    listed.push_back(fromList ? COPYSOURCE{GetFileAttributesW(sources.back().c_str())} : COPYSOURCE{});
  }
  Spent cp, qdr;
  auto byCp = [&] { return run("cp -pr '" + d.root + "/src/small' '" + d.target + "/cp'"); };
  auto byQdr = [&] {
    freshFolder("qdr");
    for (size_t i = 0; i < sources.size(); ++i) {
      DWORD attributes;
      PACKEDSTAMP stamp{};
      if (qioCopyFileWithProgress(sources[i].c_str(), targets[i].c_str(), listed[i], 0, 0, 0, &attributes, &stamp))
        return false;
    }
    return true;
  };
  int round = 0;
  for (auto _ : state) runBoth(state, round++, byCp, byQdr, cp, qdr);
  report(state, cp, qdr);
}

void BM_CopySmallFiles(benchmark::State& state) { copySmallFiles(state, false); }
BENCHMARK(BM_CopySmallFiles)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_CopySmallFilesFromList(benchmark::State& state) { copySmallFiles(state, true); }
BENCHMARK(BM_CopySmallFilesFromList)->Unit(benchmark::kMillisecond)->Iterations(4);

// The small files by Ctrl-Copy in a file window, as a person runs it (copy_side tagged): the files
// tagged in the logged folder, then the command with its keys typed (Enter for the names as they
// are, the destination, Yes to replacing), which runs the worker for each tagged file with the
// progress line and its estimate, the error log, and the model's upkeep of the logged destination
// folder; against cp -a. The destination is there and empty when the side starts. `threads`:
// the side's threads that make copies ahead (copy_side's WORKERS); cp has one thread.
void BM_TaggedCopyWithModel(benchmark::State& state) {
  Data& d = data();
  auto clear = [&] {
    removeTree(d.root + "/cp");
    removeTree(d.root + "/qdr");
  };
  auto byCp = [&] { return bench::runProgram({"cp", "-a", d.root + "/src/small", d.root + "/cp"}); };
  auto emptyDestination = [&] { mkdir((d.root + "/qdr").c_str(), 0755); };
  const int workers = static_cast<int>(state.range(0));
  sideTurns(state, "cp_ms", clear, byCp, emptyDestination, {"tagged", d.root, std::to_string(workers)});
  // The count the program takes for 0: one per processor it may run on but one, at most 4.
  cpu_set_t set;
  CPU_ZERO(&set);
  const int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  state.counters["ahead_threads"] = workers ? workers : std::clamp(processors - 1, 1, 4);
}
BENCHMARK(BM_TaggedCopyWithModel)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->ArgName("ahead")
    ->Arg(bench::envCount("QDR_BENCH_AHEAD", 0, 0))
    ->Arg(1);

}  // namespace

namespace {

// How a new file gets its name once it is complete, on the file system of TMPDIR: an unnamed file
// (O_TMPFILE) in the open target folder linked under its name (the program's way), against a file
// made exclusively under a temporary name and renamed to its name without replacing
// (renameat2 RENAME_NOREPLACE). Both keep a cut file from ever standing under the final name.
// 10,000 files of 4 KiB each side, written, given the source's times, named, in turns; `qdr_ms` is
// the unnamed file's side, `temporary_ms` the other, `ratio` unnamed / temporary.
void BM_NewFileNaming(benchmark::State& state) {
  const std::string root = data().root;
  std::vector<char> block(4096, 'x');
  const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  auto folder = [&](const char* name) { return root + "/" + name; };
  auto fresh = [&](const char* name) {
    removeTree(folder(name));
    mkdir(folder(name).c_str(), 0755);
  };
  auto writeAll = [&](const char* name, bool unnamed) {
    const int dir = open(folder(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool ok = true;
    for (int i = 0; ok && i < kSmallFiles; ++i) {
      char final[32], temporary[48];
      snprintf(final, sizeof final, "%05d.dat", i);
      snprintf(temporary, sizeof temporary, ".qdr-%x-%x.tmp", unsigned(getpid()), unsigned(i));
      const int fd = unnamed ? openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644)
                             : openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      ok = fd >= 0 && write(fd, block.data(), block.size()) == ssize_t(block.size()) && futimens(fd, times) == 0;
      if (ok && unnamed) {
        if (linkat(fd, "", dir, final, AT_EMPTY_PATH) != 0) {
          char self[64];
          snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
          ok = linkat(AT_FDCWD, self, dir, final, AT_SYMLINK_FOLLOW) == 0;
        }
      } else if (ok) {
        ok = renameat2(dir, temporary, dir, final, RENAME_NOREPLACE) == 0;
      }
      if (fd >= 0) close(fd);
    }
    close(dir);
    return ok;
  };
  bench::Turns turns;
  const double loadBefore = bench::loadAverage();
  if (bench::runTurns(
          state, turns, [&] { fresh("temporary"); }, [&] { return writeAll("temporary", false); },
          [&] { fresh("unnamed"); }, [&] { return writeAll("unnamed", true); })) {
    bench::reportTurns(state, turns, "temporary_ms");
    reportRanges(state, turns, "temporary");
  }
  state.counters["load"] = std::max(loadBefore, bench::loadAverage());
  removeTree(folder("temporary"));
  removeTree(folder("unnamed"));
}
BENCHMARK(BM_NewFileNaming)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
