/*
 * Checks the progress line on the message row and the estimator of the time left, with the clocks
 * under the test's control. The fixture puts fake tick, counter and frequency functions into
 * gProgressClockHooks, and advanceSeconds moves both fake clocks together. A test of the line
 * calls ShowProgress with Start, reports bytes, items or files, reads the row back from the
 * headless console and closes with End. The estimator tests call EstimatorStart and its companions
 * directly and look at gProgressEstimate, a global that TearDown empties again.
 */
#include "ui/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/console_ui_support.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "ui/busy.h"

namespace {

// The clocks the line reads, moved by the tests: milliseconds, and a counter at 1 GHz.
DWORD gFakeMs = 0;
// With the frequency that fakeFrequency reports, one count is one nanosecond.
LONGLONG gFakeCounter = 0;
DWORD fakeTicks() { return gFakeMs; }
BOOL fakeCounter(LARGE_INTEGER* c) {
  c->QuadPart = gFakeCounter;
  return TRUE;
}
BOOL fakeFrequency(LARGE_INTEGER* f) {
  f->QuadPart = 1000000000;
  return TRUE;
}
BOOL noFrequency(LARGE_INTEGER*) { return FALSE; }

class Progress : public ConsoleUiTest {
 protected:
  // Both fake clocks go back to 0, since they are globals and would carry one test's time into the
  // next.
  void SetUp() override {
    ConsoleUiTest::SetUp();
    gFakeMs = 0;
    gFakeCounter = 0;
    gProgressClockHooks.ticks = fakeTicks;
    gProgressClockHooks.counter = fakeCounter;
    gProgressClockHooks.frequency = fakeFrequency;
  }
  // The hooks and the estimate are global as well: the Windows clocks go back in and the estimate
  // is emptied, or later tests in the same program would run on a clock that stands still.
  void TearDown() override {
    gProgressClockHooks.ticks = GetTickCount;
    gProgressClockHooks.counter = QueryPerformanceCounter;
    gProgressClockHooks.frequency = QueryPerformanceFrequency;
    gProgressEstimate = PROGRESSESTIMATE{};
    ConsoleUiTest::TearDown();
  }
  // The 33 cells of the bar, columns 0 to 32; the percentage is read separately from column 34.
  std::u16string bar() { return consoleText(gyMsg, 0, 33); }
  static int lines(const std::u16string& s) { return int(std::count(s.begin(), s.end(), u'\u2500')); }
  // Moves both clocks by the same time, each in its own unit: 0.5 s adds 500 to the tick and
  // 500,000,000 to the counter. Moving only one would let the two disagree about the time passed.
  static void advanceSeconds(double s) {
    gFakeMs += DWORD(s * 1000);
    gFakeCounter += LONGLONG(s * 1e9);
  }
};

TEST_F(Progress, BarCellsAndPercentNeverReach100BeforeTheEnd) {
  ShowProgress(ProgressMode::Start, 200);
  EXPECT_EQ(0, lines(bar()));
  EXPECT_EQ(u" 0%", consoleText(gyMsg, 34, 3));
  EXPECT_EQ(u"Esc Cancel", consoleText(gyMsg, WORD(gnCols - 11), 10));
  EXPECT_EQ(DWORD(TBPF_NORMAL), gTaskbarState);
  // 100 of 200 is half: 33 / 2 is cut to 16 drawn cells, which leaves 17 cells of the template.
  ShowProgress(ProgressMode::AddBytes, 100);
  EXPECT_EQ(16, lines(bar()));
  EXPECT_EQ(std::u16string(17, u'\u25A0'), bar().substr(16)) << "the rest of the template";
  EXPECT_EQ(u"50%", consoleText(gyMsg, 34, 3));
  ShowProgress(ProgressMode::AddBytes, 99);
  EXPECT_EQ(u"99%", consoleText(gyMsg, 34, 3));
  // The sum is now 100 + 99 + 1000 = 1199, far past the total of 200. Taking exactly 1199 back
  // then brings it to 0, which shows that the surplus was kept and only the display was limited.
  ShowProgress(ProgressMode::AddBytes, 1000);
  EXPECT_EQ(u"99%", consoleText(gyMsg, 34, 3)) << "never 100 before the end";
  ShowProgress(ProgressMode::TakeBackBytes, 1199);
  EXPECT_EQ(u" 0%", consoleText(gyMsg, 34, 3)) << "bytes taken back";
  ShowProgress(ProgressMode::End, 0);
  EXPECT_EQ(std::u16string(gnCols, u' '), rowText(gyMsg)) << "the end clears the row";
  EXPECT_EQ(DWORD(TBPF_NOPROGRESS), gTaskbarState);
  EXPECT_EQ(0, gfProgressRunning);
}

TEST_F(Progress, ItemsAndSkippedFilesCountTowardsTheTotal) {
  ShowProgress(ProgressMode::Start, 0);  // taken as 1
  ShowProgress(ProgressMode::ItemDone, 0);
  EXPECT_EQ(u"99%", consoleText(gyMsg, 34, 3));
  ShowProgress(ProgressMode::Start, 1000000);
  // The file's 10 bytes count as 65,535, and 65,535 of 1,000,000 is 6.55 %, cut to 6. With the
  // plain 10 bytes the line would stay at 0 %.
  ShowProgress(ProgressMode::CountFile, 10);  // at least 65,535
  EXPECT_EQ(u" 6%", consoleText(gyMsg, 34, 3));
  ShowProgress(ProgressMode::End, 0);
}

TEST_F(Progress, TimesAndTheLongForm) {
  ShowProgress(ProgressMode::Start, 1000000);
  EXPECT_EQ(1, gfProgressRunning);
  advanceSeconds(10);
  ShowProgress(ProgressMode::AddBytes, 100000);
  EXPECT_EQ(u"Time: 00:10  Left: 01:30", consoleText(gyMsg, 40, 24)) << "10 % in 10 s: 90 s left";
  // 10 + 3651 = 3661 s is one hour, one minute and one second, so the time takes its form with
  // hours.
  advanceSeconds(3651);
  ShowProgress(ProgressMode::AddBytes, 100000);
  EXPECT_EQ(u"Time: 1:01:01", consoleText(gyMsg, 40, 13));
  ShowProgress(ProgressMode::End, 0);
}

// A second of the line is a second since the start, wherever the clock's second began: a run that
// starts just before a whole second of the system's tick shows no time and no figure after a few
// milliseconds, and its first time left comes from a whole second's bytes.
TEST_F(Progress, TheFirstSecondIsAWholeSecond) {
  // From 1499 the 61 ms of the first step carry the tick to 1560, across 1500, where a clock
  // reading rounded to whole seconds goes from 1 to 2. A line that compared rounded readings would
  // already show a second here.
  gFakeMs = 1499;
  ShowProgress(ProgressMode::Start, 1000000000);
  advanceSeconds(0.061);
  ShowProgress(ProgressMode::AddBytes, 31700000);
  EXPECT_EQ(std::u16string::npos, rowText(gyMsg).find(u"Time:")) << wideToUtf8(rowText(gyMsg));
  // 0.061 + 0.939 s make up the whole second, and 31,700,000 + 468,300,000 bytes are half of the
  // total.
  advanceSeconds(0.939);
  ShowProgress(ProgressMode::AddBytes, 468300000);
  EXPECT_EQ(u"Time: 00:01  Left: 00:01", consoleText(gyMsg, 40, 24)) << "half of it in a second: a second left";
  ShowProgress(ProgressMode::End, 0);
}

TEST_F(Progress, WithoutTimingNoTimesAndNoRunningFlag) {
  gProgressOptions.fTiming = 0;
  ShowProgress(ProgressMode::Start, 1000);
  advanceSeconds(5);
  ShowProgress(ProgressMode::AddBytes, 500);
  EXPECT_EQ(-1, findOnRow(gyMsg, u"Time:"));
  EXPECT_EQ(0, gfProgressRunning);
  ShowProgress(ProgressMode::End, 0);
}

TEST_F(Progress, RateTexts) {
  // The rate is divided by kilo, and from 1000 K on by 1000 again, whichever kilo is set:
  // 1,536,000 / 1024 = 1500 K reads 1.5 MB. The cut shows best at 1,023,999 / 1024 = 999.999 K,
  // which stays 999.9 KB where rounding would give 1000.0.
  const struct {
    ULONGLONG rate;
    DWORD kilo;
    const char16_t* text;
  } cases[] = {
      {1536000, 1024, u"(1.5 MB/s)      "},   // 1500 K
      {1029120, 1024, u"(1.0 MB/s)      "},   // 1005 K: the decimal is cut, not rounded
      {512000, 1024, u"(500.0 KB/s)      "},  // 500 K
      {1023999, 1024, u"(999.9 KB/s)      "},
      {1500000, 1000, u"(1.5 MB/s)      "},
      {999, 1000, u"(0.9 KB/s)      "},
      {~0ULL, 1024, u"(18014398509481.9 MB/s)      "},  // the largest rate, 2^64 - 1 bytes a second
      {~0ULL, 1000, u"(18446744073709.5 MB/s)      "},
  };
  for (const auto& c : cases) {
    gdwKiloDivisor = c.kilo;
    char text[40];
    uiFormatRate(text, c.rate);
    // The text comes as single bytes; widening them one by one is enough because it is plain
    // ASCII.
    std::u16string wide(text, text + std::strlen(text));
    EXPECT_EQ(std::u16string(c.text), wide) << c.rate;
  }
}

// A caller may report any 64-bit size or count (an archive may claim an entry of 2^63 - 1
// bytes): the percentage, the time left and the rate say what the figures say, never wrap.
TEST_F(Progress, ExtremeSizesAndCountsKeepTheirMeaning) {
  constexpr LONGLONG kMax = INT64_MAX, kMin = INT64_MIN;
  struct Step {
    double seconds;  // passed before the call
    ProgressMode mode;
    LONGLONG value;
  };
  // Figures at the limits of the types. kMax / 2 + 1 is 2^62, just over half of 2^63 - 1, so the
  // cut percentage is 50 and not 49. Two bytes in a second would leave far more seconds than 32
  // bits hold; 1193046:28:15 is 4,294,967,295 s, the largest 32-bit count. kMin has no positive
  // counterpart in a LONGLONG, so taking it back cannot be done by simply negating it.
  const struct {
    const char* what;
    LONGLONG total;
    std::vector<Step> steps;
    const char16_t* percent;
    const char16_t* shown;  // a text on the row after the steps, or null
  } cases[] = {
      {"the whole of the largest size in a second", kMax, {{1, ProgressMode::AddBytes, kMax}}, u"99%", u"Left: 00:00"},
      {"its rate", kMax, {{1, ProgressMode::AddBytes, kMax}}, u"99%", u"(9007199254740."},
      {"half of it", kMax, {{0, ProgressMode::AddBytes, kMax / 2 + 1}}, u"50%", nullptr},
      {"the largest size twice on a total of 1", 0, {{0, ProgressMode::AddBytes, kMax}, {0, ProgressMode::AddBytes, kMax}}, u"99%", nullptr},
      {"the largest size twice, a second apart", kMax, {{1, ProgressMode::AddBytes, kMax}, {1, ProgressMode::AddBytes, kMax}}, u"99%", u"(18014398509481."},
      {"two bytes of the largest size in a second", kMax, {{1, ProgressMode::AddBytes, 2}}, u" 0%", u"Left: 1193046:28:15"},
      {"files of the largest size counted without bytes", kMax, {{0, ProgressMode::CountFile, kMax}, {0, ProgressMode::CountFile, kMax}}, u"99%", nullptr},
      {"an item past the largest count", kMax, {{0, ProgressMode::AddBytes, kMax}, {0, ProgressMode::ItemDone, 0}}, u"99%", nullptr},
      {"the largest size taken back twice", kMax, {{0, ProgressMode::TakeBackBytes, kMax}, {0, ProgressMode::TakeBackBytes, kMax}}, u" 0%", nullptr},
      {"the smallest figure taken back", kMax, {{0, ProgressMode::AddBytes, kMax}, {0, ProgressMode::TakeBackBytes, kMin}}, u"99%", nullptr},
      {"the smallest figure added", kMax, {{0, ProgressMode::TakeBackBytes, kMax}, {0, ProgressMode::AddBytes, kMin}}, u" 0%", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowProgress(ProgressMode::Start, c.total);
    for (const Step& s : c.steps) {
      advanceSeconds(s.seconds);
      ShowProgress(s.mode, s.value);
    }
    EXPECT_EQ(c.percent, consoleText(gyMsg, 34, 3));
    if (c.shown) {
      EXPECT_GE(findOnRow(gyMsg, c.shown), 0) << wideToUtf8(rowText(gyMsg));
    }
    ShowProgress(ProgressMode::End, 0);
  }
}

TEST_F(Progress, TheRateNeedsMoreThan95Columns) {
  for (SHORT cols : {SHORT(95), SHORT(96)}) {
    openSized(cols, 30);
    // The fake tick is put in again after openSized, so that the second that advanceSeconds adds
    // is the one the line measures.
    gProgressClockHooks.ticks = fakeTicks;
    ShowProgress(ProgressMode::Start, 100000000);
    advanceSeconds(1);
    ShowProgress(ProgressMode::AddBytes, 1536000);
    EXPECT_EQ(cols == 96, findOnRow(gyMsg, u"(1.5 MB/s)") == 69) << cols << " columns";
    ShowProgress(ProgressMode::End, 0);
  }
}

TEST_F(Progress, TheCompletionPromptWaitsForAKey) {
  gProgressOptions.fCompletionPrompt = 1;
  ShowProgress(ProgressMode::Start, 10);
  // The lambda returns 1 so that whenShown has a result to hand back once the key has ended the
  // prompt. The prompt is looked up in shown, because the row itself is already blank by then.
  int done = whenShown([] { ShowProgress(ProgressMode::End, 4); return 1; }, gyMsg, u"Done: Press any key", u"x");
  EXPECT_EQ(1, done);
  EXPECT_EQ(0, int(shown[gyMsg].find(u"Done: Press any key")));
  EXPECT_EQ(u"Time: 00:00", shown[gyMsg].substr(40, 11)) << "the final time stays beside it";
  EXPECT_EQ(std::u16string(gnCols, u' '), rowText(gyMsg));
}

TEST_F(Progress, BusyModeRedrawsATimedLine) {
  ShowProgress(ProgressMode::Start, 100);
  ShowProgress(ProgressMode::AddBytes, 40);
  // The row is wiped first, so a 40% found afterwards can only have been drawn by SetBusy.
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  SetBusy(1);
  EXPECT_EQ(u"40%", consoleText(gyMsg, 34, 3));
  EXPECT_EQ(DWORD(TBPF_NORMAL), gTaskbarState) << "not indeterminate while the line runs";
  SetBusy(0);
  ShowProgress(ProgressMode::End, 0);
}

TEST_F(Progress, ThePriorSamplesOfTheEstimator) {
  EstimatorStart(3, 1000);
  // No file is done yet, so the sums hold nothing but what EstimatorStart puts in. Its prior
  // samples keep them above 0 from the beginning.
  const PROGRESSESTIMATE& e = gProgressEstimate;
  ASSERT_EQ(1, e.fActive);
  EXPECT_DOUBLE_EQ(9.5367431640625e-07 + 3.71079500547179e-11, e.dSw);
  EXPECT_DOUBLE_EQ(0.009961089494163425, e.dSx);
  EXPECT_DOUBLE_EQ(2673909.6006225683, e.dSxx);
  EXPECT_DOUBLE_EQ(4.76837158203125e-09 + 9.518189189035141e-11, e.dSt);
  EXPECT_DOUBLE_EQ(0.025550194552529184, e.dSxt);
}

TEST_F(Progress, TenFilesOf100MiBTakingASecondEach) {
  const double size = 100.0 * 1048576;
  EstimatorStart(10, 10 * size);
  for (int i = 0; i < 5; ++i) {
    advanceSeconds(1);
    EstimatorFileDone(size, 1);
  }
  // Five of the ten files are done at a second each, so five are left; the answer is in whole
  // seconds, hence the tolerance of 1.
  EXPECT_NEAR(5.0, double(EstimateSecondsLeft()), 1.0);
  // Half of the sixth file is through after half a second: the partial sample agrees.
  advanceSeconds(0.6);
  // The bytes of the running file are set by hand: 0.6 of a file in 0.6 s fits the pace of a
  // second each, and 10 - 5.6 = 4.4 files remain.
  gProgressEstimate.dIntervalBytes = size * 0.6;
  EXPECT_NEAR(4.4, double(EstimateSecondsLeft()), 1.0);
}

TEST_F(Progress, TheEstimateStopsAt99Hours) {
  // At about one byte a second the real figure would be enormous; the limit is 99:59:59, which is
  // 99 * 3600 + 59 * 60 + 59 = 359,999 s.
  EstimatorStart(1e9, 1e15);
  advanceSeconds(1000);
  EstimatorFileDone(1, 1);
  EXPECT_EQ(359999u, EstimateSecondsLeft());
}

TEST_F(Progress, SkippedFilesLeaveTheFiguresOnce) {
  EstimatorStart(4, 400);
  EstimatorFileSkipped(100);
  EstimatorFileSkipped(100);  // the same interval: counted once
  EXPECT_EQ(3.0, gProgressEstimate.dFilesLeft);
  EXPECT_EQ(300.0, gProgressEstimate.dBytesLeft);
  EstimatorFileDone(100, 1);  // already counted: no sample, a new interval
  EXPECT_EQ(3.0, gProgressEstimate.dFilesLeft);
  // The EstimatorFileDone call has opened a new interval, so this skip counts again: 500 bytes
  // from the 300 left stop at 0.
  EstimatorFileSkipped(500);
  EXPECT_EQ(0.0, gProgressEstimate.dBytesLeft) << "never below 0";
}

TEST_F(Progress, WithoutACounterTheEstimatorStaysInactive) {
  gProgressClockHooks.frequency = noFrequency;
  EstimatorStart(10, 1000);
  EXPECT_EQ(0, gProgressEstimate.fActive);
  EXPECT_EQ(0u, EstimateSecondsLeft());
}

}  // namespace
