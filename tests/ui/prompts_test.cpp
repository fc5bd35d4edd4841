#include "ui/prompts.h"

#include <csignal>

#include "common/console_ui_support.h"

namespace {

class Prompts : public ConsoleUiTest {
 protected:
  void TearDown() override {
    gpfnSortPromptState = nullptr;
    ConsoleUiTest::TearDown();
  }
  // The column of a text on a row, as drawn.
  int at(WORD row, std::u16string_view text) { return findOnRow(row, text); }
};

// The remote-site label of the log-disk prompt at every width: the message row on wide screens,
// column 70 of the second row below 96 columns, and ahead of "Volumes" where that runs past the edge.
TEST_F(Prompts, TheLogDiskPromptShowsItsRemoteLabelAtEveryWidth) {
  const struct {
    SHORT cols;
    bool secondRow;
    int col;
  } cases[] = {{80, false, 26}, {83, false, 26}, {84, true, 70}, {90, true, 70}, {96, false, 42}, {120, false, 42}};
  for (const auto& c : cases) {
    openSized(c.cols, 30);
    uiDrawLogDrivePrompt(0, 1);
    const WORD row = c.secondRow ? gyCmd2 : gyMsg;
    EXPECT_EQ(c.col, at(row, u"F6 FTP/MTP/UNC")) << c.cols << " columns";
    EXPECT_EQ(-1, at(c.secondRow ? gyMsg : gyCmd2, u"F6 FTP/MTP/UNC")) << c.cols << " columns";
    EXPECT_NE(-1, at(gyMsg, u"Esc Cancel")) << c.cols << " columns";
  }
}

TEST_F(Prompts, TheStandardHints) {
  const struct {
    void (*draw)();
    std::vector<std::pair<int, std::u16string>> labels;
  } cases[] = {
      {[] { uiShowHistoryHints(); },
       {{41, u"F3 Last"}, {50, u"\u2191 History"}, {61, u"\u25C4\u2500\u2518 OK"}, {69, u"Esc Cancel"}}},
      {uiShowHelpHistoryHints,
       {{41, u"F1 Help"}, {50, u"F3 Last"}, {59, u"\u2191 History"}, {70, u"\u25C4\u2500\u2518 OK"}, {78, u"Esc Cancel"}}},
      {uiShowNoYesHints, {{58, u"[No]"}, {64, u"Yes"}, {69, u"Esc Cancel"}}},
      {uiShowHelpCancelHints, {{60, u"F1 Help"}, {69, u"Esc Cancel"}}},
      {uiShowOkHelpHints, {{52, u"\u25C4\u2500\u2518 OK"}, {60, u"F1 Help"}, {69, u"Esc Cancel"}}},
      {uiShowReplaceChoiceHints, {{39, u"All"}, {44, u"[No]"}, {50, u"Yes"}, {55, u"Older"}, {62, u"neVer"}}},
  };
  for (const auto& c : cases) {
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    c.draw();
    for (const auto& [col, label] : c.labels) EXPECT_EQ(col, at(gyMsg, label)) << std::string(label.begin(), label.end());
  }
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  uiShowNoYesHints();
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyMsg, 59) & 0xFF) << "the hot N of [No]";
  EXPECT_EQ(gAttrFrames, consoleAttr(gyMsg, 58) & 0xFF);
}

TEST_F(Prompts, RetryAndSkipHintsBySituation) {
  gfTaggedOperation = 1;
  uiShowRetrySkipHints('D', 1);
  EXPECT_EQ(58, at(gyMsg, u"\u25C4\u2500\u2518 Retry"));
  EXPECT_EQ(39, at(gyMsg, u"OK, delete anyway"));
  uiShowRetrySkipHints('Y', 0);
  EXPECT_EQ(59, at(gyMsg, u"\u25C4\u2500\u2518 Skip"));
  EXPECT_EQ(48, at(gyMsg, u"Overwrite"));
  gfTaggedOperation = 0;
  uiShowRetrySkipHints('N', 0);
  EXPECT_EQ(67, at(gyMsg, u"[Esc Cancel]"));
  EXPECT_EQ(57, at(gyMsg, u"Override"));
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyMsg, 68) & 0xFF) << "the hot part is Esc inside the brackets";
}

