// Busy mode and the clock thread.
//
// Long operations bracket their work with SetBusy(1) ... SetBusy(0); the levels nest. While busy,
// the clock thread turns a spinner in the four corners of the main frame, polls the keyboard and
// raises gfAbort on Esc (operations test it between items) and shows the taskbar button as busy.
// Outside busy mode the same thread keeps the clock and the date up to date, notices a new day,
// watches the terminal's size, blinks the macro marks and counts down the error box's automatic
// answer.
//
// Sharing: the flags below are the only state the two threads share besides the console input
// and the cells the clock thread owns (clock, date, corners, the mark cells, the count-down). The
// hand-over at the end of busy mode is ordered by two full barriers: SetBusy(0) clears gfBusy and
// then reads gfClockDrawing; the clock thread sets gfClockDrawing and then reads gfBusy again, so
// the corner restore never interleaves with a spinner frame. The clock thread is paused only at
// its safe point between passes (threadPausePoint), never inside a drawing call.
#pragma once

#include <atomic>

#include "platform/wintypes.h"

// Nesting depth; written by the main thread only.
extern std::atomic<WORD> gBusyDepth;
// Busy mode is on; written by the main thread, read by the clock thread and the key readers.
extern std::atomic<int> gfBusy;
// Esc was pressed during the operation: set by the clock thread (and by operations that stop
// themselves), cleared by SetBusy at the first level and at the end.
extern std::atomic<int> gfAbort;
// Plain stores and one exchange on gfAbort, for the code outside ui that raises or clears it: an
// operation that stops itself or whose user chose Cancel raises it; a new run clears it so that an
// Esc of an earlier one does not end it; uiTakeAbort gives the flag as it was and clears it.
void uiRaiseAbort();
void uiClearAbort();
int uiTakeAbort();
// The timed automatic refresh of the information screen or a file window runs: while it is set any
// key raises gfAbort, and an Esc does not interrupt directory listings (those windows set it through
// uiSetAutoRefresh).
extern std::atomic<int> gfAutoRefresh;
void uiSetAutoRefresh(int on);
// The clock thread is drawing a spinner frame.
extern std::atomic<int> gfClockDrawing;
// The last state given to the taskbar (TBPF_*), so that the same state is not set twice.
extern DWORD gTaskbarState;

// The clock thread: its handle (created once) and whether it runs (1) or is paused (0).
extern HANDLE ghClockThread;
extern std::atomic<int> gfClockRunning;
// Passes the clock thread has made (the tests wait on it).
extern std::atomic<unsigned> gnClockPasses;

// State of the windows above the console layer that busy mode and the clock read; the windows and
// the settings readers set it (the clock's through the setters below).
extern std::atomic<int> gfFindLogRunning;  // Find and Log runs (it polls Esc itself)
extern std::atomic<int> gfClockShown;      // the screen shows the clock at its top right
extern std::atomic<int> gfDateLine;        // the screen has a date line (viewer, compare, execute)
extern std::atomic<BYTE> gbDateLineOffset;  // rows the date line stands above row 1
extern std::atomic<BYTE> gAttrClock;       // the clock's colour
void uiSetClockShown(int shown);
void uiSetDateLine(int dateLine);
void uiSetClockAttr(BYTE attr);
// When the date changed, the clock thread calls gWindowHooks.advanceTodayFilters (ui/hooks.h).

// Begins (1) or ends (0) one level of busy mode. An end at depth 0 still clears the flags and puts
// the last saved corners back.
void SetBusy(int fBegin);
// Ends every level at once (nothing while the automatic refresh runs) and redraws the plain key
// bar.
void ResetBusy();

// Busy mode set aside while the user is asked something (a question, the error box, an error
// line, a prompt's key): every level ends for the wait and comes back, at the depth it had, when
// the object goes out of scope. Meanwhile the clock thread leaves the keyboard to the question
// (one reader of the console at a time) and turns no spinner, the corners show the frame, and no
// key read begins busy mode again, which would draw the progress line over the question. Coming
// back draws a running progress line again: a question sets busy mode aside before it saves what
// it covers, so that it puts that back first and the progress line then stands over it, current.
// The abort flag comes back as the wait found it: an Esc pressed before the question still stops
// the work after it.
class BusyAside {
 public:
  explicit BusyAside(bool wanted = true);
  ~BusyAside();
  BusyAside(const BusyAside&) = delete;
  BusyAside& operator=(const BusyAside&) = delete;

 private:
  WORD depth_;  // the depth to give back; 0 when busy mode was off (or not to be set aside)
  int abort_;   // gfAbort as the wait found it
};
// 1: creates the clock thread the first time and lets it run; 0: pauses it at its safe point and
// returns once it is still.
void SetClockRunning(int run);
// The clock thread's routine.
[[nodiscard]] DWORD ClockThread(LPVOID);
// One pass of the clock thread at the local time `now`, `elapsedMs` after the previous pass;
// returns the milliseconds the thread sleeps before the next pass.
DWORD ClockTick(const SYSTEMTIME& now, DWORD elapsedMs);
// Forgets what the clock drew (the next pass draws everything again).
void ClockForget();

// Sets the taskbar state and remembers it; uiTaskbarValue sets the percentage shown with it.
void uiTaskbarSet(DWORD state);
void uiTaskbarValue(int percent);
