// The duplicates finder and the branch compare against the system's own tools, on the same trees
// in the same run, in turns:
//
// - duplicates by content (Alt+F4, B, files of size 0 left out) in a showall list of 100,000 files
//   (100 folders; groups of two or three copies among files of many equal sizes with other bytes,
//   and files of size 0) against `jdupes -r` and `fdupes -rn` (both leave files of size 0 out);
//   goal: the same files found, at most 1.0x jdupes. `list_bytes_per_file`: how much the
//   process's peak resident size grew during the search per listed file (the model and the list
//   exist before it);
// - the branch compare (Alt+C: Unique, Binary differ) of two trees of 100,000 files with a few
//   hundred changes against `diff -rq`; goal: the files diff names on the first tree's side tagged,
//   at most 1.0x.
//
// Each reports the medians of its turns in milliseconds of wall time and of processor time (user
// and system; `*_cpu_ms`, the figure to judge by on a loaded machine), the ratios of both, and the
// one-minute load average before and after. A tool that is not installed skips its benchmark.
// `TMPDIR` chooses the file system; QDR_BENCH_DUP_FILES sets the number of files (100,000).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/turns.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "ops/destprompt.h"
#include "ops/duplicates.h"
#include "ops/fileops.h"
#include "platform/pathmap.h"
#include "platform/spawn.h"
#include "platform/wstr.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "views/filelist.h"
#include "views/tagging.h"

using namespace bench;

namespace {

constexpr int kFolders = 100;

int benchFiles() { return envCount("QDR_BENCH_DUP_FILES", 100000, kFolders); }

double cpuMs(const rusage& r) {
  return (double(r.ru_utime.tv_sec) + double(r.ru_stime.tv_sec)) * 1e3 +
         (double(r.ru_utime.tv_usec) + double(r.ru_stime.tv_usec)) / 1e3;
}

double selfCpuMs() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return cpuMs(r);
}

// Runs a tool by its argument list with its output in `out`; its processor time in `cpu`.
bool runTool(const std::vector<std::string>& args, const std::string& out, double* cpu) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage r{};
  while (wait4(pid, &status, 0, &r) < 0) {
  }
  *cpu = cpuMs(r);
  // diff ends with 1 when it found differences.
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

bool installed(const char* tool) { return !procFindProgram(tool).empty(); }

// The lines of a file that are not empty.
std::set<std::string> lines(const std::string& path, const std::string& prefixToDrop = "") {
  std::set<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.insert(l.substr(std::min(prefixToDrop.size(), l.size())));
  return out;
}

// The run's folder, made once (and removed at the end); never freed, so that the clean-up at exit
// can still read it.
const std::string& base() {
  static const std::string* path = [] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qdrdupbench.XXXXXX";
    auto* made = new std::string(mkdtemp(pattern.data()));
    openHeadlessScreen();
    return made;
  }();
  return *path;
}

// Drive Q: (and R:) on folders of the run's folder.
void useDrives(const std::string& q, const std::string& r = "") {
  mkdir((base() + "/" + q).c_str(), 0755);
  std::string table = "Q=" + base() + "/" + q;
  if (!r.empty()) {
    mkdir((base() + "/" + r).c_str(), 0755);
    table += ";R=" + base() + "/" + r;
  }
  setenv("QDRDRIVES", table.c_str(), 1);
  drvReloadTable();
}

// The host path of an entry on Q:, whose folder is `qRoot`.
std::string hostPath(const ENTRYHEAD* e, const std::string& qRoot) {
  WCHAR path[MAX_PATH_CHARS + 1];
  GetEntryPath(path, e);
  std::string s = wideToUtf8(path + 2);
  for (char& ch : s) ch = ch == '\\' ? '/' : ch;
  return qRoot + s;
}

void writeSeeded(const std::string& path, size_t size, unsigned seed) {
  if (!writeFile(path, size, seed)) std::abort();
}

std::string fileName(const std::string& tree, int i) {
  char name[40];
  snprintf(name, sizeof name, "/d%02d/f%06d.dat", i % kFolders, i);
  return tree + name;
}

// File i: one in 100 empty; groups of copies (i % 10 == 1 and 3, and 5 in every other ten:
// two or three files in other folders); the rest of 1,000 sizes from 1 to 8 KiB with bytes of their own,
// so that many files share a size with others whose bytes differ.
void makeDupTree(const std::string& tree, int files) {
  removeTree(tree);
  mkdir(tree.c_str(), 0755);
  for (int d = 0; d < kFolders; ++d) mkdir((tree + "/d" + (d < 10 ? "0" : "") + std::to_string(d)).c_str(), 0755);
  for (int i = 0; i < files; ++i) {
    const std::string p = fileName(tree, i);
    if (i % 100 == 0) {
      writeSeeded(p, 0, 0);
    } else if (i % 10 == 1 || i % 10 == 3 || (i % 10 == 5 && i % 20 == 5)) {
      const int group = i / 10;  // the members of a group share their size and their bytes
      writeSeeded(p, 1024 + size_t(group % 1000) * 7, unsigned(group));
    } else {
      writeSeeded(p, 1024 + size_t(i % 1000) * 7, unsigned(1000000 + i));
    }
  }
}

