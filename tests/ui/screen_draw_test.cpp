/*
 * Draws text, lines, boxes and popups and checks the result in two places: the console itself
 * (consoleText, consoleAttr) and the program's own grid, gScreen (gridText, conGetCellAttr).
 * Ordinary drawing must leave the two alike; scribble makes the console differ on purpose, which
 * shows what a call rewrites from the grid. The later tests turn to the cursor, the beep, terminal
 * sequences and the screen state, which live in globals, so a test sets the values it depends on
 * before it acts. Positions are given row first and count from 0.
 */
#include "common/screen_support.h"

#include "platform/wstr.h"

namespace {

using ScreenDraw = ScreenTest;

// Five bytes from column 5 fill columns 5 to 9, so column 9 carries the last character's attribute
// and column 10 must still be blank.
TEST_F(ScreenDraw, OemTextThroughTheTableElseTheCodePage) {
  ASSERT_TRUE(conPutText(3, 5, "a\xC4\xCD\x82z", 0x1E));
  std::u16string expected = u"a\u2500\u2550\u00E9z";  // 0x82 is not in the table: code page 437
  EXPECT_EQ(expected, consoleText(3, 5, 5));
  EXPECT_EQ(expected, gridText(3, 5, 5)) << "the grid is what the console shows";
  EXPECT_EQ(0x1E, consoleAttr(3, 9));
  EXPECT_EQ(0x1E, conGetCellAttr(3, 9));
  EXPECT_EQ(u" ", consoleText(3, 10, 1)) << "the terminator ends the run";
}

TEST_F(ScreenDraw, TextCursorAttributeSlot) {
  // Setting a slot returns the value it held before. conPutTextCur is given no attribute and takes
  // the one in slot 3; a number that is no slot, such as 7, gives 0.
  WORD previous = conSetTextAttr(3, 0x4F);
  EXPECT_EQ(0x07, previous);
  conPutTextCur(0, 0, "x");
  EXPECT_EQ(0x4F, consoleAttr(0, 0));
  EXPECT_EQ(0, conSetTextAttr(7, 0x07)) << "no slot";
  conSetTextAttr(3, previous);
}

TEST_F(ScreenDraw, WideCharactersTakeTwoCells) {
  // A wide character is held in two neighbouring cells, both with the same character and told
  // apart by the leading and trailing flags, so these three characters fill columns 0 to 3.
  ASSERT_TRUE(conPutTextW(1, 0, u"a\u4E00b", 0x07));
  EXPECT_EQ(u"a\u4E00\u4E00b", consoleText(1, 0, 4));
  EXPECT_EQ(0x07 | COMMON_LVB_LEADING_BYTE, consoleAttr(1, 1));
  EXPECT_EQ(0x07 | COMMON_LVB_TRAILING_BYTE, consoleAttr(1, 2));
  // The colour shares one attribute word with the two flags. Storing a bare 0x70 over it would
  // drop them and break the pair.
  ASSERT_TRUE(conSetAttrRun(1, 0, 0x70, 4));
  EXPECT_EQ(0x70 | COMMON_LVB_LEADING_BYTE, consoleAttr(1, 1)) << "a colour change keeps the character whole";
  EXPECT_EQ(u"a\u4E00\u4E00b", gridText(1, 0, 4));
}

TEST_F(ScreenDraw, CountedTextWritesTerminatorsToo) {
  const WCHAR text[] = {u'a', 0, u'b'};
  ASSERT_TRUE(conPutTextWN(2, 0, text, 3, 0x07));
  // The length is needed: built from the literal alone, the string would stop at the embedded zero
  // and hold just "a".
  EXPECT_EQ(std::u16string(u"a\0b", 3), consoleText(2, 0, 3));
}

// What a cell shows for characters of outside text (names above all): control characters as
// their pictures, characters that reorder or hide the text around them as U+FFFD, a name's
// stand-ins for the characters Windows names cannot hold as those characters. Every one keeps
// its single cell, so the columns after it stay where the fitting code put them.
const struct ShownCase {
  const char16_t* text;
  const char16_t* shown;
} kShownCases[] = {
    {u"plain.txt", u"plain.txt"},
    {u"c0\x01\x1B\x1F\x7F", u"c0\u263A\u2190\u25BC\u2302"},
    {u"c1\x85\x9B", u"c1\uFFFD\uFFFD"},
    {u"rlo\u202Egpj.exe", u"rlo\uFFFDgpj.exe"},
    {u"\u202A\u202B\u202C\u202D", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {u"iso\u2066\u2067\u2068late\u2069", u"iso\uFFFD\uFFFD\uFFFDlate\uFFFD"},
    {u"marks\u200E\u200F\u061C", u"marks\uFFFD\uFFFD\uFFFD"},
    {u"\uFEFFbom", u"\uFFFDbom"},
    {u"say \uF022hi\uF022", u"say \"hi\""},
    {u"\uF02A\uF03F\uF03A\uF03C\uF03E\uF07C\uF05C", u"*?:<>|\\"},
    {u"\uF041e\u0301", u"\uF041e\u0301"},  // U+F041 stands for nothing; a combining mark stays
};

TEST_F(ScreenDraw, CellsShowWhatOutsideTextStandsFor) {
  for (const ShownCase& c : kShownCases) {
    const std::u16string text = c.text, shown = c.shown;
    const int n = int(shown.size());
    // The check below reads one cell past the text, where a longer case before this one would have
    // left a character.
    conClearBox(7, 0, 10, 40, 0x07);
    ASSERT_TRUE(conPutTextW(7, 2, text.c_str(), 0x07));
    ASSERT_TRUE(conPutTextWN(8, 2, text.c_str(), int(text.size()), 0x07));
    conSetCursorPos(9, 2);
    for (WCHAR ch : text) conEchoChar(ch, 0x07);
    conSetCursorPos(10, 2);
    // conPutCharAt steps gxCursor itself, so handing it back as the column puts the characters at
    // 2, 3, 4 and so on.
    for (WCHAR ch : text) conPutCharAt(10, gxCursor, ch);
    // Rows 7 to 10 were each filled by a different writing call, so the row number in a failure
    // tells which one went wrong.
    for (WORD r = 7; r <= 10; ++r) {
      EXPECT_EQ(shown + u" ", consoleText(r, 2, n + 1)) << "row " << r << ": " << wideToUtf8(c.shown);
      EXPECT_EQ(shown + u" ", gridText(r, 2, n + 1)) << "the grid is what the console shows, row " << r;
    }
  }
}

TEST_F(ScreenDraw, HorizontalEdges) {
  conPutText(4, 0, "0123456789", 0x07);
  // The arguments are row, first column, width, then the left, fill and right characters and the
  // attribute.
  conDrawHLine(4, 0, 1, 0xDA, 0xC4, 0xBF, 0x1F);
  EXPECT_EQ(u"\u250C123", consoleText(4, 0, 4)) << "width 1: only the left character";

  conPutText(5, 0, "0123456789", 0x07);
  scribble(5, 5, u"#");  // the console differs from the grid here
  // A skipped fill takes up no cell, so the right corner lands in column 1, not in column 9. The #
  // in column 5 turns back into 5 because the whole width is sent to the console from the grid.
  conDrawHLine(5, 0, 10, 0xDA, 0x41, 0xBF, 0x1F);
  EXPECT_EQ(u"\u250C\u2510" u"23456789", gridText(5, 0, 10)) << "a fill without a table entry is skipped";
  EXPECT_EQ(u"\u250C\u2510" u"23456789", consoleText(5, 0, 10)) << "all ten cells are written again";
  EXPECT_EQ(0x1F, consoleAttr(5, 1));
  EXPECT_EQ(0x07, consoleAttr(5, 2)) << "untouched cells keep their own colour";

  conDrawHLine(6, 0, 5, 0xC9, 0xCD, 0xBB, 0x1F);
  EXPECT_EQ(u"\u2554\u2550\u2550\u2550\u2557", consoleText(6, 0, 5));
}

TEST_F(ScreenDraw, BoxesAndTheWholeScreen) {
  // The box is top, left, bottom, right with both ends included: the second call below, 2, 2, 3,
  // 4, colours column 4 of row 3 but not column 5.
  conClearBox(5, 2, 4, 8, 0x40);
  EXPECT_EQ(0x07, consoleAttr(4, 2)) << "top below bottom: nothing";
  conClearBox(2, 2, 3, 4, 0x40);
  EXPECT_EQ(0x40, consoleAttr(3, 4));
  EXPECT_EQ(0x07, consoleAttr(3, 5));
  // Rows in gScreen lie kGridCols cells apart, not the console's width, so this index is row 3,
  // column 4.
  EXPECT_EQ(0x40, gScreen[3 * kGridCols + 4].Attributes);

  ASSERT_TRUE(conClearScreen(0x17));
  EXPECT_EQ(0x17, consoleAttr(29, 99));
  EXPECT_EQ(0x40, gScreen[3 * kGridCols + 4].Attributes) << "the grid is not touched";
}

TEST_F(ScreenDraw, PopupSavedAndRestored) {
  conPutText(10, 0, "under the popup", 0x07);
  CHAR_INFO* saved = conSaveRect(9, 2, 11, 8);
  ASSERT_NE(nullptr, saved);
  conClearBox(9, 2, 11, 8, 0x4F);
  conPutText(10, 3, "POP", 0x4F);
  // Columns 20 to 24 lie outside the saved columns 2 to 8, so the saved cells alone could not wipe
  // this text.
  scribble(10, 20, u"stray");  // something the grid does not hold, beside the popup
  conRestoreRect(9, 2, 11, 8, saved);
  EXPECT_EQ(u"under the popup", consoleText(10, 0, 15));
  EXPECT_EQ(u"under the popup", gridText(10, 0, 15));
  EXPECT_EQ(u"     ", consoleText(10, 20, 5)) << "a narrow rectangle rewrites its rows whole from the grid";
}

TEST_F(ScreenDraw, SecondStartPieceLeavesTheGridAlone) {
  open(100, 230);
  CHAR_INFO* saved = conSaveConsoleRect(200, 0, 229, 99);
  ASSERT_NE(nullptr, saved);
  // The saved copy and the grid get different marks for the same cell. S on the console then
  // proves that the saved copy was written, and g still in the grid that it was not stored there.
  saved[0].Char.UnicodeChar = u'S';
  gScreen[200 * kGridCols].Char.UnicodeChar = u'g';
  conRestoreRect(200, 0, 229, 99, saved);
  EXPECT_EQ(u"S", consoleText(200, 0, 1));
  EXPECT_EQ(u'g', gScreen[200 * kGridCols].Char.UnicodeChar);
}

TEST_F(ScreenDraw, ReadTextBackAsOemBytes) {
  // The wide character starts in column 3, so the fourth cell read is its leading half, which
  // gives the 0xFA.
  conPutTextW(7, 0, u"a\u2500\u00E9\u4E01", 0x07);
  char bytes[5] = {};
  EXPECT_EQ(0, conReadText(7, 0, bytes, 4));
  EXPECT_EQ(std::string("a\xC4\x82\xFA", 4), std::string(bytes, 4)) << "a character 437 lacks reads as 0xFA";
}

TEST_F(ScreenDraw, CursorStepsWrapOverTheWholeGrid) {
  struct Case {
    WORD row, col;
    // 1 is up, 2 down, 3 left and 4 right. Left from column 0 goes to the last column of the row
    // above, and right from the last cell of the grid goes to its first.
    int direction;
    WORD wantRow, wantCol;
  } cases[] = {
      {249, 1023, 4, 0, 0}, {0, 5, 1, 249, 5}, {249, 5, 2, 0, 5}, {3, 0, 3, 2, 1023}, {3, 7, 4, 3, 8},
  };
  for (const Case& c : cases) {
    gyCursor = c.row;
    gxCursor = c.col;
    conStepCursor(c.direction);
    EXPECT_EQ(c.wantRow, gyCursor) << c.row << "," << c.col << " dir " << c.direction;
    EXPECT_EQ(c.wantCol, gxCursor) << c.row << "," << c.col << " dir " << c.direction;
  }
}

TEST_F(ScreenDraw, CursorModes) {
  conSetCursorPos(4, 6);
  conSetCursorMode(1);
  CONSOLE_CURSOR_INFO info{};
  GetConsoleCursorInfo(ghConOut, &info);
  EXPECT_TRUE(info.bVisible);
  EXPECT_EQ(15u, info.dwSize);
  // Each call returns the mode that was set before it, which is how the last two lines see 0 and
  // then 2.
  EXPECT_EQ(1, conSetCursorMode(0));
  EXPECT_EQ(gnRows - 3, gyCursor) << "hiding parks the cursor";
  EXPECT_EQ(gnCols - 1, gxCursor);
  GetConsoleCursorInfo(ghConOut, &info);
  EXPECT_FALSE(info.bVisible);
  EXPECT_EQ(0, gfCursorVisible);
  EXPECT_EQ(0, conSetCursorMode(2));
  EXPECT_EQ(2, conSetCursorMode(1));
}

TEST_F(ScreenDraw, EchoAndPutCharStepTheCursor) {
  conSetCursorPos(8, 10);
  conEchoChar(u'e', 0x2F);
  EXPECT_EQ(u"e", consoleText(8, 10, 1));
  EXPECT_EQ(11, gxCursor);
  gAttrFrames = 0x3B;
  // The character goes to the column passed in, but the cursor steps from where it was, 11 to 12,
  // not to 1. The colour comes from gAttrFrames, as the call takes none.
  conPutCharAt(9, 0, u'f');
  EXPECT_EQ(0x3B, consoleAttr(9, 0));
  EXPECT_EQ(12, gxCursor);
}

TEST_F(ScreenDraw, BeepOnlyWhenEnabled) {
  // The beeps are counted on from whatever earlier code left, so only the difference means
  // anything.
  unsigned before = conHeadlessBeeps();
  gConsoleOptions.fBeep = 0;
  uiBeep();
  EXPECT_EQ(before, conHeadlessBeeps());
  gConsoleOptions.fBeep = 1;
  uiBeep();
  EXPECT_EQ(before + 1, conHeadlessBeeps());
}

TEST_F(ScreenDraw, TerminalSequencesAreAccepted) {
  EXPECT_EQ(0, conVtRefused());
  // This sequence hides the cursor, so the console's cursor state shows that it was carried out
  // and not printed as text.
  EXPECT_TRUE(conWriteVT("\x1b[?25l"));
  CONSOLE_CURSOR_INFO info{};
  GetConsoleCursorInfo(ghConOut, &info);
  EXPECT_FALSE(info.bVisible);
  DWORD mode = 0;
  GetConsoleMode(ghConOut, &mode);
  EXPECT_EQ(0u, mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) << "the mode is set back after the write";
}

// A screen shown over another gives the state it found back when it ends; one given back early
// leaves a state set after it (the window that closed it showing another) alone.
TEST_F(ScreenDraw, ScreenStateComesBackOnceAtTheEndOrWhenGivenBack) {
  uiSetScreenState(SCREEN_FILES);
  {
    // The constructor keeps the state it finds and sets its own; the end of the block puts the
    // kept one back.
    const ScreenStateScope shown(SCREEN_QUIT);
    EXPECT_EQ(SCREEN_QUIT, gScreenState.load());
    EXPECT_EQ(SCREEN_FILES, shown.saved());
  }
  EXPECT_EQ(SCREEN_FILES, gScreenState.load());
  {
    ScreenStateScope shown(SCREEN_VIEWER);
    // After this the end of the block must do nothing, or it would replace SCREEN_TREE with
    // SCREEN_FILES.
    shown.giveBack();
    EXPECT_EQ(SCREEN_FILES, gScreenState.load());
    uiSetScreenState(SCREEN_TREE);
  }
  EXPECT_EQ(SCREEN_TREE, gScreenState.load()) << "given back once only";
  uiSetScreenState(SCREEN_NONE);
}

}  // namespace
