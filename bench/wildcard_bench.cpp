// Wildcard matching of many stars against long names: each benchmark runs one pattern shape
// against names of n code units (the argument), so a table of times against n shows how a match
// grows. Goal: time in proportion to pattern length times n (doubling n doubles the time).
//   deep_a_stars   "C:\**" + "a**" x 100 + "b" against "C:\" + n-3 'a's, no match (WILD_DEEP)
//   deep_a_match   the same against a path that ends in 'b', a match found at the end
//   dash_stars     "*-" x 16 + ".log" against n '-' + ".txt" (every star fits everywhere)
//   level_stars    "C:\*\*" + "\*d" x 20 + "\x" against a path of n/2 levels "\d" (WILD_LEVEL)
//   common         "*.txt" against a name of n units, the filter's everyday case
#include <benchmark/benchmark.h>

#include <string>

#include "core/wildcard.h"

namespace {

std::u16string repeat(const std::u16string& piece, size_t times) {
  std::u16string s;
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

void run(benchmark::State& state, const std::u16string& pattern, const std::u16string& name, DWORD flags,
         int expected) {
  for (auto _ : state) {
    int matched = MatchWildcard(pattern.c_str(), name.c_str(), flags);
    if (matched != expected) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(matched);
  }
  state.SetComplexityN(state.range(0));
  state.counters["units"] = double(name.size());
}

void deep_a_stars(benchmark::State& state) {
  size_t n = size_t(state.range(0));
  run(state, u"C:\\**" + repeat(u"a**", 100) + u"b", u"C:\\" + std::u16string(n - 3, u'a'), WILD_DEEP, 0);
}

void deep_a_match(benchmark::State& state) {
  size_t n = size_t(state.range(0));
  run(state, u"C:\\**" + repeat(u"a**", 100) + u"b", u"C:\\" + std::u16string(n - 4, u'a') + u"b", WILD_DEEP, 1);
}

void dash_stars(benchmark::State& state) {
  size_t n = size_t(state.range(0));
  run(state, repeat(u"*-", 16) + u".log", std::u16string(n, u'-') + u".txt", WILD_DEEP, 0);
}

void level_stars(benchmark::State& state) {
  size_t n = size_t(state.range(0));
  run(state, u"C:\\*\\*" + repeat(u"\\*d", 20) + u"\\x", u"C:" + repeat(u"\\d", n / 2), WILD_LEVEL, 0);
}

void common(benchmark::State& state) {
  size_t n = size_t(state.range(0));
  run(state, u"*.txt", std::u16string(n, u'n') + u".txt", WM_NOESCAPE, 1);
}

}  // namespace

BENCHMARK(deep_a_stars)->RangeMultiplier(2)->Range(256, 8192)->Complexity();
BENCHMARK(deep_a_match)->RangeMultiplier(2)->Range(256, 8192)->Complexity();
BENCHMARK(dash_stars)->RangeMultiplier(2)->Range(256, 8192)->Complexity();
BENCHMARK(level_stars)->RangeMultiplier(2)->Range(256, 8192)->Complexity();
BENCHMARK(common)->RangeMultiplier(4)->Range(16, 4096)->Complexity();
