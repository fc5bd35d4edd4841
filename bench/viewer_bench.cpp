// The viewer on a 10 MB text file and a 4 GiB sparse file side by side, through ViewFile with the
// keys queued: opening, the first page, End and three PgUp; and the jumps End, Home, the percent
// jumps, a bookmark set and gone to, Ctrl+End and line mode switched on. Goal: the same cost for
// both (each `ratio` = sparse / text at most 1.5). `less` on the same files (+G and +50p, in a
// pseudo-terminal through script(1), at most 60 s each) is printed as a reference.
//
// Searching: a term written at the end of a generated text (1 GiB; QDR_BENCH_SEARCH_MIB sets the
// size), found from the top as S finds it, as text, without case and as a regular expression,
// next to `grep -m1 -b -F`, `grep -m1 -b -i -F` and `grep -m1 -b -P` on the warm file. Goal: at
// most 2x grep each (`search_ratio`).
//
// A '*' term ("a*q") over one line of 4 and 8 MiB of 'a' whose 'q' stands on the next line: the
// second scan should take about twice the first (`doubling_ratio`, goal at most 2.5), not four
// times, forward and backward.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/startup.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "core/neighbours.h"
#include "core/regex.h"
#include "search/terms.h"
#include "ui/history.h"
#include "viewer/commands.h"
#include "viewer/load.h"
#include "viewer/search.h"
#include "viewer/session.h"
#include "viewer/state.h"

namespace {

struct Files {
  std::string root, text, sparse;
  Files() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrbench.XXXXXX";
    root = mkdtemp(pattern.data());
    text = root + "/text.txt";
    sparse = root + "/sparse.bin";
    FILE* f = fopen(text.c_str(), "w");
    for (long written = 0, i = 0; written < 10 * 1000 * 1000; ++i)
      written += fprintf(f, "%08ld the quick brown fox jumps over the lazy dog, line of a log file\n", i);
    fclose(f);
    int fd = open(sparse.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, 4ll << 30) != 0) abort();
    close(fd);
  }
  ~Files() {
    unlink(text.c_str());
    unlink(sparse.c_str());
    rmdir(root.c_str());
  }
};

Files& files() {
  static Files f;
  return f;
}

double gSeconds[2];

void openConsole() {
  static bool done = false;
  if (done) return;
  done = true;
  conHeadlessReset(120, 40);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
}

