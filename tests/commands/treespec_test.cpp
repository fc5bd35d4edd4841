// The treespec prompt on real trees: whole paths walked with only the way logged, typed text
// followed with completion, stepping and going back, and the wildcard walk of Edit mode.
#include "commands/treespec.h"

#include <functional>

#include "tree_support.h"
#include "fs/packdate.h"
#include "platform/clipboard.h"
#include "platform/process.h"
#include "ui/clipboard.h"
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
  EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));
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
    gView.psi = gView.pdi->psiRoot;
    showtree();
    type(c.keys);
    EXPECT_EQ(c.result, prompt()) << wideToUtf8(c.keys);
    EXPECT_EQ(std::u16string(c.current), current()) << wideToUtf8(c.keys);
    EXPECT_EQ(0u, waitingInput()) << wideToUtf8(c.keys);
    gnPendingKeys = 0;
  }
  EXPECT_FALSE(gfTreespecActive);
  EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));
}

// A path typed as this system writes it ('/' or '~' first, in place of the starting text) is
// followed as typed, '/' separating folders as '\\' does, on whichever drive maps it; a blank typed
// into a name stays part of it.
TEST_F(Treespec, PathsTypedAsThisSystemWritesThemAndBlanksInNames) {
  make({"moved/", "moved here/"});
  SetUp();  // logged again with them
  const std::u16string host = utf8ToWide(tree.path()), otherHost = utf8ToWide(other.path());
  const char* oldHome = getenv("HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  SetEnvironmentVariableW(u"HOME", host.c_str());
  const struct {
    std::u16string keys;
    const char16_t* current;
  } cases[] = {
      {u"moved h\r", u"T:\\moved here"},
      {u"moved \r", u"T:\\moved here"},
      {host + u"/alpha/one/two\r", u"T:\\alpha\\one\\two"},
      {host + u"/al/o/\r", u"T:\\alpha\\one"},      // '/' completes a folder typed in part
      {host + u"/ALPHA/one/\r", u"T:\\alpha\\one"},
      {host + u"/alpha/zq\r", u"T:\\alpha"},          // refused letters leave the last good text
      {host + u"/moved h\r", u"T:\\moved here"},
      {u"~/beta\r", u"T:\\beta"},
      {u"~/\r", u"T:\\"},
      {u"~x\r", u"T:\\"},                             // not a path: refused, the start stays
      {host + u"/alpha\\o\r", u"T:\\alpha\\one"},      // '\\' too expands and goes on
      {otherHost + u"\r", u"U:\\"},                    // another drive's folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.keys));
    logRoot();
    gView.psi = gView.pdi->psiRoot;
    showtree();
    type(c.keys);
    EXPECT_NE(KEY_ESC, prompt());
    EXPECT_EQ(std::u16string(c.current), current());
    EXPECT_EQ(0u, waitingInput());
  }
  SetEnvironmentVariableW(u"HOME", oldHome ? utf8ToWide(keptHome).c_str() : nullptr);
}

// A typed letter that matches nothing is refused with a beep, which a terminal may not sound: it
// also shows on the message row for a moment, and the row is as before afterwards.
TEST_F(Treespec, ARefusedLetterShowsForAMoment) {
  const std::u16string host = utf8ToWide(tree.path());
  const unsigned beeps = conHeadlessBeeps();
  type(host + u"/alpha/q");
  std::u16string before = rowText(gyMsg);
  KEYCODE key = KEYCODE(whenShown([this] { return int(prompt()); }, gyMsg, u"\"q\" matches no directory", u"\x1b"));
  EXPECT_EQ(KEY_ESC, key);
  EXPECT_GT(conHeadlessBeeps(), beeps);
  EXPECT_EQ(std::u16string::npos, shown[gyMsg].find(u"matches no directory")) << "gone after the moment";
  EXPECT_NE(std::u16string::npos, shown[gyMsg].find(u"Esc Cancel")) << "the prompt's hints are back";
  EXPECT_NE(std::u16string::npos, shown[gyCmd1].find(host + u"/alpha/ ")) << "the field keeps the good text";
}

// A path pasted into the following field is the path to go to, longer or shorter than the text
// there, in drive form or as this system writes it.
TEST_F(Treespec, APastedPathIsWalkedWhole) {
  clipUseDesktopTools(false);
  const std::u16string host = utf8ToWide(tree.path());
  const struct {
    const char16_t* start;
    std::u16string pasted;
    const char16_t* reached;
  } cases[] = {
      {u"T:\\", u"T:\\alpha\\one\\two", u"T:\\alpha\\one\\two"},
      {u"T:\\alpha\\one\\two", u"T:\\beta", u"T:\\beta"},
      {u"T:\\", host + u"/alpha/one", u"T:\\alpha\\one"},
      {u"T:\\alpha\\one\\two", host + u"/gamma", u"T:\\gamma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.pasted));
    logRoot();
    bool missing = false;
    gView.psi = TreespecWalk(c.start, 0, &missing);
    showtree();
    ::ClipboardText(1, c.pasted.c_str(), int(c.pasted.size()) + 1, 0, nullptr);
    queueKeyDown(VK_INSERT, 0, SHIFT_PRESSED);
    type(u"\r");
    EXPECT_NE(KEY_ESC, prompt());
    EXPECT_EQ(std::u16string(c.reached), current());
  }
  clipUseDesktopTools(true);
}

TEST_F(Treespec, AGivenPathIsWalkedAndTheCurrentOneOnlyRedraws) {
  EXPECT_EQ(KEY_ENTER, prompt(3, u"T:\\alpha\\one\\two"));
  EXPECT_EQ(u"T:\\alpha\\one\\two", current());
  EXPECT_EQ(KEY_PSEUDO + 0x17, prompt(3, u"T:\\alpha\\one\\two\\")) << "the current directory: redraw only";
  EXPECT_EQ(KEY_ESC, prompt(3, u"T:\\alpha\\missing"));
  EXPECT_EQ(u"T:\\alpha\\one\\two", current()) << "a path that leads nowhere changes nothing";
  EXPECT_EQ(KEY_ENTER, prompt(4, u"U:\\"));
  EXPECT_EQ(u'U', gView.pdi->cDrive) << "a path on another drive logs that drive";
}

// A given path whose last part is a name mask goes to the folder the mask names: today's date for
// its date section.
TEST_F(Treespec, AGivenPathWithANameMaskGoesWhereTheMaskLeads) {
  LOCALDATETIME now{};
  qioGetLocalDateTime(&now);
  char today[16];
  snprintf(today, sizeof today, "%04u%02u%02u", unsigned(now.wYear), unsigned(now.bMonth), unsigned(now.bDay));
  make({std::string("beta/") + today + "/"});
  EXPECT_EQ(KEY_ENTER, prompt(3, u"T:\\beta\\:yyyymmdd:"));
  EXPECT_EQ(u"T:\\beta\\" + utf8ToWide(today), current());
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
  (void)SetCurrentDirectoryW(beforeOnT);
  (void)SetCurrentDirectoryW(before);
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
    gView.psi = node(u"T:\\beta");
    showtree();
    wcscpy(gszLastDirectory, c.last);
    pressVk(VK_F1 + 3);
    type(u"\r");
    EXPECT_NE(KEY_ESC, prompt());
    EXPECT_EQ(std::u16string(c.current), current());
  }
  gszLastDirectory[0] = 0;
}

// F6 offers the special folders in the order of their key letters; each line leads to its folder
// on this system: the public folder, the desktop, the user's home and the system's root.
TEST_F(Treespec, F6LeadsEachFolderLineToItsFolder) {
  make({"Public/", "Desktop/"});
  SetUp();  // logged again with them
  testing_fs::DriveMap withRoot("T=" + tree.path() + ";U=" + other.path() + ";C=/");
  const std::string kept[] = {getenv("HOME") ? getenv("HOME") : "", getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : ""};
  setenv("HOME", tree.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (tree / "no-config").c_str(), 1);
  const struct {
    int downs;  // lines below the first one: A, D, H, I, L, M, P, S, T, U, W
    const char16_t* reached;
  } cases[] = {{0, u"T:\\Public"}, {1, u"T:\\Desktop"}, {9, u"T:\\"}, {10, u"C:\\"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.downs);
    logRoot();
    gView.psi = node(u"T:\\beta");
    showtree();
    pressVk(VK_F1 + 5);
    pressVk(VK_HOME);
    for (int i = 0; i < c.downs; ++i) pressVk(VK_DOWN);
    type(u"\r\r");
    EXPECT_NE(KEY_ESC, prompt());
    EXPECT_EQ(std::u16string(c.reached), current());
    gnPendingKeys = 0;
  }
  kept[0].empty() ? unsetenv("HOME") : setenv("HOME", kept[0].c_str(), 1);
  kept[1].empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", kept[1].c_str(), 1);
}

// The prompt's other keys: Shift+Tab steps to the sibling before, Ctrl+Down over a tree that
// fits the window leaves the bar on its line (the root, whose files are read: a redraw), Shift+Esc
// ends where the text leads with the files unread, and F5 turns Edit mode on, where the text is
// walked only at Enter.
TEST_F(Treespec, TheOtherKeysStepMoveStopAndSwitchMode) {
  const struct {
    const char* name;
    const char16_t* start;
    std::function<void()> keys;
    KEYCODE result;
    const char16_t* current;
  } cases[] = {
      {"Shift+Tab", u"T:\\beta", [] { queueKeyDown(VK_TAB, 0, SHIFT_PRESSED); type(u"\r"); }, KEY_ENTER, u"T:\\alpha"},
      {"Ctrl+Down", u"T:\\", [] { queueKeyDown(VK_DOWN, 0, LEFT_CTRL_PRESSED); type(u"\r"); }, KEY_PSEUDO + 0x17, u"T:\\"},
      {"Shift+Esc", u"T:\\", [] { type(u"g"); queueKeyDown(VK_ESCAPE, 0, SHIFT_PRESSED); }, KEY_SHIFT_ESC, u"T:\\gamma"},
      {"F5", u"T:\\", [] { pressVk(VK_F1 + 4); pressVk(VK_END); type(u"beta\r"); }, KEY_ENTER, u"T:\\beta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logRoot();
    bool missing = false;
    gView.psi = TreespecWalk(c.start, 0, &missing);
    showtree();
    gfTreespecEdit = FALSE;
    gConfig.fHighlightDefault = 0;
    c.keys();
    EXPECT_EQ(c.result, prompt());
    EXPECT_EQ(std::u16string(c.current), current());
    EXPECT_EQ(0u, waitingInput());
    gnPendingKeys = 0;
  }
  EXPECT_TRUE(gfTreespecEdit) << "F5 left Edit mode on";
  gfTreespecEdit = FALSE;
}

// Shift+Esc stops at the directory reached so far, whether its files are read or not, and keeps
// no history entry for it, where Enter keeps one.
TEST_F(Treespec, ShiftEscStopsWithoutAHistoryEntry) {
  const struct {
    const char* name;
    std::function<void()> keys;
    KEYCODE result;
    const char16_t* current;
    WORD entries;
  } cases[] = {
      {"Shift+Esc, files unread", [] { type(u"g"); queueKeyDown(VK_ESCAPE, 0, SHIFT_PRESSED); }, KEY_SHIFT_ESC, u"T:\\gamma", 0},
      {"Shift+Esc, files read", [] { queueKeyDown(VK_ESCAPE, 0, SHIFT_PRESSED); }, KEY_PSEUDO + 0x17, u"T:\\", 0},
      {"Enter", [] { type(u"g\r"); }, KEY_ENTER, u"T:\\gamma", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logRoot();
    gView.psi = gView.pdi->psiRoot;
    showtree();
    histFreeList(histListOfKind(HIST_TREESPEC_EDIT));
    c.keys();
    EXPECT_EQ(c.result, prompt());
    EXPECT_EQ(std::u16string(c.current), current());
    EXPECT_EQ(c.entries, histListOfKind(HIST_TREESPEC_EDIT)->n);
    gnPendingKeys = 0;
  }
}

// The previous target (kind 1) is taken from the typed prompt's history and walked: the newest
// entry, or the one before it when the cursor already stands on the newest, so that the key goes
// back and forth between the last two targets. With no history the prompt ends at once.
TEST_F(Treespec, ThePreviousTargetComesFromTheHistory) {
  EXPECT_EQ(KEY_ESC, prompt(1));
  EXPECT_EQ(u"T:\\", current());
  histAddItem(HIST_TREESPEC_EDIT, u"T:\\alpha\\one\\");
  gpsiLastTreespecTarget = nullptr;
  EXPECT_EQ(KEY_ENTER, prompt(1));
  EXPECT_EQ(u"T:\\alpha\\one", current());
  EXPECT_EQ(node(u"T:\\alpha\\one"), gpsiLastTreespecTarget);

  histAddItem(HIST_TREESPEC_EDIT, u"T:\\beta\\");
  gView.psi = gView.pdi->psiRoot;
  showtree();
  gpsiLastTreespecTarget = nullptr;
  EXPECT_EQ(KEY_ENTER, prompt(1));
  EXPECT_EQ(u"T:\\beta", current()) << "the newest entry";
  EXPECT_EQ(KEY_ENTER, prompt(1));
  EXPECT_EQ(u"T:\\alpha\\one", current()) << "standing on the newest: the one before it";
  EXPECT_EQ(KEY_ENTER, prompt(1));
  EXPECT_EQ(u"T:\\beta", current()) << "and back";
}
}  // namespace
