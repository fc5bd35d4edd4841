/*
 * Drives busy mode and the clock's passes by hand: a test sets the global state, calls ClockTick
 * with a made-up time and a pass length in milliseconds, and reads the console cells and flags
 * back. SetBusy raises and lowers a nesting depth, while ClockTick turns the spinner in the frame
 * corners, polls the keyboard and draws the clock, the marks and the error box's countdown. Only
 * the last test lets the real clock thread run. The state is global, so several tests put their
 * settings back at the end.
 */
#include "commands/macros.h"
#include "ui/busy.h"

#include <chrono>
#include <functional>
#include <thread>

#include "common/console_ui_support.h"
#include "platform/sync.h"
#include "settings/formats.h"
#include "ui/errors.h"
#include "ui/hooks.h"
#include "ui/questions.h"
#include "ui/services.h"

namespace {

// Fixture with a known "X" in each corner that the spinner overwrites, so that a test can tell a
// restored corner from a spinner frame or a blank.
class Busy : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    // Marks in the four frame corners: rows gyCmd1 - 1 and 1, columns 0 and gxLast.
    for (WORD row : {WORD(gyCmd1 - 1), WORD(1)})
      for (WORD col : {WORD(0), gxLast}) conPutText(row, col, "X", 0x1B);
  }
  // The four corner cells as one string: left and right of row gyCmd1 - 1, then left and right of
  // row 1.
  std::u16string corners() {
    std::u16string s;
    for (WORD row : {WORD(gyCmd1 - 1), WORD(1)})
      for (WORD col : {WORD(0), gxLast}) s += consoleText(row, col, 1);
    return s;
  }
};

TEST_F(Busy, LevelsNestAndOnlyTheLastEndRestoresTheCorners) {
  for (int i = 0; i < 3; ++i) SetBusy(1);
  EXPECT_EQ(3, gBusyDepth.load());
  EXPECT_EQ(DWORD(TBPF_INDETERMINATE), gTaskbarState);
  EXPECT_EQ(100u, ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 100)) << "busy passes last 100 ms";
  EXPECT_EQ(u"\u2502\u2502\u2502\u2502", corners()) << "the spinner's first frame";
  ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 100);
  EXPECT_EQ(u"\\\\\\\\", corners()) << "the spinner turns";

  // Two ends take the depth from 3 to 1: the flag stays up and the spinner's last frame stays in
  // the corners. Only the third end brings the marks back, with their attribute 0x1B.
  SetBusy(0);
  SetBusy(0);
  EXPECT_EQ(1, gfBusy.load());
  EXPECT_EQ(u"\\\\\\\\", corners());
  SetBusy(0);
  EXPECT_EQ(0, gfBusy.load());
  EXPECT_EQ(u"XXXX", corners()) << "the corners as busy mode found them";
  EXPECT_EQ(0x1B, consoleAttr(1, 0));
  EXPECT_EQ(DWORD(TBPF_NOPROGRESS), gTaskbarState);
  EXPECT_EQ(250u, ClockTick(timeAt(2026, 3, 5, 10, 0, 1), 100)) << "idle passes last 250 ms";
  EXPECT_EQ(u"XXXX", corners());
}

TEST_F(Busy, AnEndAtDepthZeroStillClearsTheFlagsAndTheCorners) {
  SetBusy(1);
  SetBusy(0);
  ClockForget();
  // The flags are raised by hand while the depth is already 0, and one corner is overwritten. The
  // surplus end must not take the depth below 0, yet it still clears both flags and writes the
  // saved corners over the "#".
  gfBusy = 1;
  gfAbort = 1;
  conPutText(1, 0, "#", 0x07);
  SetBusy(0);
  EXPECT_EQ(0, gBusyDepth.load());
  EXPECT_EQ(0, gfBusy.load());
  EXPECT_EQ(0, gfAbort.load());
  EXPECT_EQ(u"XXXX", corners()) << "the last saved corners";
}

TEST_F(Busy, TheErrorBoxKeepsTheTaskbarInTheErrorState) {
  SetBusy(1);
  // With the error box up, the last end must leave TBPF_ERROR rather than the usual
  // TBPF_NOPROGRESS.
  gScreenState = SCREEN_ERROR_BOX;
  SetBusy(0);
  EXPECT_EQ(DWORD(TBPF_ERROR), gTaskbarState);
}

