// The tree window's main road on a headless console:
// - StartToTree: /usr logged as the start-up logs a path entry (root only, then the path), the
//   tree picture built, located and painted: the time until the first tree is drawn.
// - FullLogFromTree: a generated tree (1,000,000 files by default, QDR_BENCH_FILES to change)
//   logged in full from the tree window's '*' key; the frame is drawn before the log begins, and
//   an Esc raised while the log runs is timed until the log question shows ("EscToQuestion",
//   whose goal is below 100 ms) and answered with Continue.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/treegen.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "platform/console.h"
#include "platform/fileimpl.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/frame.h"
#include "views/viewhooks.h"
#include "windows/treeloop.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

void openConsole() {
  static bool open = false;
  if (open) return;
  open = true;
  conHeadlessReset(160, 50);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  kbdOpenInput(1);
  InstallViewHooks();
  // The model reads the tree's extent as the program's commands layer installs it.
  gCoreUpHooks.treeEnd = [] { return gyTreeEnd; };
  LayoutFileWindow(-1);
  gScreenState = SCREEN_TREE;
}

void releaseAll() {
  while (gpdiFirst) ReleaseVolume(gpdiFirst);
  gView.pdi = nullptr;
  gView.psi = nullptr;
}

void StartToTree(benchmark::State& state) {
  openConsole();
  for (auto _ : state) {
    releaseAll();
    gwLogMethod = 0;
    auto start = Clock::now();
    LogDisk(u'C', 1, 0, 0);
    LONG offset = 0;
    WORD bar = 0;
    gView.psi = GoToPath(u"C:\\usr", &offset, &bar);
    gTree.offset = offset;
    gTree.bar = bar;
    RebuildAndLocate();
    SettleTree();
    state.counters["ms"] = ms(start, Clock::now());
    state.counters["lines"] = double(gView.pdi->nDirs + 1);
  }
  releaseAll();
}
BENCHMARK(StartToTree)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Tree {
  std::string root;
  treegen::Made made;
  Tree() {
    const char* files = getenv("QDR_BENCH_FILES");
    size_t wanted = files && *files ? std::strtoull(files, nullptr, 10) : 1000000;
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrtreebench.XXXXXX";
    root = mkdtemp(pattern.data());
    made = treegen::makeTree(root, treegen::shapeFor(wanted, wanted / 63));
    setenv("QDRDRIVES", ("L=" + root).c_str(), 1);
    drvReloadTable();
  }
  ~Tree() { nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 64, FTW_DEPTH | FTW_PHYS); }
};

// Raises Esc (as the clock thread does) once the log has run for a while, answers the question
// with Continue and notes how long it took to show.
struct EscUser {
  std::atomic<bool> stop{false};
  std::atomic<double> escToQuestion{-1};
  std::thread thread;
  explicit EscUser(Clock::time_point logStart) {
    thread = std::thread([this, logStart] {
      while (!stop && Clock::now() - logStart < std::chrono::milliseconds(300)) std::this_thread::yield();
      if (stop) return;
      auto esc = Clock::now();
      gfAbort = 1;
      while (!stop && gScreenState != SCREEN_LOG_INTERRUPTED) std::this_thread::yield();
      if (stop) return;
      escToQuestion = ms(esc, Clock::now());
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent.bKeyDown = TRUE;
      r.Event.KeyEvent.wRepeatCount = 1;
      r.Event.KeyEvent.wVirtualKeyCode = 'C';
      r.Event.KeyEvent.uChar.UnicodeChar = u'c';
      DWORD written = 0;
      WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &r, 1, &written);
    });
  }
  ~EscUser() {
    stop = true;
    thread.join();
  }
};

void FullLogFromTree(benchmark::State& state) {
  static Tree tree;
  openConsole();
  for (auto _ : state) {
    releaseAll();
    gwLogMethod = 0;
    LogDisk(u'L', 1, 0, 0);
    gView.psi = gView.pdi->psiRoot;
    gTree = TREELOOP{};
    RebuildAndLocate();
    SettleTree();
    auto frame = Clock::now();
    DrawScreenFrame(0);
    auto start = Clock::now();
    SetBusy(1);  // the command's own bracket: the question's wait leaves busy mode on
    {
      EscUser user(start);
      TreeLoopPass(u'*', true);
      state.counters["EscToQuestion_ms"] = user.escToQuestion.load();
    }
    SetBusy(0);
    auto end = Clock::now();
    state.counters["frame_before_log_ms"] = ms(frame, start);
    state.counters["log_ms"] = ms(start, end);
    state.counters["files"] = double(gView.pdi->nFiles);
  }
  releaseAll();
}
BENCHMARK(FullLogFromTree)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
