// Threads on POSIX threads, with the cooperative suspend and the priority mapping.
#include "platform/threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/handles.h"
#include "platform/winerror.h"

namespace {

HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
constexpr SIZE_T kMinimumStack = 256 * 1024;

// ---- Priorities ----

std::mutex priorityLock;            // guards priorityLevels
std::map<pid_t, int> priorityLevels;  // thread id -> level set; absent means normal
std::atomic<DWORD> processClass{NORMAL_PRIORITY_CLASS};

bool validLevel(int level) {
  switch (level) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL: return true;
    default: return false;
  }
}

// The Windows base priority of each class.
int classBase(DWORD priorityClass) {
  switch (priorityClass) {
    case IDLE_PRIORITY_CLASS: return 4;
    case BELOW_NORMAL_PRIORITY_CLASS: return 6;
    case ABOVE_NORMAL_PRIORITY_CLASS: return 10;
    case HIGH_PRIORITY_CLASS: return 13;
    case REALTIME_PRIORITY_CLASS: return 24;
    default: return 8;
  }
}

// The process's CPU and I/O priority when the program started: normal levels return to them.
struct StartPriority {
  int nice;
  int ioprio;
  bool reversible;  // a nice value raised now can be brought back to `nice` later
};

const StartPriority& startPriority() {
  static const StartPriority start = [] {
    StartPriority s{};
    errno = 0;
    s.nice = getpriority(PRIO_PROCESS, id_t(getpid()));
    if (errno != 0) s.nice = 0;
    s.ioprio = int(syscall(SYS_ioprio_get, 1, getpid()));
    if (s.ioprio < 0) s.ioprio = 0;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NICE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || rlim_t(20 - s.nice) <= limit.rlim_cur)) {
      s.reversible = true;
      return s;
    }
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return s;
    char line[256];
    unsigned long long caps = 0;
    while (fgets(line, sizeof line, f))
      if (sscanf(line, "CapEff: %llx", &caps) == 1) break;
    fclose(f);
    constexpr int kCapSysNice = 23;
    s.reversible = ((caps >> kCapSysNice) & 1) != 0;
    return s;
  }();
  return start;
}

void applyPriority(pid_t tid, int level, DWORD priorityClass) {
  const StartPriority& start = startPriority();
  int base = classBase(priorityClass);
  int effective = level == THREAD_PRIORITY_IDLE ? 1 : level == THREAD_PRIORITY_TIME_CRITICAL ? 15 : base + level;
  if (start.reversible) {
    struct sched_param param {};
    if (effective <= 1) {
      sched_setscheduler(tid, SCHED_IDLE, &param);
    } else {
      sched_setscheduler(tid, SCHED_OTHER, &param);
      setpriority(PRIO_PROCESS, id_t(tid), std::clamp(start.nice + (8 - effective) * 3, start.nice, 19));
    }
  }
  constexpr int kIoprioWhoProcess = 1, kIoprioClassShift = 13, kIoprioClassIdle = 3;
  int ioprio = effective <= 4 ? kIoprioClassIdle << kIoprioClassShift : start.ioprio;
  syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, ioprio);
}

void forgetPriority(pid_t tid) {
  std::lock_guard guard(priorityLock);
  priorityLevels.erase(tid);
}

int levelOf(pid_t tid) {
  std::lock_guard guard(priorityLock);
  auto it = priorityLevels.find(tid);
  return it == priorityLevels.end() ? THREAD_PRIORITY_NORMAL : it->second;
}

class ThreadObject : public HandleObject {
 public:
  ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD suspendCount)
      : HandleObject(HandleKind::Thread), start(start), parameter(parameter), suspendCount(suspendCount) {}
  DWORD wait(DWORD milliseconds) override;
  void onClose() override;

  const LPTHREAD_START_ROUTINE start;
  const LPVOID parameter;
  pthread_t thread{};
  bool startAtNormalPriority = false;  // the creator runs at another level, which Linux would pass on

  std::mutex lock;  // guards every field below
  std::condition_variable changed;
  pid_t tid = 0;               // published by the thread first thing (see publishedTid)
  DWORD suspendCount;          // the routine starts, and a pause ends, when it reaches 0
  bool paused = false;         // waiting in threadPausePoint
  bool running = false;        // the routine has begun and not yet returned
  bool finished = false;
  bool reaped = false;         // the system thread was joined or detached
  DWORD exitCode = STILL_ACTIVE;
};

