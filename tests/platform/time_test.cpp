/*
 * Checks calendar conversions, packed DOS stamps, OLE dates, time zone rules and clocks against
 * independent references, mainly the C library. Most checks go from calendar fields to
 * 100-nanosecond ticks since 1601 and back, so an error in either direction shows. The zone tests
 * switch the process's time zone through a fixture that restores it afterwards, and they must stop
 * early if the zone data is missing. The last test compares the library's offset lookup with the C
 * library's at a great many instants, in rising and in shuffled order, to catch any wrong answer
 * that depends on earlier lookups.
 */
#include "platform/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "common/zone_support.h"
#include "platform/winerror.h"

namespace {

// Fields are stored without any check, so the tests can build invalid times too. wDayOfWeek stays
// 0.
SYSTEMTIME makeTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = WORD(y);
  st.wMonth = WORD(mo);
  st.wDay = WORD(d);
  st.wHour = WORD(h);
  st.wMinute = WORD(mi);
  st.wSecond = WORD(s);
  st.wMilliseconds = WORD(ms);
  return st;
}

// The C library's UTC calendar as the independent reference.
ULONGLONG referenceTicks(const SYSTEMTIME& st) {
  struct tm tm {};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_hour = st.wHour;
  tm.tm_min = st.wMinute;
  tm.tm_sec = st.wSecond;
  int64_t sec = timegm(&tm);
  // 11644473600 is the number of seconds from 1601 to 1970, or 134774 days of 86400 seconds. A
  // second has 10,000,000 ticks and a millisecond 10,000. For the first instant of 1601 timegm
  // gives -11644473600, so the sum is 0.
  return ULONGLONG(sec + 11644473600LL) * 10000000ULL + st.wMilliseconds * 10000ULL;
}

// The day of the week is left out because makeTime does not set it; tests that care compare it
// separately.
void expectSameTime(const SYSTEMTIME& want, const SYSTEMTIME& got) {
  EXPECT_EQ(want.wYear, got.wYear);
  EXPECT_EQ(want.wMonth, got.wMonth);
  EXPECT_EQ(want.wDay, got.wDay);
  EXPECT_EQ(want.wHour, got.wHour);
  EXPECT_EQ(want.wMinute, got.wMinute);
  EXPECT_EQ(want.wSecond, got.wSecond);
  EXPECT_EQ(want.wMilliseconds, got.wMilliseconds);
}

TEST(Calendar, ConvertsBothWaysAgainstTheCLibrary) {
  struct Case {
    SYSTEMTIME st;
    WORD dayOfWeek;
  };
  const Case cases[] = {
      {makeTime(1601, 1, 1), 1},                         // tick 0, a Monday
      {makeTime(1970, 1, 1), 4},                         // the Unix epoch
      {makeTime(1900, 2, 28, 23, 59, 59, 999), 3},       // 1900 has no 29 February
      {makeTime(2000, 2, 29, 12, 34, 56, 789), 2},       // 2000 has one
      {makeTime(2024, 2, 29, 0, 0, 0, 1), 4},
      {makeTime(2100, 3, 1), 1},
      {makeTime(9999, 12, 31, 23, 59, 59, 999), 5},
      {makeTime(30827, 12, 31, 23, 59, 59, 999), 5},     // the last valid SYSTEMTIME
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.st.wYear << "-" << c.st.wMonth << "-" << c.st.wDay);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(referenceTicks(c.st), fileTimeToTicks(ft));
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    expectSameTime(c.st, back);
    // Only the conversion from ticks works out the weekday, with Sunday as 0.
    EXPECT_EQ(c.dayOfWeek, back.wDayOfWeek);
  }
}

