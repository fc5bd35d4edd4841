// Ctrl+S over 100,000 tagged small text files in a file window (SearchTaggedFiles with its keys
// typed: the prompt, the run over the list with its screen refreshes, the untagging with every
// figure) against grep on the same folder in the same run, in turns, warm cache:
//   text         the kind "text", case-sensitive      vs grep -rlF   goal 1.2
//   text_nocase  the kind "text", without case        vs grep -rliF  goal 1.2
//   txtuni       the kind "txt+uni", without case     vs grep -rliF  goal 2
//   text_rg/n    the kind "text", case-sensitive, searched by n threads  vs rg -l -F -jn   goal 1.5
//   text_rg/0    the same, both with their own thread counts (one per processor)
//   regex/n      the kind "text", case-sensitive, the regular expression [a-z]+ing[0-9]{5}x (found
//                nowhere) searched by n threads (0: one per processor)   vs grep -rlE
//   regex_rg/n   the same against rg -l -jn (0: both with their own thread counts)
// (the grep cases run the command with its own thread count against grep, which has one)
// Each checks that the files left tagged are exactly those grep names. `ratio` = the command's
// median / the tool's, `cpu_ratio` the same of their processor times; `qdr_min`, `qdr_max`,
// `tool_min`, `tool_max` the ranges of the turns; `load` = the highest one-minute load average
// seen. QDR_BENCH_FILES sets the number of files.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "bench/filewindow.h"
#include "bench/turns.h"
#include "commands/commandhooks.h"
#include "commands/contentsearch.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/regex.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/tree.h"
#include "search/ahead.h"
#include "platform/pathmap.h"
#include "platform/spawn.h"
#include "platform/wstr.h"
#include "search/terms.h"
#include "ui/errors.h"
#include "views/filelist.h"
#include "views/tagging.h"
#include "windows/windowhooks.h"

namespace {

int fileCount() { return bench::envCount("QDR_BENCH_FILES", 100000, 1); }

// 100,000 files of 200 bytes to 4 KiB of words in one folder (S:\files); every tenth holds
// "Needle", every thirtieth "needle".
struct Data {
  std::string root;
  Data() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrsearchbench.XXXXXX";
    root = mkdtemp(pattern.data());
    setenv("QDRDRIVES", ("S=" + root).c_str(), 1);
    drvReloadTable();
    mkdir((root + "/files").c_str(), 0755);
    static const char* const kWords[] = {"alpha ", "bravo ", "charlie ", "delta ", "echo ", "foxtrot ", "golf ",
                                         "hotel ", "india ", "juliet ", "kilo ", "lima\n"};
    for (int i = 0; i < fileCount(); ++i) {
      std::string text;
      const size_t size = 200 + size_t(i * 7919) % 4000;
      for (unsigned k = unsigned(i); text.size() < size; k = k * 1103515245 + 12345) text += kWords[(k >> 16) % 12];
      if (i % 10 == 0) text.insert(text.size() / 2, "Needle ");
      if (i % 30 == 7) text.insert(text.size() / 3, "needle ");
      char name[32];
      snprintf(name, sizeof name, "/files/%06d.txt", i);
      FILE* f = fopen((root + name).c_str(), "wb");
      if (f) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
      }
    }
  }
  ~Data() { bench::removeTree(root); }
};

Data& data() {
  static Data d;
  return d;
}

// The names grep lists.
std::set<std::string> grepNames(const char* flags, const char* term) {
  std::set<std::string> names;
  std::string output;
  procRunCapture({"grep", flags, term, data().root + "/files"}, 600000, output);
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = output.substr(start, end - start);
    names.insert(line.substr(line.rfind('/') + 1));
  }
  return names;
}

std::set<std::string> taggedNames() {
  std::set<std::string> names;
  for (LONG i = 0; i < gView.count; ++i) {
    if (!IsTagged(gView.list->apEntries[i], 0)) continue;
    WCHAR n[MAX_NAME_CHARS + 1];
    GetEntryDisplayName(n, gView.list->apEntries[i]);
    names.insert(wideToUtf8(n));
  }
  return names;
}

bool setUp() {
  static int state = 0;
  if (state) return state == 1;
  if (!gfRegexAvailable) ProbePcre2();
  data();
  state = 2;
  if (!bench::openFolderWindow(u'S', u"S:\\files")) return false;
  state = 1;
  return true;
}

// One search: the kind by F4 presses from txt+uni (1: text), the case, the text, the mode
// (0 plain, 2 a regular expression) and grep's flags (whose names are the answer).
struct Search {
  int kindSteps;
  bool caseSensitive;
  const char* grepFlags;
  const char* term = "Needle";
  BYTE mode = 0;
};

