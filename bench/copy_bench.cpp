// Copying one big file and 10,000 small files with qioCopyFileWithProgress against cp on the same
// data in the same run, and the small files once more by a Ctrl-Copy of them in a file window
// (CopyMoveTaggedFiles with its keys typed: the command with the model's upkeep) against cp -a
// (cp -p keeps times and permissions as the program's copy does). Each benchmark times both and
// reports their ratio (the tagged copy the medians of its turns); the goal is 1.0. The small files
// are copied twice over by the bare call: without a file list (the copy reads the source's
// attributes itself) and with one (the attributes come from the list, as when the file windows
// run the copy).
//
// BM_NewFileNaming compares the two ways a complete copy can take its name (an unnamed file linked
// under it, a temporary name renamed without replacing) on the file system of TMPDIR.
//
// QDR_BENCH_BIG_MIB sets the size of the big file in MiB (1024 by default), so that the benchmark
// can be run small.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The source data on drive B: (src/big.dat and src/small/NNNNN.dat), made once per run.
struct Data {
  std::string root;
  std::vector<std::string> smallNames;
  Data() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrcopybench.XXXXXX";
    root = mkdtemp(pattern.data());
    setenv("QDRDRIVES", ("B=" + root).c_str(), 1);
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
  ~Data() { removeTree(root); }
};

