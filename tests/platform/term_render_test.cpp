/*
 * Feeds screens of character cells to a TermRenderer and compares the escape sequences it sends.
 * The renderer remembers what it last sent, so most tests draw one frame to bring it level with
 * the screen, change something and expect only the difference from the next frame. Each test calls
 * resize first, with rows before columns, while blankScreen takes columns before rows. Cells are
 * counted from 0, positions in escape sequences from 1.
 */
#include "platform/term_render.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A screen of blanks in grey on black, with the console's default palette.
TermScreen blankScreen(SHORT cols, SHORT rows) {
  TermScreen s;
  s.cols = cols;
  s.rows = rows;
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = u' ';
  blank.Attributes = 0x07;
  s.cells.assign(size_t(cols) * size_t(rows), blank);
  std::copy(std::begin(kConsoleDefaultPalette), std::end(kConsoleDefaultPalette), s.palette);
  return s;
}

void put(TermScreen& s, int x, int y, char16_t c, WORD attr = 0x07) {
  // Cells lie row by row: column 4 of row 2 on a 10-column screen is cell 24. Both x and y must
  // lie inside the screen.
  CHAR_INFO& cell = s.cells[size_t(y) * size_t(s.cols) + size_t(x)];
  cell.Char.UnicodeChar = c;
  cell.Attributes = attr;
}

// The bytes of one frame.
std::string frame(TermRenderer& r, const TermScreen& s) {
  std::string out;
  r.render(s, out);
  return out;
}

TEST(TermRenderer, OneCellChangeSendsOnlyThatCell) {
  TermRenderer r;
  r.resize(3, 10);
  TermScreen s = blankScreen(10, 3);
  std::string first = frame(r, s);
  EXPECT_EQ(0u, first.find("\x1b[?25l\x1b[0m\x1b[H\x1b[2J")) << "the first frame clears the terminal";
  EXPECT_EQ("", frame(r, s)) << "nothing changed, nothing sent";

  put(s, 4, 2, u'X', 0x1E);  // yellow on blue
  // Attribute 0x1E is background 1 and foreground 14, giving 44 and 93; row 2, column 4 becomes
  // 3;5.
  EXPECT_EQ("\x1b[3;5H\x1b[93;44mX", frame(r, s));
}

TEST(TermRenderer, VisibleCursorIsHiddenWhileDrawingAndShownAtItsPlace) {
  TermRenderer r;
  r.resize(3, 10);
  TermScreen s = blankScreen(10, 3);
  s.cursorVisible = true;
  s.cursor = {1, 0};
  frame(r, s);
  put(s, 4, 2, u'X');
  EXPECT_EQ("\x1b[?25l\x1b[3;5HX\x1b[1;2H\x1b[?25h", frame(r, s));
  s.cursor = {2, 0};
  EXPECT_EQ("\x1b[?25l\x1b[1;3H\x1b[?25h", frame(r, s)) << "a moved cursor alone";
  s.cursorShape = 1;
  EXPECT_EQ("\x1b[1 q", frame(r, s));
  s.cursorVisible = false;
  EXPECT_EQ("\x1b[?25l", frame(r, s));
}

