// The tree browse dialog on a real tree: moving and choosing, going to a start path, the echo of
// the highlighted path, remembering the place, the line editor's F2 bringing the choice back, the
// speed search, the directory history jumps, the search prompt and the mouse.
#include "archive/openarchive.h"
#include "commands/browse.h"

#include "commands/dirhistory.h"
#include "settings/colors.h"
#include "core/neighbours.h"
#include "tree_support.h"
#include "ui/edit.h"
#include "ui/keys.h"
#include "views/treecursor.h"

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

// The key reader knows the dialog browses for as long as it is open (its key bars stay as they
// are, merges remove nothing); the caller's state comes back when it closes.
TEST_F(Browse, TheBrowsingStateLastsAsLongAsTheDialog) {
  for (int before : {0, 1}) {
    SCOPED_TRACE(before);
    gfBrowsing = before;
    int during = -1;
    whenShown([] { return BrowseTreeForDir(1, nullptr) ? 1 : 0; }, gyMsg, u"Treespec", [&during] {
      during = gfBrowsing;
      type(u"\x1b");
    });
    EXPECT_EQ(1, during);
    EXPECT_EQ(before, gfBrowsing);
  }
  gfBrowsing = 0;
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
  EXPECT_EQ(u'T', gView.pdi->cDrive) << "the pane's disk is as before";
}

// Over an archive window the dialog starts from the ring's first disk and reaches the disk browsed
// last through logging; the panel is titled for the disk, and the echo stands at column 14.
TEST_F(Browse, OverAnArchiveWindowTheDiskBrowsedLastIsReachedFromTheFirst) {
  make({"work/"}, other);
  ASSERT_EQ(0, LogDisk(u'U', 0, 0, 1));
  ASSERT_EQ(0, LogDisk(u'T', 0, 0, 1));
  gbBrowseLetter = 'U';
  gOpenArchive.fWindow = 1;
  SUBDIRINFO* n = nullptr;
  whenShown([&] {
    n = BrowseTreeForDir(7, nullptr);
    return 0;
  }, gyMsg, u"Treespec", u"\r");
  gOpenArchive.fWindow = 0;
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(u'U', n->pdi->cDrive);
  EXPECT_EQ(14u, shown[gyCmd2].find(u"U:\\")) << "the echo column over an archive window";
  EXPECT_NE(std::u16string::npos, shown[4].find(u"DISK U:")) << "the panel's title: " << wideToUtf8(shown[4]);
  EXPECT_EQ(u'T', gView.pdi->cDrive) << "the pane's disk is as before";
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

// A tree with names that each begin differently but two, and one with an extension.
class BrowseKeys : public TreeCommandTest {
 protected:
  void SetUp() override {
    TreeCommandTest::SetUp();
    make({"alpha/one/two/", "beta/", "beth.old/", "delta/", "gamma/"});
    gwLogMethod = 2;
    logRoot();
    gwLogMethod = 0;
    gbBrowseLetter = 0;
    savedSearch = gConfig.fSpellSearch;
    for (PANEINFO& p : gaPane) p.bDirSearchNameLen = p.bDirSearchExtLen = p.fDirSearchInExt = 0;
    for (SEARCHMEMORY& m : gaSearchMemory) m = SEARCHMEMORY();
    DirHistory(3, 0, nullptr);
  }
  void TearDown() override {
    gConfig.fSpellSearch = savedSearch;
    DirHistory(3, 0, nullptr);
    TreeCommandTest::TearDown();
  }
  // Pushes the keys so that they are read in order.
  static void keys(const std::vector<KEYCODE>& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) kbdPushKey(*it);
  }
  // The dialog opened on `start` (the pane's directory), the keys read, the chosen path.
  std::u16string chosenAfter(const char16_t* start, const std::vector<KEYCODE>& list) {
    // The tree window stands on `start`; no place is remembered from the case before.
    gView.psi = node(start);
    gView.pdi->szBrowsePath[0] = 0;
    showtree();
    const TREEPICTURE& picture = gaTreeLines[gUi.pane];
    for (LONG line = 0; line < picture.nLines; ++line)
      if (picture.apNodes[line] == gView.psi) gView.pdi->yBar[gUi.pane] = WORD(line);
    gView.pdi->Offset[gUi.pane] = 0;
    keys(list);
    type(u"\x1b");  // typed after the keys: a dialog that lost one of them ends here
    SUBDIRINFO* n = BrowseTreeForDir(1, nullptr);
    EXPECT_EQ(0, gnPendingKeys) << "every key was read";
    EXPECT_EQ(1u, waitingInput()) << "the dialog ended with the keys given";
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    gnPendingKeys = 0;
    EXPECT_EQ(std::u16string(start), current()) << "the pane's directory is as before";
    return n ? n->pszFullName : u"(none)";
  }
  static std::vector<KEYCODE> text(const char16_t* typed) { return std::vector<KEYCODE>(typed, typed + std::char_traits<char16_t>::length(typed)); }
  BYTE savedSearch = 0;
};