TEST_F(Prompts, TheTaggedHeaderCountsAndColoursTheNumber) {
  gpfnPaneFacts = [](PANEFACTS* f) { f->fList = 1; f->nTagged = 1; };
  EXPECT_EQ(22, uiDrawCopyTaggedPrompt());
  EXPECT_EQ(0, at(gyCmd1, u"COPY 1 tagged file as "));
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyCmd1, 5) & 0xFF);
  EXPECT_EQ(gAttrFrames, consoleAttr(gyCmd1, 4) & 0xFF);
  EXPECT_EQ(0, at(gyMsg, u"Enter filename mask"));
  EXPECT_EQ(24, at(gyMsg, u"Tab Change case"));

  gpfnPaneFacts = nullptr;
  uiDrawMoveTaggedPrompt();
  EXPECT_EQ(0, at(gyCmd1, u"MOVE 0 tagged file as"));
  gpfnPaneFacts = [](PANEFACTS* f) { f->fList = 1; f->nTagged = 12; };
  gafDirEntries[0] = 1;
  uiDrawDupCopyTaggedPrompt();
  EXPECT_EQ(0, at(gyCmd1, u"Duplicate paths and COPY 12 tagged directories as"));
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyCmd1, 26) & 0xFF);
}

TEST_F(Prompts, WideScreensGetTheExtraLabels) {
  gfSplit = 1;
  for (SHORT cols : {SHORT(90), SHORT(92)}) {
    openSized(cols, 30);
    gfSplit = 1;
    uiDrawCopyPrompt();
    EXPECT_EQ(cols > 91 ? 81 : -1, at(gyMsg, u"F8 Opposite")) << cols;
    uiDrawSortPrompt();
    EXPECT_EQ(cols > 90 ? 81 : -1, at(gyMsg, u"F12 Reset")) << cols;
  }
  gfSplit = 0;
}

TEST_F(Prompts, TheCopyPromptPlacesTheCursor) {
  uiDrawCopyPrompt();
  EXPECT_EQ(u"COPY file:", rowText(gyCmd1).substr(0, 10));
  EXPECT_EQ(27, gxCursor);
  EXPECT_EQ(gyCmd1, gyCursor);
  uiDrawCopyToLine();
  EXPECT_EQ(7, at(gyCmd2, u"to:"));
  EXPECT_EQ(11, gxCursor);
}

TEST_F(Prompts, TheSortPromptReadsDateAndTimeAndItsStates) {
  gpfnSortPromptState = [](SORTPROMPTSTATE* s) {
    s->bCriterion = 2;
    s->bTimestamp = 1;
    s->fAnsi = 1;
    s->fDescending = 1;
    s->fFileList = 1;
    s->fKeepOnExit = 1;
  };
  uiDrawSortPrompt();
  EXPECT_EQ(26, at(gyCmd1, u"Date & Time"));
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyCmd1, 33) & 0xFF) << "the hot T of Time";
  EXPECT_EQ(62, at(gyCmd1, u"M")) << "nuMber's hot letter";
  EXPECT_EQ(u"(Date & Time)", rowText(gyCmd2).substr(1, 13));
  EXPECT_EQ(29, at(gyCmd2, u"created"));
  EXPECT_EQ(44, at(gyCmd2, u"same"));
  EXPECT_EQ(60, at(gyCmd2, u"ANSI"));
  EXPECT_EQ(74, at(gyCmd2, u"descend"));
  EXPECT_EQ(90, at(gyCmd2, u"off"));
  EXPECT_EQ(24, at(gyMsg, u"Name  "));
  EXPECT_EQ(42, at(gyMsg, u"keep"));
  EXPECT_EQ(33, at(gyMsg, u"on eXit"));
}