// Blue is bit 0 on the console but bit 2 in ANSI, and red the other way round: console 1 gives 34
// and 4 gives 31, while green, 2, stays 32.
TEST(TermRenderer, ConsoleColoursMapToAnsiInSwappedBitOrder) {
  // Console index -> SGR foreground; the background is the same plus 10.
  const int expected[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int i = 0; i < 16; ++i) {
    TermRenderer r;
    r.resize(1, 2);
    TermScreen s = blankScreen(2, 1);
    frame(r, s);
    put(s, 0, 0, u'a', WORD(i | (i << 4)));
    std::string sgr = "\x1b[" + std::to_string(expected[i]) + ";" + std::to_string(expected[i] + 10) + "m";
    if (i == 7) sgr = "\x1b[47m";  // only the background differs from grey on black
    // The background is already black, so only the foreground is named.
    if (i == 0) sgr = "\x1b[30m";
    EXPECT_EQ("\x1b[1;1H" + sgr + "a", frame(r, s)) << "console colour " << i;
  }
  TermRenderer r;
  r.resize(1, 2);
  TermScreen s = blankScreen(2, 1);
  frame(r, s);
  put(s, 0, 0, u'a', 0x07 | COMMON_LVB_REVERSE_VIDEO | COMMON_LVB_UNDERSCORE);
  put(s, 1, 0, u'b', 0x07);
  // Ending reverse and underline takes a full reset, which drops the colours too, so 37;40 is sent
  // again.
  EXPECT_EQ("\x1b[1;1H\x1b[7;4ma\x1b[0;37;40mb", frame(r, s)) << "reverse and underline, then reset";
}

TEST(TermRenderer, CharactersNeverReachTheTerminalAsControls) {
  struct Case {
    char16_t c;
    const char* utf8;
  } cases[] = {
      {0x0000, " "},          {0x0001, "\u263A"},     {0x001B, "\u2190"}, {0x007F, "\u2302"},
      {0x0085, "\uFFFD"},     {0xDC80, "\uFFFD"},     {0x00E9, "\u00E9"}, {0x2550, "\u2550"},
  };
  for (const Case& c : cases) {
    TermRenderer r;
    r.resize(1, 3);
    TermScreen s = blankScreen(3, 1);
    frame(r, s);
    // NUL looks like the blank it replaces, yet the changed cell is sent.
    put(s, 1, 0, c.c);
    EXPECT_EQ(std::string("\x1b[1;2H") + c.utf8, frame(r, s)) << "U+" << std::hex << int(c.c);
  }
}

// Characters that reorder or hide the text around them (bidirectional formatting, the byte-order
// mark) never reach the terminal: each shows as a picture in its own cell. A name's stand-in for
// a character Windows names cannot hold shows as that character.
TEST(TermRenderer, FormattingCharactersAndNameStandInsShowInTheirOwnCell) {
  struct Case {
    char16_t c;
    const char* utf8;
  } cases[] = {
      {0x202A, "\uFFFD"}, {0x202B, "\uFFFD"}, {0x202C, "\uFFFD"}, {0x202D, "\uFFFD"}, {0x202E, "\uFFFD"},
      {0x2066, "\uFFFD"}, {0x2067, "\uFFFD"}, {0x2068, "\uFFFD"}, {0x2069, "\uFFFD"}, {0x200E, "\uFFFD"},
      {0x200F, "\uFFFD"}, {0x061C, "\uFFFD"}, {0xFEFF, "\uFFFD"}, {0xF022, "\""},      {0xF02A, "*"},
      {0xF03A, ":"},      {0xF03C, "<"},      {0xF03E, ">"},      {0xF03F, "?"},      {0xF05C, "\\"},
      {0xF07C, "|"},      {0xF041, "\uF041"},  // U+F041 stands for no character: itself
  };
  for (const Case& c : cases) {
    TermRenderer r;
    r.resize(1, 4);
    TermScreen s = blankScreen(4, 1);
    frame(r, s);
    put(s, 0, 0, u'a');
    put(s, 1, 0, c.c);
    put(s, 2, 0, u'b');
    EXPECT_EQ(std::string("\x1b[1;1Ha") + c.utf8 + "b", frame(r, s)) << "U+" << std::hex << int(c.c);
  }
}

