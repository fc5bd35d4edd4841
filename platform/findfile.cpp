// Finding files: folder listings by a wildcard, and the lookup of one exact name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/fileapi.h"
#include "platform/fileimpl.h"
#include "platform/wstr.h"

using namespace fileimpl;

namespace {

// A folder's entries read in blocks straight from the kernel. The block buffer comes from a few
// kept by the thread, so that listing one folder after another costs no allocation and touches
// no fresh memory (a log lists every folder of a disk).
class DirStream {
 public:
  DirStream() = default;
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream() { close(); }

  // Takes an open folder descriptor.
  void open(int fd) {
    close();
    fd_ = fd;
    buf_ = takeBuffer();
    size_ = at_ = 0;
  }
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The next entry; null at the end (errno 0) or on a failed read (errno set).
  const struct dirent64* next() {
    if (at_ >= size_) {
      ssize_t n = getdents64(fd_, buf_.get(), kBufferBytes);
      if (n <= 0) {
        if (n == 0) errno = 0;
        return nullptr;
      }
      size_ = size_t(n);
      at_ = 0;
    }
    auto* e = reinterpret_cast<const struct dirent64*>(buf_.get() + at_);
    at_ += e->d_reclen;
    return e;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (buf_) giveBuffer(std::move(buf_));
  }

 private:
  static constexpr size_t kBufferBytes = 32768;
  static constexpr size_t kKeptBuffers = 4;
  using Buffer = std::unique_ptr<char[]>;
  static std::vector<Buffer>& spare() {
    thread_local std::vector<Buffer> buffers;
    return buffers;
  }
  static Buffer takeBuffer() {
    std::vector<Buffer>& kept = spare();
    if (kept.empty()) return Buffer(new char[kBufferBytes]);
    Buffer b = std::move(kept.back());
    kept.pop_back();
    return b;
  }
  static void giveBuffer(Buffer b) {
    std::vector<Buffer>& kept = spare();
    if (kept.size() < kKeptBuffers) kept.push_back(std::move(b));
  }

  int fd_ = -1;
  Buffer buf_;
  size_t size_ = 0, at_ = 0;
};

// One open listing. A lookup of an exact name has no folder stream and ends after its one entry.
class FindObject : public HandleObject {
 public:
  FindObject() : HandleObject(HandleKind::Find) {}
  ~FindObject() override { closeStream(); }
  void onClose() override {
    closed.store(true, std::memory_order_release);
    closeStream();
  }
  void closeStream() { dir.close(); }

  // A folder on a network or FUSE mount is read whole on a worker, under the mount's deadline,
  // and its entries are served from here.
  struct Listed {
    std::string hostName;
    EntryFacts facts;
  };
  std::vector<Listed> listed;
  size_t nextListed = 0;
  bool fromListed = false;

