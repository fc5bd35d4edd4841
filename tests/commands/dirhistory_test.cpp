// The directory bookmarks on real folders mapped to T: (stepping checks them on disk), and the
// remembered file-window positions.
#include "commands/dirhistory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/bookmarks.h"
#include "common/temptree.h"
#include "core/histfile.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "settings/options.h"
#include "ui/history.h"
#include "ui/screen.h"

namespace {

std::u16string str(LONG_PTR result) {
  return result ? std::u16string(reinterpret_cast<const WCHAR*>(result)) : u"(none)";
}

std::vector<std::u16string> bookmarks() {
  std::vector<std::u16string> out;
  for (int i = 0; i < gnDirHistory; ++i) out.push_back(gaszDirHistory[i]);
  return out;
}

class DirHistoryTest : public ::testing::Test {
 protected:
  DirHistoryTest() : map_("T=" + tree.path()) {
    model_test::ResetModel();
    for (const char* d : {"a", "b", "c", "d"}) mkdir((tree / d).c_str(), 0755);
  }
  ~DirHistoryTest() override { model_test::ResetModel(); }
  testing_fs::TempTree tree;

 private:
  testing_fs::DriveMap map_;
  FreshBookmarks bookmarks_;
};

TEST_F(DirHistoryTest, AddKeepsTenNewestLastAndMovesAPathAlreadyThere) {
  for (int i = 0; i < 11; ++i) DirHistory(0, 0, (u"T:\\p" + std::u16string(1, char16_t(u'0' + i))).c_str());
  EXPECT_EQ(10, DirHistory(4, 0, nullptr));
  EXPECT_EQ(u"T:\\p1", bookmarks().front());  // the oldest went
  DirHistory(0, 0, u"t:\\p3");  // present (the letter without case): moved to the end
  EXPECT_EQ(10, gnDirHistory);
  EXPECT_EQ(u"t:\\p3", bookmarks().back());
  DirHistory(0, 0, u"T:\\P4");  // another directory on a case-sensitive disk: added
  EXPECT_EQ(u"T:\\p4", bookmarks()[1]);
  EXPECT_EQ(u"T:\\P4", bookmarks().back());
  EXPECT_EQ(9, gnDirHistoryPos);
  DirHistory(0, 1, u"T:\\branch");  // a branch window's bookmark keeps a lower-case letter
  EXPECT_EQ(u"t:\\branch", bookmarks().back());
}

TEST_F(DirHistoryTest, StepReturnsTheCurrentBookmarkFirstThenOlderAndNewer) {
  gConfig.fBookmarksWrap = 0;
  for (const char16_t* p : {u"T:\\a", u"T:\\b", u"T:\\c"}) DirHistory(0, 0, p);
  EXPECT_EQ(u"T:\\c", str(DirHistory(1, -1, nullptr)));  // the tree is elsewhere: back to the current
  DISKINFO* t = model_test::AddTestVolume('T');
  SUBDIRINFO* b = model_test::AddTestDir(t->psiRoot, u"b");
  SUBDIRINFO* c = model_test::AddTestDir(t->psiRoot, u"c");
  gView.psi = c;
  EXPECT_EQ(u"T:\\b", str(DirHistory(1, -1, nullptr)));
  gView.psi = b;
  EXPECT_EQ(u"T:\\c", str(DirHistory(1, 1, nullptr)));
  gView.psi = c;
  EXPECT_EQ(u"T:\\c", str(DirHistory(1, 1, nullptr)));  // newest, no wrapping: it stays
  gConfig.fBookmarksWrap = 1;
  EXPECT_EQ(u"T:\\a", str(DirHistory(1, 1, nullptr)));
  gConfig.fBookmarksWrap = 0;
}

TEST_F(DirHistoryTest, StepDropsADeletedFolderAndKeepsABookmarkOfAnAbsentDisk) {
  for (const char16_t* p : {u"T:\\a", u"Q:\\gone\\disk", u"T:\\b", u"T:\\d"}) DirHistory(0, 0, p);
  rmdir((tree / "b").c_str());
  rmdir((tree / "d").c_str());
  // The current bookmark T:\d is gone: dropped, and the step goes on back over T:\b (gone) and
  // Q: (no such disk, kept) to T:\a.
  EXPECT_EQ(u"T:\\a", str(DirHistory(1, -1, nullptr)));
  EXPECT_EQ((std::vector<std::u16string>{u"T:\\a", u"Q:\\gone\\disk"}), bookmarks());
}

// A gone bookmark below the current one is dropped without moving the current one: the step
// still goes the way it was asked, from where the tree stands.
TEST_F(DirHistoryTest, AGoneOlderBookmarkLeavesTheStepGoingBack) {
  gConfig.fBookmarksWrap = 0;
  for (const char16_t* p : {u"T:\\a", u"T:\\b", u"T:\\c", u"T:\\d"}) DirHistory(0, 0, p);
  DISKINFO* t = model_test::AddTestVolume('T');
  gView.psi = model_test::AddTestDir(t->psiRoot, u"c");
  gnDirHistoryPos = 2;  // the tree stands on T:\c, the current bookmark
  rmdir((tree / "b").c_str());
  EXPECT_EQ(u"T:\\a", str(DirHistory(1, -1, nullptr)));
  EXPECT_EQ((std::vector<std::u16string>{u"T:\\a", u"T:\\c", u"T:\\d"}), bookmarks());
  EXPECT_EQ(0, gnDirHistoryPos);
  // Taking out an older bookmark keeps the current one current.
  gnDirHistoryPos = 2;
  DirHistory(2, 0, u"T:\\a");
  EXPECT_EQ(u"T:\\d", str(DirHistory(8, 0, nullptr)));
}

TEST_F(DirHistoryTest, SaveAndLoadAsText) {
  for (const char16_t* p : {u"T:\\a", u"T:\\b"}) DirHistory(0, 0, p);
  std::u16string text;
  DirHistory(10, reinterpret_cast<LONG_PTR>(&text), nullptr);
  EXPECT_EQ(u"T:\\a|T:\\b|", text);
  DirHistory(11, 0, u"T:\\x||T:\\y|");
  EXPECT_EQ((std::vector<std::u16string>{u"T:\\x", u"T:\\y"}), bookmarks());
  std::u16string tooLong(1025, u'a');
  DirHistory(11, 0, tooLong.c_str());  // a text over 1,024 characters changes nothing
  EXPECT_EQ(2, gnDirHistory);
}

TEST_F(DirHistoryTest, ExportAndImportThroughTheHistoryFileRing) {
  for (const char16_t* p : {u"T:\\a", u"T:\\b", u"T:\\c"}) DirHistory(0, 0, p);
  DirHistory(13, 0, nullptr);
  ASSERT_EQ(3, gHistDirPaths.n);
  // The history file writes the list newest first and reads the lines back in file order.
  std::vector<std::u16string> lines;
  for (int j = gHistDirPaths.n - 1; j >= 0; --j) lines.push_back(gHistDirPaths.items[j] + 1);
  histFreeList(&gHistDirPaths);
  for (const auto& line : lines) histAppendEntry(&gHistDirPaths, HIST_MARK_NONE, line.c_str(), line.size());
  DirHistory(3, 0, nullptr);
  BYTE keep = gbStartupOptions;
  gbStartupOptions = 0x2;
  DirHistory(14, 0, nullptr);
  gbStartupOptions = keep;
  EXPECT_EQ((std::vector<std::u16string>{u"T:\\a", u"T:\\b", u"T:\\c"}), bookmarks());
  EXPECT_EQ(2, gnDirHistoryPos);
  EXPECT_EQ(0, gHistDirPaths.n);
}

TEST_F(DirHistoryTest, RememberedPositionsMatchByView) {
  struct Case {
    WORD view;
    const char16_t* storeKey;
    const char16_t* askKey;
    bool found;
  };
  const Case cases[] = {
      {VIEW_BRANCH, u"T:\\a", u"T:\\a", true},
      {VIEW_BRANCH, u"T:\\a", u"T:\\A", false},  // exact
      {VIEW_SHOWALL, u"T:\\a", u"T:\\other", true},
      {VIEW_SHOWALL, u"T:\\a", u"U:\\a", false},  // another drive
      {VIEW_GLOBAL, u"T:\\a", u"U:\\b", true},    // global views share one
      {VIEW_DIRECTORY, u"T:\\a", u"T:\\a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.view));
    RememberedFilesB(2, nullptr, nullptr);
    gaUiPane[gUi.pane].viewMode = c.view;
    RememberedFilesB(0, c.storeKey, u"T:\\a\\file.txt");
    const WCHAR* value = RememberedFilesB(1, c.askKey, nullptr);
    EXPECT_EQ(c.found, value != nullptr);
    EXPECT_EQ(nullptr, RememberedFilesA(1, c.askKey, nullptr));  // the other list is apart
  }
  gaUiPane[gUi.pane].viewMode = VIEW_DIRECTORY;
}

}  // namespace
