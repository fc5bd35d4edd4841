/*
 * Checks how numbers, times and dates become text, and how scroll bars and frame lines land on the
 * console. The formatters read their marks, clock and date order from globals, so a test sets
 * those first, calls, and puts the defaults back by hand. The drawing tests read characters and
 * attributes back from the console cells. For the scroll bar the track is drawn before the thumb,
 * and gawThumbRow remembers where the thumb stands so that the next draw can erase it.
 */
#include "common/screen_support.h"

#include <string>

#include "ui/services.h"

namespace {

using Format = ScreenTest;

TEST_F(Format, PictureMasks) {
  // The mask's length is the width. 1234567 would need 9 places with its group marks, so in 7
  // places the marks are dropped; 12345678 does not fit even then and gives asterisks.
  struct Case {
    long long value;
    const char* mask;
    const char* out;
    // 1 when the digits reach the first place of the mask and do not begin with 0.
    int full;
  } cases[] = {
      {1234, "###,###", "  1,234", 0},
      {1234567, "###,###", "1234567", 1},
      {12345678, "###,###", "*******", 0},
      {-1234, "###,###", " -1,234", 0},
      {-123, "###,###", "   -123", 0},  // no group mark in front of the sign
      {123456, "###,###", "123,456", 1},
      {0, "#", "0", 0},                  // fills the place but begins with 0
      {12, "####,###", "      12", 0},
      {9876543210LL, "###,###,###,###,###", "      9,876,543,210", 0},
  };
  char out[32];
  for (const Case& c : cases) {
    EXPECT_EQ(c.full, uiFormatNumber(out, c.value, c.mask)) << c.value << " " << c.mask;
    EXPECT_STREQ(c.out, out) << c.value << " " << c.mask;
  }
  // The comma in the mask only says where a group mark goes; the character written comes from
  // gchGroupMark.
  gchGroupMark = '.';
  uiFormatNumber(out, 1234, "###,###");
  EXPECT_STREQ("  1.234", out);
  gchGroupMark = ',';
}

// This formatter uses its own separator, gchThousands, and returns text without padding.
// 0xFFFFFFFF is the largest 32-bit value.
TEST_F(Format, Thousands) {
  gchThousands = ',';
  EXPECT_STREQ("0", uiFormatThousands(0));
  EXPECT_STREQ("999", uiFormatThousands(999));
  EXPECT_STREQ("4,294,967,295", uiFormatThousands(0xFFFFFFFF));
  gchThousands = '.';
  EXPECT_STREQ("1.000", uiFormatThousands(1000));
  gchThousands = ',';
}

TEST_F(Format, TimeOfDay) {
  struct Case {
    // With fourDigits set, the blank before am or pm is dropped, which shortens the time by one
    // column. Hours 0 and 12 both show as 12 on the twelve-hour clock.
    int twelve, fourDigits;
    WORD hour;
    const char* out;
  } cases[] = {
      {0, 0, 0, " 0:05:09"},  {1, 0, 0, "12:05:09 am"}, {1, 0, 12, "12:05:09 pm"},
      {1, 0, 23, "11:05:09 pm"}, {1, 1, 9, " 9:05:09am"},  {0, 1, 17, "17:05:09"},
  };
  char out[32];
  for (const Case& c : cases) {
    gf12HourClock = c.twelve;
    gfFourDigitYear = c.fourDigits;
    uiFormatTime(out, timeAt(2026, 3, 5, c.hour, 5, 9));
    EXPECT_STREQ(c.out, out);
  }
  gf12HourClock = gfFourDigitYear = 0;
}

TEST_F(Format, DateInTheConfiguredOrder) {
  struct Case {
    // Formats 0 and 3 put the day first, 1 and 4 the month, 2 and 5 the year. The flag, not the
    // format, decides between two and four year digits, and an unknown format such as 9 gives
    // zeros.
    WORD format;
    int fourDigits;
    WORD year;
    const char* out;
  } cases[] = {
      {2, 0, 2026, "26-03-05"}, {0, 0, 2026, " 5-03-26"}, {1, 0, 2026, " 3-05-26"},
      {4, 1, 2026, " 3-05-2026"}, {5, 1, 2026, "2026-03-05"}, {3, 0, 1999, " 5-03-99"},
      {9, 0, 2026, " 0-00-00"},
  };
  char out[32];
  for (const Case& c : cases) {
    gwDateFormat = c.format;
    gfFourDigitYear = c.fourDigits;
    uiFormatDate(out, timeAt(c.year, 3, 5, 0, 0, 0));
    EXPECT_STREQ(c.out, out) << "format " << c.format;
  }
  gwDateFormat = 1;
  gfFourDigitYear = 0;
  uiDateString(out);
  EXPECT_EQ(8u, std::string(out).size()) << "today, in the default form";
  uiTimeString(out);
  // The hour takes two places, with a blank for a leading zero, so the colon is at index 2 at any
  // time of day.
  EXPECT_EQ(':', out[2]);
}

TEST_F(Format, ScrollBarThumb) {
  gUi.split = 0;
  gScreenState = SCREEN_TREE;
  gUi.pane = 0;
  gAttrFrames = 0x1B;
  conDrawScrollTrack(2, 0, 12, 0x1B);
  EXPECT_EQ(std::u16string(10, u'\u2591'), [&] {
    std::u16string s;
    for (WORD r = 2; r < 12; ++r) s += consoleText(r, 0, 1);
    return s;
  }());
  // The ten rows 2 to 11 leave nine steps, rounded down: 50 of 100 gives 50 * 9 / 100 = 4, so row
  // 6, and 99 gives 8, so row 10. The last row is reached only at the full total, and a position
  // beyond it is held there.
  const struct {
    DWORD position, total;
    WORD row;
  } cases[] = {{0, 100, 2}, {100, 100, 11}, {50, 100, 6}, {1, 100, 2}, {99, 100, 10}, {500, 100, 11}};
  for (const auto& c : cases) {
    conDrawScrollThumb(c.position, c.total, 10, 1);
    EXPECT_EQ(c.row, gawThumbRow[0]) << c.position << "/" << c.total;
    EXPECT_EQ(u"\u2593", consoleText(c.row, 0, 1));
  }
  // The last case left the thumb in row 11; moving it to row 2 must put the track character back.
  conDrawScrollThumb(0, 100, 10, 1);
  EXPECT_EQ(u"\u2591", consoleText(11, 0, 1)) << "the old thumb is erased";

  gUi.split = 1;
  SelectPanel(1);
  gxSplit = 50;
  conDrawScrollThumb(0, 10, 10, 0);
  EXPECT_EQ(u"\u2593", consoleText(2, 50, 1)) << "the right pane's bar";
  // gwPaneSide is worked out when a pane is selected, so SelectPanel has to be called again after
  // the swap flag changes. The reset below keeps the same order.
  gfPanesSwapped = 1;
  SelectPanel(1);
  EXPECT_EQ(0, gwPaneSide) << "swapped panes: pane 1 on the left";
  gfPanesSwapped = gUi.split = 0;
  SelectPanel(0);
}

TEST_F(Format, ScrollBarsDrawWithTheConfiguredGlyphs) {
  const struct {
    WCHAR track, thumb;
  } glyphs[] = {{u'\u2591', u'\u2593'}, {u'\u2502', u'\u2195'}};
  // EXPECT does not end the test on a failure, so the kept glyphs are put back at the end even
  // then.
  const WCHAR keptTrack = gScreenOptions.wScrollTrack, keptThumb = gScreenOptions.wScrollThumb;
  gScreenState = SCREEN_TREE;
  for (const auto& g : glyphs) {
    gScreenOptions.wScrollTrack = g.track;
    gScreenOptions.wScrollThumb = g.thumb;
    conDrawScrollTrack(2, 0, 12, gAttrFrames);
    conDrawScrollThumb(50, 100, 10, 1);
    // The row is taken before the second draw moves the thumb to row 2; after that rows 3 to 11
    // must all show the track.
    const WORD thumbRow = gawThumbRow[0];
    EXPECT_EQ(std::u16string(1, g.thumb), consoleText(thumbRow, 0, 1));
    conDrawScrollThumb(0, 100, 10, 1);
    for (WORD r = 3; r < 12; ++r) EXPECT_EQ(std::u16string(1, g.track), consoleText(r, 0, 1)) << "row " << r;
  }
  gScreenOptions.wScrollTrack = keptTrack;
  gScreenOptions.wScrollThumb = keptThumb;
}

TEST_F(Format, StretchedFrameLine) {
  gAttrNormal = 0x4F;
  // The three bytes are left end, filler and right end in page 437. The filler appears once plus
  // the given number of times: 3 gives four of them and a line of 6 columns, 0 gives 3 columns.
  uiPutStretchedLine(5, 3, "\xC9\xCD\xBB");
  EXPECT_EQ(u"\u2554\u2550\u2550\u2550\u2550\u2557", consoleText(5, 19, 6));
  EXPECT_EQ(0x4F, consoleAttr(5, 19));
  uiPutStretchedLine(6, 0, "\xC9\xCD\xBB");
  EXPECT_EQ(u"\u2554\u2550\u2557 ", consoleText(6, 19, 4));
}

}  // namespace
