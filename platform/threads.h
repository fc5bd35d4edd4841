// Threads: creation, the cooperative suspend, exit codes and priorities.
//
// A thread handle is waitable: it is signalled when the thread has returned from its routine
// (WaitForSingleObject and CloseHandle then reap the system thread). Closing the handle of a
// thread that still runs lets it run on.
//
// Suspending is cooperative. SuspendThread and ResumeThread keep the Windows suspend count, but a
// thread is never stopped at an arbitrary instruction: it might hold the heap's lock or the screen
// output's lock, and the suspender would then hang on it. Instead:
//   - a thread that can be suspended calls threadPausePoint() regularly at a point where it holds
//     no lock (the clock thread: once per tick); while its suspend count is above zero it waits
//     there until it is resumed;
//   - SuspendThread returns only after the thread has arrived at its pause point (or has
//     finished, or has not started yet), so that on return the thread is known to be still;
//   - a thread that suspends itself pauses at once, inside SuspendThread;
//   - a thread that never calls threadPausePoint() keeps SuspendThread waiting: only threads
//     written for it may be suspended.
// CREATE_SUSPENDED is the same count starting at 1: the routine starts when ResumeThread brings
// the count to 0.
#pragma once

#include "platform/wintypes.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;
constexpr DWORD STILL_ACTIVE = 259;

// The calling thread and process, as pseudo-handles that need no closing.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();

// `security` must be null. Stacks below 256 KiB are raised to 256 KiB (the C library needs more
// than the small stacks the program asks for); 0 takes the system default. Fails with NULL.
// Returns without waiting for the new thread to be scheduled, unless `threadId` asks for its id.
[[nodiscard]] HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId);
DWORD GetCurrentThreadId();
// STILL_ACTIVE while the thread runs (or waits to start), else the value its routine returned.
[[nodiscard]] BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Both return the previous suspend count, or (DWORD)-1 on failure.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);
// The safe point of a thread that may be suspended (see above). Does nothing on a thread that
// was not started by CreateThread.
void threadPausePoint();

// ---- Priorities ----
// The level of each thread and the class of the process are remembered and read back as set.
// On Linux they become the thread's nice value, its scheduling class (SCHED_IDLE for the idle
// level) and its I/O class (idle from the idle class down). Only lowering is applied, and the
// CPU part only when the process may raise it back again (CAP_SYS_NICE or a nice limit of 20);
// otherwise the thread keeps its CPU priority and only its I/O class follows, so that restoring
// a level never fails half way.
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x00000100;

BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// Only the current process: a child's priority is chosen when it is started.
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
DWORD GetPriorityClass(HANDLE process);
