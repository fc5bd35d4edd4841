/*
 * Builds file lists from a small directory model and compares their names, order and totals. The
 * fixture makes two directories with known files, and each test picks a scope through gView.psi
 * and the pane's view mode, calls a build function and reads gView back. Building also writes to
 * the model: it uses up keep marks and corrects match counts, so a second build can give another
 * result.
 */
#include "views/filelist.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/sort.h"
#include "views_support.h"

namespace {

using model_test::AddTestDir;
using model_test::ModelIsConsistent;
using model_test::SetTestFiles;

// In directory a the names fall while the sizes rise, so array order z1, y2, x3 cannot be mistaken
// for ascending name order.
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
  // Array order is already ascending by size (10, 20, 30), so a descending sort is needed to show
  // that sorting took place.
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
  // The first build cleared the keep mark of v5, and nothing else in b is tagged, so the same call
  // now finds no entry and leaves no list at all.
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
  // Unsorted, the list shows the order in which the walk reaches volumes, directories and files.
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
  // The volume's count is lowered by the same two as the directory's, so the totals agree with
  // each other but not with the flags. The build must list all three files and put both counts
  // right.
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
  // Show-all takes in the root and the nested directory as well: root, a, b, c and deeper make
  // five, while the root's own list above held its three children.
  EXPECT_EQ(5, gView.count);
  SortFileListByDepth();
  for (LONG i = 1; i < gView.count; ++i) EXPECT_LE(gView.list->apEntries[i - 1]->wLevel, gView.list->apEntries[i]->wLevel);
  gafDirEntries[0] = FALSE;
}

}  // namespace
