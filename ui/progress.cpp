// The progress line: bar, percentage, elapsed time, time left and rate; and the time-left
// estimator that the tagged copy and move feed.
#include "ui/progress.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/time.h"
#include "ui/busy.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/services.h"

PROGRESSOPTIONS gProgressOptions;
PROGRESSCLOCKHOOKS gProgressClockHooks = {};
int gfProgressRunning = 0;
PROGRESSESTIMATE gProgressEstimate;

namespace {

constexpr int kBarCells = 33;
constexpr int kNoPercent = 200;
constexpr int kRateSteps = 60;
constexpr double kSampleBias = 1048576.0;
constexpr DWORD kMostSecondsLeft = 359999;  // 99:59:59
constexpr WORD kPercentColumn = 34;
constexpr WORD kTimeColumn = 40;
constexpr WORD kRateEnd = 85;

struct RateStep {
  LONGLONG bytes;
  DWORD seconds;
};

// The line's state, reset at the start and at the end of every run.
struct ProgressLine {
  LONGLONG total = 1;
  LONGLONG done = 0;
  LONGLONG expected = 1;
  LONGLONG bytesDone = 0;
  LONGLONG sinceDisplay = 0;
  int lastPercent = kNoPercent;
  DWORD elapsed = 0;
  DWORD startTicks = 0;  // the tick (milliseconds) of the start
  DWORD shownSeconds = 0;
  RateStep steps[kRateSteps] = {};  // newest first
  int nSteps = 0;
};
ProgressLine gLine;


// The figures take any 64-bit size or count a caller reports (an archive may claim entries of
// 2^63 - 1 bytes): sums and differences stop at the ends of the range instead of wrapping.
LONGLONG plus(LONGLONG a, LONGLONG b) {
  LONGLONG r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
LONGLONG minus(LONGLONG a, LONGLONG b) {
  LONGLONG r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? INT64_MAX : INT64_MIN;
}
// Seconds as the line shows them: a figure beyond the 32-bit range (or not a number) is cut.
DWORD wholeSeconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return seconds >= 4294967295.0 ? 0xFFFFFFFFu : DWORD(seconds);
}

LONGLONG counterNow() {
  LARGE_INTEGER now{};
  gProgressClockHooks.counter(&now);
  return now.QuadPart;
}

double intervalSeconds() {
  const PROGRESSESTIMATE& e = gProgressEstimate;
  return double(counterNow() - e.llIntervalStart) / double(e.llFrequency);
}

void addSample(PROGRESSESTIMATE& e, double x, double t, double c) {
  double w = c / (x + kSampleBias);
  e.dSw += w;
  e.dSx += w * x;
  e.dSxx += w * x * x;
  e.dSt += w * t;
  e.dSxt += w * x * t;
}

void formatClock(char* dest, size_t size, const char* label, DWORD seconds, const char* tail) {
  DWORD h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h)
    std::snprintf(dest, size, "%s: %u:%02u:%02u%s", label, unsigned(h), unsigned(m), unsigned(s), tail);
  else
    std::snprintf(dest, size, "%s: %02u:%02u%s", label, unsigned(seconds / 60), unsigned(s), tail);
}

void drawPercent(int percent) {
  WCHAR bar[kBarCells + 6];
  int lines = percent / 3;
  for (int i = 0; i < kBarCells; ++i) bar[i] = i < lines ? 0x2500 : 0x25A0;
  std::fill(bar + kBarCells, bar + kBarCells + 5, u' ');
  conPutTextWN(gyMsg, 0, bar, kBarCells + 5, gAttrFrames);
  char text[8];
  std::snprintf(text, sizeof text, "%2d%%", percent);
  conPutText(gyMsg, kPercentColumn, text, gAttrFrames);
  uiTaskbarValue(percent);
}