TEST_F(BrowseKeys, TheSpeedSearchAndTheLetterJump) {
  struct Case {
    const char* name;
    BYTE typedSearch;
    std::vector<KEYCODE> keys;
    const char16_t* chosen;
  };
  const std::vector<KEYCODE> enter{KEY_ENTER};
  const Case cases[] = {
      {"a letter jumps to the next name beginning with it", 0, {u'g', KEY_ENTER}, u"T:\\gamma"},
      {"a capital too", 0, {u'D', KEY_ENTER}, u"T:\\delta"},
      {"the typed search finds the name", 1, {u'D', KEY_ENTER}, u"T:\\delta"},
      {"small letters search as capitals", 1, {u'g', u'a', KEY_ENTER}, u"T:\\gamma"},
      {"Shift+Backspace takes a character back", 1, {u'G', u'X', KEY_SHIFT_BACKSPACE, KEY_ENTER}, u"T:\\gamma"},
      {"Shift+Esc goes back where the search began", 1, {KEY_DOWN, u'D', KEY_SHIFT_ESC, KEY_ENTER}, u"T:\\alpha"},
      {"'\"' takes the search left back", 1, {u'D', KEY_DOWN, u'"', KEY_ENTER}, u"T:\\delta"},
      {"l is no search letter", 1, {u'l', KEY_ESC, KEY_ENTER}, u"T:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gConfig.fSpellSearch = c.typedSearch;
    for (PANEINFO& p : gaPane) p.bDirSearchNameLen = p.bDirSearchExtLen = p.fDirSearchInExt = 0;
    EXPECT_EQ(std::u16string(c.chosen), chosenAfter(u"T:\\", c.keys));
  }
  EXPECT_EQ(0, gaPane[0].bDirSearchNameLen) << "the tree window's own search is untouched";
  // ':' (typed with Shift) goes on in the extension.
  INPUT_RECORD colon{};
  colon.EventType = KEY_EVENT;
  colon.Event.KeyEvent.bKeyDown = TRUE;
  colon.Event.KeyEvent.wRepeatCount = 1;
  colon.Event.KeyEvent.wVirtualKeyCode = VK_OEM_1;
  colon.Event.KeyEvent.uChar.UnicodeChar = u':';
  colon.Event.KeyEvent.dwControlKeyState = SHIFT_PRESSED;
  DWORD written = 0;
  type(u"BETH");
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &colon, 1, &written);
  type(u"O\r");
  EXPECT_EQ(u"T:\\beth.old", chosenAfter(u"T:\\", {}));
}

