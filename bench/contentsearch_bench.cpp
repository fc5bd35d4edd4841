// Ctrl+S over tagged files in a file window (SearchTaggedFiles with its keys typed: the prompt, the
// run over the list with its screen refreshes, the untagging with every figure) against grep and
// rg on the same files, in turns (the side that goes first alternating), warm cache. The program's
// side runs in its own process (contentsearch_side, started once a case; its log of the folder is
// not timed) on the processors the bench runs on, so pin the bench with taskset and both sides get
// the same processors:
//   flock /tmp/qdr-bench.lock taskset -c 4-7 build-bench/bench/contentsearch_bench
//
// On 100,000 generated files of 200 bytes to 4 KiB of words in one folder (every tenth holds
// "Needle", every thirtieth "needle"; QDR_BENCH_FILES sets the number):
//   text         the kind "text", case-sensitive      vs grep -rlF   goal 1.2
//   text_nocase  the kind "text", without case        vs grep -rliF  goal 1.2
//   txtuni       the kind "txt+uni", without case     vs grep -rliF  goal 2
//   text_rg/n    the kind "text", case-sensitive, searched by n threads  vs rg -l -F -jn
//   regex/n      the kind "text", case-sensitive, the regular expression [a-z]+ing[0-9]{5}x (found
//                nowhere) searched by n threads   vs grep -rlE
//   regex_rg/n   the same against rg -l -jn
//   (n 0: each side its own thread count; grep has one)
// On the corpus of real files that bench/searchcorpus.sh makes (QDR_BENCH_CORPUS names its folder;
// the cases are skipped without it), every file of the branch list tagged, n threads a side:
//   CorpusRegex/p/n/c  pattern p (below) with case (c 1) or without  vs rg -l -jn [-i]   goal 1.0
//   CorpusPlain/t/n/c  plain term t (below), the kind "text"          vs rg -l -F -jn [-i] goal 1.0
// Each turn of the program checks that the files left tagged are exactly those the tool lists.
// `ratio` = the command's median / the tool's, `cpu_ratio` the same of their processor times (the
// side's process, the tool's process); `qdr_min`, `qdr_max`, `tool_min`, `tool_max` the ranges of
// the turns; `load_before` and `load` the one-minute load average at the case's start and end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/turns.h"
#include "platform/spawn.h"

