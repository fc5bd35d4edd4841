// Copy and move of one file with progress: the system copy, the block copy, remote copies, the
// times and attributes of the new copy, and the move by rename or by copy and delete.
#include "fs/copy.h"
#include "fs/faultpath.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "fs/qio.h"
#include "platform/copyahead.h"
#include "fs/qnt.h"
#include "platform/pathmap.h"
#include "platform/sync.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/progress.h"
#include "ui/questions.h"

int gfUseCopyApi = 1;
ULONGLONG gqwCopiedBytes;

void qioSetCopyApi(bool use) { gfUseCopyApi = use ? 1 : 0; }

namespace {

constexpr DWORD kMiB = 1 << 20;
constexpr DWORD kBlockAfterError = 64 * 1024;
constexpr int kEsc = 27;

// The answer given in the current call's progress routine or block question (0: none yet).
int gnCopyAnswer;
// Bytes of the current stream reported to the progress line so far.
ULONGLONG gqwStreamReported;

bool startsUnc(const WCHAR* p) { return p[0] == u'\\' && p[1] == u'\\'; }
std::u16string prefixed(const WCHAR* p) { return u"\\\\?\\" + std::u16string(p); }
std::u16string prefixedUnlessUnc(const WCHAR* p) { return startsUnc(p) ? std::u16string(p) : prefixed(p); }
bool isRemote(const WCHAR* p) { return gnRemoteDrives && rdrvIsRemotePath(p); }

// The name part of a path.
const WCHAR* leafOf(const WCHAR* p) {
  const WCHAR* slash = wcsrchr(p, u'\\');
  return slash ? slash + 1 : p;
}

// Names a path and its drive as the ones at fault for the caller's report.
void blame(const WCHAR* path) {
  qioSetFaultPath(path);
  uiSetOperationDrive(path[0]);
}

// Takes the bytes of the current file back from the progress line.
void takeBackProgress() {
  if (gqwCopiedBytes) ShowProgress(ProgressMode::TakeBackBytes, static_cast<LONGLONG>(gqwCopiedBytes));
  gqwCopiedBytes = 0;
}

// What a stopped copy answers: the answer given during this call, else an explicit cancel.
int abortAnswer() {
  int answer = gnCopyAnswer ? gnCopyAnswer : ERR_ANSWER_CANCEL;
  gnLastErrorAnswer = answer;
  return answer;
}

// The abort flag as the cancel flag of the system's copy, which reads it atomically.
LPBOOL abortFlag() {
  static_assert(sizeof(std::atomic<int>) == sizeof(BOOL) && std::atomic<int>::is_always_lock_free);
  return reinterpret_cast<LPBOOL>(&gfAbort);
}

// Attributes as the model keeps them: exactly FILE_ATTRIBUTE_NORMAL is 0.
DWORD asInModel(DWORD a) { return a == FILE_ATTRIBUTE_NORMAL ? 0 : a; }

// The attributes of the source entry: from the model, else as the disk gave them.
DWORD entryAttributes(const COPYSOURCE& source, DWORD dwFromDisk) {
  return asInModel(source.attributes == INVALID_FILE_ATTRIBUTES ? dwFromDisk : source.attributes);
}

// Attributes for a file the disk already shows hidden keep that bit: a name that begins with a dot
// hides its file, whatever the source was.
DWORD withHiddenOnDisk(DWORD attributes, DWORD onDisk) {
  return onDisk == INVALID_FILE_ATTRIBUTES ? attributes : attributes | (onDisk & FILE_ATTRIBUTE_HIDDEN);
}

// The read-only and archive toggles applied to attributes.
DWORD applyToggles(DWORD a, BYTE toggles) {
  if ((a & FILE_ATTRIBUTE_READONLY) && (toggles & ATTRTOGGLE_CLEAR_READONLY)) a &= ~FILE_ATTRIBUTE_READONLY;
  if (toggles & ATTRTOGGLE_SET_READONLY) a |= FILE_ATTRIBUTE_READONLY;
  if (toggles & ATTRTOGGLE_SET_ARCHIVE) a |= FILE_ATTRIBUTE_ARCHIVE;
  if ((a & FILE_ATTRIBUTE_ARCHIVE) && (toggles & ATTRTOGGLE_CLEAR_ARCHIVE)) a &= ~FILE_ATTRIBUTE_ARCHIVE;
  return a;
}

// Writes attributes with the transient retries. A file system that cannot keep the archive bit
// (50) gets the others alone: archive is then not an error. 0, or the Windows error; `written`
// receives what the target got.
DWORD writeAttributes(const std::u16string& path, DWORD a, DWORD& written) {
  auto set = [&](DWORD bits) {
    return qioRetryTransient([&] { return qioSetFileAttributesW(path.c_str(), bits) ? 0 : GetLastError(); });
  };
  written = a;
  DWORD err = set(a);
  if (err == ERROR_NOT_SUPPORTED && (a & FILE_ATTRIBUTE_ARCHIVE)) {
    written = a & ~FILE_ATTRIBUTE_ARCHIVE;
    err = set(written);
  }
  return err;
}

// A target name that the file system reports as the short alias of another file: that file is
// renamed away while the new file takes the name, then back. Volumes without short names never
// report one, so there this never acts.
class AliasOwner {
 public:
  // Whether the target's name has the form of a short alias: "~" and one character, then the
  // end or a ".".
  static bool hasAliasForm(const WCHAR* target) {
    const WCHAR* tilde = wcschr(leafOf(target), u'~');
    return tilde && tilde[1] && (!tilde[2] || tilde[2] == u'.');
  }
  // True when `target` (of the alias form) is the short name of a file whose long name is
  // neither the target's nor the source's name.
  bool find(const WCHAR* target, const WCHAR* source) {
    const WCHAR* name = leafOf(target);
    WCHAR longPath[QDR_MAX_PATH + 1];
    if (!qioTruePathName(target, longPath, true)) return false;
    const WCHAR* longName = leafOf(longPath);
    if (_wcsicmp(longName, name) == 0 || _wcsicmp(longName, leafOf(source)) == 0) return false;
    owner_ = longPath;
    parked_ = owner_;
    parked_[owner_.size() - wcslen(longName)] = u'\u00FF';
    return true;
  }
  void away() {
    if (!owner_.empty() && !away_) away_ = qioMoveFileW(prefixed(owner_.c_str()).c_str(), prefixed(parked_.c_str()).c_str());
  }
  void back() {
    if (away_) (void)qioMoveFileW(prefixed(parked_.c_str()).c_str(), prefixed(owner_.c_str()).c_str());
    away_ = false;
  }

