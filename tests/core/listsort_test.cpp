// The stable merge sort of entry lists: equal keys keep their order, every shape of input comes
// out as a stable sort leaves it, and a list already in order (or strictly reversed) costs one pass.
#include "core/filelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Entries whose order key is their size; the ordinal tells the order they were stored in.
std::vector<FILEINFO> keyed(const std::vector<QWORD>& keys) {
  std::vector<FILEINFO> files(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    files[i].qwSize = keys[i];
    files[i].dwOrdinal = DWORD(i);
  }
  return files;
}

long gComparisons = 0;
int bySize(const ENTRYHEAD* a, const ENTRYHEAD* b) {
  ++gComparisons;
  return a->qwSize < b->qwSize ? -1 : a->qwSize > b->qwSize ? 1 : 0;
}

std::vector<ENTRYHEAD*> pointers(std::vector<FILEINFO>& files) {
  std::vector<ENTRYHEAD*> p;
  for (FILEINFO& f : files) p.push_back(&f);
  return p;
}

TEST(MergeSortList, EqualKeysKeepTheirOrder) {
  const struct {
    const char* name;
    std::vector<QWORD> keys;
  } cases[] = {
      {"all equal", std::vector<QWORD>(100, 7)},
      {"two keys interleaved", {2, 1, 2, 1, 2, 1, 1, 2, 2, 1}},
      {"descending with ties", {5, 4, 4, 3, 2, 2, 1}},
      {"ascending with ties", {1, 1, 2, 3, 3, 3, 4}},
      {"one", {1}},
      {"none", {}},
  };
  for (const auto& c : cases) {
    std::vector<FILEINFO> files = keyed(c.keys);
    std::vector<ENTRYHEAD*> list = pointers(files), work(list.size());
    MergeSortList(list.data(), list.size(), work.data(), bySize);
    for (size_t i = 1; i < list.size(); ++i) {
      ASSERT_LE(list[i - 1]->qwSize, list[i]->qwSize) << c.name;
      if (list[i - 1]->qwSize == list[i]->qwSize) { ASSERT_LT(list[i - 1]->dwOrdinal, list[i]->dwOrdinal) << c.name; }
    }
  }
}

TEST(MergeSortList, MatchesStableSortOnEveryShape) {
  std::mt19937 random(42);
  for (size_t n : {2u, 63u, 64u, 65u, 127u, 1000u, 4099u, 50000u}) {
    std::vector<std::vector<QWORD>> shapes(5, std::vector<QWORD>(n));
    for (size_t i = 0; i < n; ++i) {
      shapes[0][i] = random() % 50;                       // many equal keys
      shapes[1][i] = random();                            // few
      shapes[2][i] = i / 3;                               // sorted runs of equals
      shapes[3][i] = n - i;                               // strictly descending
      shapes[4][i] = (i % 100) < 50 ? i : n - i;          // alternating runs
    }
    for (const auto& keys : shapes) {
      std::vector<FILEINFO> files = keyed(keys);
      std::vector<ENTRYHEAD*> list = pointers(files), work(n), expected = list;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const ENTRYHEAD* a, const ENTRYHEAD* b) { return a->qwSize < b->qwSize; });
      MergeSortList(list.data(), n, work.data(), bySize);
      ASSERT_EQ(expected, list) << n;
    }
  }
}

TEST(MergeSortList, FindsExistingOrder) {
  const size_t n = 100000;
  std::vector<QWORD> keys(n);
  std::iota(keys.begin(), keys.end(), 0);
  std::vector<FILEINFO> files = keyed(keys);
  std::vector<ENTRYHEAD*> list = pointers(files), work(n), before = list;
  gComparisons = 0;
  MergeSortList(list.data(), n, work.data(), bySize);
  EXPECT_EQ(long(n - 1), gComparisons) << "one run, nothing merged";
  EXPECT_EQ(before, list);
  std::reverse(list.begin(), list.end());
  gComparisons = 0;
  MergeSortList(list.data(), n, work.data(), bySize);
  EXPECT_EQ(long(n - 1), gComparisons) << "a strictly descending run is reversed in place";
  EXPECT_EQ(before, list);
}

}  // namespace