TEST(Calendar, EveryFewDaysAgreesWithTheCLibrary) {
  // 400 * 366 days from 1601 cover a full 400-year leap cycle. 37 shares no factor with 7, so the
  // steps also pass through all the weekdays.
  for (int64_t day = 0; day < 400 * 366; day += 37) {
    // The added 12345678 ticks are 1.2345678 seconds, so the milliseconds must read 234, with the
    // rest cut off rather than rounded.
    ULONGLONG ticks = ULONGLONG(day) * 86400ULL * 10000000ULL + 12345678ULL;
    FILETIME ft = fileTimeFromTicks(ticks);
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    time_t sec = time_t(int64_t(ticks / 10000000) - 11644473600LL);
    struct tm tm;
    gmtime_r(&sec, &tm);
    ASSERT_EQ(tm.tm_year + 1900, st.wYear) << day;
    ASSERT_EQ(tm.tm_mon + 1, st.wMonth) << day;
    ASSERT_EQ(tm.tm_mday, st.wDay) << day;
    ASSERT_EQ(tm.tm_wday, st.wDayOfWeek) << day;
    ASSERT_EQ(234, st.wMilliseconds);
  }
}

TEST(Calendar, InvalidFieldsAreRefused) {
  // Rows come just past a limit, such as hour 24, second 60 or 29 February 1900. The last two lie
  // right before and right after the range of years the format can hold.
  const SYSTEMTIME bad[] = {
      makeTime(2024, 13, 1),           makeTime(2024, 0, 1),           makeTime(2024, 2, 30),
      makeTime(1900, 2, 29),           makeTime(2023, 4, 31),          makeTime(2024, 1, 0),
      makeTime(2024, 1, 1, 24),        makeTime(2024, 1, 1, 0, 60),    makeTime(2024, 1, 1, 0, 0, 60),
      makeTime(2024, 1, 1, 0, 0, 0, 1000), makeTime(1600, 12, 31, 23, 59, 59), makeTime(30828, 1, 1),
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft{1, 1};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  }
  // The second member is the high half, so this is 2^63 ticks, one more than a signed 64-bit
  // number can hold.
  FILETIME tooLate{0, 0x80000000};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &st));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(Calendar, CompareFileTime) {
  // As 64-bit values these are 0x1FFFFFFFF and 0x200000000, one tick apart. Comparing the low
  // halves first would give the wrong order.
  FILETIME a{0xFFFFFFFF, 1}, b{0, 2};
  EXPECT_EQ(-1, CompareFileTime(&a, &b));
  EXPECT_EQ(1, CompareFileTime(&b, &a));
  EXPECT_EQ(0, CompareFileTime(&a, &a));
}

TEST(Calendar, UnixBridge) {
  EXPECT_EQ(kFileTimeUnixEpoch, fileTimeToTicks(fileTimeFromUnix(0, 0)));
  EXPECT_EQ(0u, fileTimeToTicks(fileTimeFromUnix(-11644473600LL, 0)));
  EXPECT_EQ(0u, fileTimeToTicks(fileTimeFromUnix(-11644473601LL, 0))) << "before 1601 clamps to 0";
  // 999999999 ns are 9999999.99 ticks, and the part below one tick is dropped.
  EXPECT_EQ(kFileTimeUnixEpoch + 9999999, fileTimeToTicks(fileTimeFromUnix(0, 999999999)));
  // Negative nanoseconds count backwards: -999999500 ns are -9999995 ticks, which is one second
  // back and 5 ticks forward.
  EXPECT_EQ(kFileTimeUnixEpoch - 10000000 + 5, fileTimeToTicks(fileTimeFromUnix(0, -999999500)));
  // That many seconds times 10,000,000 does not fit in 64 bits, so the result stops at the largest
  // signed value instead of wrapping.
  EXPECT_EQ(0x7FFFFFFFFFFFFFFFULL, fileTimeToTicks(fileTimeFromUnix(INT64_MAX / 2, 0)));

  UnixTime u = unixFromFileTime(fileTimeFromUnix(1700000000, 123456789));
  EXPECT_EQ(1700000000, u.sec);
  // A tick is 100 ns, so the last two digits of 123456789 are lost on the way through FILETIME.
  EXPECT_EQ(123456700, u.nsec);
  u = unixFromFileTime(FILETIME{0, 0});
  EXPECT_EQ(-11644473600LL, u.sec);
  EXPECT_EQ(0, u.nsec);
}

