// The tree window's keys on a synthetic volume: each key, with the answers its prompt reads, leaves
// the current directory, the tags and the beeps as its command says; a command still to come
// beeps once and changes nothing.
#include "views/filelayout.h"
#include "windows/treecmds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/filespec.h"
#include "core/layout.h"
#include "core/sort.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "fs/pathsvc.h"
#include "launch/menufile.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "tests/common/temptree.h"
#include "platform/console.h"
#include "ui/history.h"
#include "ui/screen.h"
#include "views/treecursor.h"
#include "windows/treekeys.h"
#include "windows/treeloop_support.h"

namespace {

// T:\ > a (a1: z.txt), beta (x.txt), b1, c (w.txt): three files of 3, 5 and 11 bytes.
class TreeCmds : public TreeLoop {
 protected:
  void SetUp() override {
    TreeLoop::SetUp();
    savedProgramDir_ = gszProgramDir;
    model_test::SetTestFiles(a1, {{u"z.txt", 3}});
    model_test::SetTestFiles(c, {{u"w.txt", 11}});
    RebuildAndLocate();
    SettleTree();
  }
  void TearDown() override {
    gafDirEntries[0] = FALSE;
    wcscpy(gszProgramDir, savedProgramDir_.c_str());
    gfTerminal = 0;
    ghConWnd = nullptr;
    TreeLoop::TearDown();
  }
  // The figure at the end of a statistics row (after its label).
  std::u16string figure(WORD r) {
    const std::u16string text = row(r, WORD(gxLast - 20), 20);
    return text.substr(text.find_last_of(u' ') + 1);
  }
  std::u16string savedProgramDir_;
};

constexpr KEYCODE kOnBeta = u'B', kOnA = u'A', kOnC = u'C';

TEST_F(TreeCmds, EveryKeyDoesItsCommandOrBeeps) {
  const auto noQshell = [] { wcscpy(gszProgramDir, u"T:\\nothing\\"); };
  const struct {
    const char* what;
    std::function<void()> before;
    std::vector<KEYCODE> answers;  // read by the key's prompt
    std::initializer_list<KEYCODE> keys;
    const char16_t* current;
    LONG tagged;  // the volume's tagged files
    int beeps = 0;
  } cases[] = {
      {"t tags the directory's files and moves down", {}, {}, {kOnBeta, u't'}, u"b1", 1},
      {"u untags them and moves down", [this] { model_test::TagTestFile(&b->pFiles[0]); }, {},
       {kOnBeta, u'u'}, u"b1", 0},
      {"t on the last line leaves the bar there", {}, {}, {kOnC, u't'}, u"c", 1},
      {"Ctrl+T tags every read directory", {}, {}, {keyCtrlChar(u't')}, u"\\", 3},
      {"Ctrl+U untags them",
       [this] {
         for (SUBDIRINFO* d : {a1, b, c}) model_test::TagTestFile(&d->pFiles[0]);
       },
       {}, {keyCtrlChar(u'u')}, u"\\", 0},
      {"Ctrl+F7 tags the branch", {}, {}, {kOnA, KEY_CTRL_F7}, u"a", 1},
      {"Ctrl+F8 untags the branch",
       [this] {
         model_test::TagTestFile(&a1->pFiles[0]);
         model_test::TagTestFile(&b->pFiles[0]);
       },
       {}, {kOnA, KEY_CTRL_F8}, u"a", 1},
      {"Ctrl+F9 inverts the branch", [this] { model_test::TagTestFile(&b->pFiles[0]); }, {},
       {KEY_CTRL_F9}, u"\\", 2},
      {"Alt+T and Esc tags nothing", {}, {KEY_ESC}, {keyAltChar(u't')}, u"\\", 0},
      {"| finds a directory by its name", {}, {u'c', KEY_ENTER}, {u'|'}, u"c", 0},
      {"Ctrl+\\ without a previous target stays", [] { histFreeAll(); }, {}, {kOnBeta, KEY_CTRL_BACKSLASH},
       u"beta", 0},
      {"Ctrl+V and Esc keeps the name", {}, {KEY_ESC}, {keyCtrlChar(u'v')}, u"\\", 0},
      {"Alt+L and Esc logs nothing", {}, {KEY_ESC}, {kOnBeta, keyAltChar(u'l')}, u"beta", 0},
      {"Alt+K and Esc keeps the size column", {}, {KEY_ESC}, {keyAltChar(u'k')}, u"\\", 0},
      {"y without the companion program does nothing", {}, {}, {kOnBeta, u'y'}, u"beta", 0},
      {"Alt+C in directory-entries mode does nothing", [] { gafDirEntries[0] = TRUE; }, {},
       {kOnBeta, keyAltChar(u'c')}, u"beta", 0},
      {"Alt+F8 without a console window beeps",
       [] {
         gfTerminal = 1;
         ghConWnd = nullptr;
       },
       {}, {KEY_ALT_F8}, u"\\", 0, 1},
      // Commands of the operations, viewer, graft, wash and launching layers: those still to come
      // beep; the others run (on a disk with no folder behind it they tell the error and beep not).
      {"c asks for the directory to compare with; Esc leaves it", {}, {}, {kOnBeta, u'c', KEY_ESC}, u"beta", 0, 0},
      {"Alt+C asks for the branch to compare with; Esc leaves it", {}, {}, {kOnBeta, keyAltChar(u'c'), KEY_ESC},
       u"beta", 0, 0},
      {"Alt+G asks where to graft; Esc leaves it", {}, {}, {kOnBeta, keyAltChar(u'g'), KEY_ESC}, u"beta", 0, 0},
      {"Alt+M mirrors", {}, {}, {kOnBeta, keyAltChar(u'm')}, u"beta", 0, 1},
      {"Alt+P prunes", {}, {}, {kOnBeta, keyAltChar(u'p')}, u"beta", 0, 1},
      // The test's disk has no folder behind it: the error is told and the box shows what it has.
      {"Alt+I shows the information box, Esc closes it", {}, {KEY_ESC}, {kOnBeta, keyAltChar(u'i')}, u"beta", 0, 0},
      // The test's disk has no folder behind it: the error box tells so, and nothing is washed,
      // linked, stamped or changed.
      {"Alt+W washes the disk", {}, {}, {kOnBeta, keyAltChar(u'w')}, u"beta", 0, 0},
      {"h makes a link", {}, {}, {kOnBeta, u'h'}, u"beta", 0, 0},
      {"n stamps", {}, {}, {kOnBeta, u'n'}, u"beta", 0, 0},
      {"Alt+A changes attributes", {}, {}, {kOnBeta, keyAltChar(u'a')}, u"beta", 0, 0},
      {"e edits", {}, {}, {kOnBeta, u'e'}, u"beta", 0, 0},
      {"Alt+E edits with the alternate editor", {}, {}, {kOnBeta, keyAltChar(u'e')}, u"beta", 0, 0},
      {"v views a file by name", {}, {}, {kOnBeta, u'v'}, u"beta", 0, 0},
      {"Alt+V views with the alternate viewer", {}, {}, {kOnBeta, keyAltChar(u'v')}, u"beta", 0, 0},
      {"x executes", {}, {}, {kOnBeta, u'x'}, u"beta", 0, 0},
      {"Alt+X executes the alternate way", {}, {}, {kOnBeta, keyAltChar(u'x')}, u"beta", 0, 0},
      {"o shows deleted files", {}, {}, {kOnBeta, u'o'}, u"beta", 0, 1},
      // The menu program qshell of the program folder, here a folder without it: "Unable to find:".
      {"Apps opens the context menu", noQshell, {KEY_ENTER}, {kOnBeta, keyAlone(VK_APPS)}, u"beta", 0, 1},
      {"Shift+F10 opens the context menu", noQshell, {KEY_ENTER}, {kOnBeta, KEY_SHIFT_F10}, u"beta", 0, 1},
      {"F9 opens the application menu, Esc leaves it",
       [] {
         static testing_fs::TempTree folder;
         testing_fs::writeFile(folder / "m.qam", std::string("\x02 QPlotMenu (tm)\x1A", 17) + std::string(14, '\0') +
                                                     std::string("\x02\0\xFF\0\0Menu", 10));
         wcscpy(gszMenuPath, hostToDrivePath(folder / "m.qam").c_str());
       },
       {KEY_ESC}, {kOnBeta, KEY_F9}, u"beta", 0, 0},
      {"F12 opens the macro prompt", {}, {KEY_ESC}, {kOnBeta, KEY_F12}, u"beta", 0, 0},
      {"Alt+F12 without a last macro opens the macro prompt", {}, {KEY_ESC}, {kOnBeta, KEY_ALT_F12}, u"beta", 0, 0},
      {"Shift+F4 without a graphical session tells no terminal can be opened", {}, {}, {kOnBeta, KEY_SHIFT_F4}, u"beta",
       0, 0},
      {"Alt+F2 without QFORMAT.BAT refuses the drive", {}, {}, {kOnBeta, KEY_ALT_F2}, u"beta", 0, 0},
      {"Alt+F10 runs the configuration program, which saves nothing", {}, {}, {kOnBeta, KEY_ALT_F10}, u"beta", 0,
       1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TearDown();
    SetUp();
    gConsoleOptions.fBeep = 1;
    if (k.before) k.before();
    push(k.answers);
    const unsigned beeps = conHeadlessBeeps();
    press(k.keys);
    EXPECT_EQ(std::u16string(k.current), current());
    EXPECT_EQ(k.tagged, pdi->anTagFiles[0]);
    EXPECT_EQ(unsigned(k.beeps), conHeadlessBeeps() - beeps);
    EXPECT_EQ(0, gnPendingKeys) << "the prompt read every answer";
    EXPECT_EQ(0, gTree.quitKey);
    EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
  }
}

// Tagging from the tree shows the exact figures in the statistics panel (rows 16 and 17: the
// tagged files and bytes).
TEST_F(TreeCmds, TaggingShowsTheFiguresInThePanel) {
  press({keyCtrlChar(u't')});
  EXPECT_EQ(u"3", figure(16));
  EXPECT_EQ(u"19", figure(17));
  press({kOnBeta, u'u'});
  EXPECT_EQ(u"2", figure(16));
  EXPECT_EQ(u"14", figure(17));
  press({kOnA, KEY_CTRL_F8});
  EXPECT_EQ(u"1", figure(16));
  EXPECT_EQ(u"11", figure(17));
}

// 'w' and the pseudo keys switch the pane between files and directory entries; the two modes keep
// their own filters and sort records.
TEST_F(TreeCmds, DirectoryEntriesModeKeepsItsOwnFilter) {
  CopyPathLimited(gaszSpecText[0], u"*.txt");
  CopyPathLimited(gaszSpecText[3], u"*.*");
  press({u'w'});
  EXPECT_TRUE(gafDirEntries[0]);
  EXPECT_EQ(std::u16string(u"*.*"), gaszSpecText[0]) << "the directory-entries filter";
  EXPECT_EQ(std::u16string(u"*.txt"), gaszSpecText[3]) << "the files filter kept aside";
  EXPECT_EQ(&gaSort[0].dir, gaSort[0].pActive);
  EXPECT_EQ(u"DIR", row(2, WORD(gxLast - 20), 3));
  EXPECT_EQ(0, DispatchTreeKey(DMODE)) << "on only when off";
  press({FMODE});
  EXPECT_FALSE(gafDirEntries[0]);
  EXPECT_EQ(std::u16string(u"*.txt"), gaszSpecText[0]);
  EXPECT_EQ(&gaSort[0].file, gaSort[0].pActive);
  EXPECT_EQ(u"FILE", row(2, WORD(gxLast - 20), 4));
  EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
}

TEST_F(TreeCmds, DisplayKeysChangeModeAndExtensionWidth) {
  const struct {
    const char* what;
    WORD display;
    BYTE width;
    KEYCODE key;
    WORD displayAfter;
    BYTE widthAfter;
  } cases[] = {
      {"Alt+F from mode 0 goes to 3", 0, 3, keyAltChar(u'f'), 3, 3},
      {"Alt+F steps down", 2, 3, keyAltChar(u'f'), 1, 3},
      {"Shift+Left widens", 1, 3, KEY_SHIFT_LEFT, 1, 4},
      {"Shift+Right narrows", 1, 5, KEY_SHIFT_RIGHT, 1, 4},
      {"Shift+Right stops at 3", 1, 3, KEY_SHIFT_RIGHT, 1, 3},
      {"Shift+Left does nothing in mode 0", 0, 3, KEY_SHIFT_LEFT, 0, 3},
      {"Shift+Home sets 3 in any mode", 0, 6, KEY_SHIFT_HOME, 0, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    gUi.fileDisplay = k.display;
    LayoutFileWindow(-1);
    gbExtWidth = gbExtWidthShown = k.width;
    press({k.key});
    EXPECT_EQ(k.displayAfter, gUi.fileDisplay);
    EXPECT_EQ(k.widthAfter, gbExtWidthShown);
  }
  gUi.fileDisplay = 0;
  gbExtWidth = gbExtWidthShown = 3;
}

TEST_F(TreeCmds, AltF6ThreeTimesComesBackToTheFirstColours) {
  const WORD start = gwFileColours;
  for (WORD want : {1, 2, 0}) {
    press({KEY_ALT_F6});
    EXPECT_EQ(WORD((start + want) % 3), gwFileColours);
  }
}

// Alt+Up and Alt+Down move the divider below the tree by one row, Alt+Home puts it back; the bar
// stays on its directory.
TEST_F(TreeCmds, TheDividerKeysMoveTheTreesEnd) {
  press({kOnBeta});
  const WORD end = gyTreeEnd;
  press({KEY_ALT_UP});
  EXPECT_EQ(end - 1, gyTreeEnd);
  EXPECT_EQ(u"beta", current());
  press({KEY_ALT_DOWN, KEY_ALT_DOWN});
  EXPECT_EQ(end + 1, gyTreeEnd);
  press({KEY_ALT_HOME});
  EXPECT_EQ(end, gyTreeEnd);
  EXPECT_EQ(u"beta", current());
  EXPECT_EQ(b, TreeLineNode(gTree.offset + gTree.bar));
}

// A click on the tree's scroll bar puts the bar on the row clicked.
TEST_F(TreeCmds, AScrollBarClickMovesTheBar) {
  gKeyDetail = 2 + 3;  // the fourth tree row
  press({KEY_MOUSE_EDGE});
  EXPECT_EQ(u"a2", current());
  EXPECT_EQ(0, gTree.offset);
}

// Alt+K with a size column: every line keeps its text, also a directory read without files (b1
// here), whose column stays blank.
TEST_F(TreeCmds, TheSizeColumnLeavesEveryLineWhole) {
  model_test::SetTestFiles(b1, {});
  ASSERT_EQ(FILES_READ, b1->bFilesRead);
  push({u'S', KEY_ENTER});
  press({keyAltChar(u'k')});
  ASSERT_EQ(1, gHistToggles.bTreeSizeColumn);
  std::vector<WCHAR> text(size_t(gwTreeWidth) + 1);
  for (LONG line = 0; line <= pdi->nDirs; ++line) {
    FormatTreeLine(0, line, text.data());
    EXPECT_EQ(text.begin() + gwTreeWidth, std::find(text.begin(), text.end(), u'\0')) << "line " << line;
  }
  EXPECT_EQ(u" \u00B7\u2502  \u2514\u2500\u2500b1", row(7, 0, 20));
  gHistToggles.bTreeSizeColumn = 0;
}

}  // namespace
