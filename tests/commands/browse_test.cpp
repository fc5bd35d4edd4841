// The tree browse dialog on a real tree: moving and choosing, going to a start path, the echo of
// the highlighted path, remembering the place, and the line editor's F2 bringing the choice back.
#include "commands/browse.h"

#include "tree_support.h"
#include "ui/edit.h"

namespace {

class Browse : public TreeCommandTest {
 protected:
  void SetUp() override {
    TreeCommandTest::SetUp();
    make({"alpha/one/two/", "beta/", "gamma/"});
    gwLogMethod = 2;
    logRoot();
    gwLogMethod = 0;
    gbBrowseLetter = 0;
  }
};

TEST_F(Browse, KeysMoveTheBarEnterChoosesAndThePaneStaysWhereItWas) {
  struct Case {
    const char16_t* keys;
    const char16_t* chosen;  // null: nothing chosen
  };
  const Case cases[] = {
      {u"\r", u"T:\\"},
      {u"\x1b", nullptr},
  };
  for (const Case& c : cases) {
    type(c.keys);
    SUBDIRINFO* n = BrowseTreeForDir(1, nullptr);
    if (c.chosen) {
      ASSERT_NE(nullptr, n);
      EXPECT_EQ(std::u16string(c.chosen), n->pszFullName);
    } else {
      EXPECT_EQ(nullptr, n);
    }
  }
  pressVk(VK_DOWN);
  pressVk(VK_DOWN);
  type(u"\r");
  SUBDIRINFO* n = BrowseTreeForDir(1, nullptr);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(u"T:\\alpha\\one", std::u16string(n->pszFullName));
  EXPECT_EQ(u"T:\\", current()) << "the pane's directory is as before";
  type(u"\r");
  n = BrowseTreeForDir(1, nullptr);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(u"T:\\alpha\\one", std::u16string(n->pszFullName)) << "a second opening comes back to the last place";
  type(u"g\r");
  n = BrowseTreeForDir(1, nullptr);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(u"T:\\gamma", std::u16string(n->pszFullName)) << "a letter jumps to the next name that begins with it";
}

TEST_F(Browse, AStartPathIsGoneToAndTheHighlightedPathIsEchoedIntoThePrompt) {
  int r = whenShown([] {
    SUBDIRINFO* n = BrowseTreeForDir(1, u"T:\\alpha\\one\\two\x01  ");
    return n ? int(n->wLevel) : -1;
  }, gyCmd2, u"T:\\alpha\\one\\two", u"\r");
  EXPECT_EQ(3, r);
  EXPECT_EQ(14u, shown[gyCmd2].find(u"T:\\alpha\\one\\two")) << "kind 1 echoes at column 14";
}

TEST_F(Browse, TheDiskKeysAreOfferedOnlyWithAnotherDiskAndSwitchToIt) {
  whenShown([] { return BrowseTreeForDir(1, nullptr) ? 1 : 0; }, gyMsg, u"Treespec", u"\x1b");
  EXPECT_EQ(std::u16string::npos, shown[gyMsg].find(u"Select disk")) << "one disk: no disk keys";
  make({"work/"}, other);
  ASSERT_EQ(0, LogDisk(u'U', 0, 0, 1));
  ASSERT_EQ(0, LogDisk(u'T', 0, 0, 1));
  SUBDIRINFO* n = nullptr;
  whenShown([&] {
    n = BrowseTreeForDir(1, nullptr);
    return 0;
  }, gyMsg, u"Select disk", u">\r");
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(u'U', n->pdi->cDrive) << "'>' went to the next disk";
  EXPECT_EQ(u'T', pdiCurrent->cDrive) << "the pane's disk is as before";
}

TEST_F(Browse, TheLineEditorsF2BringsTheChosenFolderIntoTheField) {
  gConfig.fF2F11Everywhere = 1;
  std::vector<WCHAR> field(80, u' ');
  field.back() = 0;
  pressVk(VK_F1 + 1);
  pressVk(VK_DOWN);
  type(u"\r\r");
  EXPECT_EQ(KEY_ENTER, EditInputLine(gyCmd1, 10, field.data(), 'x', HIST_DESTPATH, 2, 0, 0, 0, 0));
  std::u16string text(field.data());
  EXPECT_EQ(u"T:\\alpha", text.substr(0, text.find_last_not_of(u' ') + 1));
  gConfig.fF2F11Everywhere = 0;
}

}  // namespace
