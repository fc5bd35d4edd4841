#include "core/model.h"

#include <gtest/gtest.h>

#include <string>

#include "model_support.h"

namespace {

using namespace model_test;

class PaneAndViewChanges : public ::testing::Test {
 protected:
  void SetUp() override { ResetModel(); }
  void TearDown() override { ResetModel(); }
};

// An untag never takes the view's tagged figure below what it is at 0; a tag always counts.
TEST_F(PaneAndViewChanges, TheTaggedFigureStopsAtZero) {
  const struct {
    LONG before, step, after;
  } cases[] = {{2, -1, 1}, {1, -1, 0}, {0, -1, 0}, {0, 1, 1}, {5, 1, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.step);
    SetViewFigures(7, 6, c.before);
    CountViewTag(c.step);
    EXPECT_EQ(c.after, gView.tagged);
    EXPECT_EQ(7, gView.files);
    EXPECT_EQ(6, gView.matching);
  }
}

// A pane's kept path takes what fits and clears the rest of the field, so a shorter path leaves
// nothing of a longer one behind.
TEST_F(PaneAndViewChanges, APanePathReplacesTheWholeField) {
  SetPanePath(1, u"T:\\a\\long\\folder");
  SetPanePath(1, u"T:\\b");
  EXPECT_EQ(std::u16string(u"T:\\b"), std::u16string(gaPane[1].szPath));
  EXPECT_EQ(0, gaPane[1].szPath[5]);
  const std::u16string tooLong(std::size(gaPane[0].szPath) + 10, u'x');
  SetPanePath(0, tooLong.c_str());
  EXPECT_EQ(std::size(gaPane[0].szPath) - 1, std::u16string(gaPane[0].szPath).size());
}

// A volume's label replaces the whole field, as the pane path does, and a label longer than the
// field keeps what fits with its terminator.
TEST_F(PaneAndViewChanges, AVolumeLabelReplacesTheWholeField) {
  DISKINFO disk{};
  SetCurrentDisk(&disk);
  SetCurrentDiskLabel("A LONGER LABEL");
  SetCurrentDiskLabel("NEW");
  EXPECT_STREQ("NEW", disk.szLabel);
  EXPECT_EQ(0, disk.szLabel[5]);
  const std::string tooLong(sizeof disk.szLabel + 10, 'x');
  SetCurrentDiskLabel(tooLong.c_str());
  EXPECT_EQ(sizeof disk.szLabel - 1, std::string(disk.szLabel).size());
}

// The tree's search and the files' search of a pane are set apart: setting one leaves the other.
TEST_F(PaneAndViewChanges, TheTreeAndFileSearchesAreSetApart) {
  PANEINFO typed{};
  std::u16string(u"AB").copy(typed.szDirSearchName, 2);
  typed.bDirSearchNameLen = 2;
  std::u16string(u"CD").copy(typed.szFileSearchName, 2);
  typed.bFileSearchNameLen = 2;
  SetPaneSearch(0, true, typed);
  EXPECT_EQ(std::u16string(u"AB"), std::u16string(gaPane[0].szDirSearchName));
  EXPECT_EQ(2, gaPane[0].bDirSearchNameLen);
  EXPECT_EQ(0, gaPane[0].bFileSearchNameLen);
  EXPECT_EQ(0, gaPane[0].szFileSearchName[0]);
  SetPaneSearch(0, false, typed);
  EXPECT_EQ(std::u16string(u"CD"), std::u16string(gaPane[0].szFileSearchName));
  EXPECT_EQ(2, gaPane[0].bDirSearchNameLen);
}

}  // namespace