  DirStream dir;
  std::string hostDir;
  std::string entryPath;  // the path of the entry being read; a listing's starts with its folder's
  size_t entryNameAt = 0;  // where its name begins in entryPath (0: a lookup's whole path)
  std::u16string entryName;  // its name (both buffers keep their room from entry to entry)
  std::u16string mask;
  bool matchAll = false;  // the mask takes every name: no entry is matched against it
  bool skipDots = false;  // a drive root lists no "." and ".."
  bool caseSensitive = false;
  bool namesOnly = false;  // plain files are listed without their facts
  std::atomic<bool> closed{false};  // its handle was closed (the value may name another object now)
};

// The listing a thread stepped last, kept so that stepping a listing does not take the handle
// table's lock for every entry. A closed listing is never served from it: its handle is looked
// up again.
struct LastFind {
  HANDLE h = nullptr;
  std::shared_ptr<FindObject> find;
};
thread_local LastFind tlLastFind;

FindObject* steppedFind(HANDLE h) {
  LastFind& last = tlLastFind;
  if (last.h == h && last.find && !last.find->closed.load(std::memory_order_acquire)) return last.find.get();
  last.find = handleLookupAs<FindObject>(h, HandleKind::Find);
  last.h = last.find ? h : nullptr;
  return last.find.get();
}

// Host folders whose listing tests refuse (findRefuseForTesting); the lock guards the list.
std::atomic<bool> gRefusing{false};
std::mutex gRefusedLock;
std::vector<std::string> gRefused;

bool refusedForTesting(const std::string& hostDir) {
  if (!gRefusing.load(std::memory_order_relaxed)) return false;
  std::lock_guard lock(gRefusedLock);
  for (const std::string& folder : gRefused)
    if (folder == hostDir) return true;
  return false;
}

bool matchAt(const WCHAR* p, const WCHAR* n, bool exactCase) {
  auto same = [exactCase](WCHAR a, WCHAR b) { return exactCase ? a == b : towupper(a) == towupper(b); };
  while (*p) {
    if (*p == u'*') {
      while (*p == u'*') ++p;
      if (!*p) return true;
      for (const WCHAR* tail = n; *tail; ++tail)
        if (matchAt(p, tail, exactCase)) return true;
      // No tail matched: a pattern ending in "." or ".*" still takes a rest without a dot.
      for (const WCHAR* r = n; *r; ++r)
        if (*r == u'.') return false;
      return (p[0] == u'.' && p[1] == 0) || (p[0] == u'.' && p[1] == u'*' && p[2] == 0);
    }
    if (!*n) return (p[0] == u'.' && p[1] == 0) || (p[0] == u'.' && p[1] == u'*' && p[2] == 0);
    if (*p != u'?' && !same(*p, *n)) return false;
    ++p;
    ++n;
  }
  return *n == 0;
}

bool matchesEverything(const WCHAR* pattern) {
  return (pattern[0] == u'*' && pattern[1] == 0) || wcscmp(pattern, u"*.*") == 0;
}

bool matchPattern(const WCHAR* pattern, const WCHAR* name, bool exactCase) {
  return matchesEverything(pattern) || matchAt(pattern, name, exactCase);
}

// Whether the listing's mask takes `name`.
bool maskTakes(const FindObject& f, const std::u16string& name) {
  return f.matchAll || matchAt(f.mask.c_str(), name.c_str(), f.caseSensitive);
}

// The folder's path with the separator, the start of every entry's path (the root gives "/").
void startEntryPaths(FindObject& f) {
  f.entryPath.assign(f.hostDir == "/" ? std::string_view() : std::string_view(f.hostDir));
  f.entryPath += '/';
  f.entryNameAt = f.entryPath.size();
}

// The entry's whole path: the folder's part is kept from entry to entry, only the name is written.
void setEntryName(FindObject& f, std::string_view hostName) {
  f.entryPath.resize(f.entryNameAt);
  f.entryPath += hostName;
}

void fillFacts(const EntryFacts& facts, WIN32_FIND_DATAW* data) {
  fillAttributeData(facts, data);
  data->dwReserved0 = (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? facts.reparseTag : 0;
  data->dwReserved1 = 0;
  data->qwDevice = facts.dev;
  data->qwInode = facts.ino;
}

// Every field is written; the name is terminated rather than the whole array cleared (a listing
// fills one record per entry).
void fillFindData(const std::u16string& name, const EntryFacts& facts, WIN32_FIND_DATAW* data) {
  fillFacts(facts, data);
  size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
  std::copy(name.begin(), name.begin() + n, data->cFileName);
  data->cFileName[n] = 0;
  std::fill(std::begin(data->cAlternateFileName), std::end(data->cAlternateFileName), u'\0');
}

// Kinds the folder's listing tells and that are files whatever their facts say: neither a folder
// nor a link (which may lead to one), nor an entry of unknown kind.
bool plainFileKind(unsigned char type) {
  return type == DT_REG || type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK;
}

// The facts of an entry that cannot be read: the name is still listed, as a plain entry.
EntryFacts unreadFacts(bool directory) {
  EntryFacts facts;
  facts.attributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  return facts;
}

// The next entry of a listing that matches its mask: true, or false with the last error set
// (18 at the end).
bool nextListed(FindObject& f, WIN32_FIND_DATAW* data) {
  while (f.nextListed < f.listed.size()) {
    const FindObject::Listed& e = f.listed[f.nextListed++];
    std::u16string& name = f.entryName;
    name.clear();
    appendNameFromHost(e.hostName, name);
    if (!maskTakes(f, name)) continue;
    setEntryName(f, e.hostName);
    fillFindData(name, e.facts, data);
    return true;
  }
  return fail(ERROR_NO_MORE_FILES);
}

bool nextMatch(FindObject& f, WIN32_FIND_DATAW* data) {
  if (f.fromListed) return nextListed(f, data);
  if (!f.dir.isOpen()) return fail(ERROR_NO_MORE_FILES);
  int dfd = f.dir.fd();
  for (;;) {
    const struct dirent64* e = f.dir.next();
    if (!e) {
      DWORD err = errno ? errorAt(errno, f.hostDir) : ERROR_NO_MORE_FILES;
      return fail(err);
    }
    bool dots = e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0));
    if (dots && f.skipDots) continue;
    std::u16string& name = f.entryName;
    name.clear();
    std::string_view hostName(e->d_name);
    appendNameFromHost(hostName, name);
    if (!maskTakes(f, name)) continue;
    // The entry's whole path, in a buffer the listing keeps (no allocation per entry).
    setEntryName(f, hostName);
    const std::string& full = f.entryPath;
    if (f.namesOnly && plainFileKind(e->d_type)) {
      fillFindData(name, EntryFacts{}, data);
      data->dwFileAttributes = 0;  // the facts wait for FindEntryFactsW
      return true;
    }
    EntryFacts facts;
    // The root of a network or FUSE mount that may not answer is taken as the kernel holds it.
    FactsAsk ask = (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) && !dots && isSlowMountPoint(full)
                       ? FactsAsk::Cached
                       : FactsAsk::FileSystem;
    // "." and ".." are never reparse points, even where the folder is a mount point.
    int err = entryFacts(dfd, e->d_name, full, dots, facts, ask);
    if (err == ENOENT) continue;  // gone since the folder was read
    if (err) facts = unreadFacts(e->d_type == DT_DIR);  // the name is listed all the same
    fillFindData(name, facts, data);
    return true;
  }
}

