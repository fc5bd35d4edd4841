/*
 * Exercises thread handles: creation, exit codes, nested suspension, stack size and priorities.
 * The thread routines report through atomics or plain variables owned by the test, so a test waits
 * for its thread to end before those locals go away. Suspension is cooperative: a thread stops at
 * a pause point or before its start, and the suspend and resume calls return the count as it was
 * before the call. Priority checks read the kernel's own values from inside the thread and put the
 * process class back afterwards, because it is shared by the whole process.
 */
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/handles.h"
#include "platform/sync.h"
#include "platform/winerror.h"

namespace {

// The flag tells the test whether the routine has run at all, and the 7 comes back as the thread's
// exit code.
DWORD returnSeven(LPVOID started) {
  static_cast<std::atomic<bool>*>(started)->store(true);
  return 7;
}

TEST(Threads, SuspendedStartRunsOnlyAfterResume) {
  std::atomic<bool> started{false};
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0x3000, returnSeven, &started, CREATE_SUSPENDED, &id);
  ASSERT_NE(nullptr, h);
  EXPECT_NE(0u, id);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(h, 20));
  EXPECT_FALSE(started.load()) << "the routine waits behind its start gate";
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(h, &code));
  // A thread that is still held before its start already counts as active, not as finished.
  EXPECT_EQ(STILL_ACTIVE, code);
  // The call returns the count before it was lowered: 1 here, which leaves 0 and lets the routine
  // run.
  EXPECT_EQ(1u, ResumeThread(h));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
  EXPECT_TRUE(started.load());
  ASSERT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(7u, code);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 0)) << "a finished thread stays signalled";
  EXPECT_TRUE(CloseHandle(h));
}

// The count goes 1 at creation, 2 after SuspendThread, 1 after the first ResumeThread and 0 after
// the second. Only the step to 0 starts the routine, so the short wait between the two resumes
// must time out.
TEST(Threads, SuspendCountsNestBeforeTheStart) {
  std::atomic<bool> started{false};
  HANDLE h = CreateThread(nullptr, 0, returnSeven, &started, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(1u, SuspendThread(h)) << "a thread that has not started returns at once";
  EXPECT_EQ(2u, ResumeThread(h));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(h, 10));
  EXPECT_EQ(1u, ResumeThread(h));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
  EXPECT_EQ(0u, ResumeThread(h)) << "resuming a running thread leaves the count at 0";
  EXPECT_TRUE(CloseHandle(h));
}

// A worker that is inside its critical stretch between `busy` going up and down, and honours
// suspension only at its pause point.
struct Worker {
  std::atomic<bool> stop{false};
  std::atomic<bool> busy{false};
  // Goes up by one for each full round, so a change in it proves that the thread is moving.
  std::atomic<long> rounds{0};
};

DWORD workerLoop(LPVOID arg) {
  auto* w = static_cast<Worker*>(arg);
  while (!w->stop) {
    w->busy = true;
    long spin = 0;
    // Reading the atomic on each pass keeps the stretch long enough to be interrupted. A full
    // round gives 1000 / 1000 = 1; if `stop` goes up midway, spin stays below 1000 and the
    // division adds 0.
    for (int i = 0; i < 1000; ++i) spin += w->stop ? 0 : 1;
    w->rounds += spin / 1000;
    w->busy = false;
    // Comes after `busy` has gone down, so a thread held here shows busy as false. A pause point
    // inside the stretch would break the check in the test.
    threadPausePoint();
  }
  return 0;
}