TEST_F(BrowseKeys, HistoryJumpsThePromptsAndF4) {
  for (const char16_t* p : {u"T:\\alpha\\one", u"T:\\beta", u"T:\\gamma"}) DirHistory(0, 0, p);
  struct Case {
    const char* name;
    std::vector<KEYCODE> keys;
    const char16_t* chosen;
  };
  const Case cases[] = {
      {"'[' first goes to the current bookmark", {u'[', KEY_ENTER}, u"T:\\gamma"},
      {"then back", {u'[', u'[', KEY_ENTER}, u"T:\\beta"},
      {"back again", {u'[', u'[', u'[', KEY_ENTER}, u"T:\\alpha\\one"},
      {"']' forward", {u'[', u'[', u'[', u']', KEY_ENTER}, u"T:\\beta"},
      {"Alt+Left and Alt+Right", {KEY_ALT_LEFT, KEY_ALT_LEFT, KEY_ALT_RIGHT, KEY_ENTER}, u"T:\\gamma"},
      {"F11 picks from the list", {KEY_F11, KEY_ENTER, KEY_ENTER}, u"T:\\gamma"},
      {"F11 left with Esc goes nowhere", {KEY_F11, KEY_ESC, KEY_ENTER}, u"T:\\delta"},
      {"F4 comes back to where the dialog began", {u'[', keyF(4), KEY_ENTER}, u"T:\\delta"},
      {"'|' searches by a typed name", {u'|', u'g', u'a', KEY_ENTER, KEY_ENTER}, u"T:\\gamma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gnDirHistoryPos = gnDirHistory - 1;
    EXPECT_EQ(std::u16string(c.chosen), chosenAfter(u"T:\\delta", c.keys));
  }
}

// The tree window's keys in the dialog: '\' and ';' open the treespec prompt over the box, '-',
// '*' and Del change nothing, F6 hides the branch below the bar and F5 all of it but one level,
// and F3 in its three forms
// reads the highlighted directory again without moving the bar.
TEST_F(BrowseKeys, TheTreeWindowsKeysActOnTheBox) {
  struct Case {
    const char* name;
    const char16_t* start;
    std::vector<KEYCODE> keys;
    const char16_t* chosen;
  };
  const Case cases[] = {
      {"'\\' opens the treespec prompt", u"T:\\", {u'\\', u'g', KEY_ENTER, KEY_ENTER}, u"T:\\gamma"},
      {"';' too", u"T:\\", {u';', u'b', u'e', u't', u'h', KEY_ENTER, KEY_ENTER}, u"T:\\beth.old"},
      {"'-', '*' and Del do nothing", u"T:\\delta", {u'-', u'*', KEY_DELETE, KEY_ENTER}, u"T:\\delta"},
      {"F6 hides the branch", u"T:\\alpha", {keyF(6), KEY_DOWN, KEY_ENTER}, u"T:\\beta"},
      {"F5 shows one level", u"T:\\alpha", {keyF(5), KEY_DOWN, KEY_DOWN, KEY_ENTER}, u"T:\\beta"},
      {"F3 reads again", u"T:\\delta", {keyF(3), keyShiftF(3), keyAltF(3), KEY_ENTER}, u"T:\\delta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // every branch shown again
    EXPECT_EQ(std::u16string(c.chosen), chosenAfter(c.start, c.keys));
  }
}

TEST_F(BrowseKeys, TheMouseMovesTheBarAndADoubleClickChooses) {
  // The box's first row is screen row 3: the root, alpha, one, two, beta ...
  gView.psi = gView.pdi->psiRoot;
  showtree();
  click(10, 3 + 2);
  type(u"\r");
  SUBDIRINFO* n = BrowseTreeForDir(1, nullptr);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(u"T:\\alpha\\one", std::u16string(n->pszFullName)) << "a click moves the bar to its line";
  click(10, 3 + 4);
  click(10, 3 + 4);  // the second press of a double click
  INPUT_RECORD dbl{};
  dbl.EventType = MOUSE_EVENT;
  dbl.Event.MouseEvent.dwMousePosition = {10, 3 + 4};
  dbl.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  dbl.Event.MouseEvent.dwEventFlags = DOUBLE_CLICK;
  DWORD written = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &dbl, 1, &written);
  type(u"\r");
  n = BrowseTreeForDir(1, nullptr);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(u"T:\\beta", std::u16string(n->pszFullName));
}

TEST_F(BrowseKeys, HomePaintsTheTreeInsideTheBox) {
  gView.psi = gView.pdi->psiRoot;
  showtree();
  keys({KEY_DOWN, KEY_DOWN, KEY_HOME});
  whenShown([] { return BrowseTreeForDir(1, nullptr) ? 1 : 0; }, gyMsg, u"Treespec", u"\x1b");
  EXPECT_EQ(u'\u250C', shown[2][1]) << "the box's top left corner";
  EXPECT_EQ(u'\u2593', shown[3][1]) << "the scroll track's thumb at the top, on the box's left edge";
  EXPECT_EQ(u'\u2591', shown[4][1]) << "the scroll track below it";
  EXPECT_EQ(3u, shown[3].find(u"T:\\")) << "the root on the box's first row";
  EXPECT_EQ(u"T:\\", current());
}

// The tree in the dialog takes the BROWSE colour; its bar is BAR, or FRAMES where BROWSE is BAR.
TEST_F(BrowseKeys, TheTreeTakesTheBrowseColourAndTheBarStandsOut) {
  const BYTE savedBrowse = gAttrBrowse, savedBar = gAttrBar, savedFrames = gAttrFrames;
  gAttrBar = 0x70;
  gAttrFrames = 0x1B;
  const struct {
    BYTE browse, bar;
  } cases[] = {{0x2F, 0x70}, {0x70, 0x1B}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.browse));
    gAttrBrowse = c.browse;
    gView.psi = gView.pdi->psiRoot;
    showtree();
    whenShown([] { return BrowseTreeForDir(1, nullptr) ? 1 : 0; }, gyMsg, u"Treespec", u"\x1b");
    const size_t root = shown[3].find(u"T:\\"), alpha = shown[4].find(u"alpha");
    ASSERT_NE(std::u16string::npos, root);
    ASSERT_NE(std::u16string::npos, alpha);
    EXPECT_EQ(c.bar, shownAttrs[3][root + 1]) << "the bar on the root";
    EXPECT_EQ(c.browse, shownAttrs[4][alpha]) << "a line off the bar";
  }
  gAttrBrowse = savedBrowse;
  gAttrBar = savedBar;
  gAttrFrames = savedFrames;
}