namespace {

int fileCount() { return bench::envCount("QDR_BENCH_FILES", 100000, 1); }

// 100,000 files of 200 bytes to 4 KiB of words in one folder (ROOT/files); every tenth holds
// "Needle", every thirtieth "needle".
struct Data {
  std::string root;
  Data() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrsearchbench.XXXXXX";
    root = mkdtemp(pattern.data());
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

// The program's side: contentsearch_side next to this program, asked and answered line by line.
class Side {
 public:
  Side(const std::string& root, const std::string& folder, bool branch) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = 0;
    std::string program(self);
    program = program.substr(0, program.rfind('/') + 1) + "contentsearch_side";
    int requests[2], answers[2];
    if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Through copies above 4, so that neither end is closed by the other's move or on exec.
      const int r = fcntl(requests[0], F_DUPFD, 5), w = fcntl(answers[1], F_DUPFD, 5);
      dup2(r, 3);
      dup2(w, 4);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1);
      std::vector<const char*> argv = {program.c_str(), root.c_str(), folder.c_str()};
      if (branch) argv.push_back("branch");
      argv.push_back(nullptr);
      execv(argv[0], const_cast<char**>(argv.data()));
      _exit(127);
    }
    close(requests[0]);
    close(answers[1]);
    to_ = fdopen(requests[1], "w");
    from_ = fdopen(answers[0], "r");
  }
  ~Side() {
    if (to_) fclose(to_);
    if (from_) fclose(from_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  // The answer to one request; "" when the side is gone.
  std::string ask(const std::string& request) {
    if (!to_ || !from_) return "";
    fprintf(to_, "%s\n", request.c_str());
    fflush(to_);
    char line[256];
    if (!fgets(line, sizeof line, from_)) return "";
    std::string answer(line);
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// One side a folder, kept for the cases after.
Side& sideFor(const std::string& root, const std::string& folder, bool branch) {
  static std::map<std::string, std::unique_ptr<Side>> sides;
  std::unique_ptr<Side>& side = sides[root + "|" + folder];
  if (!side) side = std::make_unique<Side>(root, folder, branch);
  return *side;
}

// The lines of a tool's output (paths under root) as paths below it.
std::set<std::string> listedBelow(const std::string& output, const std::string& root) {
  std::set<std::string> names;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = output.substr(start, end - start);
    if (line.rfind(root + "/", 0) == 0) line = line.substr(root.size() + 1);
    names.insert(line);
  }
  return names;
}

std::set<std::string> fileLines(const std::string& file) {
  std::set<std::string> names;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) names.insert(line);
  return names;
}

// One search: where (the side's folder, whether its whole branch is listed), the kind by F4
// presses from txt+uni (1: text), the case, the text, the mode (0 plain, 2 a regular expression),
// the program's threads (0 its own count) and the tool's command without the text and the folder.
struct Search {
  std::string root;
  std::string folder;
  bool branch;
  int kindSteps;
  bool caseSensitive;
  std::string term;
  int mode;
  int threads;
  std::vector<std::string> tool;
  const char* toolName;
};

void runSearch(benchmark::State& state, const Search& search) {
  Side& side = sideFor(search.root, search.folder, search.branch);
  std::vector<std::string> tool = search.tool;
  tool.push_back("--");
  tool.push_back(search.term);
  tool.push_back(search.root);
  std::string listed;
  procRunCapture(tool, 600000, listed);
  const std::set<std::string> expected = listedBelow(listed, search.root);
  // grep and rg end with 1 when they find nothing: for a text found nowhere the tool runs under
  // sh, which turns exactly that end into success (a millisecond of its start in the tool's time).
  if (expected.empty()) tool.insert(tool.begin(), {"sh", "-c", "\"$@\"; [ $? = 1 ]", "sh"});
  const std::string namesFile = search.root + ".tagged";
  const std::string request = "search " + std::to_string(search.threads) + " " + std::to_string(search.mode) + " " +
                              (search.caseSensitive ? "1 " : "0 ") + std::to_string(search.kindSteps) + " " +
                              search.term;
  bench::Turns t;
  const double loadBefore = bench::loadAverage();
  int round = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool toolNow = (turn == 0) == (round % 2 == 0);
      if (toolNow) {
        sync();
        const double cpuStart = bench::processorMillis();
        const auto start = bench::Clock::now();
        const bool ok = bench::runProgram(tool);
        t.tool.push_back(bench::millisSince(start));
        t.toolCpu.push_back(bench::processorMillis() - cpuStart);
        if (!ok) return state.SkipWithError("the tool failed");
        continue;
      }
      if (side.ask("tag") != "ok") return state.SkipWithError("the program's side cannot tag");
      sync();
      const auto start = bench::Clock::now();
      const std::string answer = side.ask(request);
      t.qdr.push_back(bench::millisSince(start));
      if (answer.rfind("ok ", 0) != 0) return state.SkipWithError("the program's search did not run");
      t.qdrCpu.push_back(strtod(answer.c_str() + 3, nullptr));
      if (side.ask("names " + namesFile).rfind("ok ", 0) != 0 || fileLines(namesFile) != expected) {
        std::remove(namesFile.c_str());
        return state.SkipWithError("the files left tagged differ from the tool's list");
      }
    }
    ++round;
  }
  std::remove(namesFile.c_str());
  bench::reportTurns(state, t, search.toolName);
  state.counters["qdr_min"] = *std::min_element(t.qdr.begin(), t.qdr.end());
  state.counters["qdr_max"] = *std::max_element(t.qdr.begin(), t.qdr.end());
  state.counters["tool_min"] = *std::min_element(t.tool.begin(), t.tool.end());
  state.counters["tool_max"] = *std::max_element(t.tool.begin(), t.tool.end());
  state.counters["hits"] = double(expected.size());
  state.counters["load_before"] = loadBefore;
  state.counters["load"] = bench::loadAverage();
}

