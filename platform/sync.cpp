// Events on a mutex and a condition variable; critical sections on std::recursive_mutex.
#include "platform/sync.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <new>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "platform/handles.h"
#include "platform/winerror.h"

namespace {

// Provides events, critical sections, condition variables, atomic operations and sleeping on top
// of the C++ and POSIX primitives. An event is an object in the handle table: SetEvent and
// ResetEvent look it up by handle and change its flag under its own lock, which wait also holds
// while testing the flag. A critical section is a recursive mutex built inside the caller's
// record, so it must be initialised before any other call and deleted last. The condition variable
// functions release and retake such a section around their wait.
class EventObject : public HandleObject {
 public:
  EventObject(bool manualReset, bool initialState)
      : HandleObject(HandleKind::Event), manualReset_(manualReset), signalled_(initialState) {}

  DWORD wait(DWORD milliseconds) override {
    std::unique_lock guard(lock_);
    auto ready = [&] { return signalled_; };
    // INFINITE needs its own branch, as its value taken as milliseconds would run out after about
    // 49.7 days. A timeout of 0 merely tests the flag.
    if (milliseconds == INFINITE)
      changed_.wait(guard, ready);
    else if (!changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), ready))
      return WAIT_TIMEOUT;
    // Cleared under the same lock that saw it set, so one set lets one waiter through. Several
    // sets before a wait collapse into one, since the state is a flag and not a count.
    if (!manualReset_) signalled_ = false;
    return WAIT_OBJECT_0;
  }

  void set() {
    std::lock_guard guard(lock_);
    signalled_ = true;
    if (manualReset_)
      changed_.notify_all();
    else
      changed_.notify_one();
  }

  void reset() {
    std::lock_guard guard(lock_);
    signalled_ = false;
  }

 private:
  const bool manualReset_;
  std::mutex lock_;  // guards signalled_
  std::condition_variable changed_;
  bool signalled_;
};

// The mutex was created by placement new in a byte array, and launder is what makes the cast
// pointer refer to it. Valid only between InitializeCriticalSection and DeleteCriticalSection.
std::recursive_mutex& mutexOf(CRITICAL_SECTION* cs) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(cs->opaque));
}

}  // namespace

HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (security) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return handleInsert(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto e = handleLookupAs<EventObject>(event, HandleKind::Event);
  if (!e) return FALSE;
  e->set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = handleLookupAs<EventObject>(event, HandleKind::Event);
  if (!e) return FALSE;
  e->reset();
  return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION* cs) { new (cs->opaque) std::recursive_mutex; }
// Runs the destructor by hand, as placement new requires; the record's memory stays the caller's.
// No thread may hold the section at this point.
void DeleteCriticalSection(CRITICAL_SECTION* cs) { mutexOf(cs).~recursive_mutex(); }
// Sections are held briefly: a holder on another processor usually leaves within a few hundred
// cycles, so a few tries come before sleeping (a sleep and its wake cost far more).
void EnterCriticalSection(CRITICAL_SECTION* cs) {
  constexpr int kTries = 64;
  std::recursive_mutex& m = mutexOf(cs);
  for (int i = 0; i < kTries; ++i) {
    // Also succeeds at once when this thread already owns the section, which adds one more level
    // to leave.
    if (m.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  m.lock();
}
void LeaveCriticalSection(CRITICAL_SECTION* cs) { mutexOf(cs).unlock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return mutexOf(cs).try_lock() ? TRUE : FALSE; }

// The record's members construct themselves, so nothing is left to set up.
void InitializeConditionVariable(CONDITION_VARIABLE*) {}

// The variable's own lock is taken before the section is left, and a waker takes it too, so a
// wake given after the sleeper left the section cannot pass unseen.
BOOL SleepConditionVariableCS(CONDITION_VARIABLE* cv, CRITICAL_SECTION* cs, DWORD milliseconds) {
  std::unique_lock guard(cv->lock);
  LeaveCriticalSection(cs);
  bool woken = true;
  if (milliseconds == INFINITE)
    cv->wake.wait(guard);
  else
    woken = cv->wake.wait_for(guard, std::chrono::milliseconds(milliseconds)) == std::cv_status::no_timeout;
  // Released before the section is entered again. Otherwise this thread would hold the variable's
  // lock while waiting for the section, and a thread that wakes the variable from inside the
  // section would wait for that lock: a deadlock.
  guard.unlock();
  EnterCriticalSection(cs);
  if (!woken) SetLastError(ERROR_TIMEOUT);
  return woken ? TRUE : FALSE;
}

void WakeConditionVariable(CONDITION_VARIABLE* cv) {
  std::lock_guard guard(cv->lock);
  cv->wake.notify_one();
}

void WakeAllConditionVariable(CONDITION_VARIABLE* cv) {
  std::lock_guard guard(cv->lock);
  cv->wake.notify_all();
}

LONG InterlockedIncrement(LONG volatile* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  // On success comparand is unchanged and equals the old value, so both outcomes return what was
  // there before. With 5 in the target, comparand 5 and exchange 9 store 9 and return 5; comparand
  // 4 stores nothing and also returns 5.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;  // on failure the builtin stored the value found there
}
void MemoryBarrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    // pause returns after a signal handler has run, hence the loop.
    for (;;) pause();
  }
  // The nanosecond part must stay below one second: 2500 ms becomes 2 s and 500000000 ns.
  struct timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
  // An interrupted nanosleep writes the remaining time back to left, so the next turn continues
  // the sleep instead of starting it over.
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}