void BM_OpenEndPageBack(benchmark::State& state) {
  openConsole();
  std::u16string path = hostToDrivePath(state.range(0) ? files().sparse : files().text);
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // The pushed keys are a stack: the last pushed is read first.
    for (KEYCODE key : {KEY_ESC, KEY_PGUP, KEY_PGUP, KEY_PGUP, KEY_END}) kbdPushKey(key);
    benchmark::DoNotOptimize(ViewFile(0, 0, 0, -1, path.c_str(), 0, 0));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  gSeconds[state.range(0)] = total / double(state.iterations());
  state.counters["bytes"] = state.range(0) ? double(4ll << 30) : 10e6;
  state.counters["mode"] = double(gViewDisplay.modes.mode);
}
BENCHMARK(BM_OpenEndPageBack)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The jumps, each key once after the first page: End, Home, Shift+keypad 5 and 9, Ctrl+1 (a
// bookmark) after End, Home, Alt+1, Ctrl+End, and line mode on.
double gJumpSeconds[2];
void BM_Jumps(benchmark::State& state) {
  openConsole();
  std::u16string path = hostToDrivePath(state.range(0) ? files().sparse : files().text);
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const KEYCODE keys[] = {KEY_END,        KEY_HOME,       keyShiftPad(VK_CLEAR), KEY_SHIFT_PGUP_PAD,
                            KEY_END,        keyCtrlChar(u'1'), KEY_HOME,           keyAltChar(u'1'),
                            KEY_CTRL_END,   'l',            'l',                   KEY_ESC};
    for (int i = int(sizeof keys / sizeof keys[0]) - 1; i >= 0; --i) kbdPushKey(keys[i]);
    benchmark::DoNotOptimize(ViewFile(0, 0, 0, -1, path.c_str(), 0, 0));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  gJumpSeconds[state.range(0)] = total / double(state.iterations());
}
BENCHMARK(BM_Jumps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- Searching ----

struct SearchFile {
  std::string path;
  SearchFile() {
    const char* base = getenv("TMPDIR");
    const char* mib = getenv("QDR_BENCH_SEARCH_MIB");
    long long bytes = (mib ? atoll(mib) : 1024) << 20;
    path = std::string(base && *base ? base : "/tmp") + "/qdrbench-search.txt";
    FILE* f = fopen(path.c_str(), "w");
    for (long long written = 0, i = 0; written < bytes; ++i)
      written += fprintf(f, "%010lld the quick brown fox jumps over the lazy dog in a long log file\n", i);
    fprintf(f, "and at last the Zebracorn term\n");
    fclose(f);
  }
  ~SearchFile() { unlink(path.c_str()); }
};
SearchFile& searchFile() {
  static SearchFile f;
  return f;
}

struct SearchKind {
  const char* name;
  const char16_t* text;
  int caseSensitive;
  BYTE mode;
  const char* grep;
};
const SearchKind kSearches[] = {
    {"text", u"Zebracorn term", 1, 0, "grep -m1 -b -F 'Zebracorn term'"},
    {"no case", u"zebracorn TERM", 0, 0, "grep -m1 -b -i -F 'zebracorn TERM'"},
    {"regex", u"Zebra\\w+ term", 1, 2, "grep -m1 -b -P 'Zebra\\w+ term'"},
};
double gSearchSeconds[3];

// The file loaded as 8-bit text and the search set up as S sets it up for `text`.
void loadForSearch(const std::string& host, const char16_t* text, int caseSensitive, BYTE mode) {
  wcscpy(gViewerSession.szPath, hostToDrivePath(host).c_str());
  if (vwLoadFile()) abort();
  gViewDisplay.modes.mode = VM_ALPHA;
  gViewDisplay.charset = VCS_ANSI;
  gViewDisplay.encoding.unicode = VU_NONE;
  wcscpy(gszViewSearchText, text);
  gViewSearch.kindPrompt = SEARCH_TEXT;
  gfSearchCase = caseSensitive;
  gbSearchMode = mode;
  ViewerLoop v;
  vwSetupSearch(v);
}

void BM_SearchFromTheTop(benchmark::State& state) {
  const SearchKind& k = kSearches[state.range(0)];
  ProbePcre2();
  loadForSearch(searchFile().path, k.text, k.caseSensitive, k.mode);
  ULONGLONG hit = 0, length = 0;
  vwScanForHit(0, 0, &hit, &length);  // warms the cache
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(vwScanForHit(0, 0, &hit, &length));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  gSearchSeconds[state.range(0)] = total / double(state.iterations());
  state.counters["hit"] = double(hit);
  vwSetRegexSearch(0, nullptr, 0, 0);
  vwFreeFile();
}
BENCHMARK(BM_SearchFromTheTop)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// One scan of "a*q" over a line of `mib` MiB of 'a' followed by "\nq", in seconds: forward from the
// top (arg 0) or backward from the end (arg 1).
double starScanSeconds(long long mib, int backward) {
  const char* base = getenv("TMPDIR");
  const std::string host = std::string(base && *base ? base : "/tmp") + "/qdrbench-longline.txt";
  FILE* f = fopen(host.c_str(), "w");
  const std::string line(mib << 20, 'a');
  fwrite(line.data(), 1, line.size(), f);
  fputs("\nq", f);
  fclose(f);
  loadForSearch(host, u"a*q", 1, 0);
  ULONGLONG hit = 0, length = 0;
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(vwScanForHit(backward ? gViewFile.size - 1 : 0, backward, &hit, &length));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  vwFreeFile();
  unlink(host.c_str());
  return seconds;
}

void BM_StarTermOverALongLine(benchmark::State& state) {
  double seconds[2] = {};
  for (auto _ : state)
    for (int i = 0; i < 2; ++i) seconds[i] = starScanSeconds(4LL << i, int(state.range(0)));
  state.counters["seconds"] = seconds[1];
  state.counters["doubling_ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
}
BENCHMARK(BM_StarTermOverALongLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

double commandSeconds(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  int rc = system(command.c_str());
  (void)rc;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `binary`: less first asks whether to show a binary file, answered with y.
double lessSeconds(const std::string& file, bool binary, const char* jump = "+G") {
  std::string command = std::string(binary ? "printf y | " : "") + "timeout 60 script -qec 'less " + jump + "q " + file +
                        "' /dev/null >/dev/null 2>&1" + (binary ? "" : " </dev/null");
  auto start = std::chrono::steady_clock::now();
  int rc = system(command.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WEXITSTATUS(rc) == 124 ? -seconds : seconds;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gSeconds[0] > 0 && gSeconds[1] > 0) {
    printf("viewer: 10 MB text %.3f ms, 4 GiB sparse %.3f ms, ratio %.2f (goal at most 1.5)\n", gSeconds[0] * 1e3,
           gSeconds[1] * 1e3, gSeconds[1] / gSeconds[0]);
    for (int i = 0; i < 2; ++i) {
      double s = lessSeconds(i ? files().sparse : files().text, i == 1);
      if (s < 0) printf("less +G on the %s: more than %.0f s (stopped)\n", i ? "4 GiB sparse file" : "10 MB text", -s);
      else printf("less +G on the %s: %.3f ms\n", i ? "4 GiB sparse file" : "10 MB text", s * 1e3);
    }
  }
  if (gJumpSeconds[0] > 0 && gJumpSeconds[1] > 0) {
    printf("viewer jumps: 10 MB text %.3f ms, 4 GiB sparse %.3f ms, ratio %.2f (goal at most 1.5)\n",
           gJumpSeconds[0] * 1e3, gJumpSeconds[1] * 1e3, gJumpSeconds[1] / gJumpSeconds[0]);
    for (int i = 0; i < 2; ++i) {
      double s = lessSeconds(i ? files().sparse : files().text, i == 1, "+50p");
      printf("less +50p on the %s: %.3f ms%s\n", i ? "4 GiB sparse file" : "10 MB text", (s < 0 ? -s : s) * 1e3,
             s < 0 ? " (stopped)" : "");
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (gSearchSeconds[i] <= 0) continue;
    std::string command = std::string(kSearches[i].grep) + " " + searchFile().path + " >/dev/null";
    commandSeconds(command);  // warm
    double grep = commandSeconds(command);
    printf("search %s: %.3f ms, %s %.3f ms, search_ratio %.2f (goal at most 2)\n", kSearches[i].name,
           gSearchSeconds[i] * 1e3, kSearches[i].grep, grep * 1e3, gSearchSeconds[i] / grep);
  }
  return 0;
}