TEST_F(Busy, EscDuringBusyModeRaisesTheAbortFlagInOnePass) {
  SetBusy(1);
  // A pass without input comes first, to show that the flag is raised by the Esc and not by the
  // pass itself.
  ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 100);
  EXPECT_EQ(0, gfAbort.load());
  type(u"\x1b");
  ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 100);
  EXPECT_EQ(1, gfAbort.load());
  EXPECT_EQ(0u, waitingInput()) << "the Esc is used up";
  SetBusy(0);
  EXPECT_EQ(0, gfAbort.load()) << "the end of busy mode clears it";

  SetBusy(1);
  gScreenState = SCREEN_ERROR_BOX;  // the error box reads the keyboard itself
  type(u"\x1b");
  ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 100);
  EXPECT_EQ(0, gfAbort.load());
  EXPECT_EQ(1u, waitingInput());
  gScreenState = SCREEN_NONE;
  SetBusy(0);
}

// The pass empties the console input to look for Esc, so any other key has to be kept: the letter
// moves from the input to the key queue, and kbdGetKey delivers it from there.
TEST_F(Busy, ALetterTypedWhileBusyIsQueuedForLater) {
  SetBusy(1);
  type(u"a");
  ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 100);
  EXPECT_EQ(0, gfAbort.load());
  EXPECT_EQ(0u, waitingInput());
  EXPECT_EQ(1, gnQueuedKeys);
  SetBusy(0);
  EXPECT_EQ('a', kbdGetKey(0, 0)) << "delivered after the operation";
}

TEST_F(Busy, ResetEndsEveryLevelUnlessTheRefreshRuns) {
  SetBusy(1);
  SetBusy(1);
  // While gfAutoRefresh is set, ResetBusy leaves both levels standing; once it is cleared, a
  // single call takes the depth from 2 to 0.
  gfAutoRefresh = 1;
  ResetBusy();
  EXPECT_EQ(2, gBusyDepth.load());
  gfAutoRefresh = 0;
  ResetBusy();
  EXPECT_EQ(0, gBusyDepth.load());
  EXPECT_EQ(0, gfBusy.load());
  EXPECT_EQ(u"XXXX", corners());
}

TEST_F(Busy, TheRecordingMarkBlinksAndGoesAway) {
  // The mark changes with each 250 ms pass, on and then off, so four passes read "R R ".
  gKeyLog.fRecording = 1;
  std::u16string seen;
  for (int pass = 0; pass < 4; ++pass) {
    ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 250);
    seen += consoleText(gyMsg, gxLast, 1);
  }
  EXPECT_EQ(u"R R ", seen);
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyMsg, gxLast) & 0xFF);
  gKeyLog.fRecording = 0;
  // An "R" is put back by hand because the last pass had just blanked the cell. The first pass
  // after the recording clears it, and the "#" shows that this happens only once.
  scribble(gyMsg, gxLast, u"R");
  ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 250);
  EXPECT_EQ(u" ", consoleText(gyMsg, gxLast, 1)) << "the mark is taken away";
  scribble(gyMsg, gxLast, u"#");
  ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 250);
  EXPECT_EQ(u"#", consoleText(gyMsg, gxLast, 1)) << "and the cell is left alone afterwards";
}

TEST_F(Busy, TheRemainingPassesOfAMacroShowOnTheConsoleOnly) {
  gnMacroKeys = 3;
  gnMacroRepeat = 1234;
  ClockTick(timeAt(2026, 3, 5, 10, 0, 2), 250);
  // The number is right-aligned in the 11 cells that end at gxLast - 1, which leaves column gxLast
  // free for the recording mark.
  EXPECT_EQ(u"      1,234", consoleText(gyMsg, WORD(gxLast - 11), 11));
  EXPECT_EQ(u"           ", gridText(gyMsg, WORD(gxLast - 11), 11)) << "not in the grid";
  ClockTick(timeAt(2026, 3, 5, 10, 0, 4), 250);
  EXPECT_EQ(u"           ", consoleText(gyMsg, WORD(gxLast - 11), 11)) << "taken away on seconds 4, 5, 9 and 0";
  gnMacroKeys = 0;
  gnMacroRepeat = 0;
}

