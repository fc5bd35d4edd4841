// Synchronisation: events, critical sections, interlocked counters and sleeping.
//
// Events live in the handle table and are waited on with WaitForSingleObject: a manual-reset
// event wakes every waiter and stays set until ResetEvent; an auto-reset event lets exactly one
// waiter through and resets itself. A critical section is re-entrant (the owner may enter it
// again, and must leave it as often); it is a plain record, set up by InitializeCriticalSection
// and torn down by DeleteCriticalSection, and must not be copied or moved while in use.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/wintypes.h"

// `security` must be null. Names are not offered (every event is private to its creator):
// a name fails with ERROR_NOT_SUPPORTED. Fails with NULL.
[[nodiscard]] HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

struct CRITICAL_SECTION {
  alignas(std::recursive_mutex) unsigned char opaque[sizeof(std::recursive_mutex)];
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
[[nodiscard]] BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

// A condition variable used with a critical section that the sleeper has entered exactly once.
// SleepConditionVariableCS leaves the section, waits until woken or `milliseconds` passed, and
// enters it again; FALSE with ERROR_TIMEOUT when the time ran out. Wakes may be spurious: the
// sleeper checks its condition again.
struct CONDITION_VARIABLE {
  std::mutex lock;
  std::condition_variable wake;
};
void InitializeConditionVariable(CONDITION_VARIABLE* cv);
[[nodiscard]] BOOL SleepConditionVariableCS(CONDITION_VARIABLE* cv, CRITICAL_SECTION* cs, DWORD milliseconds);
void WakeConditionVariable(CONDITION_VARIABLE* cv);
void WakeAllConditionVariable(CONDITION_VARIABLE* cv);

// Sequentially consistent atomic operations on a 32-bit value; each returns what Windows
// returns: the new value (Increment, Decrement) or the value before (Exchange, ExchangeAdd,
// CompareExchange).
LONG InterlockedIncrement(LONG volatile* target);
LONG InterlockedDecrement(LONG volatile* target);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
void MemoryBarrier();

// Sleep(0) gives up the rest of the time slice; INFINITE never returns.
void Sleep(DWORD milliseconds);