HANDLE failFindHandle(DWORD code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

// Reads the folder `hostDir` of the mount at `mountPoint` whole on a worker: its entries with
// their facts, in listing order. 0, an errno of the folder, or ETIMEDOUT when the mount did not
// answer within its deadline.
int listSlowFolder(const std::string& mountPoint, const std::string& hostDir, bool skipDots,
                   std::vector<FindObject::Listed>& out) {
  struct Read {
    int err = 0;
    std::vector<FindObject::Listed> entries;
  };
  auto read = std::make_shared<Read>();
  int late = runOnSlowMount(mountPoint, [read, hostDir, skipDots] {
    int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      read->err = errno;
      return;
    }
    DirStream dir;
    dir.open(fd);
    std::string full(hostDir == "/" ? std::string_view() : std::string_view(hostDir));
    full += '/';
    const size_t nameAt = full.size();
    while (const struct dirent64* e = dir.next()) {
      bool dots = e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0));
      if (dots && skipDots) continue;
      full.resize(nameAt);
      full += e->d_name;
      FindObject::Listed entry{e->d_name, {}};
      int err = entryFacts(fd, e->d_name, full, dots, entry.facts);
      if (err == ENOENT) continue;
      if (err) entry.facts = unreadFacts(e->d_type == DT_DIR);
      read->entries.push_back(std::move(entry));
    }
    read->err = errno;
  });
  if (late) return ETIMEDOUT;
  out = std::move(read->entries);
  return read->err;
}

