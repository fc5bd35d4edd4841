// The delete commands and the directory copy against the system's own tools, on the same tree in
// the same run, in turns (each side made anew from the same state before it is timed):
//
// - a branch of 100,000 files in 100 folders removed by the tagged directory delete of a list of
//   directories (N, no Trash, the name typed; the branch logged anew by the command as it does)
//   and by prune of the logged branch, each against `rm -rf`; goal 1.1;
// - Ctrl+D of those files tagged in a showall list (N: no question per file; the list, the tree's
//   figures and the progress line kept as the command keeps them) against `find -type f -delete`;
//   goal 1.1;
// - the directory copy of a tree of 10,000 files (100 to 16 KiB, 100 folders) against `cp -a`;
//   goal 1.0; `peak_growth_KiB` = how much the process's peak resident size grew during the copy,
//   which should not depend on the tree's size (the benchmark's argument: files in the tree).
//
// Each reports the medians of its turns (`rm_ms`, `qdr_ms`, ...) and `ratio` = the program's
// median / the tool's. `TMPDIR` chooses the file system; QDR_BENCH_DELETE_FILES sets the number of
// files of the delete tree (100,000 by default).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <malloc.h>
#include <sys/stat.h>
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

#include "bench/turns.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/tree.h"
#include "ops/copymove.h"
#include "ops/dircopy.h"
#include "ops/fileops.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/tagging.h"

using namespace bench;

namespace {

constexpr int kFolders = 100;

int deleteFiles() { return envCount("QDR_BENCH_DELETE_FILES", 100000, kFolders); }

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

size_t filesBelow(const std::string& path) {
  size_t n = 0;
  std::vector<std::string> folders{path};
  while (!folders.empty()) {
    std::string f = folders.back();
    folders.pop_back();
    DIR* d = opendir(f.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
      if (e->d_type == DT_DIR) folders.push_back(f + "/" + e->d_name);
      else ++n;
    }
    closedir(d);
  }
  return n;
}

// `files` files in `kFolders` folders below `path` ("dNN/fNNNNNN.dat"), `size(i)` bytes each.
void makeTree(const std::string& path, int files, const std::function<size_t(int)>& size) {
  mkdir(path.c_str(), 0755);
  std::vector<char> block(16384);
  for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 >> 3);
  for (int d = 0; d < kFolders; ++d) {
    char folder[16];
    snprintf(folder, sizeof folder, "/d%02d", d);
    const std::string dir = path + folder;
    mkdir(dir.c_str(), 0755);
    for (int i = d; i < files; i += kFolders) {
      char name[24];
      snprintf(name, sizeof name, "/f%06d.dat", i);
      const int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
      const size_t n = std::min(size(i), block.size());
      if (fd < 0 || write(fd, block.data(), n) != ssize_t(n)) std::abort();
      close(fd);
    }
  }
}

// The benchmark's folder on drive Q: (a letter of a fixed disk: A: and B: show every file a run
// deletes), made once per run.
struct Root {
  std::string path;
  Root() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrdelbench.XXXXXX";
    path = mkdtemp(pattern.data());
    setenv("QDRDRIVES", ("Q=" + path).c_str(), 1);
    drvReloadTable();
    // A screen of 100 x 30 with its rows laid out, and the keyboard.
    bench::openHeadlessScreen();
    gConfig.bRecycleBin = 0;
    gConfig.bOverrideAttribs = 0;
    gConfig.bPruneConfirm = 0;
  }
  ~Root() { removeTree(path); }
};

Root& root() {
  static Root r;
  return r;
}

// Q: logged anew, the current directory `path`.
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

std::string branch() { return root().path + "/branch"; }
void makeBranch() {
  removeTree(branch());
  makeTree(branch(), deleteFiles(), [](int) { return size_t(64); });
}
bool byRm() { return runProgram({"rm", "-rf", branch()}) && !exists(branch()); }

// The turns of a delete case, with the machine's one-minute load before and after them beside
// the medians (`load_before`, `load_after`): the clock figures of both sides move with it.
void deleteTurns(benchmark::State& state, const char* toolName, const std::function<void()>& prepareTool,
                 const std::function<bool()>& byTool, const std::function<void()>& prepareQdr,
                 const std::function<bool()>& byQdr) {
  Turns t;
  const double load = loadAverage();
  if (!runTurns(state, t, prepareTool, byTool, prepareQdr, byQdr)) return;
  reportTurns(state, t, toolName);
  state.counters["load_before"] = load;
  state.counters["load_after"] = loadAverage();
}

