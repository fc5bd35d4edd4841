#include "views/filelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "core/sort.h"
#include "views_support.h"

namespace {

using model_test::AddTestDir;
using model_test::ModelIsConsistent;
using model_test::SetTestFiles;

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

class FileLists : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    a = AddTestDir(root, u"a");
    b = AddTestDir(root, u"b");
    SetTestFiles(a, {{u"z1", 10}, {u"y2", 20}, {u"x3", 30, 0, 0, {PF_TAGGED | PF_NOTDONE, 0}}});
    SetTestFiles(b, {{u"w4", 40}, {u"v5", 50, 0, 0, {PF_KEEP, 0}}});
    gView.psi = a;
    gaPane[0].fInFileWindow = 1;
  }
  static std::vector<std::u16string> listed() {
    std::vector<std::u16string> names;
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR name[256];
      GetEntryDisplayName(name, gView.list->apEntries[i]);
      names.emplace_back(name);
    }
    return names;
  }
  SUBDIRINFO *a, *b;
};

TEST_F(FileLists, DirectoryListKeepsTheArrayOrderOrSorts) {
  BuildDirFileList(FALSE);
  EXPECT_EQ((std::vector<std::u16string>{u"z1", u"y2", u"x3"}), listed()) << "arrays are kept in the list's order";
  EXPECT_EQ(3, gView.files);
  EXPECT_EQ(3, gView.matching);
  EXPECT_EQ(1, gView.tagged);
  EXPECT_EQ(1, gView.list->anTagEntries[0]);
  EXPECT_EQ(QWORD(30), gView.list->aqwTagListBytes[0]);
  EXPECT_EQ(QWORD(60), gView.list->aqwMatchListBytes[0]);
  gaSort[0].file.bCriterion = SORT_SIZE;
  gaSort[0].file.fDescending = 1;
  BuildDirFileList(FALSE);
  EXPECT_EQ((std::vector<std::u16string>{u"x3", u"y2", u"z1"}), listed());
}

TEST_F(FileLists, TaggedOnlyListsAndKeptEntries) {
  gView.psi = b;
  BuildDirFileList(TRUE);
  EXPECT_EQ((std::vector<std::u16string>{u"v5"}), listed()) << "a kept entry appears once";
  EXPECT_EQ(1, gView.tagged);
  BuildDirFileList(TRUE);
  EXPECT_EQ(nullptr, gView.list) << "and not in the next list";
  EXPECT_EQ(0, gView.count);
  gView.psi = a;
  BuildDirFileList(TRUE);
  EXPECT_EQ((std::vector<std::u16string>{u"x3"}), listed());
}

TEST_F(FileLists, GlobalViewsWalkTheirScope) {
  DISKINFO* other = model_test::AddTestVolume('S');
  SetTestFiles(other->psiRoot, {{u"s0", 1}});
  gView.pdi = pdi;
  gView.psi = a;
  gaSort[0].file.bCriterion = gaSort[2].file.bCriterion = SORT_UNSORTED;
  const struct {
    WORD view;
    std::vector<std::u16string> names;
  } cases[] = {
      {VIEW_BRANCH, {u"z1", u"y2", u"x3"}},
      {VIEW_SHOWALL, {u"z1", u"y2", u"x3", u"w4", u"v5"}},
      {VIEW_GLOBAL, {u"s0", u"z1", u"y2", u"x3", u"w4", u"v5"}},  // drive letters ascending
  };
  for (const auto& c : cases) {
    gaUiPane[0].viewMode = c.view;
    BuildGlobalFileList(FALSE, 0, 0);
    EXPECT_EQ(c.names, listed()) << c.view;
    EXPECT_EQ(LONG(c.names.size()), gView.matching);
  }
}

TEST_F(FileLists, ACountOutOfStepGrowsTheListAndIsRecounted) {
  // The counts promise fewer entries than the flags hold.
  a->anMatchFiles[0] = 1;
  pdi->anMatchFiles[0] -= 2;
  BuildDirFileList(FALSE);
  EXPECT_EQ(3, gView.count);
  EXPECT_EQ(3, gView.matching);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  pdi->anMatchFiles[0] = 1;
  gaUiPane[0].viewMode = VIEW_SHOWALL;
  BuildGlobalFileList(FALSE, 0, 0);
  EXPECT_EQ(5, gView.count);
  EXPECT_EQ(5, gView.matching);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(FileLists, DirectoryEntriesAndDepth) {
  AddTestDir(a, u"deeper");
  AddTestDir(root, u"c");
  gafDirEntries[0] = TRUE;
  for (SUBDIRINFO* n : model_test::AllNodes(pdi)) n->abPaneFlags[0] |= PF_MATCH;
  gView.psi = root;
  BuildDirFileList(FALSE);
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c"}), listed());
  EXPECT_EQ(3, gView.files);
  gaUiPane[0].viewMode = VIEW_SHOWALL;
  BuildGlobalFileList(FALSE, 0, 0);
  EXPECT_EQ(5, gView.count);
  SortFileListByDepth();
  for (LONG i = 1; i < gView.count; ++i) EXPECT_LE(gView.list->apEntries[i - 1]->wLevel, gView.list->apEntries[i]->wLevel);
  gafDirEntries[0] = FALSE;
}

}  // namespace
