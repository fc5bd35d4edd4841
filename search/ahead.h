// The content search of many files on worker threads ahead of the command that reports them: the
// command adds the files in its order and takes their results in the same order, so what it shows,
// asks and untags follows the list as a search on its own thread would.
//
// Invariant: the jobs of the window, the counters and the stop flag are shared under one lock; a
// worker writes only the job it claimed, and the command reuses a job's place only after it took
// that job's result. Workers search with their own copies of the matchers (a regular expression's
// copy shares the compiled pattern, read-only, and has match data of its own) and their own
// buffers (SearchFileContentQuietly: nothing is shown or asked on them).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wintypes.h"
#include "search/terms.h"

// Threads that search the files of a run: 0 one per processor (at most 8); 1 the command searches
// on its own thread; n, that many workers (tests and benchmarks set it).
extern int gnSearchThreadsWanted;
// The workers a run starts: 0 when the command searches on its own thread.
int SearchWorkersToStart();

// What every file of a run is searched for and how.
struct SEARCHSETUP {
  const TERMMATCHER* pMatchers;  // copied by each worker (a regular expression shares its code)
  int nMatchers;
  const SEARCHEXPR* pTerms;  // null for a fixed term
  BYTE bKind;
  int fCase;
  int nScope;
  DWORD nKiB;
  DWORD cbBuffer;
};

class SearchAhead {
 public:
  // Starts `workers` threads (at least 1).
  SearchAhead(const SEARCHSETUP& setup, int workers);
  // Stops the workers at once and waits for them.
  ~SearchAhead();
  SearchAhead(const SearchAhead&) = delete;
  SearchAhead& operator=(const SearchAhead&) = delete;

  // Whether another file fits into the window of files searched ahead.
  bool HasRoom();
  // Adds the next file; with `onMain` no worker searches it (its result is SEARCH_ON_MAIN).
  // Whether another file fits after it.
  [[nodiscard]] bool Add(const WCHAR* path, ULONGLONG size, bool onMain);
  // Waits at most `ms` for the result of the oldest file not yet taken: true with the result of
  // SearchFileContentQuietly and the progress bytes it counted, and the file leaves the window.
  // A wait lasts until a run of files from the oldest is done (or `ms`), so that the command is
  // woken once for several results.
  [[nodiscard]] bool TakeOldest(DWORD ms, int* result, ULONGLONG* progress);
  // Stops the search of the oldest file not yet taken: its result comes soon, SEARCH_STOPPED
  // unless its search had ended.
  void StopOldest();

 private:
  struct Job {
    std::u16string path;
    ULONGLONG size = 0;
    bool onMain = false;
    bool done = false;
    int result = 0;
    ULONGLONG progress = 0;
    std::atomic<bool> stop{false};  // this file's search is to end (the run's stop ends every one)
  };
  class Matchers;
  void work(Matchers& matchers);
  // The results done in a row from the oldest not yet taken, counted up to wantDone_.
  size_t doneInARow() const;

  SEARCHSETUP setup_;
  std::mutex lock_;
  std::condition_variable workReady_, resultReady_;
  std::vector<Job> window_;
  size_t added_ = 0, claimed_ = 0, taken_ = 0;
  int idle_ = 0;          // workers waiting for a file
  bool waiting_ = false;  // the command waits for a result
  size_t wantDone_ = 1;   // the results in a row that end its wait
  std::atomic<bool> stop_{false};
  std::vector<std::unique_ptr<Matchers>> matchers_;  // one set a worker, made before they start
  std::vector<std::thread> workers_;
};
