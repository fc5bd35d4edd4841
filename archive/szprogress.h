// An engine call run on a worker thread while the command thread shows its progress and watches
// for Esc. The engine calls its callbacks from its own threads, so the callbacks only store into
// this record (atomics, and the shown item under its lock); drawing and reading keys stay with
// the command thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "archive/szcom.h"

// Tests and fuzz targets set it: each progress report of the engine then waits until the command
// thread has drawn it, so that the line shows every figure the engine gave, however short the
// call (otherwise the line is drawn every 40 ms and a short call shows none).
extern std::atomic<bool> gfEngineProgressLockstep;

struct SZPROGRESS {
  std::atomic<uint64_t> total{0};
  std::atomic<uint64_t> completed{0};
  std::atomic<int> started{0};
  std::atomic<int> cancelled{0};

  // The engine's progress calls: E_ABORT once cancelled (by Esc or gfAbort), else S_OK.
  [[nodiscard]] HRESULT setTotal(uint64_t value);
  [[nodiscard]] HRESULT setCompleted(const uint64_t* value);
  // Cancelled by Esc or by the clock thread's abort flag.
  bool isCancelled();
  // The item to show next to the banner.
  void showItem(std::u16string name);
  // The item not shown yet, taken (empty when it did not change).
  std::u16string takeItem();

 private:
  friend HRESULT szRunEngineCall(SZPROGRESS& progress, int column, const std::function<HRESULT()>& work);
  // In lockstep, a report waits until a drawing that began after it has ended.
  void awaitDrawn();

  std::mutex lock_;  // guards item_ and the drawing state below
  std::u16string item_;
  std::condition_variable signal_;
  bool drawing_ = false;  // a command thread draws this record's reports
  bool workDone_ = false;
  uint64_t reports_ = 0;  // lockstep reports made
  uint64_t drawn_ = 0;    // the reports made before the last drawing began
};

// Runs `work` on a worker thread and returns its result; meanwhile this thread draws the progress
// line and the item at `column` of the first key-bar row, and Esc sets `cancelled` and gfAbort.
// The progress line is ended when it was started.
[[nodiscard]] HRESULT szRunEngineCall(SZPROGRESS& progress, int column, const std::function<HRESULT()>& work);