TEST_F(Prompts, LabelsThatWouldPassTheEdgeAreLeftOut) {
  openSized(80, 30);
  gfSplit = 1;
  EXPECT_EQ(80, uiDrawRenameFilePrompt(1)) << "no F5 or F8 below 93 columns";
  EXPECT_EQ(-1, at(gyMsg, u"F5 Previous"));
  openSized(100, 30);
  gfSplit = 1;
  EXPECT_EQ(94, uiDrawRenameFilePrompt(1)) << "F8 needs its column + 13 below the width";
  EXPECT_EQ(81, at(gyMsg, u"F5 Previous"));
  EXPECT_EQ(-1, at(gyMsg, u"F8 Opposite"));
  openSized(120, 30);
  gfSplit = 1;
  EXPECT_EQ(107, uiDrawRenameFilePrompt(1));
  EXPECT_EQ(94, at(gyMsg, u"F8 Opposite"));
  gfSplit = 0;
}

TEST_F(Prompts, TagByMovesWithTheViewAndTheVerb) {
  gawViewMode[0] = 3;  // branch
  uiDrawTagByPrompt(0, 0);
  EXPECT_EQ(10, at(gyCmd1, u"Attributes"));
  EXPECT_EQ(22, at(gyCmd1, u"Branch"));
  EXPECT_EQ(43, at(gyCmd1, u"Up"));
  gawViewMode[0] = 1;
  uiDrawTagByPrompt(0, 1);
  EXPECT_EQ(20, at(gyCmd1, u"Up"));
  EXPECT_EQ(47, at(gyCmd1, u"Filter"));
  uiDrawTagByPrompt(1, 1);
  EXPECT_EQ(-1, at(gyCmd1, u"Up"));
}

TEST_F(Prompts, ComparePathsShareTheWidthWithoutDividingByZero) {
  const struct {
    int len1, len2, space, share1, share2;
  } cases[] = {
      {10, 10, 60, 30, 30}, {10, 15, 60, 30, 30}, {10, 40, 60, 16, 44},
      {40, 10, 60, 44, 16}, {0, 40, 60, 0, 60},   {40, 0, 60, 60, 0}, {0, 0, 60, 30, 30},
  };
  for (const auto& c : cases) {
    int a = -1, b = -1;
    uiShareComparePaths(c.len1, c.len2, c.space, &a, &b);
    EXPECT_EQ(c.share1, a) << c.len1 << "/" << c.len2;
    EXPECT_EQ(c.share2, b) << c.len1 << "/" << c.len2;
  }
  uiDrawCompareBranchPrompt();
  uiDrawCompareOptions(0, 16, u"", u"C:\\somewhere\\else");
  EXPECT_EQ(16, at(gyCmd1, u" with C:\\somewhere\\else"));
  EXPECT_EQ(6, at(gyCmd2, u"Identical (no   )"));
  EXPECT_EQ(65, at(gyCmd2, u"Size (       )"));
  EXPECT_EQ(2, at(gyMsg, u"criteria:"));
}

TEST_F(Prompts, TheReplacePromptTakesRenameSeqOnlyWhenOffered) {
  BYTE answer = 0, mode = 0;
  unsigned beeps = conHeadlessBeeps();
  type(u"r");
  pressVk(0x71);  // F2: the attribute mode steps on
  type(u"y");
  EXPECT_EQ('Y', uiAskReplaceExisting(0, 0, &answer, &mode));
  EXPECT_EQ('Y', answer);
  EXPECT_EQ(1, mode);
  EXPECT_EQ(1u, conHeadlessBeeps() - beeps) << "R was refused with a beep";
  type(u"r");
  EXPECT_EQ('R', uiAskReplaceExisting(1, 1, &answer, &mode));
  EXPECT_EQ(89, at(gyMsg, u"Esc Cancel")) << "afterwards only Esc Cancel, at the right edge";
}

TEST_F(Prompts, OnEightyColumnsTheReplacePromptHasNoEscLabel) {
  openSized(80, 30);
  BYTE answer = 0, mode = 2;
  KEYCODE key = whenShown([&] { return int(uiAskReplaceExisting(0, 0, &answer, &mode)); }, gyMsg, u"neVer", u"\r");
  EXPECT_EQ('N', key) << "Enter counts as No";
  EXPECT_EQ(-1, int(shown[gyMsg].find(u"Esc Cancel")));
  EXPECT_EQ(46, int(shown[gyCmd2].find(u"F2 Force replace RSH files"))) << "the label starts with a blank at 45";
  EXPECT_EQ(u"+SH ", shown[gyCmd2].substr(74, 4));
}