TEST(Calendar, CivilDays) {
  EXPECT_EQ(0, timeDaysFromCivil(1970, 1, 1));
  EXPECT_EQ(-134774, timeDaysFromCivil(1601, 1, 1));
  EXPECT_EQ(11016, timeDaysFromCivil(2000, 2, 29));
  // Runs from roughly year -220 to beyond year 10000, so negative day numbers and negative years
  // are covered. The step of 997 moves the samples through the months.
  for (int64_t d = -800000; d < 3000000; d += 997) {
    int64_t y;
    unsigned m, day;
    timeCivilFromDays(d, &y, &m, &day);
    ASSERT_EQ(d, timeDaysFromCivil(y, m, day));
  }
}

TEST(DosTime, PacksTwoSecondStamps) {
  FILETIME ft;
  SYSTEMTIME st = makeTime(2024, 3, 5, 13, 5, 9, 500);
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  WORD date = 0, time = 0;
  ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
  // The year counts from 1980 (2024 gives 44) and sits above 4 bits of month and 5 bits of day.
  EXPECT_EQ((44 << 9) | (3 << 5) | 5, date);
  // Only 5 bits are left for seconds, so they are stored halved: 9 / 2 gives 4, which reads back
  // as 8. The 500 milliseconds are lost as well.
  EXPECT_EQ((13 << 11) | (5 << 5) | 4, time) << "odd seconds round down";
  ASSERT_TRUE(DosDateTimeToFileTime(date, time, &ft));
  SYSTEMTIME back;
  (void)FileTimeToSystemTime(&ft, &back);
  expectSameTime(makeTime(2024, 3, 5, 13, 5, 8), back);

  // One second before 1980, the first year a DOS date can express.
  st = makeTime(1979, 12, 31, 23, 59, 59);
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  EXPECT_FALSE(FileTimeToDosDateTime(&ft, &date, &time));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_FALSE(DosDateTimeToFileTime((44 << 9) | (2 << 5) | 30, 0, &ft)) << "30 February";
}

TEST(OleDate, DaysSince1899WithTheTimeAsFraction) {
  struct Case {
    SYSTEMTIME st;
    double date;
  };
  // Day 0 is 30 December 1899, and 18:00 is 0.75 of a day. Before day 0 the fraction still counts
  // forward from midnight: -1.25 is day -1 plus a quarter of a day, so 06:00 on 29 December and
  // not 18:00 on the 28th.
  const Case cases[] = {
      {makeTime(1899, 12, 30), 0.0},
      {makeTime(1900, 1, 1), 2.0},
      {makeTime(2024, 3, 5, 18), 45356.75},
      {makeTime(1899, 12, 29, 6), -1.25},
      {makeTime(100, 1, 1), -657434.0},
      {makeTime(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0},
  };
  for (const Case& c : cases) {
    DATE d = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&c.st, &d)) << c.date;
    EXPECT_DOUBLE_EQ(c.date, d);
    SYSTEMTIME back;
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back)) << c.date;
    expectSameTime(c.st, back);
  }
  SYSTEMTIME st;
  // One whole day past each end of the range: 2958465 is 31 December 9999 and -657434 is 1 January
  // 100.
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
  EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &st));
  SYSTEMTIME early = makeTime(99, 12, 31);
  DATE d;
  EXPECT_FALSE(SystemTimeToVariantTime(&early, &d));
  // The value lies a tenth of a second before midnight. Rounding to the nearest second has to
  // carry into the date, not yield a 60th second or the old day at 00:00.
  ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.1 / 86400.0, &st)) << "rounds to the next midnight";
  expectSameTime(makeTime(1899, 12, 31), st);
}

// Runs a test body under another time zone and puts the old one back.
class ZoneTest : public testing::Test {
 protected:
  void useZone(const char* zone) {
    // GTEST_SKIP returns only from this function, so each test has to check IsSkipped() itself
    // after the call.
    if (!zone_.use(zone, true)) GTEST_SKIP() << "tzdata for " << zone << " is not installed";
  }
  // Runs after each test of the fixture, also after a skipped or failed one, so the zone does not
  // leak into other tests.
  void TearDown() override { zone_.restore(); }

