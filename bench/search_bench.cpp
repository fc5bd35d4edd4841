// Searching one big text file for a term that is not in it (every byte is read) with
// SearchFileContent, against grep on the same file in the same run, warm cache. Each benchmark
// times both and reports `ratio` = search time / grep time:
//   one_form          a term in one form, case-sensitive            vs grep -c -F
//   one_form_nocase   the same term ignoring case                    vs grep -c -i -F
//   all_forms_nocase  the term as text and as UTF-16 at once,
//                     ignoring case (the search's default)           vs grep -c -i -F
//   regex             [a-z]+ing[0-9]{5}x, case-sensitive             vs grep -c -E
// Goals: 1.2 for one form and for the regular expression, 2 for all forms.
//
// QDR_BENCH_SEARCH_MIB sets the file's size in MiB (1024 by default).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/regex.h"
#include "platform/pathmap.h"
#include "search/content.h"

namespace {

constexpr char16_t kTerm[] = u"Quadrellion";

size_t fileBytes() {
  const char* mib = getenv("QDR_BENCH_SEARCH_MIB");
  long n = mib && *mib ? strtol(mib, nullptr, 10) : 1024;
  return static_cast<size_t>(n > 0 ? n : 1) << 20;
}

// Words of mixed case in lines of about 70 characters; 8 MiB of them written over and over.
struct Data {
  std::string folder, host;
  std::u16string path;
  Data() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qdrsearchbench.XXXXXX";
    folder = mkdtemp(pattern.data());
    host = folder + "/big.txt";
    std::mt19937 rng(7);
    const char* letters = "etaoinshrdlucmfwypvbgkqjxzETAOINSHRDLU";
    std::string chunk;
    chunk.reserve(8 << 20);
    size_t line = 0;
    while (chunk.size() < (8u << 20)) {
      size_t word = 2 + rng() % 9;
      for (size_t i = 0; i < word; ++i) chunk += letters[rng() % 38];
      line += word + 1;
      if (line > 70) {
        chunk += '\n';
        line = 0;
      } else {
        chunk += ' ';
      }
    }
    int fd = open(host.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    for (size_t done = 0, total = fileBytes(); done < total;) {
      size_t n = std::min(chunk.size(), total - done);
      if (write(fd, chunk.data(), n) != ssize_t(n)) break;
      done += n;
    }
    close(fd);
    setenv("QDRDRIVES", ("B=" + folder).c_str(), 1);
    drvReloadTable();
    path = u"B:\\big.txt";
    ProbePcre2();
  }
  ~Data() {
    unlink(host.c_str());
    rmdir(folder.c_str());
  }
};

Data& data() {
  static Data d;
  return d;
}

double seconds(auto&& work) {
  auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// grep on the file with these options before the pattern.
void runGrep(std::initializer_list<const char*> options, const char* pattern) {
  std::vector<const char*> argv{"grep"};
  argv.insert(argv.end(), options);
  argv.insert(argv.end(), {pattern, data().host.c_str(), nullptr});
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    execvp("grep", const_cast<char**>(argv.data()));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

// mode: 0 a plain term, 2 a regular expression (PrepareSearch's modes).
int searchOnce(const char16_t* text, int mode, BYTE kind, int caseSensitive) {
  static auto buffer = std::make_unique<BYTE[]>(SEARCH_BLOCK_SEQUENTIAL);
  gSearchKind = kind;
  gfSearchCase = caseSensitive;
  PrepareSearch(text, mode);
  int found[SEARCH_MAX_MATCHERS] = {};
  return SearchFileContent(buffer.get(), SEARCH_BLOCK_SEQUENTIAL, data().path.c_str(), gaTermMatchers, nullptr,
                           gnTermMatchers, found, kind, 1, caseSensitive, 0, SCOPE_FILE, 0);
}

void compare(benchmark::State& state, const std::function<void()>& grep, const std::function<int()>& search) {
  data();
  grep();  // warm the cache
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    theirs += seconds(grep);
    ours += seconds([&] { benchmark::DoNotOptimize(search()); });
  }
  double bytes = double(fileBytes()) * double(state.iterations());
  state.counters["search_GiB_per_s"] = bytes / ours / double(1 << 30);
  state.counters["grep_GiB_per_s"] = bytes / theirs / double(1 << 30);
  state.counters["ratio"] = ours / theirs;
}

void compare(benchmark::State& state, BYTE kind, int caseSensitive) {
  compare(
      state,
      [&] {
        if (caseSensitive) runGrep({"-c", "-F"}, "Quadrellion");
        else runGrep({"-c", "-i", "-F"}, "Quadrellion");
      },
      [&] { return searchOnce(kTerm, 0, kind, caseSensitive); });
}

void BM_one_form(benchmark::State& s) { compare(s, SEARCH_TEXT, 1); }
void BM_one_form_nocase(benchmark::State& s) { compare(s, SEARCH_TEXT, 0); }
void BM_all_forms_nocase(benchmark::State& s) { compare(s, SEARCH_TEXTUNICODE, 0); }

// A regular expression with no literal at its start: PCRE2 tries every lowercase letter.
void BM_regex(benchmark::State& s) {
  compare(
      s, [] { runGrep({"-c", "-E"}, "[a-z]+ing[0-9]{5}x"); },
      [] { return searchOnce(u"[a-z]+ing[0-9]{5}x", 2, SEARCH_TEXT, 1); });
}

BENCHMARK(BM_one_form)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_one_form_nocase)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_all_forms_nocase)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_regex)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