TEST_F(Busy, TheClockIsDrawnOnlyWhenItsTextChanges) {
  gfClockShown = 1;
  gf12HourClock = 0;
  gfFourDigitYear = 0;
  gwDateFormat = 1;
  ClockTick(timeAt(2026, 3, 5, 14, 7, 9), 250);
  EXPECT_EQ(u"14:07:09", consoleText(0, WORD(gxLast - 11), 8));
  EXPECT_EQ(u" 3-05-26", consoleText(0, WORD(gxLast - 20), 8)) << "the date beside it";
  // The scribbled cells reveal any drawing: they survive a second pass at 14:07:09 and vanish when
  // the text becomes 14:07:10.
  scribble(0, WORD(gxLast - 11), u"########");
  ClockTick(timeAt(2026, 3, 5, 14, 7, 9), 250);
  EXPECT_EQ(u"########", consoleText(0, WORD(gxLast - 11), 8)) << "the same text is not drawn again";
  ClockTick(timeAt(2026, 3, 5, 14, 7, 10), 250);
  EXPECT_EQ(u"14:07:10", consoleText(0, WORD(gxLast - 11), 8));
  gfClockShown = 0;
}

TEST_F(Busy, AFourDigitYearMovesTheClockRightOfTheDate) {
  gfClockShown = 1;
  gfFourDigitYear = 1;
  gScreenOptions.wDateExtra = 2;
  gwDateFormat = 5;
  // The ten-character date fills columns gxLast - 20 to gxLast - 11 and a blank follows, so the
  // clock starts at gxLast - 9. There " 1:24:44pm" just fits, ending in column gxLast.
  for (int twelve : {0, 1}) {
    SCOPED_TRACE(twelve);
    gf12HourClock = twelve;
    ClockForget();
    ClockTick(timeAt(2026, 12, 15, 13, 24, 44), 250);
    EXPECT_EQ(u"2026-12-15 ", consoleText(0, WORD(gxLast - 20), 11)) << "the date whole, a blank after it";
    EXPECT_EQ(twelve ? u" 1:24:44pm" : u"13:24:44", consoleText(0, WORD(gxLast - 9), twelve ? 10 : 8));
  }
  gfClockShown = 0;
  gf12HourClock = gfFourDigitYear = 0;
  gScreenOptions.wDateExtra = 0;
  gwDateFormat = 1;
}

TEST_F(Busy, TheDateLineOfTheViewerScreens) {
  gfDateLine = 1;
  gbDateLineOffset = 0;
  ClockTick(timeAt(2026, 1, 5, 9, 30, 0, 1), 250);
  // Day and hour are padded with a blank to two places. The date takes columns 2 to 17 and the
  // time starts at column 21.
  EXPECT_EQ(u"Mon  5 Jan, 2026", consoleText(1, 2, 16));
  EXPECT_EQ(u" 9:30:00", consoleText(1, 21, 8));
  gfDateLine = 0;
}

// Counts the calls of the advanceTodayFilters hook.
int gnNewDays = 0;
void countNewDay() { ++gnNewDays; }

TEST_F(Busy, ANewDayIsPostedOnceAtMidnight) {
  gWindowHooks.advanceTodayFilters = countNewDay;
  gnNewDays = 0;
  // The passes before midnight must not count, the first one included, although no day was seen
  // before it in this test. The call comes with the change from 5 to 6 March, and later passes on
  // the 6th add none.
  ClockTick(timeAt(2026, 3, 5, 23, 59, 58), 250);
  ClockTick(timeAt(2026, 3, 5, 23, 59, 59), 250);
  EXPECT_EQ(0, gnNewDays);
  ClockTick(timeAt(2026, 3, 6, 0, 0, 0), 250);
  EXPECT_EQ(1, gnNewDays);
  ClockTick(timeAt(2026, 3, 6, 0, 0, 1), 250);
  ClockTick(timeAt(2026, 3, 6, 0, 1, 0), 250);
  EXPECT_EQ(1, gnNewDays) << "once";
  gWindowHooks.advanceTodayFilters = nullptr;
}

TEST_F(Busy, TheErrorBoxCountsDownAndTypesTheDefaultAnswer) {
  uiSetErrorOptions({.bTimeout = 2, .chDefault = 'S'});  // 3 seconds
  gfTaggedOperation = 1;
  gScreenState = SCREEN_ERROR_BOX;
  gyErrorTimeout = 20;
  gnErrorTimeout = ErrorTimeoutTenths(2);
  std::u16string seen;
  // Twelve passes of 250 ms make up the 3 seconds. Passes 1, 5, 9 and 12 are sampled: the first
  // three each open a new second, and the last still shows "1s" as the time runs out.
  for (int pass = 1; pass <= 12; ++pass) {
    ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 250);
    if (pass % 4 == 1 || pass == 12) seen += consoleText(20, 48, 6) + u"|";
  }
  EXPECT_EQ(u"    3s|    2s|    1s|    1s|", seen) << "each second right-aligned in five places";
  ASSERT_EQ(1u, waitingInput()) << "the default answer is typed at 0";
  INPUT_RECORD r;
  DWORD n;
  ReadConsoleInputW(ghConIn, &r, 1, &n);
  EXPECT_TRUE(r.Event.KeyEvent.bKeyDown);
  EXPECT_EQ(u'S', r.Event.KeyEvent.uChar.UnicodeChar);
  gfTaggedOperation = 0;
}

