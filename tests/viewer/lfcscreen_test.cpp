// The compare screen on the headless console: its layouts, colours, keys and key bars, the colour
// setup, and whole compares of real files.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/console_ui_support.h"
#include "common/golden_support.h"
#include "common/temptree.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "platform/wstr.h"
#include "viewer/lfcscreen.h"
#include "viewer/lfc_support.h"

namespace {



class LfcScreenTest : public ConsoleUiTest {
 protected:
  void SetUp() override {
    openSized(80, 25);
    std::fill_n(gaCompareColors, 5, BYTE(0));
    std::fill_n(gHistToggles.abLfcColours, 5, BYTE(0));
    std::fill_n(gLfcScreen.colors, 5, BYTE(0));
    gConfig.fNoFileColours = 0;
    gScreenState = SCREEN_COMPARE;
  }
  void TearDown() override {
    gLfcScreen.context = nullptr;
    ConsoleUiTest::TearDown();
  }
  void compare(const std::string& left, const std::string& right) {
    c.paths[0] = u"C:\\work\\left.txt";
    c.paths[1] = u"C:\\work\\right.txt";
    lfcSetFile(c.files[0], left);
    lfcSetFile(c.files[1], right);
    ASSERT_EQ(lfcLineUp(c), 0);
    gLfcScreen.context = &c;
    lfcDrawScreen(c);
    ShowKeyBar(0, 1);
  }
  // The screen's characters, then the same rows with a letter per cell for its colour: F frame,
  // E identical, N line number, M matching, D differing, '.' anything else.
  std::u16string screen(bool colours = false) {
    std::u16string out;
    for (WORD r = 0; r < gnRows; ++r) {
      std::u16string line = consoleText(r, 0, gnCols);
      while (!line.empty() && line.back() == u' ') line.pop_back();
      out += line + u"\n";
    }
    if (!colours) return out;
    out += u"--- colours\n";
    for (WORD r = 0; r + 3 < gnRows; ++r) {
      for (WORD x = 0; x < gnCols; ++x) {
        BYTE a = BYTE(consoleAttr(r, x));
        static const char16_t kLetters[] = u"FENMD";
        char16_t letter = u'.';
        for (int n = 4; n >= 0; --n)
          if (a == lfcColor(n)) letter = kLetters[n];
        out += letter;
      }
      out += u"\n";
    }
    return out;
  }
  LFCCONTEXT c;
};

TEST_F(LfcScreenTest, Beside) {
  compare(lfcNumbered(1, 6), lfcNumbered(1, 2) + "inserted\n" + lfcNumbered(3, 4) + "line 5 changed\tend\n" + lfcNumbered(6, 6));
  expectGoldenText("viewer", "lfc_beside", screen());
}

TEST_F(LfcScreenTest, AboveWithReturns) {
  c.split = 1;
  c.returns = 1;
  lfcLayout(c);
  compare(lfcNumbered(1, 4), lfcNumbered(1, 3) + "line 4 changed\n");
  expectGoldenText("viewer", "lfc_above", screen());
}

TEST_F(LfcScreenTest, Hex) {
  c.opt.hex = 1;
  compare(std::string("abcdefghijklmnopqrstuvwxyz\x01\x02", 28), std::string("abcdefghijklmnopqrstuvwXYZ", 26));
  expectGoldenText("viewer", "lfc_hex", screen());
}

TEST_F(LfcScreenTest, OddWidthGivesTheRightPaneAFillerColumn) {
  openSized(81, 25);
  compare("same\nleft only words\n", "same\nright only\n");
  EXPECT_EQ(c.layout[LFC_RIGHTWIDTH], c.layout[LFC_LEFTWIDTH] + 1);
  expectGoldenText("viewer", "lfc_oddwidth", screen());
}

TEST_F(LfcScreenTest, ScrollMark) {
  compare(lfcNumbered(1, 200), lfcNumbered(1, 100) + "changed\n" + lfcNumbered(102, 200));
  c.top = 90;
  lfcDrawScreen(c);
  expectGoldenText("viewer", "lfc_scrollmark", screen());
}

TEST_F(LfcScreenTest, DiffColoursCellByCell) {
  c.diff = 1;
  compare("same line\nLine with some differences\nleft only\n", "same line\nLine with few  differences\n");
  expectGoldenText("viewer", "lfc_diffcolours", screen(true));
}

TEST_F(LfcScreenTest, ColourSetupPreview) {
  compare("a\n", "b\n");
  c.colorSetup = 1;
  lfcDrawScreen(c);
  ShowKeyBar(0, 1);
  expectGoldenText("viewer", "lfc_setup", screen(true));
}

TEST_F(LfcScreenTest, CtrlAndAltBars) {
  compare("a\n", "b\n");
  ShowKeyBar(1, 1);
  EXPECT_EQ(consoleText(gyCmd1, 0, 12), u"CTRL COMPARE");
  EXPECT_EQ(consoleText(gyCmd2, 10, 20), u"\u2190\u2192 Scroll 20 columns");
  ShowKeyBar(2, 1);
  EXPECT_EQ(consoleText(gyCmd2, 10, 41), u"1..9 Block size (4)     Sync (2400 lines)");
}

// ---- Keys ----

TEST_F(LfcScreenTest, DifferencesForwardAndBack) {
  // Rows: 0-1 equal, 2-3 differ, 4-9 equal, 10 differs, 11-19 equal.
  std::string left = lfcNumbered(1, 20);
  std::string right = lfcNumbered(1, 2) + "x\ny\n" + lfcNumbered(5, 10) + "z\n" + lfcNumbered(12, 20);
  compare(left, right);
  struct Step {
    KEYCODE key;
    int top;
  } steps[] = {
      {' ', 2}, {' ', 10}, {'+', 15}, {'-', 10}, {'-', 3}, {'-', 0}, {KEY_END, 0}, {KEY_DOWN, 1},
  };
  // The first Space from row 0 lands on the first difference; inside a difference, Space skips
  // its rest; past the last one the top is the pair count less 5; '-' lands on the last row of
  // the previous difference; End shows the last page (20 pairs on 20 rows: the top).
  c.top = 0;
  for (const Step& s : steps) {
    ASSERT_EQ(lfcRunKey(c, s.key), 0);
    EXPECT_EQ(c.top, s.top) << s.key;
  }
}

TEST_F(LfcScreenTest, ThreePairsEndAndSpaceGiveTopZero) {
  compare("a\nb\nc\n", "a\nx\nc\n");
  ASSERT_EQ(c.pairs.size(), 3u);
  (void)lfcRunKey(c, KEY_END);
  EXPECT_EQ(c.top, 0);
  (void)lfcRunKey(c, ' ');
  (void)lfcRunKey(c, ' ');
  EXPECT_EQ(c.top, 0);
}

TEST_F(LfcScreenTest, OptionKeysAndWhetherTheyLineUpAgain) {
  compare("Alpha\nbeta\n", "alpha\nbeta\n");
  EXPECT_FALSE(c.similar);
  (void)lfcRunKey(c, 'c');
  EXPECT_TRUE(c.opt.caseInsensitive);
  EXPECT_TRUE(c.similar) << "Case lines the files up again";
  (void)lfcRunKey(c, '7');
  EXPECT_EQ(c.tab, 7);
  (void)lfcRunKey(c, KEY_ALT + '2');
  EXPECT_EQ(c.opt.blockSize, 2);
  (void)lfcRunKey(c, KEY_ALT + 'S');
  EXPECT_EQ(c.window, kLfcWholeFile);
  EXPECT_EQ(lfcRunKey(c, 'q'), -1);
}

TEST_F(LfcScreenTest, InHexLOAndTheSidewaysKeysDoNothing) {
  c.opt.hex = 1;
  compare(std::string(40, 'a'), std::string(40, 'b'));
  int numbers = c.lineNumbers, oem = c.opt.oem;
  c.hOffset = 0;
  for (KEYCODE key : {KEYCODE('l'), KEYCODE('o'), KEY_LEFT, KEY_RIGHT, KEY_CTRL_RIGHT}) (void)lfcRunKey(c, key);
  EXPECT_EQ(c.lineNumbers, numbers);
  EXPECT_EQ(c.opt.oem, oem);
  EXPECT_EQ(c.hOffset, 0);
  // S re-lays out and lines up again: the blocks follow the new pane width.
  int before = c.hexUnitsPerRow;
  (void)lfcRunKey(c, 's');
  EXPECT_NE(c.hexUnitsPerRow, before);
  EXPECT_EQ(int(c.files[0].lines[0].length), c.hexUnitsPerRow);
}

// ---- Colours ----

TEST_F(LfcScreenTest, ColourSources) {
  gaCompareColors[LFC_COLOR_DIFF] = 0x4E;
  EXPECT_EQ(lfcColor(LFC_COLOR_DIFF), 0x4E);
  gConfig.fNoFileColours = 1;
  EXPECT_EQ(lfcColor(LFC_COLOR_DIFF), gAttrVHitC) << "no setup, no WFC.INI: the default";
  gLfcScreen.colors[LFC_COLOR_DIFF] = 0x2F;
  EXPECT_EQ(lfcColor(LFC_COLOR_DIFF), 0x2F);
  gHistToggles.abLfcColours[LFC_COLOR_DIFF] = 0x1A;
  EXPECT_EQ(lfcColor(LFC_COLOR_DIFF), 0x1A);
  gConfig.fNoFileColours = 0;
}

TEST_F(LfcScreenTest, TheColourSetupStepsAndRestores) {
  compare("a\n", "b\n");
  gLfcScreen.colors[LFC_COLOR_FRAME] = 0x3B;
  gHistToggles.abLfcColours[LFC_COLOR_FRAME] = 0x17;
  // Sixteen lower-case f step the frame's background round to where it began; Enter keeps it.
  whenShown([&] { lfcColorSetup(c); return 0; }, gyCmd1, u"COLOR", u"ffffffffffffffff\r");
  EXPECT_EQ(gHistToggles.abLfcColours[LFC_COLOR_FRAME], 0x17);
  // R drops the setup's colours: WFC.INI's shows again; Esc would put them back, Enter keeps it.
  whenShown([&] { lfcColorSetup(c); return 0; }, gyCmd1, u"COLOR", u"r\r");
  EXPECT_EQ(gHistToggles.abLfcColours[LFC_COLOR_FRAME], 0);
  EXPECT_EQ(lfcColor(LFC_COLOR_FRAME), 0x3B);
  whenShown([&] { lfcColorSetup(c); return 0; }, gyCmd1, u"COLOR", u"F\x1b");
  EXPECT_EQ(gHistToggles.abLfcColours[LFC_COLOR_FRAME], 0);
  // A byte that steps to 0 is kept as 1.
  gHistToggles.abLfcColours[LFC_COLOR_EQUAL] = 0xF0;
  whenShown([&] { lfcColorSetup(c); return 0; }, gyCmd1, u"COLOR", u"i\r");
  EXPECT_EQ(gHistToggles.abLfcColours[LFC_COLOR_EQUAL], 1);
}

// ---- Whole compares of files ----

class LfcFilesTest : public LfcScreenTest {
 protected:
  testing_fs::TempTree tree;
  testing_fs::DriveMap map{"T=" + tree.path()};
};

TEST_F(LfcFilesTest, IdenticalFilesAreToldWithoutALineUp) {
  testing_fs::writeFile(tree / "a.txt", "same\n");
  testing_fs::writeFile(tree / "b.txt", "same\n");
  int r = whenShown([] { return int(lfcCompareFiles(u"T:\\a.txt", u"T:\\b.txt")); }, gyMsg, u"Files are identical",
                    u"\r");
  EXPECT_EQ(r, 0);
}

TEST_F(LfcFilesTest, OptionsSurviveTheCompareForQdrHst) {
  testing_fs::writeFile(tree / "a.txt", "One\ntwo\n");
  testing_fs::writeFile(tree / "b.txt", "one\ntwo  \n");
  gHistToggles.fLfcCase = gHistToggles.fLfcWhite = 0;
  gHistToggles.bLfcTab = 4;
  int r = whenShown([] { return int(lfcCompareFiles(u"T:\\a.txt", u"T:\\b.txt")); }, gyCmd1, u"COMPARE",
                    u"cw3\x1b");
  EXPECT_EQ(r, 0) << "Case and White make the files similar";
  EXPECT_EQ(gHistToggles.fLfcCase, 1);
  EXPECT_EQ(gHistToggles.fLfcWhite, 1);
  EXPECT_EQ(gHistToggles.bLfcTab, 3);
  gHistToggles.fLfcCase = gHistToggles.fLfcWhite = 0;
  gHistToggles.bLfcTab = 4;
}

// The compare screen shows bars of its own: the modifier bar the caller showed is the caller's
// again when it ends.
TEST_F(LfcFilesTest, TheCallersModifierBarComesBackAfterTheCompare) {
  testing_fs::writeFile(tree / "a.txt", "one\n");
  testing_fs::writeFile(tree / "b.txt", "two\n");
  gwModifierBar = 2;
  int r = whenShown([] { return int(lfcCompareFiles(u"T:\\a.txt", u"T:\\b.txt")); }, gyCmd1, u"COMPARE", u"\x1b");
  EXPECT_EQ(r, 1);
  EXPECT_EQ(gwModifierBar, 2);
  gwModifierBar = 0;
}

TEST_F(LfcFilesTest, AMissingFileIsReported) {
  testing_fs::writeFile(tree / "a.txt", "x\n");
  int r = answering([] { return int(lfcCompareFiles(u"T:\\a.txt", u"T:\\missing.txt")); },
                    {{u"File Not Found", u"\x1b"}});
  EXPECT_EQ(r, 2);
}

// The terminal takes a new size while the help shows over the compare: putting back the screen
// kept before the help never reads past the cells kept (a fault the sanitizer build shows), and
// the compare comes back drawn whole at the new size.
TEST_F(LfcFilesTest, ANewTerminalSizeDuringHelpGivesAWholeCompareScreen) {
  testing_fs::writeFile(tree / "a.txt", "one\ntwo\n");
  testing_fs::writeFile(tree / "b.txt", "one\nthree\n");
  testing_fs::writeFile(tree / "QDR.HLP", " 1. Start\r\n 3.9 Comparing files\r\n");
  static std::string helpPath;
  helpPath = tree.path() + "/QDR.HLP";
  const auto savedPath = gHelpHooks.filePath;
  const auto savedView = gHelpHooks.viewFile;
  gHelpTopicOffsets = {};
  gHelpHooks.filePath = [] { return hostToDrivePath(helpPath); };
  gHelpHooks.viewFile = [](const WCHAR*, DWORD) {
    conClearBox(0, 0, gyMsg, gxLast, gAttrNormal);
    conPutText(5, 0, "HELP TEXT", gAttrNormal);
    // As the viewer does: its key reader takes the new size, and it leaves the redraw behind.
    conHeadlessResize(120, 36);
    EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr));
    kbdPushKey(KEY_REDRAW);
  };
  std::vector<std::u16string> rows;
  whenShown([] { return int(lfcCompareFiles(u"T:\\a.txt", u"T:\\b.txt")); }, gyCmd1, u"COMPARE", [this, &rows] {
    pressVk(VK_F1);
    std::thread([this, &rows] {
      // The compare drawn again at the new size, then left. The rows are taken whole and judged as
      // taken, so a redraw between a look and the copy cannot split them.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      do {
        rows.clear();
        std::this_thread::yield();
        if (gnCols != 120) continue;
        for (WORD r = 0; r < 36; ++r) rows.push_back(consoleText(r, 0, 120));
      } while ((rows.size() != 36 || rows[2][119] != u'\u2502' || rows[35].find(u"F1 Help") == std::u16string::npos) &&
               std::chrono::steady_clock::now() < deadline);
      type(u"\x1b");
    }).detach();
  });
  gHelpHooks.filePath = savedPath;
  gHelpHooks.viewFile = savedView;
  gHelpTopicOffsets = {};
  ASSERT_EQ(36u, rows.size());
  for (const std::u16string& row : rows) EXPECT_EQ(std::u16string::npos, row.find(u"HELP TEXT"));
  EXPECT_NE(std::u16string::npos, rows[2].find(u"three")) << wideToUtf8(rows[2]);
  EXPECT_EQ(u'\u2502', rows[2][119]) << "the panes over the new width";
  EXPECT_NE(std::u16string::npos, rows[35].find(u"F1 Help")) << wideToUtf8(rows[35]);
}

}  // namespace

namespace {

using LfcIdentical = ConsoleUiTest;

// The terminal takes a new size while "Files are identical" waits: the rows it covered come back
// as they stood, at the new bottom.
TEST_F(LfcIdentical, ANewTerminalSizeWhileItWaitsLeavesTheScreenWhole) {
  markBottomRows();
  whenShown(
      [] {
        lfcShowIdentical();
        return 0;
      },
      gyMsg, u"Files are identical", [] {
        conHeadlessResize(120, 36);
        type(u"\r");
      });
  ASSERT_EQ(36, gnRows);
  expectBottomRowsBack();
  EXPECT_EQ(-1, findRow(u"Files are identical"));
}

}  // namespace
