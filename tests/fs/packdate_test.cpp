/*
 * Checks how file times become packed date and time words, how two such stamps compare, and how
 * they are printed. The helpers build stamps by hand, so the expected words do not come from the
 * code under test. Conversion depends on the time zone and on global options for date order, clock
 * form and tolerance; the fixture puts these back after each test. Day numbers, the current local
 * time and the English day and month names are covered as well.
 */
#include "fs/packdate.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <ctime>

#include "common/zone_support.h"
#include "platform/time.h"

namespace {

// The day takes the low 5 bits, the month the next 4 and the year the rest: 2024-03-05 is 2024 *
// 512 + 3 * 32 + 5 = 1036389. A later date is therefore a larger number. Nothing is checked, so a
// month of 13 can be packed on purpose.
PACKEDDATE packDate(DWORD y, DWORD m, DWORD d) { return y << 9 | m << 5 | d; }
// Milliseconds fill the low 15 bits, seconds start at bit 15, minutes at 21 and hours at 27, so
// later times are larger numbers here too.
PACKEDTIME packTime(DWORD h, DWORD mi, DWORD s, DWORD ms = 0) { return h << 27 | mi << 21 | s << 15 | ms; }

// The zero in third place is the day of the week, which the conversion ignores. An impossible date
// fails the expectation instead of passing on a zero time unnoticed.
FILETIME fileTime(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms = 0) {
  SYSTEMTIME st{y, mo, 0, d, h, mi, s, ms};
  FILETIME ft{};
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return ft;
}

// Sets the date and time options and the time zone for a test and puts everything back.
class PackedDate : public testing::Test {
 protected:
  // The options are globals that outlive the test, so a value left behind would change later
  // tests. Format 1 is also the one an unknown format number falls back to.
  void TearDown() override {
    gwDateFormat = 1;
    gf12HourClock = 0;
    gfStampsOwnZone = 0;
    gfIgnoreHourDiff = 0;
    gfIgnoreTwoSecDiff = 0;
    zone_.restore();
  }
  // A POSIX zone string needs no tzdata; a zone name does, and the test is skipped without it.
  bool useZone(const char* zone, bool needsTzdata) { return zone_.use(zone, needsTzdata); }