 private:
  ZoneSwitch zone_;
};

TEST_F(ZoneTest, OwnZoneRuleFollowsSummerTimeChanges) {
  useZone("Europe/Berlin");
  if (IsSkipped()) return;
  struct Case {
    SYSTEMTIME utc, local;
  };
  // Both changes happen at 01:00 UTC. In March local time jumps from 01:59:59 to 03:00, as the
  // offset goes from +1 to +2. In October it falls from 02:59:59 back to 02:00, so two different
  // UTC times share a local hour.
  const Case toLocal[] = {
      {makeTime(2024, 3, 31, 0, 59, 59, 999), makeTime(2024, 3, 31, 1, 59, 59, 999)},
      {makeTime(2024, 3, 31, 1, 0, 0), makeTime(2024, 3, 31, 3, 0, 0)},
      {makeTime(2024, 10, 27, 0, 59, 59), makeTime(2024, 10, 27, 2, 59, 59)},
      {makeTime(2024, 10, 27, 1, 0, 0), makeTime(2024, 10, 27, 2, 0, 0)},
      {makeTime(2024, 7, 1, 10, 0, 0), makeTime(2024, 7, 1, 12, 0, 0)},
  };
  for (const Case& c : toLocal) {
    SYSTEMTIME got;
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &got));
    expectSameTime(c.local, got);
  }
  // Local times that are missing or doubled use the offset in force before the change. 02:30 in
  // March minus 1 hour is 01:30 UTC, and 02:30 in October minus 2 hours is 00:30 UTC.
  const Case toUtc[] = {
      {makeTime(2024, 3, 31, 1, 30), makeTime(2024, 3, 31, 2, 30)},   // skipped: offset before, +1
      {makeTime(2024, 10, 27, 0, 30), makeTime(2024, 10, 27, 2, 30)}, // repeated: offset before, +2
      {makeTime(2024, 10, 27, 2, 0), makeTime(2024, 10, 27, 3, 0)},
      {makeTime(2024, 1, 1, 11, 0), makeTime(2024, 1, 1, 12, 0)},
      {makeTime(2024, 7, 1, 10, 0, 0, 250), makeTime(2024, 7, 1, 12, 0, 0, 250)},
  };
  for (const Case& c : toUtc) {
    SYSTEMTIME got;
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &c.local, &got));
    expectSameTime(c.utc, got);
  }
  SYSTEMTIME bad = makeTime(2024, 2, 30), out;
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &bad, &out));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(ZoneTest, CurrentOffsetRuleUsesTodaysOffsetForEveryTime) {
  useZone("Europe/Berlin");
  if (IsSkipped()) return;
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  // tm_gmtoff is in seconds east of UTC, scaled here to ticks.
  const LONGLONG offsetTicks = LONGLONG(tm.tm_gmtoff) * 10000000;
  // One winter and one summer date: both must shift by the same amount, the offset of the moment
  // the test runs, even though one of them had a different offset on its own day.
  for (SYSTEMTIME st : {makeTime(2024, 1, 15, 12), makeTime(2024, 7, 15, 12)}) {
    FILETIME utc, local, back;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &utc));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    // The unsigned difference wraps for zones west of UTC, and the cast turns it back into a
    // negative number.
    EXPECT_EQ(offsetTicks, LONGLONG(fileTimeToTicks(local) - fileTimeToTicks(utc)));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(fileTimeToTicks(utc), fileTimeToTicks(back));
  }
  FILETIME outOfRange{0, 0x80000000}, local;
  EXPECT_FALSE(FileTimeToLocalFileTime(&outOfRange, &local));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(Clocks, MonotonicAndWallClocksAgree) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // One count is one nanosecond.
  EXPECT_EQ(1000000000, f.QuadPart);
  QueryPerformanceCounter(&a);
  ULONGLONG ticks = GetTickCount64();
  QueryPerformanceCounter(&b);
  EXPECT_LE(a.QuadPart, b.QuadPart);
  EXPECT_LE(ticks, GetTickCount64());

  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // The division cuts to whole seconds before the shift to the Unix epoch. The tolerance of 2
  // allows for a second boundary between the two clock reads.
  int64_t wall = int64_t(fileTimeToTicks(ft) / kFileTimeTicksPerSecond) - 11644473600LL;
  EXPECT_LE(std::llabs(wall - int64_t(time(nullptr))), 2);
  SYSTEMTIME st;
  GetSystemTime(&st);
  FILETIME fromSt;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &fromSt));
  // GetSystemTime is read a little later and holds only milliseconds, so the two stamps are close
  // but not equal.
  EXPECT_LT(std::llabs(LONGLONG(fileTimeToTicks(fromSt) - fileTimeToTicks(ft))), 60LL * 10000000LL);
}