TEST_F(BrowseKeys, TheStatisticsPanelFollowsTheBar) {
  gView.psi = gView.pdi->psiRoot;
  whenShown([] { return BrowseTreeForDir(1, u"T:\\alpha\\one\\two") ? 1 : 0; }, gyCmd2, u"T:\\alpha\\one\\two", u"\x1b");
  EXPECT_NE(std::u16string::npos, shown[18].find(u"Current Directory"));
  EXPECT_NE(std::u16string::npos, shown[19].find(u"two")) << "the highlighted directory's name";
}

}  // namespace

namespace {

class BrowseLog : public TreeCommandTest {
 protected:
  void SetUp() override {
    TreeCommandTest::SetUp();
    make({"alpha/one/two/", "beta/"});
    logRoot();
    gbBrowseLetter = 0;
  }
};

TEST_F(BrowseLog, PlusLogsTheLevelBelowAndShowsIt) {
  for (KEYCODE k : {KEY_ENTER, KEY_DOWN, KEYCODE(u'+'), KEY_DOWN}) kbdPushKey(k);
  SUBDIRINFO* n = BrowseTreeForDir(1, nullptr);
  ASSERT_NE(nullptr, n);
  EXPECT_EQ(u"T:\\alpha\\one", std::u16string(n->pszFullName));
}

// The terminal takes a new size while the treespec prompt of the dialog waits: the prompt rows,
// then the whole screen under the dialog, come back as they stood, at the new bottom.
TEST_F(Browse, ANewTerminalSizeWhileItsPromptWaitsLeavesTheScreenWhole) {
  markBottomRows();
  whenShown([] { return BrowseTreeForDir(1, nullptr) ? 1 : 0; }, gyMsg, u"Treespec", [] {
    type(u"\\");
    conHeadlessResize(120, 36);
    type(u"\x1b\x1b");
  });
  ASSERT_EQ(36, gnRows);
  expectBottomRowsBack();
  EXPECT_EQ(-1, findRow(u"Treespec"));
}

}  // namespace