TEST(Threads, SuspendWaitsForThePausePoint) {
  Worker w;
  HANDLE h = CreateThread(nullptr, 0, workerLoop, &w, 0, nullptr);
  ASSERT_NE(nullptr, h);
  while (w.rounds < 10) Sleep(0);
  // Many attempts, so that the suspend request meets the worker at different places in its round.
  for (int attempt = 0; attempt < 50; ++attempt) {
    EXPECT_EQ(0u, SuspendThread(h));
    EXPECT_FALSE(w.busy.load()) << "SuspendThread returned while the thread was inside its work";
    // Read after SuspendThread has returned; from then on the worker must not finish another
    // round.
    long frozen = w.rounds;
    Sleep(0);
    EXPECT_EQ(frozen, w.rounds.load()) << "a suspended thread does not go on";
    EXPECT_EQ(1u, ResumeThread(h));
    // Waiting for a new round makes sure the worker is running again before the next attempt
    // suspends it.
    long resumedAt = w.rounds;
    while (w.rounds == resumedAt) Sleep(0);
  }
  // The worker is resumed at this point, so it can see the flag and leave. The wait that follows
  // must succeed before `w` goes out of scope, since the thread uses it through a pointer.
  w.stop = true;
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
  EXPECT_TRUE(CloseHandle(h));
}

struct SelfSuspend {
  std::atomic<bool> resumed{false};
};

DWORD suspendMyself(LPVOID arg) {
  // Blocks inside the call until the count is back at 0, so the flag below goes up only after the
  // last resume.
  SuspendThread(GetCurrentThread());
  static_cast<SelfSuspend*>(arg)->resumed = true;
  return 0;
}

TEST(Threads, AThreadThatSuspendsItselfWaitsForResume) {
  SelfSuspend s;
  HANDLE h = CreateThread(nullptr, 0, suspendMyself, &s, 0, nullptr);
  ASSERT_NE(nullptr, h);
  // Ours and its own suspension, in either order: the thread is still once this returns.
  DWORD before = SuspendThread(h);
  // 0 means the test's suspension came first, 1 that the thread had already suspended itself.
  // Either way both are counted by the time of the first resume, which therefore returns 2.
  EXPECT_TRUE(before == 0 || before == 1);
  EXPECT_FALSE(s.resumed.load());
  EXPECT_EQ(2u, ResumeThread(h));
  // One of the two suspensions is still in force, so the thread has to stay where it is.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(h, 10));
  EXPECT_FALSE(s.resumed.load());
  EXPECT_EQ(1u, ResumeThread(h));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
  EXPECT_TRUE(s.resumed.load());
  EXPECT_TRUE(CloseHandle(h));
}

DWORD waitForEvent(LPVOID event) {
  return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE) == WAIT_OBJECT_0 ? 1 : 2;
}

TEST(Threads, ClosingARunningThreadLetsItFinish) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE h = CreateThread(nullptr, 0, waitForEvent, go, 0, nullptr);
  ASSERT_NE(nullptr, h);
  // The timeout shows that the thread is still waiting for the event when its handle is closed.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(h, 5));
  EXPECT_TRUE(CloseHandle(h));
  // The handle is gone from the table at once, although the thread behind it has not ended.
  EXPECT_EQ(nullptr, handleLookup(h, HandleKind::Thread));
  EXPECT_TRUE(SetEvent(go));
  EXPECT_TRUE(CloseHandle(go));
}

DWORD useALargeStack(LPVOID) {
  // 96 KiB is 98304 bytes, eight times the 0x3000 (12288) bytes the test asks for, so the routine
  // can finish only on a larger stack than requested.
  volatile char block[96 * 1024];
  memset(const_cast<char*>(block), 1, sizeof block);
  return block[sizeof block - 1];
}