// ---- The generated folder ----

Search generated(int kindSteps, bool caseSensitive, std::string term, int mode, int threads,
                 std::vector<std::string> tool, const char* toolName) {
  return {data().root, "S:\\files", false, kindSteps, caseSensitive, std::move(term), mode, threads, std::move(tool),
          toolName};
}
std::vector<std::string> rgWith(std::vector<std::string> flags, int threads) {
  std::vector<std::string> rg = {"rg", "--no-config", "-l"};
  rg.insert(rg.end(), flags.begin(), flags.end());
  if (threads) rg.push_back("-j" + std::to_string(threads));
  return rg;
}
const char* const kGeneratedRegex = "[a-z]+ing[0-9]{5}x";

void BM_SearchText(benchmark::State& state) {
  runSearch(state, generated(1, true, "Needle", 0, 0, {"grep", "-rlF"}, "grep_ms"));
}
void BM_SearchTextNoCase(benchmark::State& state) {
  runSearch(state, generated(1, false, "Needle", 0, 0, {"grep", "-rliF"}, "grep_ms"));
}
void BM_SearchTxtUniNoCase(benchmark::State& state) {
  runSearch(state, generated(0, false, "Needle", 0, 0, {"grep", "-rliF"}, "grep_ms"));
}
// The argument: the threads of both (0: each its own count).
void BM_SearchTextRg(benchmark::State& state) {
  const int n = int(state.range(0));
  runSearch(state, generated(1, true, "Needle", 0, n, rgWith({"-F"}, n), "rg_ms"));
}
// The argument: the command's threads (0: its own count); grep has one.
void BM_SearchRegex(benchmark::State& state) {
  runSearch(state, generated(1, true, kGeneratedRegex, 2, int(state.range(0)), {"grep", "-rlE"}, "grep_ms"));
}
// The argument: the threads of both (0: each its own count).
void BM_SearchRegexRg(benchmark::State& state) {
  const int n = int(state.range(0));
  runSearch(state, generated(1, true, kGeneratedRegex, 2, n, rgWith({}, n), "rg_ms"));
}
BENCHMARK(BM_SearchText)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchTextNoCase)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchTxtUniNoCase)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchTextRg)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchRegex)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchRegexRg)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- The corpus of real files ----

// Patterns that many files match (an include line, a name of an error, a date) and one that none
// does; plain terms that many files hold and one that none does.
const char* const kCorpusPatterns[] = {"#include <[a-z]+/[a-z_]+\\.h>", "[A-Z][a-z]+Error",
                                       "[0-9]{4}-[0-9]{2}-[0-9]{2}", "[a-z]+ing[0-9]{5}x"};
const char* const kCorpusTerms[] = {"Error", "include", "Quadrellion"};

// The arguments: the pattern or term, the threads of both, the case (1 with case).
void corpusCase(benchmark::State& state, int mode, const char* term) {
  const char* corpus = getenv("QDR_BENCH_CORPUS");
  if (!corpus || !*corpus) return state.SkipWithError("QDR_BENCH_CORPUS names no corpus (bench/searchcorpus.sh)");
  const int n = int(state.range(1));
  const bool withCase = state.range(2) != 0;
  std::vector<std::string> flags;
  if (mode == 0) flags.push_back("-F");
  if (!withCase) flags.push_back("-i");
  std::string root(corpus);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  runSearch(state, {root, "S:\\", true, 1, withCase, term, mode, n, rgWith(flags, n), "rg_ms"});
}
void BM_CorpusRegex(benchmark::State& state) { corpusCase(state, 2, kCorpusPatterns[state.range(0)]); }
void BM_CorpusPlain(benchmark::State& state) { corpusCase(state, 0, kCorpusTerms[state.range(0)]); }
BENCHMARK(BM_CorpusRegex)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 4}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_CorpusPlain)
    ->ArgsProduct({{0, 1, 2}, {1, 4}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
