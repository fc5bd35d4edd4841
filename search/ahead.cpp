#include "search/ahead.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

#include "core/regex.h"
#include "platform/process.h"
#include "search/content.h"

int gnSearchThreadsWanted = 0;

namespace {

constexpr int kMaxWorkers = 8;
// Files searched ahead of the command per worker: enough that no worker waits for the command
// while it draws, few enough that a stop drops little work.
constexpr size_t kAheadPerWorker = 32;
// Files waiting before a waiting worker is woken.
constexpr size_t kWakeBatch = 8;
// Results in a row, from the oldest, that wake the command when it waits (fewer when fewer files
// are in the window): one wake-up for a run of files, not one a file.
constexpr size_t kTakeRun = 16;

}  // namespace

// A worker's copies of the run's matchers, made on the command's thread before the workers start:
// each keeps its own position between blocks, and a regular expression's copy shares the
// compiled pattern with match data of its own.
class SearchAhead::Matchers {
 public:
  Matchers(const TERMMATCHER* matchers, int count) : copies_(matchers, matchers + count) {
    for (TERMMATCHER& m : copies_) {
      if (!m.pRegex) continue;
      m.pRegex = ShareRegexMatcher(m.pRegex);
      ready_ = ready_ && m.pRegex;
    }
  }
  ~Matchers() {
    for (TERMMATCHER& m : copies_) FreeRegexMatcher(m.pRegex);
  }
  Matchers(const Matchers&) = delete;
  Matchers& operator=(const Matchers&) = delete;

  // False when a copy could not be made: the worker leaves its files to the command.
  bool ready() const { return ready_; }
  TERMMATCHER* data() { return copies_.data(); }

 private:
  std::vector<TERMMATCHER> copies_;
  bool ready_ = true;
};

int SearchWorkersToStart() {
  int threads = gnSearchThreadsWanted;
  if (threads <= 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    threads = int(info.dwNumberOfProcessors);
  }
  threads = std::clamp(threads, 1, kMaxWorkers);
  return threads == 1 ? 0 : threads;
}

SearchAhead::SearchAhead(const SEARCHSETUP& setup, int workers)
    : setup_(setup), window_(kAheadPerWorker * size_t(std::max(workers, 1))) {
  for (int i = 0; i < std::max(workers, 1); ++i)
    matchers_.push_back(std::make_unique<Matchers>(setup.pMatchers, setup.nMatchers));
  for (int i = 0; i < std::max(workers, 1); ++i) workers_.emplace_back([this, i] { work(*matchers_[size_t(i)]); });
}

SearchAhead::~SearchAhead() {
  {
    std::lock_guard guard(lock_);
    stop_.store(true);
    for (Job& job : window_) job.stop.store(true);
  }
  workReady_.notify_all();
  for (std::thread& t : workers_) t.join();
}

bool SearchAhead::HasRoom() {
  std::lock_guard guard(lock_);
  return added_ - taken_ < window_.size();
}

bool SearchAhead::Add(const WCHAR* path, ULONGLONG size, bool onMain) {
  bool wake, room;
  {
    std::lock_guard guard(lock_);
    Job& job = window_[added_ % window_.size()];
    job.path.assign(path);
    job.size = size;
    job.onMain = onMain;
    job.done = false;
    job.stop.store(false);
    ++added_;
    wake = idle_ > 0 && added_ - claimed_ >= kWakeBatch;
    room = added_ - taken_ < window_.size();
  }
  // A wake-up costs a system call: a waiting worker is woken for a few files at a time (or when
  // the command waits for a file no worker took).
  if (wake) workReady_.notify_one();
  return room;
}

bool SearchAhead::TakeOldest(DWORD ms, int* result, ULONGLONG* progress) {
  std::unique_lock guard(lock_);
  Job& job = window_[taken_ % window_.size()];
  if (taken_ >= added_) return false;
  if (!job.done && idle_ > 0 && claimed_ < added_) workReady_.notify_all();
  if (!job.done) {
    wantDone_ = std::min(kTakeRun, added_ - taken_);
    waiting_ = true;
    resultReady_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return doneInARow() >= wantDone_; });
    waiting_ = false;
    if (!job.done) return false;
  }
  *result = job.result;
  *progress = job.progress;
  ++taken_;
  return true;
}

size_t SearchAhead::doneInARow() const {
  size_t n = 0;
  while (n < wantDone_ && taken_ + n < added_ && window_[(taken_ + n) % window_.size()].done) ++n;
  return n;
}

void SearchAhead::StopOldest() {
  std::lock_guard guard(lock_);
  if (taken_ < added_) window_[taken_ % window_.size()].stop.store(true);
}

void SearchAhead::work(Matchers& matchers) {
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[setup_.cbBuffer]);
  SearchFolders folders;
  // The job searched last: marked done under the lock that claims the next one.
  Job* finished = nullptr;
  int result = 0;
  ULONGLONG progress = 0;
  for (;;) {
    Job* job;
    {
      std::unique_lock guard(lock_);
      if (finished) {
        finished->result = result;
        finished->progress = progress;
        finished->done = true;
        // The command waits for a run of results from the oldest: another one would wake it for
        // nothing. It is woken with the lock let go, which it takes at once.
        if (waiting_ && doneInARow() >= wantDone_) {
          guard.unlock();
          resultReady_.notify_one();
          guard.lock();
        }
      }
      ++idle_;
      workReady_.wait(guard, [&] { return stop_.load() || claimed_ < added_; });
      --idle_;
      if (stop_.load()) return;
      job = &window_[claimed_++ % window_.size()];
    }
    // The claimed job is this worker's alone until it is marked done.
    result = SEARCH_ON_MAIN;
    SEARCHQUIET quiet{&job->stop, 0, true};
    if (!job->onMain && buffer && matchers.ready()) {
      folders.Before(job->path);
      int found[SEARCH_MAX_MATCHERS] = {};
      result = SearchFileContentQuietly(buffer.get(), setup_.cbBuffer, job->path.c_str(), matchers.data(),
                                        setup_.pTerms, setup_.nMatchers, found, setup_.bKind, setup_.fCase,
                                        job->size, setup_.nScope, setup_.nKiB, &quiet);
    }
    progress = quiet.cbProgress;
    finished = job;
  }
}