TEST(Threads, SmallStackRequestsAreRaised) {
  HANDLE h = CreateThread(nullptr, 0x3000, useALargeStack, nullptr, 0, nullptr);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(1u, code);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(Threads, ThreadCallsRefuseOtherHandles) {
  // A valid handle of another kind, so the calls must check the kind and not just that the handle
  // exists.
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD code;
  EXPECT_FALSE(GetExitCodeThread(e, &code));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  // Failure is DWORD(-1), because 0 is a valid earlier count.
  EXPECT_EQ(DWORD(-1), SuspendThread(e));
  EXPECT_EQ(DWORD(-1), ResumeThread(nullptr));
  EXPECT_TRUE(CloseHandle(e));
}

// Filled in by the probe thread and read by the test only after that thread has ended, so plain
// ints are enough.
struct PriorityProbe {
  int levelRead = 0;
  int niceAtLowest = 0;
  int childNice = -1;
  int ioClassUnderIdleClass = 0;
  int niceAfterRestore = -1;
};

// Linux keeps the I/O class above the low 13 bits of the value: 3 << 13 is 24576, and shifting it
// back gives 3, the idle class. The 1 selects a single process or thread id.
int ioClassOf(pid_t tid) { return int(syscall(SYS_ioprio_get, 1, tid)) >> 13; }

DWORD reportNice(LPVOID arg) {
  *static_cast<int*>(arg) = getpriority(PRIO_PROCESS, id_t(GetCurrentThreadId()));
  return 0;
}

DWORD probePriorities(LPVOID arg) {
  auto* p = static_cast<PriorityProbe*>(arg);
  pid_t tid = pid_t(GetCurrentThreadId());
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  p->levelRead = GetThreadPriority(GetCurrentThread());
  errno = 0;
  p->niceAtLowest = getpriority(PRIO_PROCESS, id_t(tid));
  // Created while its creator is at the lowest level. Linux threads inherit the nice value of
  // their creator, so the child shows whether the library undoes that.
  HANDLE child = CreateThread(nullptr, 0, reportNice, &p->childNice, 0, nullptr);
  (void)WaitForSingleObject(child, INFINITE);
  (void)CloseHandle(child);
  SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
  p->ioClassUnderIdleClass = ioClassOf(tid);
  // The class belongs to the whole process, so it goes back to normal before the thread ends; a
  // later test expects to find it normal.
  SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  p->niceAfterRestore = getpriority(PRIO_PROCESS, id_t(tid));
  return 0;
}

TEST(Threads, PrioritiesAreRememberedAndLowerTheThread) {
  const int startNice = getpriority(PRIO_PROCESS, id_t(getpid()));
  PriorityProbe p;
  HANDLE h = CreateThread(nullptr, 0, probePriorities, &p, 0, nullptr);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(THREAD_PRIORITY_LOWEST, p.levelRead);
  EXPECT_EQ(3, p.ioClassUnderIdleClass) << "the idle class puts the thread's I/O in the idle class";
  EXPECT_EQ(startNice, p.niceAfterRestore) << "restoring the level never leaves the thread lowered";
  // Raising a priority again needs a privilege on Linux. The checks above hold with or without it;
  // the two below make sense only if the nice value really changed.
  if (p.niceAtLowest == startNice) GTEST_SKIP() << "this process may not raise its priority again, so CPU priority stays";
  EXPECT_GT(p.niceAtLowest, startNice);
  EXPECT_EQ(startNice, p.childNice) << "a new thread starts at the normal level, not at its creator's";
}

DWORD reportLevel(LPVOID arg) {
  *static_cast<int*>(arg) = GetThreadPriority(GetCurrentThread());
  return 0;
}

// A level set through the handle of a thread that has not run yet (no id asked of CreateThread)
// is the level that thread reads once it runs, and the handle reads back.
TEST(Threads, APriorityReachesAThreadBeforeItRuns) {
  // Starts at a level other than the one set below, so the final check passes only if the thread
  // wrote what it read.
  int levelSeen = THREAD_PRIORITY_NORMAL;
  HANDLE h = CreateThread(nullptr, 0, reportLevel, &levelSeen, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(nullptr, h);
  EXPECT_TRUE(SetThreadPriority(h, THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, GetThreadPriority(h));
  EXPECT_EQ(1u, ResumeThread(h));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, INFINITE));
  EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, levelSeen);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(Threads, PriorityCallsCheckTheirArguments) {
  // 5 is not one of the accepted levels, and the refused call must leave the current level as it
  // was.
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 5));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_EQ(THREAD_PRIORITY_NORMAL, GetThreadPriority(GetCurrentThread()));
  EXPECT_FALSE(SetPriorityClass(GetCurrentThread(), IDLE_PRIORITY_CLASS));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(SetPriorityClass(GetCurrentProcess(), 0x1234));
  EXPECT_EQ(NORMAL_PRIORITY_CLASS, GetPriorityClass(GetCurrentProcess()));
}

}  // namespace