TEST_F(Prompts, TheSourcePathModeBuildsThePath) {
  gpfnCurrentDirectory = [] { return u"C:\\work\\project"; };
  BYTE mode = 1;
  KEYCODE key = whenShown([&] { return int(uiAskSourcePathMode(&mode, u"D:\\target\\", u"file.txt", 10)); }, gyMsg,
                          u"(full)", u"c\r");
  EXPECT_EQ(13, key);
  EXPECT_EQ(2, mode);
  EXPECT_EQ(u"D:\\target\\work\\project\\file.txt", shown[gyCmd2].substr(10, 31));
  EXPECT_EQ(u"D:\\target\\project\\file.txt ", rowText(gyCmd2).substr(10, 27)) << "C chose the current directory";
  EXPECT_EQ(21, at(gyMsg, u"(current) "));
  mode = 3;
  type(u"\x1b");
  EXPECT_EQ(27, uiAskSourcePathMode(&mode, u"D:\\", u"x", 10));
  EXPECT_EQ(3, mode) << "Esc keeps the old mode";
  gpfnCurrentDirectory = nullptr;
}

// Q at the log question answers as Esc (the log unwinds as cancelled) and asks the window's
// loop to quit; C and P answer themselves and ask nothing more.
TEST(LogInterrupted, QuitUnwindsAsCancelAndAsksTheLoopToQuit) {
  conHeadlessReset(100, 30);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  ghConIn = GetStdHandle(STD_INPUT_HANDLE);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  const struct {
    WCHAR typed;
    KEYCODE answer;
    int quit;
  } cases[] = {{u'q', 27, 1}, {u'c', 'C', 0}, {u'p', 'P', 0}, {27, 27, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(char(c.typed));
    gfQuitAfterLog = 0;
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wVirtualKeyCode = c.typed == 27 ? 27 : WORD(c.typed - 32);
    r.Event.KeyEvent.uChar.UnicodeChar = c.typed;
    DWORD n;
    WriteConsoleInputW(ghConIn, &r, 1, &n);
    EXPECT_EQ(c.answer, uiAskLogInterrupted(1));
    EXPECT_EQ(c.quit, gfQuitAfterLog);
  }
  gfQuitAfterLog = 0;
  ghConIn = nullptr;
}

// The terminal takes a new size while the question after an interrupted log waits: its answer
// puts the rows it covered back as they stood, at the new bottom.
TEST_F(Prompts, ANewTerminalSizeWhileTheLogQuestionWaitsLeavesTheScreenWhole) {
  markBottomRows();
  EXPECT_EQ(27, whenShown([] { return int(uiAskLogInterrupted(1)); }, gyMsg, u"Select log option", [] {
              conHeadlessResize(120, 36);
              type(u"\x1b");
            }));
  ASSERT_EQ(36, gnRows);
  expectBottomRowsBack();
  EXPECT_EQ(-1, findRow(u"Select log option"));
}

}  // namespace

namespace {

using PromptClicks = Prompts;

TEST_F(PromptClicks, ALabelOfAReadingPromptAnswersIt) {
  BYTE answer = 0, mode = 0;
  KEYCODE key = whenShown([&] { return int(uiAskReplaceExisting(0, 0, &answer, &mode)); }, gyMsg, u"neVer",
                          [] { click(51, gyMsg); });
  EXPECT_EQ('D', key) << "Diff";
  EXPECT_EQ('D', answer);
}

TEST_F(PromptClicks, DrawnLabelsAreHotSpots) {
  gawViewMode[0] = 1;
  uiDrawTagByPrompt(0, 1);
  click(31, gyCmd1);  // "Name" from 30
  EXPECT_EQ('N', kbdGetKey(0, 1));
  uiDrawSortPrompt();
  click(34, gyCmd1);  // "Time", one column before "Date &" ends
  EXPECT_EQ('T', kbdGetKey(0, 1));
  click(16, gyCmd2);  // "F4 Timestamp"
  EXPECT_EQ(0x173, kbdGetKey(0, 1));
}

}  // namespace
