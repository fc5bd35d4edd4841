// The engine call on a worker thread, its progress drawn by the command thread.
#include "archive/szprogress.h"

#include <chrono>
#include <condition_variable>
#include <thread>

#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/screen.h"

HRESULT SZPROGRESS::setTotal(uint64_t value) {
  completed = 0;
  total = value;
  started = 1;
  return SZ_S_OK;
}

HRESULT SZPROGRESS::setCompleted(const uint64_t* value) {
  if (isCancelled()) return SZ_E_ABORT;
  if (value && started && *value > completed) completed = *value;
  return SZ_S_OK;
}

bool SZPROGRESS::isCancelled() {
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
  std::mutex lock;
  std::condition_variable doneSignal;
  bool done = false;
  HRESULT result = SZ_E_FAIL;
  std::thread worker([&] {
    const HRESULT r = work();
    std::lock_guard guard(lock);
    result = r;
    done = true;
    doneSignal.notify_one();
  });
  bool lineShown = false;
  uint64_t shown = 0;
  for (;;) {
    {
      std::unique_lock guard(lock);
      if (doneSignal.wait_for(guard, std::chrono::milliseconds(40), [&] { return done; })) break;
    }
    if (p.started && !lineShown) {
      ShowProgress(0, LONGLONG(p.total.load()));
      lineShown = true;
      shown = 0;
    }
    const uint64_t now = p.completed;
    if (lineShown && now > shown) {
      ShowProgress(1, LONGLONG(now - shown));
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
    if (!p.cancelled && kbdPoll(1) == 27) {
      p.cancelled = 1;
      gfAbort = 1;
    }
  }
  worker.join();
  if (lineShown) ShowProgress(4, 0);
  return result;
}