void BM_DirectoryDelete(benchmark::State& state) {
  auto prepare = [] {
    makeBranch();
    logQ(u"Q:\\");
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    gafDirEntries[0] = 1;
    BuildDirFileList(FALSE);
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  };
  auto byQdr = [] {
    gfTaggedOperation = 1;
    int row = 0, col = 0;
    queueKeys(u"nPRUNE\r");
    const CmdResult r = DeleteTaggedDirs(&row, &col);
    gfTaggedOperation = 0;
    gafDirEntries[0] = 0;
    return r.isDone() && !exists(branch());
  };
  deleteTurns(state, "rm_ms", makeBranch, byRm, prepare, byQdr);
}
BENCHMARK(BM_DirectoryDelete)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Prune(benchmark::State& state) {
  auto prepare = [] {
    makeBranch();
    logQ(u"Q:\\branch");
  };
  auto byQdr = [] {
    queueKeys(u"PRUNE\r");
    const PruneOutcome r = PruneBranch(0, 0, 0, 0);
    // The command's caller then removes the emptied current directory itself.
    return r.key == 0x1028 && rmdir(branch().c_str()) == 0;
  };
  deleteTurns(state, "rm_ms", makeBranch, byRm, prepare, byQdr);
}
BENCHMARK(BM_Prune)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TaggedFilesDelete(benchmark::State& state) {
  auto prepare = [] {
    makeBranch();
    logQ(u"Q:\\");
    gaUiPane[0].viewMode = VIEW_SHOWALL;
    gafDirEntries[0] = 0;
    BuildGlobalFileList(FALSE, 0, 0);
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  };
  auto byFind = [] {
    return runProgram({"find", branch(), "-type", "f", "-delete"}) && filesBelow(branch()) == 0;
  };
  auto byQdr = [] {
    gfTaggedOperation = 1;
    int row = 0, col = 0;
    queueKeys(u"n");
    const CmdResult r = DeleteTaggedFiles(&row, &col);
    gfTaggedOperation = 0;
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    return r.isDone() && gView.count == 0 && filesBelow(branch()) == 0;
  };
  deleteTurns(state, "find_ms", makeBranch, byFind, prepare, byQdr);
}
BENCHMARK(BM_TaggedFilesDelete)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DirectoryCopy(benchmark::State& state) {
  const int files = int(state.range(0));
  const std::string src = root().path + "/src", dst = root().path + "/dst";
  removeTree(src);
  makeTree(src, files, [](int i) { return size_t(100 + (i * 977) % 16284); });
  logQ(u"Q:\\");
  Turns t;
  size_t growth = 0;
  auto prepare = [&] {
    removeTree(dst);
    mkdir(dst.c_str(), 0755);
    logQ(u"Q:\\");
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    gafDirEntries[0] = 1;
    BuildDirFileList(FALSE);
  };
  auto byCp = [&] { return runProgram({"cp", "-a", src, dst + "/"}); };
  auto byQdr = [&] {
    LONG index = -1;
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR n[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(n, gView.list->apEntries[i]);
      if (std::u16string(n) == u"src") index = i;
    }
    const size_t before = statusBytes("VmRSS:");
    restartPeak();
    COPYSTATE copyState;
    KEYCODE redraw = 0;
    const bool copied = CopyDirTree(index, u"Q:\\dst\\", u"src", u"src", copyState, &redraw).answer == StepAnswer::Done;
    const size_t peak = statusBytes("VmHWM:");
    growth = std::max(growth, peak > before ? peak - before : 0);
    gafDirEntries[0] = 0;
    return copied && filesBelow(dst + "/src") == size_t(files);
  };
  auto prepareCp = [&] {
    removeTree(dst);
    mkdir(dst.c_str(), 0755);
  };
  if (runTurns(state, t, prepareCp, byCp, prepare, byQdr)) reportTurns(state, t, "cp_ms");
  state.counters["peak_growth_KiB"] = double(growth) / 1024;
  removeTree(dst);
}
BENCHMARK(BM_DirectoryCopy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