// The kept span of one offset gives what the C library gives, for instants spread over years,
// around each change of the zone's offset and in random order, in zones with and without summer
// time and with odd historical offsets.
TEST_F(ZoneTest, KeptOffsetSpanAgreesWithTheLibraryEverywhere) {
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata",
                           "Africa/Casablanca", "Pacific/Apia", "America/Sao_Paulo"}) {
    SCOPED_TRACE(zone);
    useZone(zone);
    // Ends the whole test at the first zone without data, because the skip applies to the test and
    // not to one zone.
    if (IsSkipped()) return;
    std::vector<int64_t> instants;
    // Every 7 hours and 13 minutes from 1900 to 2040 (both sides of every change meet it)...
    for (int64_t t = -2208988800LL; t < 2208988800LL; t += 7 * 3600 + 13 * 60) instants.push_back(t);
    // ...each change found exactly, and the seconds around it...
    for (size_t i = 1, n = instants.size(); i < n; ++i) {
      long a, b;
      // Neighbouring samples with different offsets enclose a change. The loop stops at the size
      // taken before it began, so the instants appended below are not taken for neighbours
      // themselves.
      ASSERT_TRUE(timeLibraryOffsetAt(instants[i - 1], &a) && timeLibraryOffsetAt(instants[i], &b));
      if (a == b) continue;
      // Halving keeps one rule: `lo` has the old offset `a`, and `hi` has a different one. It ends
      // when they are one second apart, so `hi` is the first second after a change. A gap of 25980
      // seconds takes at most 15 steps.
      int64_t lo = instants[i - 1], hi = instants[i];
      while (hi - lo > 1) {
        int64_t mid = lo + (hi - lo) / 2;
        long m;
        ASSERT_TRUE(timeLibraryOffsetAt(mid, &m));
        (m == a ? lo : hi) = mid;
      }
      for (int64_t d = -2; d <= 2; ++d) instants.push_back(hi + d);
    }
    // ...and the same instants again in a shuffled order, so spans are left and met again.
    std::vector<int64_t> shuffled(instants);
    // A fixed seed, so a failure comes back with the same order on the next run.
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    // The ordered instants run first and the shuffled copy after them, so each instant is looked
    // up at least twice with different neighbours before it.
    instants.insert(instants.end(), shuffled.begin(), shuffled.end());
    for (int64_t t : instants) {
      ULONGLONG ticks = ULONGLONG(t + 11644473600LL) * 10000000ULL;
      FILETIME ft = fileTimeFromTicks(ticks);
      SYSTEMTIME utc, local;
      ASSERT_TRUE(FileTimeToSystemTime(&ft, &utc));
      ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
      long expected;
      ASSERT_TRUE(timeLibraryOffsetAt(t, &expected));
      FILETIME localFt;
      ASSERT_TRUE(SystemTimeToFileTime(&local, &localFt));
      // Local ticks must equal UTC ticks plus the offset: an offset of 3600 seconds adds
      // 36,000,000,000 ticks.
      ASSERT_EQ(LONGLONG(ticks) + LONGLONG(expected) * 10000000LL, LONGLONG(fileTimeToTicks(localFt))) << "at " << t;
    }
  }
}

}  // namespace