HANDLE findFirst(LPCWSTR pattern, WIN32_FIND_DATAW* data, DWORD flags) {
  if (!pattern || !data) return failFindHandle(ERROR_INVALID_PARAMETER);
  std::u16string_view p(pattern);
  size_t sep = p.find_last_of(u"\\/");
  std::u16string folder;
  std::u16string mask;
  if (sep != std::u16string_view::npos) {
    folder = p.substr(0, sep + 1);
    mask = p.substr(sep + 1);
  } else if (p.size() >= 2 && p[1] == u':') {
    folder = p.substr(0, 2);
    mask = p.substr(2);
  } else {
    folder = u".";
    mask = p;
  }
  HostPath dir;
  if (DWORD err = pathToHost(folder.c_str(), dir)) return failFindHandle(err);
  if (mask.empty()) return failFindHandle(ERROR_FILE_NOT_FOUND);

  auto find = std::make_shared<FindObject>();
  find->hostDir = dir.path;
  find->caseSensitive = flags & FIND_FIRST_EX_CASE_SENSITIVE;
  find->namesOnly = flags & FIND_FIRST_EX_NAMES_ONLY;
  if (mask.find_first_of(u"*?") == std::u16string::npos) {
    // An exact name is looked up, not searched for.
    std::string name;
    if (!nameToHost(mask, name)) return failFindHandle(ERROR_INVALID_NAME);
    std::string full = dir.path == "/" ? std::string() : dir.path;
    full += '/';
    full += name;
    EntryFacts facts;
    bool dots = name == "." || name == "..";
    // Within a held-folders scope the name is looked up in its folder's open descriptor.
    const int err = dots ? entryFacts(AT_FDCWD, full.c_str(), full, dots, facts)
                         : atHeldFolder(full, [&](int dirfd, const char* at) {
                             return entryFacts(dirfd, at, full, dots, facts);
                           });
    if (err) return failFindHandle(errorAt(err, full));
    fillFindData(mask, facts, data);
    find->entryPath = std::move(full);
    return handleInsert(std::move(find));
  }
  if (refusedForTesting(dir.path)) return failFindHandle(ERROR_ACCESS_DENIED);
  find->mask = mask;
  find->matchAll = matchesEverything(find->mask.c_str());
  find->skipDots = dir.isRoot() || (flags & FIND_FIRST_EX_NO_DOTS);
  startEntryPaths(*find);
  std::string slow = slowMountPointOf(dir.path);
  if (!slow.empty()) {
    int err = listSlowFolder(slow, dir.path, find->skipDots, find->listed);
    if (err == ETIMEDOUT || err == EAGAIN) return failFindHandle(ERROR_NOT_READY);
    if (err) return failFindHandle(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorAt(err, dir.path));
    find->fromListed = true;
    if (!nextMatch(*find, data)) return failFindHandle(ERROR_FILE_NOT_FOUND);
    return handleInsert(std::move(find));
  }
  int fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failFindHandle(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorAt(errno, dir.path));
  find->dir.open(fd);
  if (!nextMatch(*find, data)) {
    DWORD err = GetLastError();
    return failFindHandle(err == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : err);
  }
  return handleInsert(std::move(find));
}

}  // namespace

void findRefuseForTesting(std::vector<std::string> hostFolders) {
  std::lock_guard lock(gRefusedLock);
  gRefused = std::move(hostFolders);
  gRefusing = !gRefused.empty();
}

bool wildcardMatchW(const WCHAR* pattern, const WCHAR* name) { return matchPattern(pattern, name, false); }

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) { return findFirst(pattern, data, 0); }

HANDLE FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS op, LPVOID filter,
                        DWORD flags) {
  if ((level != FindExInfoStandard && level != FindExInfoBasic) || filter) return failFindHandle(ERROR_INVALID_PARAMETER);
  // Limiting to folders is advisory on Windows too: every entry is listed.
  if (op == FindExSearchLimitToDevices) return failFindHandle(ERROR_NOT_SUPPORTED);
  return findFirst(pattern, static_cast<WIN32_FIND_DATAW*>(data),
                   flags & (FIND_FIRST_EX_CASE_SENSITIVE | FIND_FIRST_EX_NAMES_ONLY | FIND_FIRST_EX_NO_DOTS));
}

BOOL FindNextFileW(HANDLE h, WIN32_FIND_DATAW* data) {
  FindObject* find = steppedFind(h);
  if (!find) return FALSE;
  return nextMatch(*find, data) ? TRUE : FALSE;
}

BOOL FindEntryFactsW(HANDLE h, WIN32_FIND_DATAW* data) {
  FindObject* find = steppedFind(h);
  if (!find) return FALSE;
  if (!data || find->entryPath.empty()) return fail(ERROR_INVALID_PARAMETER);
  if (find->fromListed) {  // read whole with the listing
    fillFacts(find->listed[find->nextListed - 1].facts, data);
    return TRUE;
  }
  // A listing reads relative to its folder; a lookup has its whole path.
  int dfd = find->dir.isOpen() ? find->dir.fd() : AT_FDCWD;
  const char* name = find->entryPath.c_str() + (find->dir.isOpen() ? find->entryNameAt : 0);
  EntryFacts facts;
  int err = entryFacts(dfd, name, find->entryPath, false, facts);
  if (err == ENOENT) return fail(ERROR_FILE_NOT_FOUND);
  if (err) facts = unreadFacts(false);
  fillFacts(facts, data);
  return TRUE;
}

BOOL FindClose(HANDLE h) {
  if (!handleLookup(h, HandleKind::Find)) return FALSE;
  return CloseHandle(h);
}
