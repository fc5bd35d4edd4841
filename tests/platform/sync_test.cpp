/*
 * Drives events, critical sections, condition variables, interlocked operations and Sleep, mostly
 * with real threads. The thread routines get a pointer to a struct on the stack of the function
 * that starts them, so that function must wait for its threads before the struct goes out of
 * scope; joinAll does this and closes the handles too. Waits for threads have no time limit, so a
 * lost wake shows as a hanging test rather than a failed check.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/handles.h"
#include "platform/threads.h"
#include "platform/winerror.h"

namespace {

struct Waiters {
  HANDLE event = nullptr;
  std::atomic<int> through{0};
};

// Counts itself only after a successful wait, so through is the number of threads the event has
// released.
DWORD passEvent(LPVOID arg) {
  auto* w = static_cast<Waiters*>(arg);
  if (WaitForSingleObject(w->event, INFINITE) != WAIT_OBJECT_0) return 1;
  ++w->through;
  return 0;
}

std::vector<HANDLE> startWaiters(Waiters& w, int n) {
  std::vector<HANDLE> threads;
  for (int i = 0; i < n; ++i) threads.push_back(CreateThread(nullptr, 0, passEvent, &w, 0, nullptr));
  return threads;
}

void joinAll(const std::vector<HANDLE>& threads) {
  for (HANDLE t : threads) {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
    EXPECT_TRUE(CloseHandle(t));
  }
}

TEST(Events, ManualResetWakesEveryWaiterAndStaysSet) {
  Waiters w;
  w.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, w.event);
  auto threads = startWaiters(w, 4);
  // Threads that reach their wait only after this call pass as well, because the event stays set.
  EXPECT_TRUE(SetEvent(w.event));
  joinAll(threads);
  EXPECT_EQ(4, w.through.load());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(w.event, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(w.event, 0));
  EXPECT_TRUE(ResetEvent(w.event));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(w.event, 0));
  EXPECT_TRUE(CloseHandle(w.event));
}

TEST(Events, AutoResetLetsOneWaiterThroughPerSignal) {
  Waiters w;
  w.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto threads = startWaiters(w, 3);
  // The next signal is sent only once the last has been used: setting an auto-reset event that is
  // still set adds nothing, and two merged signals would leave a waiter, and so joinAll, waiting
  // for ever.
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(SetEvent(w.event));
    while (w.through < n) Sleep(0);
    Sleep(5);  // a second waiter let through by the same signal would show up now
    EXPECT_EQ(n, w.through.load());
  }
  joinAll(threads);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(w.event, 0)) << "the last waiter reset the event";
  EXPECT_TRUE(CloseHandle(w.event));
}

TEST(Events, InitialStateAndTimeOut) {
  HANDLE set = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(set, 0));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(set, 30)) << "an auto-reset event resets when taken";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_TRUE(CloseHandle(set));
}

TEST(Events, RefusedHandlesAndNames) {
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ(nullptr, CreateEventW(nullptr, TRUE, FALSE, u"Global\\x"));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(SetEvent(e)) << "a closed event is gone";
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(e, 0));
}

struct Contender {
  CRITICAL_SECTION* cs;
  // -1 is neither TRUE nor FALSE, so a thread that never ran cannot pass for an answer.
  std::atomic<int> result{-1};
};

DWORD tryEnterOnce(LPVOID arg) {
  auto* c = static_cast<Contender*>(arg);
  c->result = TryEnterCriticalSection(c->cs);
  if (c->result) LeaveCriticalSection(c->cs);
  return 0;
}

// The owner may enter again, so only another thread can show whether the section is held.
int tryFromAnotherThread(CRITICAL_SECTION* cs) {
  Contender c{cs};
  HANDLE h = CreateThread(nullptr, 0, tryEnterOnce, &c, 0, nullptr);
  (void)WaitForSingleObject(h, INFINITE);
  (void)CloseHandle(h);
  return c.result;
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs)) << "the owner may enter again";
  // Three entries less two leaves keep one hold, so the other thread is refused until the third
  // leave.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_EQ(FALSE, tryFromAnotherThread(&cs)) << "still held once";
  LeaveCriticalSection(&cs);
  EXPECT_EQ(TRUE, tryFromAnotherThread(&cs));
  DeleteCriticalSection(&cs);
}

// A queue of numbers handed from producers to consumers that sleep on a condition variable while
// it is empty; every number is taken exactly once and nobody waits past the last one.
struct Handoff {
  // Guards queue, taken and done; sum is atomic because consumers add to it after leaving the
  // section.
  CRITICAL_SECTION cs;
  CONDITION_VARIABLE ready;
  std::vector<int> queue;
  int taken = 0;
  bool done = false;
  std::atomic<long> sum{0};
};

DWORD consume(LPVOID arg) {
  auto& h = *static_cast<Handoff*>(arg);
  for (;;) {
    // The condition is tested again after a wake, as the wake can be spurious or another consumer
    // may have taken the number. An empty queue after the loop means done is set, so numbers still
    // queued are used up before a thread ends.
    EnterCriticalSection(&h.cs);
    while (h.queue.empty() && !h.done) (void)SleepConditionVariableCS(&h.ready, &h.cs, INFINITE);
    if (h.queue.empty()) {
      LeaveCriticalSection(&h.cs);
      return 0;
    }
    int n = h.queue.back();
    h.queue.pop_back();
    ++h.taken;
    LeaveCriticalSection(&h.cs);
    h.sum += n;
  }
}

TEST(ConditionVariable, WakesSleepersWithoutLosingAWakeAndTimesOut) {
  Handoff h;
  InitializeCriticalSection(&h.cs);
  InitializeConditionVariable(&h.ready);
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(CreateThread(nullptr, 0, consume, &h, 0, nullptr));
  for (int n = 1; n <= 2000; ++n) {
    EnterCriticalSection(&h.cs);
    h.queue.push_back(n);
    LeaveCriticalSection(&h.cs);
    WakeConditionVariable(&h.ready);
  }
  EnterCriticalSection(&h.cs);
  // Set inside the section: otherwise a consumer could find done false, miss the wake below and
  // then sleep for ever.
  h.done = true;
  LeaveCriticalSection(&h.cs);
  WakeAllConditionVariable(&h.ready);
  joinAll(threads);
  // The threads have ended, so taken is read without the section. The count and the sum, 2001000,
  // together show a number lost or taken twice.
  EXPECT_EQ(2000, h.taken);
  EXPECT_EQ(2000L * 2001 / 2, h.sum.load());

  EnterCriticalSection(&h.cs);
  SetLastError(0);
  EXPECT_EQ(FALSE, SleepConditionVariableCS(&h.ready, &h.cs, 10));
  EXPECT_EQ(ERROR_TIMEOUT, GetLastError());
  EXPECT_EQ(FALSE, tryFromAnotherThread(&h.cs)) << "the section is held again after the wait";
  LeaveCriticalSection(&h.cs);
  DeleteCriticalSection(&h.cs);
}

struct Counter {
  LONG volatile value = 0;
};

DWORD countUp(LPVOID arg) {
  // A plain increment of a volatile could lose updates between threads; 8 threads of 20000 steps
  // must give 160000.
  for (int i = 0; i < 20000; ++i) InterlockedIncrement(&static_cast<Counter*>(arg)->value);
  return 0;
}

TEST(Interlocked, CountsFromManyThreadsAndReturnsWhatWindowsReturns) {
  Counter c;
  std::vector<HANDLE> threads;
  for (int i = 0; i < 8; ++i) threads.push_back(CreateThread(nullptr, 0, countUp, &c, 0, nullptr));
  joinAll(threads);
  EXPECT_EQ(160000, c.value);

  // Increment and decrement return the new value, the exchanges the old one: v goes 5, 6, 5, 9,
  // 12.
  LONG v = 5;
  EXPECT_EQ(6, InterlockedIncrement(&v));
  EXPECT_EQ(5, InterlockedDecrement(&v));
  EXPECT_EQ(5, InterlockedExchange(&v, 9));
  EXPECT_EQ(9, InterlockedExchangeAdd(&v, 3));
  EXPECT_EQ(12, v);
  EXPECT_EQ(12, InterlockedCompareExchange(&v, 1, 11)) << "no swap when the comparand differs";
  EXPECT_EQ(12, v);
  EXPECT_EQ(12, InterlockedCompareExchange(&v, 1, 12));
  EXPECT_EQ(1, v);
  MemoryBarrier();
}

TEST(Sleep, WaitsAtLeastTheTimeAndZeroYields) {
  Sleep(0);
  auto start = std::chrono::steady_clock::now();
  Sleep(15);
  // Only the lower bound is checked, since the scheduler may wake the thread later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

}  // namespace