// The tool's command, without the text and the folder, is grep with the search's flags unless
// given. grep and rg end with 1 when they found nothing: for a text found nowhere the tool runs
// under sh, which turns exactly that end into success (a millisecond of its start in the tool's
// time).
void runSearch(benchmark::State& state, const Search& search, std::vector<std::string> tool = {},
               const char* toolName = "grep_ms") {
  if (!setUp()) {
    state.SkipWithError("S: cannot be logged");
    return;
  }
  if (search.mode == 2 && !gfRegexAvailable) {
    state.SkipWithError("no regular-expression library");
    return;
  }
  const std::set<std::string> expected = grepNames(search.grepFlags, search.term);
  auto tagAll = [] {
    for (LONG i = 0; i < gView.count; ++i)
      if (!IsTagged(gView.list->apEntries[i], 0)) TagEntry(nullptr, i);
  };
  if (tool.empty()) tool = {"grep", search.grepFlags};
  tool.push_back(search.term);
  tool.push_back(data().root + "/files");
  if (expected.empty()) tool.insert(tool.begin(), {"sh", "-c", "\"$@\"; [ $? = 1 ]", "sh"});
  auto byTool = [&] { return bench::runProgram(tool); };
  auto byQdr = [&] {
    gfSearchCase = 0;
    gbSearchMode = search.mode;
    // The keys in the order typed: the options, the text, Enter (pushed last key first).
    std::vector<KEYCODE> keys;
    if (search.caseSensitive) keys.push_back(KEY_F2);
    for (int i = 0; i < search.kindSteps; ++i) keys.push_back(KEY_F4);
    for (const char* c = search.term; *c; ++c) keys.push_back(KEYCODE(*c));
    keys.push_back(KEY_ENTER);
    for (size_t i = keys.size(); i-- > 0;) kbdPushKey(keys[i]);
    int row = 0, col = 0;
    gfTaggedOperation = gfTaggedSearch = 1;
    const bool ran = SearchTaggedFiles(&row, &col) == 1;
    gfTaggedOperation = gfTaggedSearch = 0;
    gbSearchMode = 0;
    return ran && taggedNames() == expected;
  };
  bench::Turns turns;
  const double loadBefore = bench::loadAverage();
  if (bench::runTurns(state, turns, [] {}, byTool, tagAll, byQdr)) {
    bench::reportTurns(state, turns, toolName);
    state.counters["qdr_min"] = *std::min_element(turns.qdr.begin(), turns.qdr.end());
    state.counters["qdr_max"] = *std::max_element(turns.qdr.begin(), turns.qdr.end());
    state.counters["tool_min"] = *std::min_element(turns.tool.begin(), turns.tool.end());
    state.counters["tool_max"] = *std::max_element(turns.tool.begin(), turns.tool.end());
  }
  state.counters["hits"] = double(expected.size());
  state.counters["load"] = std::max(loadBefore, bench::loadAverage());
}

void BM_SearchText(benchmark::State& state) { runSearch(state, {1, true, "-rlF"}); }
void BM_SearchTextNoCase(benchmark::State& state) { runSearch(state, {1, false, "-rliF"}); }
void BM_SearchTxtUniNoCase(benchmark::State& state) { runSearch(state, {0, false, "-rliF"}); }
// The argument: the threads of both (0: each its own count).
void BM_SearchTextRg(benchmark::State& state) {
  std::vector<std::string> rg = {"rg", "-l", "-F"};
  const int threads = int(state.range(0));
  if (threads) rg.push_back("-j" + std::to_string(threads));
  gnSearchThreadsWanted = threads;
  runSearch(state, {1, true, "-rlF"}, rg, "rg_ms");
  gnSearchThreadsWanted = 0;
}
const Search kRegex{1, true, "-rlE", "[a-z]+ing[0-9]{5}x", 2};
// The argument: the command's threads (0: its own count); grep has one.
void BM_SearchRegex(benchmark::State& state) {
  gnSearchThreadsWanted = int(state.range(0));
  runSearch(state, kRegex);
  gnSearchThreadsWanted = 0;
}
// The argument: the threads of both (0: each its own count).
void BM_SearchRegexRg(benchmark::State& state) {
  std::vector<std::string> rg = {"rg", "-l"};
  const int threads = int(state.range(0));
  if (threads) rg.push_back("-j" + std::to_string(threads));
  gnSearchThreadsWanted = threads;
  runSearch(state, kRegex, rg, "rg_ms");
  gnSearchThreadsWanted = 0;
}
BENCHMARK(BM_SearchText)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchTextNoCase)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchTxtUniNoCase)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchTextRg)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchRegex)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchRegexRg)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