TEST(TermRenderer, WideCharactersTakeTheirCellAndItsContinuation) {
  TermRenderer r;
  r.resize(1, 6);
  TermScreen s = blankScreen(6, 1);
  frame(r, s);
  put(s, 1, 0, u'\u4E00', 0x07 | COMMON_LVB_LEADING_BYTE);
  // Both halves hold the same character and differ only in their flag. It fills columns 2 and 3,
  // and z is placed at 4 by number, so its place does not depend on how far the terminal moved.
  put(s, 2, 0, u'\u4E00', 0x07 | COMMON_LVB_TRAILING_BYTE);
  put(s, 3, 0, u'z');
  EXPECT_EQ("\x1b[1;2H\u4E00\x1b[1;4Hz", frame(r, s)) << "the cell after a wide character is positioned anew";

  put(s, 2, 0, u'y');  // the continuation overwritten: the lead alone shows U+FFFD
  EXPECT_EQ("\x1b[1;2H\uFFFDy", frame(r, s));

  put(s, 5, 0, u'\u4E00', 0x07 | COMMON_LVB_LEADING_BYTE);  // in the last column, no continuation
  EXPECT_EQ("\x1b[1;6H\uFFFD", frame(r, s));
}

TEST(TermRenderer, SurrogatePairsAndCombiningMarks) {
  TermRenderer r;
  r.resize(1, 6);
  TermScreen s = blankScreen(6, 1);
  frame(r, s);
  // The lead cell holds the high half and the next cell the low half; 0xD83D and 0xDE00 join to
  // U+1F600.
  put(s, 0, 0, 0xD83D, 0x07 | COMMON_LVB_LEADING_BYTE);  // U+1F600, wide
  put(s, 1, 0, 0xDE00, 0x07 | COMMON_LVB_TRAILING_BYTE);
  put(s, 2, 0, u'e');
  put(s, 3, 0, 0x0301);  // combining acute on the 'e', its own cell drawn blank
  EXPECT_EQ("\x1b[1;1H\U0001F600\x1b[1;3He\u0301 ", frame(r, s));

  put(s, 3, 0, u' ');  // the mark goes: the 'e' is drawn again
  // The accent sits on the 'e' in the terminal, so blanking the mark's own cell alone would leave
  // it there.
  EXPECT_EQ("\x1b[1;3He ", frame(r, s));
}

TEST(TermRenderer, NothingIsWrittenOutsideASmallerTerminal) {
  TermRenderer r;
  r.resize(2, 4);
  TermScreen s = blankScreen(80, 25);
  frame(r, s);
  // The terminal has 2 rows of 4: x 3, y 1 is its last cell, x 4 is past the right edge and y 2 is
  // below the last row.
  put(s, 3, 1, u'a');
  put(s, 4, 1, u'b');
  put(s, 0, 2, u'c');
  EXPECT_EQ("\x1b[2;4Ha", frame(r, s));
}

TEST(TermRenderer, TitleWithoutControlCharacters) {
  TermRenderer r;
  r.resize(1, 1);
  TermScreen s = blankScreen(1, 1);
  frame(r, s);
  // Without ESC and BEL the rest of the sequence is plain text in the title. The literal is split
  // because the 'b' would otherwise be read as another hex digit of the escape before it.
  s.title = u"a\x1b]0;x\x07" u"b\u00E9";
  EXPECT_EQ("\x1b]2;a]0;xb\u00E9\x1b\\", frame(r, s));
  EXPECT_EQ("", frame(r, s));
}

TEST(TermRenderer, TitleShowsFormattingCharactersAndNameStandInsAsTheCellsDo) {
  TermRenderer r;
  r.resize(1, 1);
  TermScreen s = blankScreen(1, 1);
  frame(r, s);
  s.title = u"T: rlo\u202Egpj.exe \u2066x\u2069\uFEFF say \uF022hi\uF022 a\uF03Ab";
  EXPECT_EQ("\x1b]2;T: rlo\uFFFDgpj.exe \uFFFDx\uFFFD\uFFFD say \"hi\" a:b\x1b\\", frame(r, s));
}

