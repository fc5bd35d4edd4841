// The progress line of long operations and the time-left estimator.
//
// The line lives on the message row: a bar of 33 cells, the percentage, the elapsed time, the time
// left and on wide screens the transfer rate; the taskbar mirrors the percentage. Callers give the
// total at the start and report bytes or items as they go; the end mode ends the line. The
// percentage never reaches 100 before the end.
//
// The estimator fits seconds per byte and seconds per file by weighted least squares over the
// files already copied (weight 1 / (bytes + 1 MiB)), primed with two virtual samples so that the
// first figures are sensible; the tagged copy and move feed it and its figure replaces the
// rate-based time left while it is active.
//
// Main thread only.
#pragma once

#include "platform/time.h"
#include "platform/wintypes.h"
#include "settings/formats.h"

// The line's options, set by the layers that read the command line and the option file: times
// are shown (the "/QP" start-up option clears it), and the completion prompt (the end with the
// value 4 waits for a key).
struct PROGRESSOPTIONS {
  int fTiming = 1;
  int fCompletionPrompt = 0;
};
extern PROGRESSOPTIONS gProgressOptions;
void uiSetProgressTiming(bool shown);
void uiSetCompletionPrompt(bool ask);
// A timed progress line runs (busy mode redraws it when it begins again).
extern int gfProgressRunning;
// The progress line set aside while a question stands over it: it counts as not running (busy mode
// coming back for the question's keys does not draw it over the question) until the object goes out
// of scope, which gives the flag back as it found it.
class ProgressAside {
 public:
  ProgressAside();
  ~ProgressAside();
  ProgressAside(const ProgressAside&) = delete;
  ProgressAside& operator=(const ProgressAside&) = delete;

 private:
  int running_;  // gfProgressRunning as the question found it
};
// The kilobyte of the rate text is gdwKiloDivisor (settings/formats.h).

// What a call to the line reports; `value` is read as each mode says.
enum class ProgressMode {
  Start,          // a new line: value is the total of units (0 taken as 1)
  AddBytes,       // value bytes were done
  Redraw,         // draw the line again after an interruption
  TakeBackBytes,  // value bytes done before count no more
  End,            // the line is done (value 4: ask for a key when the option says so)
  CountFile,      // a file was counted without byte progress (value: its size)
  ItemDone,       // one item was done
};
// Any 64-bit value is taken: the sums stop at the ends of the range, the time left at 2^32 - 1 s.
void ShowProgress(ProgressMode mode, LONGLONG value);
// Sets the taskbar state unless it is set already, or paused and the new state is not normal.
void SetTaskbarState(DWORD state);

// The estimator's state: weighted sums over samples of x bytes taking t seconds.
struct PROGRESSESTIMATE {
  int fActive;
  int fCounted;  // the current file was already counted in this interval
  double dFilesLeft;
  double dBytesLeft;
  double dIntervalBytes;  // bytes reported since the interval began
  LONGLONG llIntervalStart;
  LONGLONG llFrequency;
  double dSw, dSx, dSxx, dSt, dSxt;
};
extern PROGRESSESTIMATE gProgressEstimate;

// Starts the estimator for a run of files and bytes (inactive without a performance counter).
void EstimatorStart(double files, double bytes);
// A file was copied (or moved without copying, `copied` 0) and took the interval's time.
void EstimatorFileDone(double size, int copied);
// A file was passed over: it leaves the figures without a sample.
void EstimatorFileSkipped(double size);
// Starts a new interval (the next file begins now).
void RestartProgressTimer();
// Seconds left by the fit, at most 359,999 (99:59:59); 0 when nothing can be said.
[[nodiscard]] DWORD EstimateSecondsLeft();

// The clocks the line and the estimator read (milliseconds; counter and its frequency): the
// system's, unless a test puts clocks of its own in their place.
struct PROGRESSCLOCKHOOKS {
  DWORD (*ticks)() = GetTickCount;
  BOOL (*counter)(LARGE_INTEGER* count) = QueryPerformanceCounter;
  BOOL (*frequency)(LARGE_INTEGER* frequency) = QueryPerformanceFrequency;
};
extern PROGRESSCLOCKHOOKS gProgressClockHooks;

// The rate text for bytes per second, as the line shows it (for example "(1.5 MB/s)      ").
void uiFormatRate(char* dest, ULONGLONG bytesPerSecond);