 private:
  ZoneSwitch zone_;
};

TEST_F(PackedDate, PacksTheLocalTime) {
  // With a zone at offset zero the packed fields equal those given, so the layout is tested
  // without any shift.
  useZone("UTC0", false);
  PACKEDDATE date;
  PACKEDTIME time;
  qioPackFileTime(fileTime(2024, 3, 5, 13, 5, 9, 250), &date, &time);
  EXPECT_EQ(packDate(2024, 3, 5), date);
  // Spelled out with shifts instead of packTime, so a mistake in the helper cannot hide one in the
  // layout.
  EXPECT_EQ((13u << 27) | (5u << 21) | (9u << 15) | 250u, time);

  qioPackFileTime(fileTime(10000, 1, 2, 3, 4, 5), &date, &time);
  EXPECT_EQ(packDate(9999, 1, 2), date) << "years above 9999 pack as 9999";
  qioPackFileTime(fileTime(2024, 2, 29, 23, 59, 59, 999), &date, &time);
  EXPECT_EQ(packDate(2024, 2, 29), date);
  EXPECT_EQ(packTime(23, 59, 59, 999), time);

  // In a POSIX zone string a positive number lies west of Greenwich. 03:00 on January 1 becomes
  // 22:00 on December 31, which moves the day, the month and the year.
  useZone("EST5", false);
  qioPackFileTime(fileTime(2024, 1, 1, 3, 0, 0), &date, &time);
  EXPECT_EQ(packDate(2023, 12, 31), date) << "local time, five hours behind";
  EXPECT_EQ(packTime(22, 0, 0), time);
  // The variable still holds the date from the call before, so a zero shows that the function
  // clears it when the conversion fails.
  qioPackFileTime(FILETIME{0, 0x80000000}, &date, &time);
  EXPECT_EQ(0u, date) << "a time that cannot be converted is not filled in";
}

TEST_F(PackedDate, OwnZoneTakesTheOffsetOfTheTimeItself) {
  if (!useZone("Europe/Berlin", true)) GTEST_SKIP() << "tzdata for Europe/Berlin is not installed";
  PACKEDDATE date;
  PACKEDTIME winter, summer;
  // With this option each time takes the offset valid on its own date: noon UTC is 13:00 in
  // January and 14:00 in July.
  gfStampsOwnZone = 1;
  qioPackFileTime(fileTime(2024, 1, 15, 12, 0, 0), &date, &winter);
  qioPackFileTime(fileTime(2024, 7, 15, 12, 0, 0), &date, &summer);
  EXPECT_EQ(packTime(13, 0, 0), winter);
  EXPECT_EQ(packTime(14, 0, 0), summer);

  gfStampsOwnZone = 0;
  // Without the option the offset of the present day applies to both dates, so the expected hour
  // depends on when the test runs: an offset of 3600 seconds gives 13, one of 7200 gives 14.
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  DWORD hour = DWORD(12 + tm.tm_gmtoff / 3600);
  qioPackFileTime(fileTime(2024, 1, 15, 12, 0, 0), &date, &winter);
  qioPackFileTime(fileTime(2024, 7, 15, 12, 0, 0), &date, &summer);
  EXPECT_EQ(packTime(hour, 0, 0), winter) << "today's offset for every time";
  EXPECT_EQ(packTime(hour, 0, 0), summer);
}

TEST_F(PackedDate, ExactCompareGoesFieldByField) {
  struct Case {
    PACKEDSTAMP a, b;
    int want;
  };
  // A higher field decides before a lower one is looked at: the first moment of 2025 is later than
  // the last millisecond of 2024, although its time word is smaller.
  const Case cases[] = {
      {{packDate(2024, 3, 5), packTime(1, 2, 3, 4)}, {packDate(2024, 3, 5), packTime(1, 2, 3, 4)}, 0},
      {{packDate(2025, 1, 1), 0}, {packDate(2024, 12, 31), packTime(23, 59, 59, 999)}, 1},
      {{packDate(2024, 2, 1), 0}, {packDate(2024, 1, 31), 0}, 1},
      {{packDate(2024, 1, 30), 0}, {packDate(2024, 1, 31), 0}, -1},
      {{packDate(2024, 1, 1), packTime(10, 0, 0)}, {packDate(2024, 1, 1), packTime(9, 59, 59, 999)}, 1},
      {{packDate(2024, 1, 1), packTime(10, 0, 0, 1)}, {packDate(2024, 1, 1), packTime(10, 0, 0, 2)}, -1},
      {{packDate(9999, 12, 31), 0}, {packDate(1601, 1, 1), 0}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, qioCompareStamps(&c.a, &c.b)) << c.a.dwDate << " " << c.a.dwTime;
    // Swapping the arguments must turn the sign around, or sorting by this comparison would not be
    // consistent.
    EXPECT_EQ(-c.want, qioCompareStamps(&c.b, &c.a));
  }
  EXPECT_EQ(1, qioCompareTime(packTime(0, 1, 0), packTime(0, 0, 59, 999)));
}

TEST_F(PackedDate, TolerantCompare) {
  const PACKEDSTAMP base{packDate(2024, 3, 5), packTime(12, 0, 0, 500)};
  struct Case {
    BYTE hour, twoSec;
    PACKEDSTAMP other;
    int want;  // base against other
  };
  // The two options widen what counts as equal. Two seconds alone accepts 0 to 2 seconds; one hour
  // alone accepts exactly 3600 seconds as well. Together they accept 3598 to 3602 seconds, so
  // 13:00:02 is equal to the base and 13:00:03 is not. Half an hour lies between the two windows
  // and still counts as a difference.
  const Case cases[] = {
      {0, 0, {packDate(2024, 3, 5), packTime(12, 0, 0, 999)}, 0},  // milliseconds never count
      {0, 0, {packDate(2024, 3, 5), packTime(12, 0, 1)}, -1},
      {0, 1, {packDate(2024, 3, 5), packTime(12, 0, 2)}, 0},
      {0, 1, {packDate(2024, 3, 5), packTime(11, 59, 58)}, 0},
      {0, 1, {packDate(2024, 3, 5), packTime(12, 0, 3)}, -1},
      {1, 0, {packDate(2024, 3, 5), packTime(13, 0, 0)}, 0},
      {1, 0, {packDate(2024, 3, 5), packTime(11, 0, 0)}, 0},
      {1, 0, {packDate(2024, 3, 5), packTime(13, 0, 1)}, -1},
      {1, 1, {packDate(2024, 3, 5), packTime(13, 0, 2)}, 0},
      {1, 1, {packDate(2024, 3, 5), packTime(10, 59, 58)}, 0},
      {1, 1, {packDate(2024, 3, 5), packTime(13, 0, 3)}, -1},
      {1, 1, {packDate(2024, 3, 5), packTime(12, 30, 0)}, -1},
      {0, 0, {packDate(2024, 3, 5), packTime(13, 0, 0)}, -1},
  };
  for (const Case& c : cases) {
    gfIgnoreHourDiff = c.hour;
    gfIgnoreTwoSecDiff = c.twoSec;
    EXPECT_EQ(c.want, qioCompareStampsTolerant(&base, &c.other)) << int(c.hour) << int(c.twoSec) << " " << c.other.dwTime;
    EXPECT_EQ(-c.want, qioCompareStampsTolerant(&c.other, &base));
  }
  // Across midnight and a month end the difference is still two seconds.
  gfIgnoreHourDiff = 0;
  // From 23:59:59 on February 29 to 00:00:01 on March 1 is two seconds, although every field of
  // the date and time but the year differs.
  gfIgnoreTwoSecDiff = 1;
  PACKEDSTAMP late{packDate(2024, 2, 29), packTime(23, 59, 59)}, early{packDate(2024, 3, 1), packTime(0, 0, 1)};
  EXPECT_EQ(0, qioCompareStampsTolerant(&late, &early));
  gfIgnoreTwoSecDiff = 0;
  EXPECT_EQ(-1, qioCompareStampsTolerant(&late, &early));
  EXPECT_NE(0, qioCompareStamps(&base, &cases[0].other)) << "the exact compare sees the milliseconds";

  // A stamp that is no valid date still gets a consistent answer.
  PACKEDSTAMP bad{packDate(2024, 13, 0), 0};
  // Month 13 with day 0 cannot be converted to a time. The answer agrees with the order of the
  // packed words, where this date is the larger one, and stays opposite when the arguments are
  // swapped.
  EXPECT_EQ(1, qioCompareStampsTolerant(&bad, &base));
  EXPECT_EQ(-1, qioCompareStampsTolerant(&base, &bad));
  EXPECT_EQ(0, qioCompareStampsTolerant(&bad, &bad));
}

TEST_F(PackedDate, DateTextsInEveryFormat) {
  const PACKEDDATE march5 = packDate(2024, 3, 5);
  // The index is the format number: day first, month first, year first, then the same three orders
  // with a four-digit year. A leading day or month is padded with a blank, the later fields with
  // zeros.
  const char* want[] = {" 5-03-24", " 3-05-24", "24-03-05", " 5-03-2024", " 3-05-2024", "2024-03-05"};
  for (WORD format = 0; format <= 5; ++format) {
    gwDateFormat = format;
    EXPECT_STREQ(want[format], qioFormatDate(march5)) << format;
  }
  gwDateFormat = 0;
  EXPECT_STREQ("31-12-99", qioFormatDate(packDate(9999, 12, 31)));
  EXPECT_STREQ(" 1-01-01", qioFormatDate(packDate(1601, 1, 1)));
  EXPECT_STREQ(" 0-00-00", qioFormatDate(0)) << "a stamp not filled in";
  gwDateFormat = 5;
  // The four-digit year is padded with blanks too, so year 0 takes three blanks and a zero.
  EXPECT_STREQ("   0-02-03", qioFormatDate(packDate(0, 2, 3))) << "a date word below 512 has no year";
  gwDateFormat = 9;
  EXPECT_STREQ(" 3-05-24", qioFormatDate(march5)) << "an unknown format prints as the default";
}

TEST_F(PackedDate, TimeTextsIn24And12HourForm) {
  char out[kQioTimeTextSize];
  // The hour takes three places, which keeps columns aligned in both clock forms.
  EXPECT_STREQ(" 13:05:09", qioFormatTime(out, packTime(13, 5, 9, 250)));
  EXPECT_STREQ("  0:00:00", qioFormatTime(out, packTime(0, 0, 0)));
  EXPECT_STREQ(" 13:05:09.250", qioFormatTimeMs(out, packTime(13, 5, 9, 250)));
  gf12HourClock = 1;
  struct Case {
    PACKEDTIME time;
    const char* text;
  };
  // Hour 0 prints as 12 am and hour 12 as 12 pm; from 13 on, 12 is taken off, so 13:05 is 1:05 pm.
  const Case cases[] = {
      {packTime(0, 0, 0), " 12:00:00 am"},  {packTime(12, 0, 0), " 12:00:00 pm"},
      {packTime(11, 59, 59), " 11:59:59 am"}, {packTime(13, 5, 9), "  1:05:09 pm"},
      {packTime(23, 0, 0), " 11:00:00 pm"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.text, qioFormatTime(out, c.time));
  // Milliseconds are filled with zeros to three digits and stand before the am or pm mark.
  EXPECT_STREQ("  1:05:09.007 pm", qioFormatTimeMs(out, packTime(13, 5, 9, 7)));
}

TEST_F(PackedDate, DayNumbers) {
  auto dayNumber = [](WORD y, BYTE m, BYTE d) {
    LOCALDATETIME t{};
    t.wYear = y;
    t.bMonth = m;
    t.bDay = d;
    return qioDayNumber(&t);
  };
  // These are Julian day numbers. March 1 of 2000 is 31 + 29 = 60 days after January 1: 2451545 +
  // 60 = 2451605.
  EXPECT_EQ(2451545, dayNumber(2000, 1, 1));
  EXPECT_EQ(2451605, dayNumber(2000, 3, 1));
  EXPECT_EQ(2, dayNumber(2000, 3, 1) - dayNumber(2000, 2, 28)) << "2000 is a leap year";
  EXPECT_EQ(1, dayNumber(1900, 3, 1) - dayNumber(1900, 2, 28)) << "1900 is not";
  EXPECT_EQ(1, dayNumber(2024, 3, 1) - dayNumber(2024, 2, 29));
  EXPECT_EQ(dayNumber(2000, 1, 1) - 1, dayNumber(1999, 12, 31));

  WCHAR out[32];
  // The last field is blank-padded to two places, as the text form has it.
  const std::u16string want[] = {u"01/03/ 0", u"03/01/ 0", u"00/03/ 1", u"01/03/2000", u"03/01/2000", u"2000/03/ 1"};
  for (WORD format = 0; format <= 5; ++format) {
    gwDateFormat = format;
    // The return value is the year divided by 100, which the short formats leave out of the text;
    // 2000 gives 20 and a short year of 0.
    EXPECT_EQ(20, qioFormatDayNumber(2451605, out));
    EXPECT_EQ(want[format], std::u16string(out)) << format;
  }
  gwDateFormat = 6;
  // The marker shows whether the buffer was touched. The century is returned even when no text is
  // written.
  out[0] = u'#';
  EXPECT_EQ(20, qioFormatDayNumber(2451605, out));
  EXPECT_EQ(u'#', out[0]) << "nothing is written for an unknown format";

  // Every day number turns back into its date, leap days and the last year included.
  gwDateFormat = 5;
  // The years include both kinds of century year: 2000 has a February 29, while 1900 and 2100 have
  // none. Days a month lacks are passed over because the system conversion refuses them.
  for (WORD y : {1601, 1900, 1999, 2000, 2024, 2100, 9999})
    for (BYTE m = 1; m <= 12; ++m)
      for (BYTE d : {1, 28, 29, 30, 31}) {
        SYSTEMTIME st{y, m, 0, d, 0, 0, 0, 0};
        FILETIME ft;
        if (!SystemTimeToFileTime(&st, &ft)) continue;  // no such day
        EXPECT_EQ(y / 100, qioFormatDayNumber(dayNumber(y, m, d), out));
        char want5[16];
        snprintf(want5, sizeof want5, "%04d/%02d/%2d", y, m, d);
        EXPECT_EQ(std::u16string(want5, want5 + 10), std::u16string(out));
      }
}

TEST_F(PackedDate, CurrentLocalTime) {
  SYSTEMTIME before, after;
  LOCALDATETIME now;
  // The clock is read before and after the call, so the result must lie between the two readings
  // even if a second, or the day, changes meanwhile.
  GetLocalTime(&before);
  qioGetLocalDateTime(&now);
  GetLocalTime(&after);
  // Each factor exceeds the largest value of the field it makes room for, so the numbers sort like
  // the times. They are not a count of seconds, as every month is given 32 days.
  auto key = [](WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
    return ((((ULONGLONG(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 + s;
  };
  ULONGLONG k = key(now.wYear, now.bMonth, now.bDay, now.bHour, now.bMinute, now.bSecond);
  EXPECT_LE(key(before.wYear, before.wMonth, before.wDay, before.wHour, before.wMinute, before.wSecond), k);
  EXPECT_GE(key(after.wYear, after.wMonth, after.wDay, after.wHour, after.wMinute, after.wSecond), k);
  EXPECT_LT(now.bHundredths, 100);
  EXPECT_LT(now.bDayOfWeek, 7);
  EXPECT_EQ(0, now.wZero);
}

TEST_F(PackedDate, EnglishNames) {
  // Three letters decide, in either case, and the text after them is ignored. Anything shorter or
  // unknown gives 13, one past December.
  for (const char* jan : {"jan", "JAN", "January", "jAn 5"}) EXPECT_EQ(1, qioMonthFromName(jan)) << jan;
  EXPECT_EQ(12, qioMonthFromName("Dec"));
  for (const char* no : {"Jnu", "Ja", "", "Dez"}) EXPECT_EQ(13, qioMonthFromName(no)) << no;
  EXPECT_STREQ("Sun", qioDayName(0));
  EXPECT_STREQ("Sat", qioDayName(6));
  EXPECT_STREQ("", qioDayName(7));
  // Month names count from 0, whereas the lookup above returns months from 1. An index outside the
  // range gives an empty text.
  EXPECT_STREQ("Jan", qioMonthName(0));
  EXPECT_STREQ("Dec", qioMonthName(11));
  EXPECT_STREQ("", qioMonthName(-1));
}

}  // namespace