// Whatever asks the user something while nested busy work runs sets busy mode aside for its
// whole wait: the clock thread, polling meanwhile, would take the answer's keys and turn the
// spinner. The corners show the frame, and the depth comes back after the answer.
TEST_F(Busy, EveryWaitForAnAnswerSetsBusyModeAside) {
  const struct {
    const char* name;
    std::function<int()> call;
    WORD row;
    std::u16string_view waitFor;
    std::u16string_view keys;
  } cases[] = {
      {"the error box", [] { return ReportError(0, 5, nullptr); }, 8, u"Device:", u"c"},
      {"an error line", [] { return ReportError(0, 50, nullptr); }, gyMsg, u"Error: [50]", u"\r"},
      {"a yes-no question", [] { return int(AskYesNoAll(gyMsg, 0)); }, gyMsg, u"[No]", u"y"},
      {"the cancel question",
       [] {
         gfAbort = 1;
         return AskCancelOperation();
       },
       gyCmd1, u"Cancel operation?", u"n"},
      {"an error text", [] { return int(ShowErrorText(1, "The disk is tired")); }, gyMsg, u"The disk is tired",
       u"\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two levels, so that a wait which brought back only the flag, or a depth of 1, would be
    // noticed.
    SetBusy(1);
    SetBusy(1);
    ClockForget();
    ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 100);
    ASSERT_EQ(u"\u2502\u2502\u2502\u2502", corners()) << "a spinner frame before the question";
    std::u16string during;
    // Starts at -1, so the check for 0 below also fails if the callback never ran.
    int busyDuring = -1;
    // The callback runs once the awaited text stands on its row. The clock passes come before the
    // answer is typed: with busy mode still on they would draw the spinner into the corners.
    whenShown(c.call, c.row, c.waitFor, [&] {
      for (int pass = 0; pass < 2; ++pass) ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 100);
      during = corners();
      busyDuring = gfBusy;
      type(c.keys);
    });
    EXPECT_EQ(u"XXXX", during) << "the frame's corners while it waits";
    EXPECT_EQ(0, busyDuring);
    EXPECT_EQ(2, gBusyDepth.load()) << "busy mode back at its depth";
    EXPECT_EQ(1, gfBusy.load());
    SetBusy(0);
    SetBusy(0);
  }
}

// An Esc pressed while the work ran, before an error box came up, still stops the work once the
// box is answered: the wait does not take the abort flag away.
TEST_F(Busy, AnEscBeforeTheBoxStillStopsTheWorkAfterIt) {
  SetBusy(1);
  gfTaggedOperation = 1;
  gfAbort = 1;
  EXPECT_EQ(ERR_ANSWER_NEXT, whenShown([] { return ReportError(0, 2, nullptr); }, 8, u"Device:", u"n"));
  EXPECT_EQ(1, gfAbort.load());
  EXPECT_EQ(1, gfBusy.load());
  SetBusy(0);
}

TEST_F(Busy, PausingTheClockThreadWaitsForItsSafePoint) {
  SetBusy(1);
  SetClockRunning(1);
  for (int round = 0; round < 20; ++round) {
    // Read before the thread is started, so the loop below ends only after a real pass. Twenty
    // rounds give the pause a chance to fall at different moments of a pass.
    unsigned passes = gnClockPasses;
    SetClockRunning(1);
    while (gnClockPasses == passes) std::this_thread::yield();
    SetClockRunning(0);
    EXPECT_EQ(0, gfClockDrawing.load()) << "never paused inside a spinner frame";
    EXPECT_EQ(0, gfClockRunning.load());
  }
  unsigned still = gnClockPasses;
  // Longer than a busy pass (100 ms) and an idle one (250 ms), so a thread still running would
  // have counted on.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(still, gnClockPasses.load()) << "a paused thread makes no pass";
  SetBusy(0);
}

}  // namespace