// Q: logged anew with `current` as the current directory.
void logQ(const char16_t* current) {
  FreeFileList();
  while (gpdiFirst) ReleaseVolume(gpdiFirst);
  malloc_trim(0);
  gwLogMethod = 2;
  DISKINFO* pdi = nullptr;
  if (AddVolume(u'Q', 1, &pdi, 1) != 0 || !LogVolume(0)) std::abort();
  gView.psi = FindNodeByPath(current, nullptr, 1);
  if (!gView.psi) std::abort();
  gaPane[0].fInFileWindow = 1;
}

struct Sides {
  std::vector<double> wall, cpu;
};

void report(benchmark::State& state, const char* name, const Sides& tool, const Sides& qdr, double load) {
  state.counters[std::string(name) + "_ms"] = median(tool.wall);
  state.counters[std::string(name) + "_cpu_ms"] = median(tool.cpu);
  state.counters["qdr_ms"] = median(qdr.wall);
  state.counters["qdr_cpu_ms"] = median(qdr.cpu);
  state.counters["ratio"] = median(qdr.wall) / median(tool.wall);
  state.counters["cpu_ratio"] = median(qdr.cpu) / median(tool.cpu);
  state.counters["load_before"] = load;
  state.counters["load_after"] = loadAverage();
}

// ---- Duplicates ----

std::string dupTree() { return base() + "/qd/dups"; }

// The program's side: the showall list of Q:\dups, Alt+F4, B, 0 (files of size 0 out), Enter.
// The files it keeps, as host paths.
std::set<std::string> findByQdr(double* wall, double* cpu, long* growthKiB, LONG* listed) {
  logQ(u"Q:\\dups");
  gaUiPane[0].viewMode = VIEW_SHOWALL;
  gaSort[0].file = {SORT_NAME, 0, 0, 0, 0};
  BuildGlobalFileList(FALSE, 0, 0);
  *listed = gView.count;
  gfDupZeroByteFiles = 1;
  queueKeys(u"b0\r");
  malloc_trim(0);
  restartPeak();
  const long before = long(statusBytes("VmRSS:") / 1024);
  const double c0 = selfCpuMs();
  const auto start = Clock::now();
  FindDuplicates();
  *wall = millisSince(start);
  *cpu = selfCpuMs() - c0;
  *growthKiB = long(statusBytes("VmHWM:") / 1024) - before;
  std::set<std::string> kept;
  for (LONG i = 0; i < gView.count; ++i) kept.insert(hostPath(gView.list->apEntries[i], base() + "/qd"));
  return kept;
}

void duplicatesAgainst(benchmark::State& state, const std::vector<std::string>& tool, const char* name) {
  if (!installed(tool[0].c_str())) {
    state.SkipWithError((tool[0] + " is not installed (scripts/deps.sh --bench)").c_str());
    return;
  }
  useDrives("qd");
  makeDupTree(dupTree(), benchFiles());
  const std::string out = base() + "/tool.out";
  std::vector<std::string> args = tool;
  args.push_back(dupTree());
  Sides t, q;
  std::set<std::string> byTool, byQdr;
  long growth = 0;
  LONG listed = 0;
  const double load = loadAverage();
  int round = 0;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (round % 2 == 0)) {
        double cpu = 0;
        const auto start = Clock::now();
        if (!runTool(args, out, &cpu)) {
          state.SkipWithError("the tool failed");
          return;
        }
        t.wall.push_back(millisSince(start));
        t.cpu.push_back(cpu);
        byTool = lines(out);
      } else {
        double wall = 0, cpu = 0;
        byQdr = findByQdr(&wall, &cpu, &growth, &listed);
        q.wall.push_back(wall);
        q.cpu.push_back(cpu);
      }
    }
    ++round;
  }
  report(state, name, t, q, load);
  state.counters["files_found"] = double(byQdr.size());
  state.counters["same_files"] = byTool == byQdr ? 1 : 0;
  state.counters["list_bytes_per_file"] = listed ? double(growth) * 1024 / double(listed) : 0;
}

