// The clock thread: clock and date, the busy spinner and Esc polling, the window-change check,
// the macro marks and the error box's count-down. It draws only its own cells and only when
// their text changed; between passes it sleeps 250 ms, 100 ms while busy.
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/screen.h"
#include "ui/hooks.h"
#include "ui/services.h"

HANDLE ghClockThread = nullptr;
std::atomic<int> gfClockRunning{0};
std::atomic<unsigned> gnClockPasses{0};
std::atomic<int> gfClockShown{0};
std::atomic<int> gfDateLine{0};
std::atomic<BYTE> gbDateLineOffset{0};
std::atomic<BYTE> gAttrClock{0x1B};

void uiSetClockShown(int shown) { gfClockShown = shown; }
void uiSetDateLine(int dateLine) { gfDateLine = dateLine; }
void uiSetClockAttr(BYTE attr) { gAttrClock = attr; }

namespace {

constexpr DWORD kIdlePassMs = 250;
constexpr DWORD kBusyPassMs = 100;
constexpr DWORD kClockStack = 0x3000;
constexpr WCHAR kSpinner[4] = {0x2502, u'\\', u'-', u'/'};
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// What the thread last drew; touched by the clock thread only (and by tests that run passes
// while the thread is paused).
struct ClockCells {
  char szClock[16];
  char szDate[16];
  int nMinute = -1;
  int nSpinner = 0;
  bool fBlink = false;      // the mark's blink phase
  bool fMarkShown = false;  // a mark (or its blank phase) stands in the last cell
  bool fCountShown = false;
  DWORD nTimeoutMs = 0;  // milliseconds of the count-down not yet taken off in whole tenths
  int nShownSeconds = -1;
};
ClockCells gClock;

void putCell(WORD row, WORD col, WCHAR c, WORD attr) { conPutTextWN(row, col, &c, 1, attr); }

void drawDate(const SYSTEMTIME& now) {
  if (gfDateLine) {
    char line[40];
    std::snprintf(line, sizeof line, "%s %2d %s, %d", kDayNames[now.wDayOfWeek % 7], now.wDay,
                  kMonthNames[(now.wMonth + 11) % 12], now.wYear);
    conPutText(WORD(1 - gbDateLineOffset), 2, line, gAttrFrames);
  } else if (gfClockShown) {
    WORD col = gScreenState == SCREEN_INFO ? WORD(59 + (gnCols - 80) / 2) : WORD(gxLast - 20);
    conPutText(0, col, gClock.szDate, gAttrClock);
  }
}

void drawClock() {
  // A four-digit year makes the date two cells wider: the clock stands that much further right,
  // where the statistics panel and the information screen put it too (a 12-hour clock's compact
  // suffix then ends in the last column).
  if (gfDateLine)
    conPutText(WORD(1 - gbDateLineOffset), 21, gClock.szClock, gAttrFrames);
  else if (gfClockShown)
    conPutText(0, WORD((gScreenState == SCREEN_INFO ? 68 + (gnCols - 80) / 2 : gxLast - 11) + gScreenOptions.wDateExtra),
               gClock.szClock, gAttrClock);
}

// Steps 1 and 2 of a pass: the clock, once a minute the date, and the start of a new day.
void tickClock(const SYSTEMTIME& now) {
  char text[16];
  uiFormatTime(text, now);
  if (std::strcmp(text, gClock.szClock) == 0) return;
  if (gfBusy && now.wSecond == 1) SetThreadExecutionState(ES_SYSTEM_REQUIRED);
  if (now.wMinute != gClock.nMinute && !(gfBusy && gClock.nSpinner != 0)) {
    gClock.nMinute = now.wMinute;
    char date[16];
    uiFormatDate(date, now);
    if (std::strcmp(date, gClock.szDate) != 0) {
      if (gClock.szDate[0] && gWindowHooks.advanceTodayFilters) gWindowHooks.advanceTodayFilters();
      std::strcpy(gClock.szDate, date);
    }
    drawDate(now);
  }
  std::strcpy(gClock.szClock, text);
  drawClock();
}

// Step 3: while busy, Esc polling and one spinner frame in the four corners.
bool tickBusy() {
  if (!gfBusy || gScreenState == SCREEN_ERROR_BOX || gfFindLogRunning) return false;
  KEYCODE key = kbdPoll(gfAutoRefresh ? 1 : 0);
  if (key == 27 || (key && gfAutoRefresh)) {
    gfAbort = 1;
    if ((KeyLogOpen() || KeysRecording()) && gCommandHooks.keyLogRecorder) gCommandHooks.keyLogRecorder(2, 27, 0, nullptr);
  }
  if (!gfBusy) return true;
  if (gyCmd1 < 2 || gyCmd1 > kGridRows || gxLast >= kGridCols) return true;  // no frame yet
  gfClockDrawing = 1;
  MemoryBarrier();
  if (gfBusy) {
    WCHAR c = kSpinner[gClock.nSpinner];
    for (WORD row : {WORD(gyCmd1 - 1), WORD(1)})
      for (WORD col : {WORD(0), gxLast}) putCell(row, col, c, gAttrTagN);
    gClock.nSpinner = (gClock.nSpinner + 1) % 4;
  } else {
    putCell(gyMsg, gxLast, u' ', gAttrFrames);
  }
  gfClockDrawing = 0;
  return true;
}

// The remaining passes of a repeated macro, in the 11 cells before the mark: written to the
// console only, and taken away by writing the grid's cells back.
void showRepeatCount(bool show) {
  COORD first{SHORT(gxLast - 11), SHORT(gyMsg)}, last{SHORT(gxLast - 1), SHORT(gyMsg)};
  if (show) {
    char text[16];
    uiFormatNumber(text, gnMacroRepeat, "###,###,###");
    CHAR_INFO cells[11];
    for (int i = 0; i < 11; ++i) {
      cells[i].Char.UnicodeChar = WCHAR(static_cast<unsigned char>(text[i]));
      cells[i].Attributes = gAttrHotKey;
    }
    conWriteRect(first, last, cells);
  } else {
    conWriteRect(first, last, &gScreen[size_t(gyMsg) * kGridCols + first.X]);
  }
  gClock.fCountShown = show;
}

// Step 5: the recording and playback marks in the last cell of the message row.
void tickMarks(const SYSTEMTIME& now) {
  WCHAR mark = KeysRecording() ? u'R' : gnMacroKeys ? u'P' : 0;
  if (mark) {
    gClock.fBlink = !gClock.fBlink;
    putCell(gyMsg, gxLast, gClock.fBlink ? mark : u' ', gAttrHotKey);
    gClock.fMarkShown = true;
  } else if (gClock.fMarkShown) {
    putCell(gyMsg, gxLast, u' ', gAttrFrames);
    gClock.fMarkShown = false;
  }
  int digit = now.wSecond % 10;
  bool count = !KeysRecording() && gnMacroKeys && gnMacroRepeat > 0 && ((digit >= 1 && digit <= 3) || (digit >= 6 && digit <= 8));
  if (count || gClock.fCountShown) showRepeatCount(count);
}

// Step 7: the error box's count-down, answered by typing the default letter.
void tickErrorTimeout(DWORD elapsedMs) {
  if (!gErrorOptions.load().bTimeout || gScreenState != SCREEN_ERROR_BOX || !gfTaggedOperation) {
    gClock.nTimeoutMs = 0;
    gClock.nShownSeconds = -1;
    return;
  }
  WORD left = gnErrorTimeout;
  if (left == 0 || !ghConIn) return;
  gClock.nTimeoutMs += elapsedMs;
  WORD tenths = WORD(std::min<DWORD>(gClock.nTimeoutMs / 100, left));
  gClock.nTimeoutMs -= DWORD(tenths) * 100;
  WORD now = WORD(left - tenths);
  gnErrorTimeout = now;
  if (now == 0) {
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.uChar.UnicodeChar = WCHAR(gfTaggedSearch ? gErrorOptions.load().chSearchDefault : gErrorOptions.load().chDefault);
    DWORD written;
    WriteConsoleInputW(ghConIn, &key, 1, &written);
  } else if ((now + 9) / 10 != gClock.nShownSeconds) {
    gClock.nShownSeconds = (now + 9) / 10;
    char text[16];
    std::snprintf(text, sizeof text, "%5ds", gClock.nShownSeconds);
    conPutText(gyErrorTimeout, 48, text, gAttrFrames);
  }
}

}  // namespace

DWORD ClockTick(const SYSTEMTIME& now, DWORD elapsedMs) {
  tickClock(now);
  DWORD pass = tickBusy() ? kBusyPassMs : kIdlePassMs;
  conCheckWindowChanges();
  tickMarks(now);
  tickErrorTimeout(elapsedMs);
  ++gnClockPasses;
  return pass;
}

void ClockForget() { gClock = ClockCells{}; }

DWORD ClockThread(LPVOID) {
  DWORD pass = 0, last = GetTickCount();
  for (;;) {
    threadPausePoint();
    DWORD tick = GetTickCount();
    SYSTEMTIME now;
    GetLocalTime(&now);
    pass = ClockTick(now, tick - last);
    last = tick;
    do {
      Sleep(pass);
    } while (conSelectionActive());
  }
}

void SetClockRunning(int run) {
  if (run) {
    if (!ghClockThread) ghClockThread = CreateThread(nullptr, kClockStack, ClockThread, nullptr, CREATE_SUSPENDED, nullptr);
    if (ghClockThread && !gfClockRunning) {
      ResumeThread(ghClockThread);
      gfClockRunning = 1;
    }
  } else if (gfClockRunning) {
    SuspendThread(ghClockThread);
    gfClockRunning = 0;
  }
}
