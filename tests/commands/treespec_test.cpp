// The treespec prompt on real trees: whole paths walked with only the way logged, typed text
// followed with completion, stepping and going back, and the wildcard walk of Edit mode.
#include "commands/treespec.h"

#include "tree_support.h"
#include "ui/keycodes.h"

namespace {

class Treespec : public TreeCommandTest {
 protected:
  void SetUp() override {
    TreeCommandTest::SetUp();
    make({"alpha/one/two/three/four/deep.h", "alpha/side/inner/", "beta/b.txt", "gamma/", "Docs/", "docs/"});
    logRoot();
    gfTreespecEdit = FALSE;
    histFreeList(histListOfKind(HIST_TREESPEC_EDIT));
  }
  KEYCODE prompt(BYTE kind = 0, const WCHAR* path = nullptr) {
    WORD bar = 0, column = 0;
    LONG offset = 0;
    return PromptTreespec(&bar, &column, 0, &offset, kind, path);
  }
};

TEST_F(Treespec, WalkReachesDeepDirectoriesLoggingOnlyTheWay) {
  struct Case {
    const char16_t* path;
    const char16_t* reached;
    bool missing;
  };
  const Case cases[] = {
      {u"T:\\alpha\\one\\two\\three\\four", u"T:\\alpha\\one\\two\\three\\four", false},
      {u"\\beta", u"T:\\beta", false},
      {u"T:\\alpha\\nothere\\x", u"T:\\alpha", true},
      {u"T:\\docs", u"T:\\docs", false},
      {u"T:\\Docs", u"T:\\Docs", false},
      {u"T:\\GAMMA", u"T:\\gamma", false},
  };
  for (const Case& c : cases) {
    bool missing = false;
    SUBDIRINFO* n = TreespecWalk(c.path, 0, &missing);
    ASSERT_NE(nullptr, n) << wideToUtf8(c.path);
    EXPECT_EQ(std::u16string(c.reached), n->pszFullName) << wideToUtf8(c.path);
    EXPECT_EQ(c.missing, missing) << wideToUtf8(c.path);
  }
  EXPECT_NE(nullptr, node(u"T:\\alpha\\side")) << "the level beside the way is logged one deep";
  EXPECT_EQ(nullptr, node(u"T:\\alpha\\side\\inner")) << "but nothing below it";
  EXPECT_NE(FILES_READ, node(u"T:\\alpha\\one")->bFilesRead) << "no files are read on the way";
  EXPECT_TRUE(model_test::ModelIsConsistent(pdiCurrent));
}

TEST_F(Treespec, TypedTextIsFollowedCompletedSteppedAndEndedOrTakenBack) {
  struct Case {
    const char16_t* keys;
    KEYCODE result;
    const char16_t* current;
  };
  const Case cases[] = {
      {u"al\t\r", KEY_ENTER, u"T:\\alpha"},           // Tab completes the partial name
      {u"al\t\t\r", KEY_ENTER, u"T:\\beta"},          // a second Tab steps to the next sibling
      {u"g\r", KEY_ENTER, u"T:\\gamma"},               // the first line whose path begins so
      {u"alpha\\o\\\r", KEY_ENTER, u"T:\\alpha\\one"},  // '\' expands the match and goes on
      {u"zz\r", KEY_PSEUDO + 0x17, u"T:\\"},           // no match: back to the last good text
      {u"alpha\x1b", KEY_ESC, u"T:\\"},                // Esc takes everything back
  };
  for (const Case& c : cases) {
    psiCurrent = pdiCurrent->psiRoot;
    showtree();
    type(c.keys);
    EXPECT_EQ(c.result, prompt()) << wideToUtf8(c.keys);
    EXPECT_EQ(std::u16string(c.current), current()) << wideToUtf8(c.keys);
    EXPECT_EQ(0u, waitingInput()) << wideToUtf8(c.keys);
    gnPendingKeys = 0;
  }
  EXPECT_FALSE(gfTreespecActive);
  EXPECT_TRUE(model_test::ModelIsConsistent(pdiCurrent));
}

TEST_F(Treespec, AGivenPathIsWalkedAndTheCurrentOneOnlyRedraws) {
  EXPECT_EQ(KEY_ENTER, prompt(3, u"T:\\alpha\\one\\two"));
  EXPECT_EQ(u"T:\\alpha\\one\\two", current());
  EXPECT_EQ(KEY_PSEUDO + 0x17, prompt(3, u"T:\\alpha\\one\\two\\")) << "the current directory: redraw only";
  EXPECT_EQ(KEY_ESC, prompt(3, u"T:\\alpha\\missing"));
  EXPECT_EQ(u"T:\\alpha\\one\\two", current()) << "a path that leads nowhere changes nothing";
  EXPECT_EQ(KEY_ENTER, prompt(4, u"U:\\"));
  EXPECT_EQ(u'U', pdiCurrent->cDrive) << "a path on another drive logs that drive";
}

// The walk starts at the root whatever the drive's current folder is: one that has gone since
// (a batch list written to T:\gone left it current on T:) too.
TEST_F(Treespec, EditModeEnterWithAWildcardLogsEveryMatchingDirectory) {
  WCHAR before[QDR_MAX_PATH + 1], beforeOnT[QDR_MAX_PATH + 1];
  ASSERT_NE(0u, GetCurrentDirectoryW(QDR_MAX_PATH + 1, before));
  ASSERT_NE(0u, GetFullPathNameW(u"T:", QDR_MAX_PATH + 1, beforeOnT, nullptr));
  const struct {
    const char16_t* current;
    bool removed;
  } cases[] = {{u"T:\\", false}, {u"T:\\beta", false}, {u"T:\\gone", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.current));
    SetUp();  // nothing logged but the root
    if (c.removed) mkdir((tree / "gone").c_str(), 0755);
    ASSERT_TRUE(SetCurrentDirectoryW(c.current));
    if (c.removed) rmdir((tree / "gone").c_str());
    gfTreespecEdit = TRUE;
    gConfig.fHighlightDefault = 0;
    pressVk(VK_END);
    type(u"*\\o*\r");
    prompt();
    EXPECT_NE(nullptr, node(u"T:\\alpha\\one")) << "T:\\alpha\\one matches T:\\*\\o*";
    gfTreespecEdit = FALSE;
  }
  SetCurrentDirectoryW(beforeOnT);
  SetCurrentDirectoryW(before);
}

// F4 takes the directory that was current when the history file was last written: it is walked
// to at once (logging the way) and Enter ends there; without one F4 changes nothing.
TEST_F(Treespec, F4GoesToTheLastDirectoryOfTheHistoryFile) {
  struct Case {
    const char16_t* last;
    const char16_t* current;
  };
  const Case cases[] = {
      {u"T:\\alpha\\one\\two", u"T:\\alpha\\one\\two"},
      {u"T:\\", u"T:\\"},
      {u"U:\\", u"U:\\"},
      {u"", u"T:\\beta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.last));
    logRoot();
    psiCurrent = node(u"T:\\beta");
    showtree();
    wcscpy(gszLastDirectory, c.last);
    pressVk(VK_F1 + 3);
    type(u"\r");
    EXPECT_NE(KEY_ESC, prompt());
    EXPECT_EQ(std::u16string(c.current), current());
  }
  gszLastDirectory[0] = 0;
}

}  // namespace