// The time texts; `value` is the call's value (the rate is shown only for calls above 1).
void drawTimes(ProgressMode mode, LONGLONG value, bool end, int percent) {
  ProgressLine& p = gLine;
  if (mode == ProgressMode::AddBytes || mode == ProgressMode::CountFile || mode == ProgressMode::ItemDone) {
    // Whole seconds since the start, not the seconds the tick's count crossed: a start just before
    // the tick's next second would otherwise count a second after a few milliseconds, and the rate
    // and time left of that "second" would stand for the next whole one.
    p.elapsed = (gProgressClockHooks.ticks() - p.startTicks) / 1000;
  }
  if (p.elapsed == p.shownSeconds && !end) return;
  p.shownSeconds = p.elapsed;

  char left[32] = "";
  double rate = 0;
  if (p.elapsed >= 1) {
    DWORD secondsLeft = 0;
    if (!end) {
      if (p.sinceDisplay > 1) {
        int kept = std::min(p.nSteps, kRateSteps - 1);  // the oldest of 60 drops out
        std::move_backward(p.steps, p.steps + kept, p.steps + kept + 1);
        p.steps[0] = {p.sinceDisplay, p.elapsed};
        p.nSteps = kept + 1;
        double sum = 0;
        for (int i = 0; i < p.nSteps; ++i) sum += double(p.steps[i].bytes);
        // Every stored step was drawn at its own second, so the span is never 0; a guard all the same.
        DWORD span = p.nSteps >= 2 ? p.elapsed - p.steps[p.nSteps - 1].seconds : p.elapsed;
        rate = sum / double(span ? span : p.elapsed);
      } else if (percent > 0) {
        secondsLeft = DWORD(std::min<ULONGLONG>(ULONGLONG(p.elapsed) * 100 / unsigned(percent) - p.elapsed + 1, 0xFFFFFFFFu));
      } else {
        rate = std::max(double(p.sinceDisplay) / p.elapsed, 1.0);
      }
      if (rate > 0) {
        LONGLONG rest = minus(p.expected, p.bytesDone);
        secondsLeft = rest > 0 ? wholeSeconds(double(rest) / rate) : 0;
      }
      if (gProgressEstimate.fActive) secondsLeft = EstimateSecondsLeft();
    }
    formatClock(left, sizeof left, "Left", secondsLeft, " ");
    p.sinceDisplay = 0;
  }
  char timeText[40], line[80];
  formatClock(timeText, sizeof timeText, "Time", p.elapsed, "");
  std::snprintf(line, sizeof line, "%s  %-16s", timeText, left);
  conPutText(gyMsg, kTimeColumn, line, gAttrFrames);
  if (value > 1 && rate > 0 && gnCols > 95) {
    char rateText[40];
    uiFormatRate(rateText, rate >= 0x1p64 ? ~0ULL : ULONGLONG(rate));
    WORD col = WORD(kTimeColumn + std::strlen(line));
    if (col < kRateEnd) {
      rateText[std::min<size_t>(std::strlen(rateText), kRateEnd - col)] = 0;
      conPutText(gyMsg, col, rateText, gAttrFrames);
    }
  }
}

void showPercent(ProgressMode mode, LONGLONG value, bool end = false) {
  ProgressLine& p = gLine;
  const __int128 share = __int128(std::max<LONGLONG>(p.done, 0)) * 100 / p.total;
  int percent = end ? 100 : int(std::min<__int128>(share, 99));
  if (percent != p.lastPercent || end) {
    p.lastPercent = percent;
    drawPercent(percent);
  }
  if (gProgressOptions.fTiming) drawTimes(mode, value, end, percent);
}

void startLine(LONGLONG total) {
  gLine = ProgressLine{};
  gLine.total = gLine.expected = total > 0 ? total : 1;
  gProgressEstimate.fActive = 0;
  gfCopyUnencryptedAll = 0;
  gfCopyDecryptedAll = 0;
  ForgetEncryptionVolume();
  conClearBox(gyMsg, 33, gyMsg, WORD(gnCols - 1), gAttrFrames);
  drawPercent(0);
  uiPutKeyLabel(gyMsg, WORD(gnCols - 11), 0, 3, 27, u"Esc Cancel");
  if (gProgressOptions.fTiming) {
    gLine.startTicks = gProgressClockHooks.ticks();
    gfProgressRunning = 1;
  }
  SetTaskbarState(TBPF_NORMAL);
  uiTaskbarValue(1);
  gLine.lastPercent = kNoPercent;
  showPercent(ProgressMode::Start, total);
}

void endLine(LONGLONG value) {
  conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
  gfProgressRunning = 0;
  gProgressEstimate.fActive = 0;
  if (gTaskbarState != TBPF_PAUSED) uiTaskbarSet(TBPF_NOPROGRESS);
  showPercent(ProgressMode::End, value, true);
  if (value == 4 && gProgressOptions.fCompletionPrompt) {
    conClearBox(gyMsg, 19, gyMsg, 39, gAttrFrames);
    conPutText(gyMsg, 0, "Done: Press any key", gAttrFrames);
    uiBeep();
    kbdGetKey(0, 0);
  }
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  gLine = ProgressLine{};
}

}  // namespace

void uiSetProgressTiming(bool shown) { gProgressOptions.fTiming = shown; }

void uiSetCompletionPrompt(bool ask) { gProgressOptions.fCompletionPrompt = ask; }

ProgressAside::ProgressAside() : running_(gfProgressRunning) { gfProgressRunning = 0; }

ProgressAside::~ProgressAside() { gfProgressRunning = running_; }

void SetTaskbarState(DWORD state) {
  if (gTaskbarState == state || (gTaskbarState == TBPF_PAUSED && state != TBPF_NORMAL)) return;
  uiTaskbarSet(state);
}

