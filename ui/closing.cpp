// The close request between the control handler's thread and the main thread.
#include "ui/closing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ui/history.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "platform/console.h"
#include "platform/sync.h"

DWORD gdwCloseWaitMs = 3500;

namespace {

enum State { kIdle, kAsked, kRunning, kDone };
std::atomic<int> gState{kIdle};
std::mutex gDoneLock;  // guards nothing but the wait below
std::condition_variable gDoneWake;

void runWork() {
  gfHistClosing = 1;
  if (gCoreHooks.closeWork) gCoreHooks.closeWork();
  {
    std::lock_guard lock(gDoneLock);
    gState = kDone;
  }
  gDoneWake.notify_all();
}

}  // namespace

void uiConsoleClosing() {
  int expected = kIdle;
  if (!gState.compare_exchange_strong(expected, kAsked)) return;
  // Wake the main thread if it waits for input.
  INPUT_RECORD wake{};
  wake.EventType = MENU_EVENT;
  wake.Event.MenuEvent.dwCommandId = kCloseCommandId;
  DWORD written = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &wake, 1, &written);

  std::unique_lock lock(gDoneLock);
  if (gDoneWake.wait_for(lock, std::chrono::milliseconds(gdwCloseWaitMs), [] { return gState == kDone; })) return;
  lock.unlock();
  expected = kAsked;
  if (!gState.compare_exchange_strong(expected, kRunning)) {
    // The main thread took it up late: give it the rest of the time.
    lock.lock();
    gDoneWake.wait_for(lock, std::chrono::milliseconds(1000), [] { return gState == kDone; });
    return;
  }
  std::unique_lock history(gcsHistory, std::defer_lock);
  if (history.try_lock_for(std::chrono::milliseconds(500))) runWork();
}

void uiServeCloseRequest() {
  int expected = kAsked;
  if (!gState.compare_exchange_strong(expected, kRunning)) return;
  runWork();
  // The handler's thread ends the process; nothing more is done here.
  for (;;) Sleep(1000);
}

void uiCloseRequestReset() {
  gState = kIdle;
  gfHistClosing = 0;
}