 private:
  std::u16string owner_, parked_;
  bool away_ = false;
};

// One copy: its paths, its source and how it went.
struct CopyJob {
  const WCHAR* source;
  const WCHAR* target;
  std::u16string longSource, longTarget;
  ULONGLONG size = 0;
  bool replace = false;
  bool openForWrite = false;  // a move's copy: the source is opened for writing and deleted after
  BYTE toggles = 0;
  DWORD sourceAttributes = 0;
  AliasOwner alias;
  FILETIME created{}, accessed{}, written{};
  COPYFILEREPORT report{};  // what a local copy gave the new file
  ULONGLONG leftOut = 0;
};

// Looks the source up: its size for the space check and, unless the model holds its attributes,
// its attributes and times from the disk (an entry of the model spares reading the stored
// attribute bits, and one that tells its size too spares the look at the disk). 0 or the
// Windows error.
DWORD lookUpSource(CopyJob& job, const COPYSOURCE& source) {
  const DWORD model = source.attributes;
  if (model != INVALID_FILE_ATTRIBUTES) {
    if (source.size != ~0ULL) {
      job.size = source.size;
      job.sourceAttributes = asInModel(model);
      return 0;
    }
    struct _stat64 st;
    if (qioStat(job.longSource.c_str(), &st) == 0) {
      job.size = static_cast<ULONGLONG>(st.st_size);
      job.sourceAttributes = asInModel(model);
      return 0;
    }
  }
  // Also where the short look failed: this one tells the Windows error.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!qioGetFileAttributesExW(job.longSource.c_str(), GetFileExInfoStandard, &data)) return GetLastError();
  job.size = (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  job.sourceAttributes = asInModel(model == INVALID_FILE_ATTRIBUTES ? data.dwFileAttributes : model);
  job.created = data.ftCreationTime;
  job.accessed = data.ftLastAccessTime;
  job.written = data.ftLastWriteTime;
  return 0;
}

// The free space of the last local target drive, so that a run of copies to one drive reads it
// about once a second rather than before every file. It only lets a copy pass that fits into the
// figure last read, less what the copies since then took; any other copy gets the full check
// (CheckFatLimit), which alone refuses and then reads the figure again. Space that other programs
// take in between makes the copy itself run into the full disk, which fails it with 112 and
// leaves nothing behind, as when space goes between a check and its copy. Main thread only.
class SpaceLedger {
 public:
  // Whether the figure covers `size` more bytes on the drive of `target`; takes them when it does.
  bool take(const WCHAR* target, ULONGLONG size) {
    if (!letter_ || towupper(target[0]) != letter_ || GetTickCount64() - readAt_ > kFreshMs) return false;
    if (charge(size) > free_ || drvHostRoot(letter_) != root_) return false;
    free_ -= charge(size);
    return true;
  }
  // Reads the figure after the full check let `size` bytes pass, and takes them.
  void refill(const WCHAR* target, ULONGLONG size) {
    forget();
    WCHAR root[4] = {target[0], u':', u'\\', 0};
    ULARGE_INTEGER freeToCaller, total;
    if (!qioGetDiskFreeSpaceExW(root, &freeToCaller, &total, nullptr)) return;
    letter_ = towupper(target[0]);
    root_ = drvHostRoot(letter_);
    // A volume that tells no size is never refused by the check.
    free_ = total.QuadPart ? freeToCaller.QuadPart : ~0ULL;
    free_ -= std::min(free_, charge(size));
    readAt_ = GetTickCount64();
  }
  void forget() { letter_ = 0; }

 private:
  static constexpr ULONGLONG kFreshMs = 1000;
  // What a file takes at most: its size in whole 4 KiB blocks, and a block for its entry.
  static ULONGLONG charge(ULONGLONG size) { return (size + 4095) / 4096 * 4096 + 4096; }

  WCHAR letter_ = 0;  // 0: no figure
  std::string root_;  // the drive's host folder when the figure was read
  ULONGLONG free_ = 0;
  ULONGLONG readAt_ = 0;
};
SpaceLedger gSpaceLedger;

// Whether the target can hold the file (CheckFatLimit): 0 or its answer.
int checkSpace(const WCHAR* target, ULONGLONG size) {
  // Over 4 GB the file system's kind matters; remote drives and shares answer for themselves.
  bool ledger = size <= 0xFFFFFFFFULL && !startsUnc(target) && !isRemote(target);
  if (ledger && gSpaceLedger.take(target, size)) return 0;
  // Copies made ahead hold space until the run reaches them: the figure is read without them.
  CopyAheadDrop();
  int answer = CheckFatLimit(target, size);
  if (answer) gSpaceLedger.forget();
  else if (ledger) gSpaceLedger.refill(target, size);
  return answer;
}

// Opens the source as the copy reads it (for reading and writing when a move asks so), to learn
// before anything is made that it can be.
DWORD openSource(const CopyJob& job) {
  DWORD access = GENERIC_READ | (job.openForWrite ? GENERIC_WRITE : 0);
  HANDLE h = qioCreateFileW(job.longSource.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  (void)qioCloseHandle(h);
  return 0;
}

// Answers a block that could not be read or written: the user's answer decides.
DWORD blockFailed(DWORD error, BOOL writing, LPDWORD blockSize, LPVOID data) {
  const CopyJob& job = *static_cast<const CopyJob*>(data);
  *blockSize = std::min<DWORD>(*blockSize, kBlockAfterError);
  blame(writing ? job.target : job.source);
  int answer = qioReportFault(0, static_cast<int>(error));
  gnLastErrorAnswer = answer;
  if (answer == ERR_ANSWER_RETRY) return BLOCK_RETRY;
  if (answer == ERR_ANSWER_IGNORE) return BLOCK_LEAVE_OUT;
  if (answer == ERR_ANSWER_CANCEL) uiRaiseAbort();
  gnCopyAnswer = answer;
  return BLOCK_STOP;
}

// The program's own copy, in blocks sized to the file.
int blockCopy(CopyJob& job) {
  DWORD block = job.size >= kMiB ? kMiB : (static_cast<DWORD>(job.size) + 4096) & ~DWORD{4095};
  if (DWORD err = openSource(job)) return static_cast<int>(err);
  job.alias.away();
  ULARGE_INTEGER leftOut{};
  BOOL ok = qioCopyFileBlocksW(job.longSource.c_str(), job.longTarget.c_str(), qioCopyProgress, blockFailed, &job,
                               block, (job.replace ? 0 : COPY_FILE_FAIL_IF_EXISTS) | (job.openForWrite ? COPY_FILE_DURABLE : 0),
                               &leftOut, &job.report);
  DWORD err = ok ? 0 : GetLastError();
  job.alias.back();
  if (!err) {
    job.leftOut = leftOut.QuadPart;
    return 0;
  }
  takeBackProgress();
  if (err == ERROR_REQUEST_ABORTED) return abortAnswer();
  // The source opened a moment ago: what fails now is the target, unless the source changed.
  if (err != ERROR_FILE_INVALID) blame(job.target);
  return static_cast<int>(err);
}

// The encryption questions before a system copy of an encrypted source: 0 to copy (with the
// flags to add), or the answer that ends the copy.
int settleEncryption(const CopyJob& job, DWORD& flags) {
  if (!(job.sourceAttributes & FILE_ATTRIBUTE_ENCRYPTED)) return 0;
  int mode = (job.toggles >> 6) & 3;
  if (mode == ATTRTOGGLE_ENCRYPTED_DECRYPT) {
    flags |= COPY_FILE_ALLOW_DECRYPTED_DESTINATION;
    return 0;
  }
  int answer = 0;
  if (!VolumeSupportsEncryption(job.target)) {
    int key = uiAskCopyUnencrypted();
    if (key == 'Y') flags |= COPY_FILE_ALLOW_DECRYPTED_DESTINATION;
    else answer = key == kEsc ? ERR_ANSWER_CANCEL : ERR_ANSWER_SKIP;
  } else if (mode == ATTRTOGGLE_ENCRYPTED_ASK) {
    int key = uiAskCopyDecrypted();
    if (key == 'Y' || key == 'A') flags |= COPY_FILE_ALLOW_DECRYPTED_DESTINATION;
    else if (key != 'N') answer = key == kEsc ? ERR_ANSWER_CANCEL : ERR_ANSWER_SKIP;
  } else {
    return 0;
  }
  RestartProgressTimer();
  return answer;
}

// The system's copy.
int systemCopy(CopyJob& job) {
  // The system's copy blames its own failures below; a move first learns that its source can be
  // opened for writing.
  if (job.openForWrite)
    if (DWORD err = openSource(job)) return static_cast<int>(err);
  job.alias.away();
  DWORD flags = job.replace ? 0 : COPY_FILE_FAIL_IF_EXISTS;
  if (int answer = settleEncryption(job, flags)) {
    job.alias.back();
    takeBackProgress();
    return answer;
  }
  BOOL ok = qioCopyFileReportW(job.longSource.c_str(), job.longTarget.c_str(), qioCopyProgress, nullptr, abortFlag(),
                              flags, &job.report);
  DWORD err = ok ? 0 : GetLastError();
  job.alias.back();
  if (err) {
    takeBackProgress();
    int result = err == ERROR_REQUEST_ABORTED ? abortAnswer() : static_cast<int>(err);
    // The target is at fault when it exists or cannot be made, or when the disk is full; the
    // probe never leaves a file behind.
    bool targetAtFault = err == ERROR_FILE_EXISTS || err == ERROR_DISK_FULL;
    if (!targetAtFault && err != ERROR_REQUEST_ABORTED) {
      HANDLE h = qioCreateFileW(job.longTarget.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, 0);
      if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        h = qioCreateFileW(job.longTarget.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
      if (h == INVALID_HANDLE_VALUE) targetAtFault = true;
      else (void)qioCloseHandle(h);
    }
    if (targetAtFault) blame(job.target);
    return result;
  }
  ShowProgress(ProgressMode::AddBytes, 65535);
  return 0;
}

// A copy from or to a remote drive; no times are set afterwards. A failure is the target's, but
// one that a remote source explains (its provider kept a reason, say a transfer cut short, or
// its site dropped the connection) is shown on the source, whose drive the error box takes that
// reason from.
int remoteCopy(CopyJob& job) {
  BOOL ok = qioCopyFileExW(job.longSource.c_str(), job.longTarget.c_str(), qioCopyProgress, nullptr, abortFlag(),
                           (job.replace ? 0 : COPY_FILE_FAIL_IF_EXISTS) | (job.openForWrite ? COPY_FILE_DURABLE : 0));
  if (ok) return 0;
  DWORD err = GetLastError();
  takeBackProgress();
  bool sourceExplains =
      (rdrvMessageText()[0] || rdrvIsNetworkError(err)) && isRemote(job.source) && !isRemote(job.target);
  blame(sourceExplains ? job.source : job.target);
  return err == ERROR_REQUEST_ABORTED ? abortAnswer() : static_cast<int>(err);
}

bool sameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The attributes a copy can be given (the others describe the file itself).
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE;

// Gives a new or moved file `attributes` where its settable ones differ from those it has (`now`;
// INVALID_FILE_ATTRIBUTES when not known). A file that cannot take them keeps those it has.
// Returns the attributes the file ends with, as the model keeps them.
DWORD settleAttributes(const std::u16string& path, DWORD attributes, DWORD now) {
  if (now != INVALID_FILE_ATTRIBUTES && (attributes & kSettable) == (now & kSettable)) return attributes;
  DWORD written;
  if (writeAttributes(path, attributes, written) == 0) return written;
  return asInModel(qioGetFileAttributesW(path.c_str()));
}

// Gives a local copy its source's times, unless the copy already carries them (the copy engine
// keeps them). `now` is what the copy holds, read again after a change.
void keepTimes(CopyJob& job, WIN32_FILE_ATTRIBUTE_DATA& now) {
  if (sameTime(now.ftLastWriteTime, job.written) && sameTime(now.ftLastAccessTime, job.accessed)) return;
  // A read-only copy is opened for writing only once its attributes are cleared; the toggles
  // decide them afterwards.
  if (now.dwFileAttributes & kSettable) (void)qioSetFileAttributesW(job.longTarget.c_str(), 0);
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD err = qioRetryTransient([&] {
    h = qioCreateFileW(job.longTarget.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    return h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  });
  if (!err) {
    err = qioSetFileTimeRetry(h, &job.created, &job.accessed, &job.written);
    (void)qioCloseHandle(h);
  }
  if (!qioGetFileAttributesExW(job.longTarget.c_str(), GetFileExInfoStandard, &now))
    now.dwFileAttributes = INVALID_FILE_ATTRIBUTES;
}

// qioCopyFileWithProgress, also telling the move how many bytes were left out.
int copyFile(const WCHAR* pszSource, const WCHAR* pszTarget, const COPYSOURCE& source, int fReplace, int fOpenForWrite,
             BYTE bToggles, DWORD* pdwAttributes, PACKEDSTAMP* pStamp, ULONGLONG* pqwLeftOut) {
  RestartProgressTimer();
  CopyJob job{pszSource, pszTarget, prefixed(pszSource), prefixedUnlessUnc(pszTarget)};
  job.replace = fReplace != 0;
  job.openForWrite = fOpenForWrite != 0;
  job.toggles = bToggles;
  blame(pszSource);
  gnCopyAnswer = 0;
  *pqwLeftOut = 0;
  if (pdwAttributes) *pdwAttributes = INVALID_FILE_ATTRIBUTES;

  if (DWORD err = lookUpSource(job, source)) return static_cast<int>(err);
  if (int answer = checkSpace(pszTarget, job.size)) {
    uiSetOperationDrive(pszTarget[0]);
    qioClearFaultPath();
    return answer;
  }
  // The target is looked at first only where its name may be a short alias; elsewhere a failed
  // copy, which leaves it untouched, looks at it afterwards (a folder there gives 183).
  bool aliasForm = AliasOwner::hasAliasForm(pszTarget);
  DWORD before = aliasForm ? qioGetFileAttributesW(job.longTarget.c_str()) : INVALID_FILE_ATTRIBUTES;
  auto folderThere = [&] {
    if (before == INVALID_FILE_ATTRIBUTES || !(before & FILE_ATTRIBUTE_DIRECTORY)) return false;
    blame(pszTarget);
    return true;
  };
  if (folderThere()) return ERROR_ALREADY_EXISTS;
  if (before != INVALID_FILE_ATTRIBUTES && job.alias.find(pszTarget, pszSource)) before = INVALID_FILE_ATTRIBUTES;
  if (pStamp) pStamp->dwDate &= ~DWORD{0x1F};
  gqwCopiedBytes = 0;

  bool remote = isRemote(pszSource) || isRemote(pszTarget);
  bool blocks = !remote && !gfUseCopyApi;
  if (int result = remote ? remoteCopy(job) : blocks ? blockCopy(job) : systemCopy(job)) {
    gSpaceLedger.forget();
    if (!aliasForm) before = qioGetFileAttributesW(job.longTarget.c_str());
    if (pdwAttributes) *pdwAttributes = before;
    return folderThere() ? static_cast<int>(ERROR_ALREADY_EXISTS) : result;
  }
  *pqwLeftOut = job.leftOut;

  ShowProgress(ProgressMode::AddBytes, job.size ? 70000 : 69999);
  uiSetOperationDrive(pszTarget[0]);
  qioClearFaultPath();
  // A local copy tells what it gave the new file; where it could not give it everything, or after
  // a remote copy, the new file is read.
  WIN32_FILE_ATTRIBUTE_DATA now{};
  if (job.report.fKept) {
    now.dwFileAttributes = job.report.dwCopyAttributes;
    now.ftLastWriteTime = job.report.ftCopyWritten;
  } else {
    if (!remote) {
      job.accessed = job.report.ftSourceAccessed;
      job.written = job.report.ftSourceWritten;
    }
    if (!qioGetFileAttributesExW(job.longTarget.c_str(), GetFileExInfoStandard, &now))
      now.dwFileAttributes = INVALID_FILE_ATTRIBUTES;
    if (!remote && now.dwFileAttributes != INVALID_FILE_ATTRIBUTES) keepTimes(job, now);
  }
  if (pStamp && now.dwFileAttributes != INVALID_FILE_ATTRIBUTES)
    qioPackFileTime(now.ftLastWriteTime, &pStamp->dwDate, &pStamp->dwTime);

  // The copy carries the source's permissions and stored attributes; the toggles decide, and the
  // attributes are written only where they differ.
  DWORD attributes = withHiddenOnDisk(applyToggles(job.sourceAttributes, bToggles), now.dwFileAttributes);
  if (now.dwFileAttributes == INVALID_FILE_ATTRIBUTES || !(now.dwFileAttributes & FILE_ATTRIBUTE_ENCRYPTED))
    attributes &= ~FILE_ATTRIBUTE_ENCRYPTED;
  attributes = settleAttributes(job.longTarget, attributes, now.dwFileAttributes);
  if (pdwAttributes) *pdwAttributes = attributes;
  return 0;
}

// The open batch of moves across file systems (qioBeginMoveBatch): copies made, sources waiting.
struct MoveBatch {
  struct Item {
    std::u16string source, target;
    bool replaced;  // the copy replaced a target
  };
  bool open = false;
  std::vector<Item> items;
  ULONGLONG bytes = 0;
  // A batch is flushed at about this much: few flushes, and little copied again after a crash.
  static constexpr size_t kFiles = 1000;
  static constexpr ULONGLONG kBytes = 1ULL << 30;
};
MoveBatch gMoveBatch;

// Writes everything on the file system of a folder to disk: 0 or the Windows error.
DWORD flushFolderVolume(const std::u16string& folder) {
  HANDLE h = qioCreateFileW(prefixed(folder.c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD err = FlushFileBuffers(h) ? 0 : GetLastError();
  (void)qioCloseHandle(h);
  return err;
}

// The folder of a drive path ("X:\" for a file in a root).
std::u16string folderOf(const std::u16string& path) {
  size_t slash = path.rfind(u'\\');
  return path.substr(0, slash == 2 ? 3 : slash);
}

// Whether the folder of `path` stores an entry of its name: spelt exactly, or in any case. The
// last character as a wildcard makes the listing match names without case.
bool folderHolds(const WCHAR* path, bool exactly) {
  std::u16string pattern = prefixed(path);
  pattern.back() = u'?';
  const WCHAR* slash = wcsrchr(path, u'\\');
  const std::u16string_view leaf = slash ? slash + 1 : path;
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool held = false;
  do held = held || (exactly ? leaf == fd.cFileName : _wcsicmp(leaf.data(), fd.cFileName) == 0);
  while (!held && qioFindNextFileW(h, &fd));
  (void)qioFindClose(h);
  return held;
}

// Whether two paths name the same file: by identity, or on a disk whose lookups ignore case
// without lasting file numbers (FAT through FUSE) when the folder stores no entry spelt as `b`.
bool sameFile(const WCHAR* a, const WCHAR* b) {
  FILEIDENTITY ia, ib;
  if (qioGetFileIdentity(a, &ia) == 0 && qioGetFileIdentity(b, &ib) == 0 && ia == ib) return true;
  return !folderHolds(b, true);
}

// Where the last move left its source when that is neither its own nor its target's name.
std::u16string gMoveLeftSourceAt;

// A rename on one drive; a change of letter case alone goes through a temporary name when the
// file system takes both spellings for one file.
DWORD renameOnDrive(const WCHAR* pszSource, const WCHAR* pszTarget, bool replace, bool caseOnly) {
  DWORD err = replace ? (qioMoveFileExW(prefixed(pszSource).c_str(), prefixed(pszTarget).c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)
                             ? 0
                             : GetLastError())
                      : qioMovePath(pszSource, pszTarget);
  if (err != ERROR_ALREADY_EXISTS || !caseOnly || !sameFile(pszSource, pszTarget)) return err;
  std::u16string detour = qformat(u"%s$", pszTarget);
  if (DWORD e = qioMovePath(pszSource, detour.c_str())) return e;
  err = qioMovePath(detour.c_str(), pszTarget);
  // A lookup may still answer for the old spelling a moment after it went (FUSE keeps names for
  // a while): the folder was seen to store no such name, so the new spelling is given over it.
  if (err == ERROR_ALREADY_EXISTS && !folderHolds(pszTarget, false))
    err = qioMoveFileExW(prefixed(detour.c_str()).c_str(), prefixed(pszTarget).c_str(), MOVEFILE_REPLACE_EXISTING)
              ? 0
              : GetLastError();
  if (err && qioMovePath(detour.c_str(), pszSource) != 0) {
    // The file could neither take its new name nor go back: it stays under the temporary one.
    gMoveLeftSourceAt = detour;
    blame(detour.c_str());
  }
  return err;
}

}  // namespace

int qioCopyFileWithProgress(const WCHAR* pszSource, const WCHAR* pszTarget, const COPYSOURCE& source, int fReplace,
                            int fOpenForWrite, BYTE bToggles, DWORD* pdwAttributes, PACKEDSTAMP* pStamp) {
  ULONGLONG leftOut;
  return copyFile(pszSource, pszTarget, source, fReplace, fOpenForWrite, bToggles, pdwAttributes, pStamp, &leftOut);
}

int qioMoveFileWithProgress(const WCHAR* pszSource, const WCHAR* pszTarget, const COPYSOURCE& source, int fReplace,
                            BYTE bToggles, DWORD* pdwAttributes, PACKEDSTAMP* pStamp) {
  bool caseOnly = _wcsicmp(pszSource, pszTarget) == 0;
  gMoveLeftSourceAt.clear();
  RestartProgressTimer();
  std::u16string longSource = prefixed(pszSource), longTarget = prefixedUnlessUnc(pszTarget);
  blame(pszSource);
  uiSetOperationDrive(pszTarget[0]);
  gnCopyAnswer = 0;
  gqwCopiedBytes = 0;
  if (pStamp) pStamp->dwDate &= ~DWORD{0x1F};

  bool remote = isRemote(pszSource) || isRemote(pszTarget);
  bool sameLetter = towupper(pszSource[0]) == towupper(pszTarget[0]);
  bool systemMove = gfUseCopyApi && !caseOnly && !remote;
  // In a batch the system's move only renames; across file systems the copy below is batched.
  const bool batched = systemMove && gMoveBatch.open;
  bool copies = !systemMove && !sameLetter;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  if (!copies) {
    if (systemMove) {
      DWORD flags = (batched ? 0 : MOVEFILE_COPY_ALLOWED) | (fReplace ? MOVEFILE_REPLACE_EXISTING : 0);
      if (!qioMoveFileWithProgressW(longSource.c_str(), longTarget.c_str(), qioCopyProgress, flags)) {
        DWORD err = GetLastError();
        takeBackProgress();
        if (batched && err == ERROR_NOT_SAME_DEVICE) copies = true;
        else return err == ERROR_REQUEST_ABORTED ? abortAnswer() : static_cast<int>(err);
      }
    } else {
      if (wcscmp(pszSource, pszTarget) == 0) {
        ShowProgress(ProgressMode::AddBytes, 1);
        return 0;
      }
      if (DWORD err = renameOnDrive(pszSource, pszTarget, fReplace != 0, caseOnly)) return static_cast<int>(err);
    }
  }
  if (!copies) {
    // The attributes are looked at only for a caller that wants them.
    if (pdwAttributes) {
      DWORD now = qioGetFileAttributesW(longTarget.c_str());
      const DWORD wanted = withHiddenOnDisk(applyToggles(entryAttributes(source, now), bToggles), now);
      attributes = settleAttributes(longTarget, wanted, now);
    }
    if (!systemMove || gfTaggedOperation) ShowProgress(ProgressMode::AddBytes, 1);
  } else {
    // A copy that replaced a target is the only data left under that name: it stays even when
    // the source cannot go.
    const bool replaces = fReplace && qioGetFileAttributesW(longTarget.c_str()) != INVALID_FILE_ATTRIBUTES;
    ULONGLONG leftOut;
    if (int result = copyFile(pszSource, pszTarget, source, fReplace, 1, bToggles, &attributes, pStamp, &leftOut))
      return result;
    if (leftOut) {
      // Blocks the user chose to leave out are missing from the copy: the source stays.
      blame(pszSource);
      return ERROR_FILE_CORRUPT;
    }
    if (batched) {
      // The source goes once the batch's flush has made the copy lasting.
      gMoveBatch.items.push_back({pszSource, pszTarget, replaces});
      gMoveBatch.bytes += gqwCopiedBytes;
    } else if (!qioDeleteFileW(longSource.c_str())) {
      DWORD err = GetLastError();
      blame(pszSource);
      if (!replaces) (void)qioDeleteFileW(longTarget.c_str());
      return static_cast<int>(err);
    }
  }
  if (pdwAttributes) *pdwAttributes = attributes;
  qioClearFaultPath();
  return 0;
}

const std::u16string& qioMoveLeftSourceAt() { return gMoveLeftSourceAt; }

void qioBeginMoveBatch() { gMoveBatch.open = true; }

bool qioMoveBatchFull() {
  return gMoveBatch.items.size() >= MoveBatch::kFiles || gMoveBatch.bytes >= MoveBatch::kBytes;
}

std::vector<MOVEBATCHFAILURE> qioFlushMoveBatch() {
  std::vector<MOVEBATCHFAILURE> failures;
  // Each target folder's file system is flushed before the first source whose copy lies there
  // goes; a flush covers every copy written to that file system before it.
  std::vector<std::pair<std::u16string, DWORD>> flushed;
  for (const MoveBatch::Item& item : gMoveBatch.items) {
    const std::u16string folder = folderOf(item.target);
    auto at = std::find_if(flushed.begin(), flushed.end(), [&](const auto& f) { return f.first == folder; });
    if (at == flushed.end()) at = flushed.insert(flushed.end(), {folder, flushFolderVolume(folder)});
    DWORD err = at->second;
    if (!err && !qioDeleteFileW(prefixed(item.source.c_str()).c_str())) err = GetLastError();
    if (!err) continue;
    if (!item.replaced) (void)qioDeleteFileW(prefixedUnlessUnc(item.target.c_str()).c_str());
    failures.push_back({item.source, item.target, static_cast<int>(err), item.replaced});
  }
  gMoveBatch.items.clear();
  gMoveBatch.bytes = 0;
  return failures;
}

std::vector<MOVEBATCHFAILURE> qioEndMoveBatch() {
  std::vector<MOVEBATCHFAILURE> failures = qioFlushMoveBatch();
  gMoveBatch.open = false;
  return failures;
}

DWORD qioCopyProgress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER qwStreamDone, DWORD,
                      DWORD dwReason, HANDLE, HANDLE, LPVOID) {
  if (int answer = AskCancelOrSkip()) {
    gnLastErrorAnswer = answer;
    gnCopyAnswer = answer;
    return PROGRESS_CANCEL;
  }
  if (dwReason == CALLBACK_STREAM_SWITCH) {
    gqwStreamReported = 0;
    return PROGRESS_CONTINUE;
  }
  ULONGLONG done = static_cast<ULONGLONG>(qwStreamDone.QuadPart);
  gqwCopiedBytes = done;
  ShowProgress(ProgressMode::AddBytes, static_cast<DWORD>(done - gqwStreamReported));
  gqwStreamReported = done;
  return PROGRESS_CONTINUE;
}

DWORD qioSetFileTimeRetry(HANDLE h, FILETIME* pftCreated, FILETIME* pftAccessed, FILETIME* pftWritten) {
  if (qioSetFileTime(h, pftCreated, pftAccessed, pftWritten)) return 0;
  DWORD err = GetLastError();
  if (err != ERROR_INVALID_PARAMETER) return err;
  for (FILETIME* ft : {pftCreated, pftAccessed, pftWritten}) {
    SYSTEMTIME st;
    if (!ft || !FileTimeToSystemTime(ft, &st) || (st.wYear >= 1980 && st.wYear <= 2080)) continue;
    st.wYear = 1980;
    (void)SystemTimeToFileTime(&st, ft);
  }
  return qioSetFileTime(h, pftCreated, pftAccessed, pftWritten) ? 0 : GetLastError();
}

DWORD qioRetryTransient(const std::function<DWORD()>& op) {
  DWORD err = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt) Sleep(50);
    err = op();
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION) break;
  }
  return err;
}
