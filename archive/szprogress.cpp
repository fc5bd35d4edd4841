// The engine call on a worker thread, its progress drawn by the command thread.
#include "archive/szprogress.h"

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <thread>

#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/screen.h"

// Runs an engine call on a worker thread while the calling thread draws its progress and polls the
// keyboard. The worker stores figures and item names in the shared record; a drawing loop picks
// them up until the work is done, then joins the worker and returns its result. In lockstep mode
// two counters under the record's lock pair each report with a drawing pass.
std::atomic<bool> gfEngineProgressLockstep{false};

namespace {

// A figure of the engine as the progress line takes it: one beyond the line's signed range is
// its largest.
LONGLONG lineUnits(uint64_t value) { return value > uint64_t(INT64_MAX) ? INT64_MAX : LONGLONG(value); }

}  // namespace

HRESULT SZPROGRESS::setTotal(uint64_t value) {
  completed = 0;
  total = value;
  // Stored last, so a drawing pass that sees it set also reads the new total.
  started = 1;
  if (gfEngineProgressLockstep) awaitDrawn();
  return SZ_S_OK;
}

HRESULT SZPROGRESS::setCompleted(const uint64_t* value) {
  if (isCancelled()) return SZ_E_ABORT;
  if (value && started && *value > completed) completed = *value;
  if (gfEngineProgressLockstep) awaitDrawn();
  return SZ_S_OK;
}

void SZPROGRESS::awaitDrawn() {
  std::unique_lock guard(lock_);
  // With no drawing loop running, nobody would wake this report.
  if (!drawing_) return;
  const uint64_t mine = ++reports_;
  signal_.notify_all();
  signal_.wait(guard, [&] { return drawn_ >= mine || !drawing_; });
}

bool SZPROGRESS::isCancelled() {
  // Latches the abort flag, so the record stays cancelled even if gfAbort is cleared later.
  if (!cancelled && gfAbort) cancelled = 1;
  return cancelled != 0;
}

void SZPROGRESS::showItem(std::u16string name) {
  std::lock_guard guard(lock_);
  item_ = std::move(name);
}

std::u16string SZPROGRESS::takeItem() {
  std::lock_guard guard(lock_);
  return std::move(item_);
}

HRESULT szRunEngineCall(SZPROGRESS& p, int column, const std::function<HRESULT()>& work) {
  HRESULT result = SZ_E_FAIL;
  {
    std::lock_guard guard(p.lock_);
    p.drawing_ = true;
    p.workDone_ = false;
    p.reports_ = p.drawn_ = 0;
  }
  std::thread worker([&] {
    // Runs without the lock, because showItem and awaitDrawn take it themselves.
    const HRESULT r = work();
    std::lock_guard guard(p.lock_);
    result = r;
    p.workDone_ = true;
    p.signal_.notify_all();
  });
  bool lineShown = false;
  uint64_t shown = 0;
  for (;;) {
    uint64_t reports;
    {
      // Every 40 ms, or at once for a report that waits to be drawn.
      std::unique_lock guard(p.lock_);
      p.signal_.wait_for(guard, std::chrono::milliseconds(40), [&] { return p.workDone_ || p.reports_ > p.drawn_; });
      if (p.workDone_) break;
      // Taken before the figures are read: if report 3 arrives while 2 is being drawn, drawn_
      // becomes 2 and report 3 waits for the next pass.
      reports = p.reports_;
    }
    if (p.started && !lineShown) {
      ShowProgress(ProgressMode::Start, lineUnits(p.total.load()));
      lineShown = true;
      shown = 0;
    }
    const uint64_t now = p.completed;
    // The line takes increments: 100 shown and 150 now adds 50. A smaller figure, as after another
    // setTotal, is skipped because the unsigned difference would wrap.
    if (lineShown && now > shown) {
      ShowProgress(ProgressMode::AddBytes, lineUnits(now - shown));
      shown = now;
    }
    const std::u16string item = p.takeItem();
    if (!item.empty() && gxLast > column) {
      const int width = gxLast > column + 25 ? gxLast - column - 1 : 24;
      WCHAR fitted[1100];
      FitPathMiddle(fitted, item.c_str(), std::min(width, 1024));
      conClearBox(gyCmd1, WORD(column), gyCmd1, gxLast, gAttrFrames);
      conPutTextW(gyCmd1, WORD(column), fitted, gAttrHotKey);
    }
    // Esc does not end the loop; the engine learns of it when setCompleted returns SZ_E_ABORT.
    if (!p.cancelled && kbdPoll(1) == 27) {
      p.cancelled = 1;
      uiRaiseAbort();
    }
    std::lock_guard guard(p.lock_);
    p.drawn_ = reports;
    p.signal_.notify_all();
  }
  worker.join();
  {
    std::lock_guard guard(p.lock_);
    p.drawing_ = false;
  }
  if (lineShown) ShowProgress(ProgressMode::End, 0);
  return result;
}