// The record of the calling thread while it runs its routine; null on other threads.
thread_local ThreadObject* tlsSelf = nullptr;

// Waits while the suspend count is above zero; the caller holds the record's lock.
void pauseWhileSuspended(ThreadObject& t, std::unique_lock<std::mutex>& lock) {
  if (t.suspendCount == 0) return;
  t.paused = true;
  t.changed.notify_all();
  t.changed.wait(lock, [&] { return t.suspendCount == 0; });
  t.paused = false;
}

void* threadMain(void* arg) {
  auto* boxed = static_cast<std::shared_ptr<ThreadObject>*>(arg);
  std::shared_ptr<ThreadObject> self = std::move(*boxed);
  delete boxed;
  tlsSelf = self.get();
  {
    std::unique_lock lock(self->lock);
    self->tid = pid_t(syscall(SYS_gettid));
    self->changed.notify_all();
    self->changed.wait(lock, [&] { return self->suspendCount == 0; });
    self->running = true;
    self->changed.notify_all();
  }
  if (self->startAtNormalPriority) applyPriority(self->tid, THREAD_PRIORITY_NORMAL, processClass.load());
  DWORD code = self->start(self->parameter);
  forgetPriority(self->tid);
  {
    std::lock_guard lock(self->lock);
    self->running = false;
    self->finished = true;
    self->exitCode = code;
    self->changed.notify_all();
  }
  tlsSelf = nullptr;
  return nullptr;
}

DWORD ThreadObject::wait(DWORD milliseconds) {
  std::unique_lock guard(lock);
  auto done = [&] { return finished; };
  if (milliseconds == INFINITE)
    changed.wait(guard, done);
  else if (!changed.wait_for(guard, std::chrono::milliseconds(milliseconds), done))
    return WAIT_TIMEOUT;
  bool reap = !reaped;
  reaped = true;
  guard.unlock();
  if (reap) pthread_join(thread, nullptr);
  return WAIT_OBJECT_0;
}

void ThreadObject::onClose() {
  std::unique_lock guard(lock);
  if (reaped) return;
  reaped = true;
  bool done = finished;
  guard.unlock();
  if (done)
    pthread_join(thread, nullptr);
  else
    pthread_detach(thread);
}

// The record behind a handle; the pseudo-handle names the calling thread, which has a record
// only when CreateThread started it. `holder` keeps a looked-up record alive.
ThreadObject* resolveThread(HANDLE h, std::shared_ptr<ThreadObject>& holder) {
  if (h == kCurrentThread) {
    if (!tlsSelf) SetLastError(ERROR_INVALID_HANDLE);
    return tlsSelf;
  }
  holder = handleLookupAs<ThreadObject>(h, HandleKind::Thread);
  return holder.get();
}

pid_t currentTid() { return pid_t(syscall(SYS_gettid)); }

// The thread's id, waiting for the thread to publish it. Only the calls that need the id wait:
// CreateThread returns without waiting for the new thread to be scheduled, so that a caller
// starting several threads (the terminal's, the read-ahead's workers) does not wait for each.
pid_t publishedTid(ThreadObject& t) {
  std::unique_lock lock(t.lock);
  t.changed.wait(lock, [&] { return t.tid != 0; });
  return t.tid;
}

}  // namespace

HANDLE GetCurrentThread() { return kCurrentThread; }
HANDLE GetCurrentProcess() { return kCurrentProcess; }
DWORD GetCurrentThreadId() { return DWORD(currentTid()); }

HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId) {
  if (security || !start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto record = std::make_shared<ThreadObject>(start, parameter, (creationFlags & CREATE_SUSPENDED) ? 1 : 0);
  record->startAtNormalPriority = levelOf(currentTid()) != THREAD_PRIORITY_NORMAL;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackSize != 0) {
    SIZE_T page = SIZE_T(sysconf(_SC_PAGESIZE));
    SIZE_T size = (std::max(stackSize, kMinimumStack) + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, size);
  }
  auto* boxed = new std::shared_ptr<ThreadObject>(record);
  int err = pthread_create(&record->thread, &attr, threadMain, boxed);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    delete boxed;
    SetLastError(err == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : winErrorFromErrno(err));
    return nullptr;
  }
  if (threadId) *threadId = DWORD(publishedTid(*record));
  return handleInsert(record);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  std::shared_ptr<ThreadObject> holder;
  ThreadObject* t = resolveThread(thread, holder);
  if (!t) return FALSE;
  std::lock_guard lock(t->lock);
  *exitCode = t->finished ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD SuspendThread(HANDLE thread) {
  std::shared_ptr<ThreadObject> holder;
  ThreadObject* t = resolveThread(thread, holder);
  if (!t) return DWORD(-1);
  std::unique_lock lock(t->lock);
  // A thread started without CREATE_SUSPENDED counts as started even before it was first
  // scheduled (CreateThread does not wait for that): it is let through its start gate first.
  if (t != tlsSelf) t->changed.wait(lock, [&] { return t->running || t->finished || t->suspendCount > 0; });
  DWORD previous = t->suspendCount++;
  if (t == tlsSelf)
    pauseWhileSuspended(*t, lock);
  else if (t->running)
    t->changed.wait(lock, [&] { return t->paused || t->finished || t->suspendCount == 0; });
  return previous;
}

DWORD ResumeThread(HANDLE thread) {
  std::shared_ptr<ThreadObject> holder;
  ThreadObject* t = resolveThread(thread, holder);
  if (!t) return DWORD(-1);
  std::lock_guard lock(t->lock);
  DWORD previous = t->suspendCount;
  if (previous > 0 && --t->suspendCount == 0) t->changed.notify_all();
  return previous;
}

void threadPausePoint() {
  ThreadObject* t = tlsSelf;
  if (!t) return;
  std::unique_lock lock(t->lock);
  pauseWhileSuspended(*t, lock);
}

// ---- Priorities ----

namespace {
// The thread id behind a handle, or 0 with the last error set.
pid_t threadIdOf(HANDLE thread) {
  if (thread == kCurrentThread) return currentTid();
  auto t = handleLookupAs<ThreadObject>(thread, HandleKind::Thread);
  return t ? publishedTid(*t) : 0;
}
}  // namespace

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (!validLevel(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pid_t tid = threadIdOf(thread);
  if (tid == 0) return FALSE;
  {
    std::lock_guard guard(priorityLock);
    if (priority == THREAD_PRIORITY_NORMAL)
      priorityLevels.erase(tid);
    else
      priorityLevels[tid] = priority;
  }
  applyPriority(tid, priority, processClass.load());
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  pid_t tid = threadIdOf(thread);
  return tid == 0 ? THREAD_PRIORITY_ERROR_RETURN : levelOf(tid);
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
  if (process != kCurrentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  switch (priorityClass) {
    case IDLE_PRIORITY_CLASS:
    case BELOW_NORMAL_PRIORITY_CLASS:
    case NORMAL_PRIORITY_CLASS:
    case ABOVE_NORMAL_PRIORITY_CLASS:
    case HIGH_PRIORITY_CLASS:
    case REALTIME_PRIORITY_CLASS: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  processClass = priorityClass;
  // The class is the process's: every thread of it moves with its own level.
  if (DIR* dir = opendir("/proc/self/task")) {
    while (struct dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      pid_t tid = pid_t(strtol(e->d_name, nullptr, 10));
      applyPriority(tid, levelOf(tid), priorityClass);
    }
    closedir(dir);
  }
  return TRUE;
}

DWORD GetPriorityClass(HANDLE process) {
  if (process != kCurrentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return processClass.load();
}
