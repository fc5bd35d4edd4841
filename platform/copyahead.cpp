// The workers that make copies ahead for a run, and the calling thread's side: offers, the copy
// taken, copies dropped.
#include "platform/copyahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fileimpl.h"
#include "platform/heldfolders.h"
#include "platform/pathmap.h"
#include "platform/process.h"

using namespace fileimpl;

int gnCopyAheadWorkers = 0;

int CopyAheadWorkersToStart() {
  if (gnCopyAheadWorkers > 0) return gnCopyAheadWorkers;
  SYSTEM_INFO info{};
  GetSystemInfo(&info);  // the processors the process may run on
  return std::clamp(static_cast<int>(info.dwNumberOfProcessors) - 1, 1, 4);
}

namespace {

// One offered copy.
struct AheadCopy {
  std::string source, folder;  // host paths
  uint64_t size = 0;           // as offered, for the window
  bool started = false;
  std::atomic<bool> done{false};  // set by the worker, without the lock
  DWORD err = 0;
  PendingCopy made;
};
using AheadPtr = std::shared_ptr<AheadCopy>;

// The window: copies ahead at most, and bytes (they hold space on the target's disk until taken).
constexpr size_t kAheadCopies = 64;
constexpr uint64_t kAheadBytes = 32ull << 20;

class AheadPool {
 public:
  explicit AheadPool(int workers) {
    for (int i = 0; i < std::max(1, workers); ++i) threads_.emplace_back([this] { work(); });
  }
  ~AheadPool() {
    {
      std::lock_guard hold(lock_);
      stopping_ = true;
    }
    (void)drop();
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  unsigned drops() const { return drops_.load(); }

  // Offers are taken in batches: once half the window is free, until it is full again (each
  // offer would otherwise wake a worker for one copy).
  bool room() const { return waiting_.load() <= kAheadCopies / 2 && bytes_.load() <= kAheadBytes / 2; }

  bool offer(std::string source, std::string folder, uint64_t size) {
    auto copy = std::make_shared<AheadCopy>();
    copy->source = std::move(source);
    copy->folder = std::move(folder);
    copy->size = size;
    {
      std::lock_guard hold(lock_);
      if (offered_.size() >= kAheadCopies || bytes_ >= kAheadBytes) return false;
      if (copy->folder == noUnnamed_) return true;  // copied by the run itself
      offered_.push_back(copy);
      queued_.push_back(copy);
      bytes_ += size;
      waiting_ = offered_.size();
      if (!idle_) return true;  // the workers busy take it in turn
    }
    wake_.notify_one();
    return true;
  }

  // The finished copy of `source` for `folder`; the offers before it are passed over and go. Null
  // when it was not offered (nothing goes), not started yet (it goes: the caller copies now), made
  // for another folder or failed (then every copy ahead goes).
  std::unique_ptr<PendingCopy> take(const std::string& source, const std::string& folder) {
    std::vector<AheadPtr> gone;  // closed outside the lock
    std::unique_lock hold(lock_);
    auto it = std::find_if(offered_.begin(), offered_.end(), [&](const AheadPtr& c) { return c->source == source; });
    if (it == offered_.end()) return nullptr;
    gone.assign(offered_.begin(), it + 1);
    AheadPtr copy = *it;
    offered_.erase(offered_.begin(), it + 1);
    waiting_ = offered_.size();
    for (const AheadPtr& c : gone) bytes_ -= c->size;
    if (!copy->started) {
      queued_.erase(std::remove_if(queued_.begin(), queued_.end(),
                                   [&](const AheadPtr& c) {
                                     return !c->started && std::find(gone.begin(), gone.end(), c) != gone.end();
                                   }),
                    queued_.end());
      return nullptr;
    }
    if (!copy->done) {
      mainWaits_ = true;
      finished_.wait(hold, [&] { return copy->done.load(); });
      mainWaits_ = false;
    }
    // A folder without unnamed files takes no copies ahead for the rest of the run.
    if (copy->err == ERROR_INVALID_FUNCTION) noUnnamed_ = copy->folder;
    if (copy->err || copy->folder != folder) {
      hold.unlock();
      (void)drop();
      return nullptr;
    }
    auto made = std::make_unique<PendingCopy>();
    std::swap(made->out, copy->made.out);
    made->unnamed = copy->made.unnamed;
    made->size = copy->made.size;
    made->given = copy->made.given;
    return made;
  }

  // Drops every offer, and waits for the copies being made: until their workers let them go they
  // hold space on the target's disk.
  // Whether any copy ahead was offered or being made.
  bool drop() {
    std::deque<AheadPtr> gone;  // closed outside the lock
    std::unique_lock hold(lock_);
    const bool any = !offered_.empty() || running_ > 0;
    ++drops_;
    gone.swap(offered_);
    queued_.clear();
    bytes_ = 0;
    waiting_ = 0;
    mainWaits_ = true;
    finished_.wait(hold, [&] { return running_ == 0; });
    mainWaits_ = false;
    return any;
  }

 private:
  void work() {
    // The worker's own held folders: each copy's source and target folders opened once.
    HeldFolders held;
    std::unique_lock hold(lock_);
    for (;;) {
      ++idle_;
      wake_.wait(hold, [&] { return stopping_ || !queued_.empty(); });
      --idle_;
      if (stopping_) return;
      AheadPtr copy = queued_.front();
      queued_.pop_front();
      copy->started = true;
      ++running_;
      hold.unlock();
      copy->err = makeCopy(*copy);
      copy->done = true;
      copy.reset();  // a dropped copy goes now, and gives back its space
      hold.lock();
      --running_;
      if (mainWaits_) finished_.notify_all();
    }
  }

  // The copy as the engine makes it for a new target, into an unnamed file only; a checked run's
  // recorded folders are used as they are.
  static DWORD makeCopy(AheadCopy& copy) {
    const CheckedAt source = checkedEntry(copy.source);
    if (source.err) return source.err;
    DWORD err = 0;
    int target = checkedFolder(copy.folder, err);
    if (target == -1) return err;
    const CopyFolders folders{source.dirfd != AT_FDCWD ? source.dirfd : heldFolder(parentOf(copy.source)),
                              target != AT_FDCWD ? target : heldFolder(copy.folder)};
    // The name is the source's: only its folder counts before the copy is named.
    const std::string probe = (copy.folder == "/" ? "" : copy.folder) + "/" + std::string(leafOf(copy.source));
    err = writeCopy(copy.source, probe, false, nullptr, false, folders, true, copy.made);
    if (err && source.dirfd == AT_FDCWD) letHeldFolderGo(folders.source);
    if (err && target == AT_FDCWD) letHeldFolderGo(folders.target);
    return err;
  }

  std::mutex lock_;  // guards everything below
  std::condition_variable wake_, finished_;
  std::deque<AheadPtr> offered_;  // in the order the run reaches them
  std::deque<AheadPtr> queued_;   // not started yet
  std::string noUnnamed_;         // the folder last found without unnamed files
  std::atomic<uint64_t> bytes_{0};  // of the offers waiting to be taken
  std::atomic<size_t> waiting_{0};   // offered_.size(), for room() without the lock
  std::atomic<unsigned> drops_{0};
  bool mainWaits_ = false;  // the calling thread waits for a copy or for the workers
  int running_ = 0;         // copies being made
  int idle_ = 0;  // workers waiting for a copy
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

thread_local AheadPool* tAheadPool = nullptr;

// The host path of `path`, or empty.
std::string hostOf(const std::u16string& path) {
  HostPath host;
  return pathToHost(path.c_str(), host) == 0 && !host.isRoot() ? host.path : std::string();
}

}  // namespace

CopyAhead::CopyAhead(int workers) : outer_(tAheadPool == nullptr) {
  if (outer_) tAheadPool = new AheadPool(workers);
}

CopyAhead::~CopyAhead() {
  if (!outer_) return;
  delete tAheadPool;
  tAheadPool = nullptr;
}

bool CopyAheadOffer(const WCHAR* source, const WCHAR* targetFolder, ULONGLONG size) {
  if (!tAheadPool) return false;
  if (copyReadFaultArmed()) return true;
  std::u16string folder = targetFolder;
  // A name in the folder gives the folder's host path however the folder was written.
  if (folder.empty() || (folder.back() != u'\\' && folder.back() != u'/')) folder += u'\\';
  std::string hostSource = hostOf(source), hostFolder = hostOf(folder + u"x");
  if (hostSource.empty() || hostFolder.empty()) return true;  // the run copies it itself
  return tAheadPool->offer(std::move(hostSource), parentOf(hostFolder), size);
}

bool CopyAheadRoom() { return tAheadPool && tAheadPool->room(); }

unsigned CopyAheadDrops() { return tAheadPool ? tAheadPool->drops() : 0; }

void CopyAheadDrop() {
  if (tAheadPool) (void)tAheadPool->drop();
}

namespace fileimpl {

std::unique_ptr<PendingCopy> takeCopyAhead(const std::string& source, const std::string& folder) {
  return tAheadPool ? tAheadPool->take(source, folder) : nullptr;
}

bool dropCopiesAhead() { return tAheadPool && tAheadPool->drop(); }

}  // namespace fileimpl
