/*
 * Plays a console close request on a second thread and checks which thread does the closing work.
 * uiConsoleClosing first puts a menu record into the console input to wake the main thread. No
 * test answers it, so after the wait the handler's thread calls gCoreHooks.closeWork itself,
 * unless the history lock is held.
 */
#include "ui/closing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/console.h"
#include "ui/history.h"
#include "ui/hooks.h"

namespace {

std::atomic<int> gWorkRuns{0};
std::atomic<bool> gWorkOnHandler{false};
// Set before uiConsoleClosing, as the hook compares its own thread with it.
std::thread::id gHandlerThread;

class CloseRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    conHeadlessReset(80, 25);
    uiCloseRequestReset();
    gWorkRuns = 0;
    // The main thread sits in join and cannot answer, so the wait runs out; 50 ms keeps that
    // short.
    gdwCloseWaitMs = 50;
    gCoreHooks.closeWork = [] {
      ++gWorkRuns;
      gWorkOnHandler = std::this_thread::get_id() == gHandlerThread;
    };
  }
  void TearDown() override {
    gCoreHooks.closeWork = nullptr;
    gdwCloseWaitMs = 3500;
    uiCloseRequestReset();
  }
  static void closeOnHandlerThread() {
    std::thread handler([] {
      gHandlerThread = std::this_thread::get_id();
      uiConsoleClosing();
    });
    handler.join();
  }
};

TEST_F(CloseRequest, TheMainThreadIsWokenAndAskedFirst) {
  closeOnHandlerThread();
  INPUT_RECORD rec{};
  DWORD n = 0;
  ASSERT_TRUE(PeekConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &rec, 1, &n));
  ASSERT_EQ(1u, n) << "a wake-up record for a reader that waits";
  EXPECT_EQ(MENU_EVENT, rec.EventType);
  EXPECT_EQ(kCloseCommandId, rec.Event.MenuEvent.dwCommandId);
  // The main thread did not answer in time: the handler's thread did the work.
  EXPECT_EQ(1, gWorkRuns);
  EXPECT_TRUE(gWorkOnHandler);
  EXPECT_EQ(1, gfHistClosing.load()) << "a failed save is not reported while closing";
  closeOnHandlerThread();
  EXPECT_EQ(1, gWorkRuns) << "once only";
}

TEST_F(CloseRequest, TheListsAreNotReadWhileTheMainThreadChangesThem) {
  // Held across the join: the handler must give up on the lock, since waiting for it without end
  // would hang the test.
  std::unique_lock held(gcsHistory);  // the main thread is in the middle of a change
  closeOnHandlerThread();
  EXPECT_EQ(0, gWorkRuns);
}

TEST_F(CloseRequest, NothingToServeWithoutAClose) {
  uiServeCloseRequest();  // returns at once
  EXPECT_EQ(0, gWorkRuns);
}

}  // namespace