TEST(TermRenderer, ChangedPaletteSlotIsSetAndResetByOsc) {
  TermRenderer r;
  r.resize(1, 1);
  TermScreen s = blankScreen(1, 1);
  frame(r, s);
  // The low byte is red, so the value is sent as 11/22/33. The mask checked below counts console
  // slots: slot 1 is bit 1, even though ANSI calls it 4.
  s.palette[1] = 0x00332211;  // console slot 1 (blue) is ANSI colour 4
  EXPECT_EQ("\x1b]4;4;rgb:11/22/33\x1b\\", frame(r, s));
  EXPECT_EQ(0x0002, r.paletteSlotsSet());
  s.palette[1] = kConsoleDefaultPalette[1];
  EXPECT_EQ("\x1b]104;4\x1b\\", frame(r, s));
  EXPECT_EQ(0, r.paletteSlotsSet());
}

TEST(TermRenderer, TrueColourDrawsChangedSlotsAsRgb) {
  TermRenderer r({false, true});
  r.resize(1, 2);
  TermScreen s = blankScreen(2, 1);
  frame(r, s);
  // Red 0x30, green 0x20 and blue 0x10 give 48;32;16 in decimal.
  s.palette[15] = 0x00102030;
  put(s, 0, 0, u'a', 0x0F);
  std::string out = frame(r, s);
  EXPECT_EQ(std::string::npos, out.find("\x1b]4;")) << "the terminal's palette is left alone";
  EXPECT_NE(std::string::npos, out.find("38;2;48;32;16")) << out;
}

TEST(TermRenderer, NoColourUsesReverseVideoForBrightBackgrounds) {
  TermRenderer r({true, false});
  r.resize(1, 3);
  TermScreen s = blankScreen(3, 1);
  frame(r, s);
  put(s, 0, 0, u'a', 0x70);  // black on grey: a bar
  put(s, 1, 0, u'b', 0x1F);  // white on blue: plain
  EXPECT_EQ("\x1b[1;1H\x1b[7ma\x1b[0mb", frame(r, s));
}

TEST(TermRenderer, BeepsSoundAsBel) {
  TermRenderer r;
  r.resize(1, 1);
  TermScreen s = blankScreen(1, 1);
  // A running count: the first frame takes 5 as its start, 6 is one new beep, and 100 is 94 more,
  // cut to two.
  s.beeps = 5;
  frame(r, s);
  s.beeps = 6;
  EXPECT_EQ("\a", frame(r, s)) << "beeps before the first frame are not replayed";
  s.beeps = 100;
  EXPECT_EQ("\a\a", frame(r, s)) << "a burst sounds at most twice";
}

TEST(TermRenderer, TaskbarProgressOnlyWhereTheTerminalShowsIt) {
  TermRenderer shows({false, false, true}), silent;
  for (TermRenderer* r : {&shows, &silent}) r->resize(1, 1);
  TermScreen s = blankScreen(1, 1);
  frame(shows, s);
  frame(silent, s);
  s.progressState = 1;
  // State and percentage go out together as 4;1;40, and are not repeated while they stay the same;
  // state 0 ends the display.
  s.progressPercent = 40;
  EXPECT_EQ("\x1b]9;4;1;40\a", frame(shows, s));
  EXPECT_TRUE(shows.progressShown());
  EXPECT_EQ("", frame(silent, s)) << "other terminals may take OSC 9 for a notification";
  EXPECT_EQ("", frame(shows, s));
  s.progressState = 0;
  s.progressPercent = 0;
  EXPECT_EQ("\x1b]9;4;0;0\a", frame(shows, s));
  EXPECT_FALSE(shows.progressShown());
}

TEST(TermRenderer, InvalidateRepaintsEverything) {
  TermRenderer r;
  r.resize(2, 3);
  TermScreen s = blankScreen(3, 2);
  put(s, 2, 1, u'q');
  frame(r, s);
  // Nothing on the screen changed, so only this call makes the 'q' go out again, after the same
  // clearing sequence as in a first frame.
  r.invalidate();
  std::string out = frame(r, s);
  EXPECT_EQ(0u, out.find("\x1b[?25l\x1b[0m\x1b[H\x1b[2J"));
  EXPECT_NE(std::string::npos, out.find('q'));
}

}  // namespace