void ShowProgress(ProgressMode mode, LONGLONG value) {
  ProgressLine& p = gLine;
  switch (mode) {
    case ProgressMode::Start: startLine(value); break;
    case ProgressMode::AddBytes:
      p.done = plus(p.done, value);
      p.bytesDone = plus(p.bytesDone, value);
      p.sinceDisplay = plus(p.sinceDisplay, value);
      gProgressEstimate.dIntervalBytes += double(value);
      showPercent(mode, value);
      break;
    case ProgressMode::Redraw:
      p.lastPercent = kNoPercent;
      SetTaskbarState(TBPF_NORMAL);
      uiTaskbarValue(1);
      showPercent(mode, value);
      break;
    case ProgressMode::TakeBackBytes:
      p.done = minus(p.done, value);
      p.bytesDone = minus(p.bytesDone, value);
      gProgressEstimate.dIntervalBytes = std::max(gProgressEstimate.dIntervalBytes - double(value), 0.0);
      showPercent(mode, value);
      break;
    case ProgressMode::End: endLine(value); break;
    case ProgressMode::CountFile: {
      LONGLONG counted = std::max<LONGLONG>(value, 65535);
      p.done = plus(p.done, counted);
      p.expected = minus(p.expected, counted);
      EstimatorFileSkipped(double(value));
      showPercent(mode, value);
      break;
    }
    case ProgressMode::ItemDone:
      if (p.expected > 1) --p.expected;
      p.done = plus(p.done, 1);
      EstimatorFileSkipped(0);
      showPercent(mode, value);
      break;
  }
}

void uiFormatRate(char* dest, ULONGLONG bytesPerSecond) {
  ULONGLONG k = gdwKiloDivisor ? gdwKiloDivisor : 1024;
  const bool mega = bytesPerSecond / k >= 1000;
  const char* unit = mega ? "M" : "K";
  if (mega) k *= 1000;
  // One decimal, the first decimal of the true quotient cut off, never rounded (worked out
  // without multiplying the rate, which may be near the top of its range).
  const ULONGLONG tenths = bytesPerSecond / k * 10 + bytesPerSecond % k * 10 / k;
  std::sprintf(dest, "(%llu.%llu %sB/s)      ", (unsigned long long)(tenths / 10), (unsigned long long)(tenths % 10), unit);
}

// ---- The estimator ----

void EstimatorStart(double files, double bytes) {
  PROGRESSESTIMATE& e = gProgressEstimate;
  e = PROGRESSESTIMATE{};
  LARGE_INTEGER frequency{};
  if (!gProgressClockHooks.frequency(&frequency) || frequency.QuadPart == 0) return;
  e.llFrequency = frequency.QuadPart;
  e.llIntervalStart = counterNow();
  e.dFilesLeft = files;
  e.dBytesLeft = bytes;
  addSample(e, 0, 0.005, 1);
  addSample(e, 268435456.0, 2.565, 0.01);
  e.fActive = 1;
}

void EstimatorFileDone(double size, int copied) {
  PROGRESSESTIMATE& e = gProgressEstimate;
  if (!e.fActive) return;
  if (!e.fCounted) {
    addSample(e, copied ? size : 0, intervalSeconds(), 1);
    e.dFilesLeft = std::max(e.dFilesLeft - 1, 0.0);
    e.dBytesLeft = std::max(e.dBytesLeft - size, 0.0);
  }
  RestartProgressTimer();
}

void EstimatorFileSkipped(double size) {
  PROGRESSESTIMATE& e = gProgressEstimate;
  if (!e.fActive || e.fCounted) return;
  e.dFilesLeft = std::max(e.dFilesLeft - 1, 0.0);
  e.dBytesLeft = std::max(e.dBytesLeft - size, 0.0);
  e.fCounted = 1;
}

void RestartProgressTimer() {
  PROGRESSESTIMATE& e = gProgressEstimate;
  if (!e.fActive) return;
  e.llIntervalStart = counterNow();
  e.dIntervalBytes = 0;
  e.fCounted = 0;
}

DWORD EstimateSecondsLeft() {
  PROGRESSESTIMATE s = gProgressEstimate;  // the provisional sample goes into a copy only
  if (!s.fActive) return 0;
  double c = std::min(s.dBytesLeft, s.dIntervalBytes);
  double t = intervalSeconds();
  if (c > 0 && t > 0.5) addSample(s, c, t, 1);
  double d = s.dSw * s.dSxx - s.dSx * s.dSx;
  if (d <= 0) return 0;
  double b = (s.dSt * s.dSxx - s.dSxt * s.dSx) / d;
  double a = b >= 0 ? (s.dSxt * s.dSw - s.dSt * s.dSx) / d : s.dSxt / s.dSxx;
  if (a >= 0) {
    b = std::max(b, 0.0);
  } else {
    b = s.dSt / s.dSw;
    a = 0;
  }
  double seconds = (s.dBytesLeft - c) * a + s.dFilesLeft * b;
  if (!(seconds >= 0)) return 0;  // below 0, or no number at all
  return DWORD(std::min(seconds, double(kMostSecondsLeft)) + 0.999);
}
