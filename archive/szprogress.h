// An engine call run on a worker thread while the command thread shows its progress and watches
// for Esc. The engine calls its callbacks from its own threads, so the callbacks only store into
// this record (atomics, and the shown item under its lock); drawing and reading keys stay with
// the command thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "archive/szcom.h"

struct SZPROGRESS {
  std::atomic<uint64_t> total{0};
  std::atomic<uint64_t> completed{0};
  std::atomic<int> started{0};
  std::atomic<int> cancelled{0};

  // The engine's progress calls: E_ABORT once cancelled (by Esc or gfAbort), else S_OK.
  HRESULT setTotal(uint64_t value);
  HRESULT setCompleted(const uint64_t* value);
  // Cancelled by Esc or by the clock thread's abort flag.
  bool isCancelled();
  // The item to show next to the banner.
  void showItem(std::u16string name);
  // The item not shown yet, taken (empty when it did not change).
  std::u16string takeItem();

 private:
  std::mutex lock_;  // guards item_
  std::u16string item_;
};

// Runs `work` on a worker thread and returns its result; meanwhile this thread draws the progress
// line and the item at `column` of the first key-bar row, and Esc sets `cancelled` and gfAbort.
// The progress line is ended when it was started.
HRESULT szRunEngineCall(SZPROGRESS& progress, int column, const std::function<HRESULT()>& work);