void BM_DuplicatesJdupes(benchmark::State& state) { duplicatesAgainst(state, {"jdupes", "-r", "-q"}, "jdupes"); }
void BM_DuplicatesFdupes(benchmark::State& state) { duplicatesAgainst(state, {"fdupes", "-r", "-n", "-q"}, "fdupes"); }

// ---- Branch compare ----

std::string treeA() { return base() + "/qa/a"; }
std::string treeB() { return base() + "/rb/b"; }

// Two equal trees of `files` files, then on the first side 100 files with other bytes of the same
// size, 100 of another size and 100 that the other side lacks, and 100 that only the other side has.
void makeComparePair(int files) {
  for (const std::string& t : {treeA(), treeB()}) {
    removeTree(t);
    mkdir(t.c_str(), 0755);
    for (int d = 0; d < kFolders; ++d) mkdir((t + "/d" + (d < 10 ? "0" : "") + std::to_string(d)).c_str(), 0755);
    for (int i = 0; i < files; ++i) writeSeeded(fileName(t, i), 64 + size_t(i % 4000), unsigned(i));
  }
  const int step = files / 400;
  for (int k = 0; k < 100; ++k) {
    const int i = k * step * 4;
    writeSeeded(fileName(treeA(), i), 64 + size_t(i % 4000), unsigned(i) + 7);
    writeSeeded(fileName(treeA(), i + step), 65 + size_t((i + step) % 4000), unsigned(i + step));
    writeSeeded(fileName(treeA(), files + k), 100, unsigned(k));
    writeSeeded(fileName(treeB(), files + 100 + k), 100, unsigned(k));
  }
}

// diff's files on the first side: "Files A and B differ" and "Only in DIR: NAME" under A.
std::set<std::string> diffFirstSide(const std::string& out) {
  std::set<std::string> s;
  for (const std::string& l : lines(out)) {
    if (l.rfind("Files ", 0) == 0) {
      s.insert(l.substr(6, l.find(" and ") - 6));
    } else if (l.rfind("Only in " + treeA(), 0) == 0) {
      const size_t colon = l.find(": ");
      s.insert(l.substr(8, colon - 8) + "/" + l.substr(colon + 2));
    }
  }
  return s;
}

std::set<std::string> taggedInA() {
  std::set<std::string> s;
  SUBDIRINFO* top = FindNodeByPath(u"Q:\\a", nullptr, 1);
  for (SUBDIRINFO* n = top; n; n = NextInBranch(n, top))
    for (FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f) {
      if (IsTagged(f, 0)) s.insert(hostPath(f, base() + "/qa"));
    }
  return s;
}

void BM_CompareBranchDiff(benchmark::State& state) {
  if (!installed("diff")) {
    state.SkipWithError("diff is not installed");
    return;
  }
  removeTree(base() + "/qd");
  useDrives("qa", "rb");
  makeComparePair(benchFiles());
  const std::string out = base() + "/diff.out";
  Sides t, q;
  std::set<std::string> byTool, byQdr;
  const double load = loadAverage();
  int round = 0;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (round % 2 == 0)) {
        double cpu = 0;
        const auto start = Clock::now();
        if (!runTool({"diff", "-rq", treeA(), treeB()}, out, &cpu)) {
          state.SkipWithError("diff failed");
          return;
        }
        t.wall.push_back(millisSince(start));
        t.cpu.push_back(cpu);
        byTool = diffFirstSide(out);
      } else {
        // The first tree logged (the other one, on R:, is read by the compare itself); Unique and Binary
        // differ remembered for the branch compare.
        logQ(u"Q:\\a");
        gConfig.bCmpRemembered = 2;
        gHistToggles.bCmpBranchIdentical = 0, gHistToggles.fCmpBranchUnique = 1, gHistToggles.fCmpBranchNewer = gHistToggles.fCmpBranchOlder = 0;
        gHistToggles.bCmpBranchSize = 0, gHistToggles.bCmpBranchBinary = 2, gHistToggles.fCmpBranchNoCase = 0;
        gszLastDestination[0] = 0;
        queueKeys(u"R:\\b\r\r");
        const double c0 = selfCpuMs();
        const auto start = Clock::now();
        (void)CompareBranch(gView.psi);
        q.wall.push_back(millisSince(start));
        q.cpu.push_back(selfCpuMs() - c0);
        byQdr = taggedInA();
      }
    }
    ++round;
  }
  report(state, "diff", t, q, load);
  state.counters["files_tagged"] = double(byQdr.size());
  state.counters["same_files"] = byTool == byQdr ? 1 : 0;
}

BENCHMARK(BM_DuplicatesJdupes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DuplicatesFdupes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CompareBranchDiff)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

struct Cleanup {
  ~Cleanup() { removeTree(base()); }
} cleanup;

}  // namespace