Data& data() {
  static Data d;
  return d;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Runs a shell command of the benchmark's own fixed text; false when it failed.
bool run(const std::string& command) { return system(command.c_str()) == 0; }

// A fresh empty target folder `name` below the root.
std::string freshFolder(const std::string& name) {
  std::string path = data().root + "/" + name;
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
  removeTree(data().root + "/cp");
  removeTree(data().root + "/qdr");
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

void BM_CopyBigFile(benchmark::State& state) {
  Data& d = data();
  Spent cp, qdr;
  auto byCp = [&] { return run("mkdir '" + d.root + "/cp' && cp -p '" + d.root + "/src/big.dat' '" + d.root + "/cp/big.dat'"); };
  auto byQdr = [&] {
    freshFolder("qdr");
    DWORD attributes;
    PACKEDSTAMP stamp{};
    return qioCopyFileWithProgress(u"B:\\src\\big.dat", u"B:\\qdr\\big.dat", 0, 0, 0, 0, &attributes, &stamp) == 0;
  };
  int round = 0;
  for (auto _ : state) runBoth(state, round++, byCp, byQdr, cp, qdr);
  state.counters["MiB"] = static_cast<double>(bigFileBytes() >> 20);
  report(state, cp, qdr);
}
BENCHMARK(BM_CopyBigFile)->Unit(benchmark::kMillisecond)->Iterations(4);

// The small files; with `fromList` the source attributes come from a file list, as the file
// windows hand them to the copy (read once beforehand, as listing the folder reads them).
void copySmallFiles(benchmark::State& state, bool fromList) {
  Data& d = data();
  std::vector<std::u16string> sources, targets;
  static std::vector<DWORD> listed;
  listed.clear();
  for (const auto& name : d.smallNames) {
    sources.push_back(u"B:\\src\\small\\" + utf8ToWide(name));
    targets.push_back(u"B:\\qdr\\" + utf8ToWide(name));
    listed.push_back(GetFileAttributesW(sources.back().c_str()));
  }
  DWORD (*fromListed)(int) = [](int i) { return listed[static_cast<size_t>(i)]; };
  gpfnEntryAttributes = fromList ? fromListed : nullptr;
  Spent cp, qdr;
  auto byCp = [&] { return run("cp -pr '" + d.root + "/src/small' '" + d.root + "/cp'"); };
  auto byQdr = [&] {
    freshFolder("qdr");
    for (size_t i = 0; i < sources.size(); ++i) {
      DWORD attributes;
      PACKEDSTAMP stamp{};
      if (qioCopyFileWithProgress(sources[i].c_str(), targets[i].c_str(), static_cast<int>(i), 0, 0, 0, &attributes,
                                  &stamp))
        return false;
    }
    return true;
  };
  int round = 0;
  for (auto _ : state) runBoth(state, round++, byCp, byQdr, cp, qdr);
  gpfnEntryAttributes = nullptr;
  report(state, cp, qdr);
}

void BM_CopySmallFiles(benchmark::State& state) { copySmallFiles(state, false); }
BENCHMARK(BM_CopySmallFiles)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_CopySmallFilesFromList(benchmark::State& state) { copySmallFiles(state, true); }
BENCHMARK(BM_CopySmallFilesFromList)->Unit(benchmark::kMillisecond)->Iterations(4);

// The files a folder holds.
size_t filesIn(const std::string& folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Types keys into the headless console as a person at the keyboard does.
void typeKeys(std::u16string_view keys) {
  for (WCHAR c : keys) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    WORD vk = c >= u'a' && c <= u'z' ? WORD(c - 32) : c >= u'A' && c <= u'Z' ? c : 0;
    if (c == 13 || c == 27) vk = c;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.UnicodeChar = c;
    r.Event.KeyEvent.dwControlKeyState = c >= u'A' && c <= u'Z' ? SHIFT_PRESSED : 0;
    DWORD written;
    WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &r, 1, &written);
  }
}

DWORD keysWaiting() {
  DWORD n = 0;
  GetNumberOfConsoleInputEvents(GetStdHandle(STD_INPUT_HANDLE), &n);
  return n;
}

// The small files by Ctrl-Copy in a file window, as a person runs it: the files tagged in the
// logged folder, then the command with its keys typed (Enter for the names as they are, the
// destination, Yes to replacing), which runs the worker for each tagged file with the progress
// line and its estimate, the error log, and the model's upkeep of the logged destination folder;
// against cp -a. The hooks are those the program installs at start (the copy takes the source's
// attributes from the model).
void BM_TaggedCopyWithModel(benchmark::State& state) {
  Data& d = data();
  static bool logged = false;
  if (!logged) {
    // A screen of 100 x 30 with its rows laid out, and the keyboard.
    InstallCoreHooks();
    InstallCommandHooks();
    bench::openHeadlessScreen();
    // The replace question is asked for an empty destination too, so the typed keys always fit.
    gConfig.bNoEmptyTargetPrompt = 0;
    freshFolder("qdr");
    DISKINFO* pdi = nullptr;
    if (AddVolume(u'B', 1, &pdi, 1) != 0 || !LogVolume(0)) {
      state.SkipWithError("B: cannot be logged");
      return;
    }
    gView.psi = FindNodeByPath(u"B:\\src\\small", nullptr, 1);
    gaPane[0].fInFileWindow = 1;
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    BuildDirFileList(FALSE);
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    logged = true;
  }
  auto byCp = [&] { return bench::runProgram({"cp", "-a", d.root + "/src/small", d.root + "/cp"}); };
  auto byQdr = [&] {
    typeKeys(u"\rB:\\qdr\ry");
    int row = 0, col = 0;
    gfTaggedOperation = 1;  // as the file window sets it around its tagged commands
    const bool ran = CopyMoveTaggedFiles(0, 0, &row, &col, 0).isDone();
    gfTaggedOperation = 0;
    return ran && keysWaiting() == 0 && filesIn(d.root + "/qdr") == d.smallNames.size();
  };
  // The destination folder as the user finds it: there and empty, and the model knowing it so;
  // every file tagged, and no destination kept from the run before (the prompt would offer it).
  auto removeCopies = [] {
    removeTree(data().root + "/cp");
    removeTree(data().root + "/qdr");
  };
  auto emptyDestination = [&] {
    removeCopies();
    mkdir((data().root + "/qdr").c_str(), 0755);
    NoteDirChanged(u"B:\\qdr", u"B:\\qdr", 1);
    for (LONG i = 0; i < gView.count; ++i)
      if (!IsTagged(gView.list->apEntries[i], 0)) TagEntry(nullptr, i);
    gszLastDestination[0] = 0;
  };
  bench::Turns turns;
  const double loadBefore = bench::loadAverage();
  if (bench::runTurns(state, turns, removeCopies, byCp, emptyDestination, byQdr)) {
    bench::reportTurns(state, turns, "cp_ms");
    reportRanges(state, turns, "cp");
  }
  state.counters["load"] = std::max(loadBefore, bench::loadAverage());
}
BENCHMARK(BM_TaggedCopyWithModel)->Unit(benchmark::kMillisecond)->Iterations(7);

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
