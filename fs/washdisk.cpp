// Wash Disk: the free space of the current drive filled with fill files of a pattern, the free
// file-table records filled with small files, and everything removed again.
//
// Fill files have no name where the file system allows (ext4, xfs, btrfs, tmpfs): a run that is
// killed or crashes gives their space back by itself. FAT and exFAT get named files in a fill
// folder at the drive's root; so do the files the user keeps after cancelling, which a later Wash
// Disk of the same run opens again.
#include <cstdio>
#include <string>
#include <vector>

#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "fs/wash.h"
#include "platform/fileapi.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "platform/threads.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/formats.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"


namespace {

constexpr const char* kPatternNames[] = {"nulls)       ", "Random)      ", "DoD Sanitize)"};
constexpr size_t kMaxFillFiles = 1024;
constexpr QWORD kLargestFatFile = 0xFFFFFFFFull;
constexpr int kMaxTableFiles = 1048575;
constexpr DWORD kTableFileSize = 4096;
constexpr const WCHAR* kOkLabel = u"\u25C4\u2500\u2518 OK";

std::u16string joinPath(const std::u16string& folder, const std::u16string& name) {
  return folder.back() == u'\\' ? folder + name : folder + u'\\' + name;
}

std::u16string formatted(const char* format, unsigned value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  return utf8ToWide(text);
}

// Thousands grouped by commas, as the closing line shows kilobytes.
std::string grouped(QWORD value) {
  std::string digits = std::to_string(value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

bool sameVolume(const WCHAR* a, const WCHAR* b) {
  DWORD serial[2] = {};
  const WCHAR* paths[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    HANDLE h = CreateFileW(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h, &info);
    (void)qioCloseHandle(h);
    if (!ok) return false;
    serial[i] = info.dwVolumeSerialNumber;
  }
  return serial[0] == serial[1];
}

// Whether a drive can be washed. A drive whose total size reads 0 (ramfs, pseudo file systems)
// has no free space to wash, and filling a memory-backed drive larger than the free memory
// presses every program out of it. A drive whose space cannot be read was reported already; its
// error goes to `error`.
enum class Washable { Yes, NoSize, Unreadable };

Washable washable(WCHAR letter, DWORD* error) {
  const char drive[2] = {char(letter), 0};
  DISKSPACE space{};
  QWORD freeBytes = 0;
  if ((*error = qioGetDiskSpace(drive, &space, &freeBytes)) != 0) return Washable::Unreadable;
  const QWORD total = space.qwTotalClusters * space.dwSectorsPerCluster * space.dwBytesPerSector;
  if (total == 0) return Washable::NoSize;
  const WCHAR root[4] = {letter, u':', u'\\', 0};
  WCHAR fsName[FS_NAME_CHARS] = {};
  if (qioGetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, fsName, FS_NAME_CHARS) &&
      std::u16string_view(fsName) == u"tmpfs") {
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory) && total > memory.ullAvailPhys) return Washable::NoSize;
  }
  return Washable::Yes;
}

// The prompt: F2 steps through the patterns, F1 helps, Enter starts, Esc leaves (false).
bool askPattern(WCHAR letter, int* pattern) {
  *pattern = WASH_ZERO;
  uiDrawWashDiskPrompt(letter);
  for (;;) {
    conPutText(gyMsg, 29, kPatternNames[*pattern], gAttrFrames);
    switch (kbdGetKey(0, 1)) {
      case KEY_F2: *pattern = (*pattern + 1) % 3; break;
      case KEY_F1:
        ShowHelp(HELP_TOPIC_WASH);
        uiDrawWashDiskPrompt(letter);
        break;
      case KEY_ESC: return false;
      case KEY_ENTER: return true;
      default: break;
    }
  }
}

// Whether `path` is a plain file (`kind` 0) or a plain folder (FILE_ATTRIBUTE_DIRECTORY), not a
// link or a mount point. Only such entries of the fill folder are Wash Disk's own: a link put in
// their place is never followed, since the clean-up empties what it opened.
bool isPlain(const std::u16string& path, DWORD kind) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES &&
         (attrs & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == kind;
}

struct FillFile {
  HANDLE h;
  bool named;
};

class Washing {
 public:
  Washing(WCHAR letter, int pattern) : letter_(letter), pattern_(pattern) {}
  CmdResult run();

 private:
  void chooseBase();
  DWORD openFillFiles();
  DWORD createFillFile();
  bool readFree(QWORD* freeBytes);
  void fill();
  void settle();
  void topUp();
  void tablePass();
  DWORD largestWrite(HANDLE h, DWORD size, bool probeFirst);
  void deleteTableFiles(int created);
  void cleanUp();
  void finish();
  std::u16string fillName(size_t number) const { return joinPath(folder_, formatted("q$temp$q.$%02u", unsigned(number))); }
  std::u16string tableName(int number) const { return joinPath(base_, formatted("q$%03u", unsigned(number))); }
  DWORD access() const { return pattern_ == WASH_DOD ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE; }
  DWORD flags() const { return pattern_ == WASH_DOD ? FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN : 0; }
  int report(int error, const std::u16string& path) { return ReportError(letter_, error, path.c_str()); }
  // The last error, with `path` kept as the one at fault for its report.
  DWORD failedOn(const std::u16string& path) {
    const DWORD err = GetLastError();
    faultPath_ = path;
    return err;
  }

  const WCHAR letter_;
  const int pattern_;
  std::u16string base_;    // the folder the fill folder and the file-table files go in
  std::u16string folder_;  // the fill folder, made only for named fill files
  std::vector<FillFile> files_;
  QWORD reserved_ = 0;     // free bytes only the administrator may write
  DWORD result_ = 0;       // the last Windows error of the fill
  std::u16string faultPath_;  // the path the last failed creation of a fill file names
  bool aborted_ = false;
  bool keep_ = false;
  bool named_ = false;     // the file system keeps no unnamed files
  bool tableFull_ = false; // the last file-table pass found no room for a byte
  int threadPriority_ = THREAD_PRIORITY_NORMAL;
  DWORD fileLimit_ = 0;
};

// The drive's root, else (a root this user may not write, as mount points belonging to the
// administrator are) the tree's current directory when it lies on the same volume. Where neither
// can be written the root stays, and the first create tells why (read-only, access denied).
void Washing::chooseBase() {
  const WCHAR root[4] = {letter_, u':', u'\\', 0};
  base_ = root;
  if (_waccess(root, 2) == 0) return;
  const WCHAR* current = gModelHooks.currentTreeDir ? gModelHooks.currentTreeDir() : nullptr;
  if (current && current[0] == letter_ && _waccess(current, 2) == 0 && sameVolume(root, current)) base_ = current;
}

// The fill files a Wash Disk of this run kept, opened again in number order, then the next one.
DWORD Washing::openFillFiles() {
  if (!isPlain(folder_, FILE_ATTRIBUTE_DIRECTORY)) return createFillFile();
  while (files_.size() + 1 < kMaxFillFiles) {
    const std::u16string name = fillName(files_.size());
    if (!isPlain(name, 0)) break;
    HANDLE h = qioCreateFileW(name.c_str(), access(), 0, OPEN_EXISTING, flags());
    if (h == INVALID_HANDLE_VALUE) break;
    LARGE_INTEGER none{};
    (void)SetFilePointerEx(h, none, nullptr, FILE_END);
    files_.push_back({h, true});
  }
  return createFillFile();
}

// A new fill file: without a name where the file system keeps such files, else named in the fill
// folder (made when it is missing).
DWORD Washing::createFillFile() {
  if (!named_) {
    HANDLE h = CreateUnnamedFileW(base_.c_str(), access(), flags());
    if (h != INVALID_HANDLE_VALUE) {
      files_.push_back({h, false});
      return 0;
    }
    if (GetLastError() != ERROR_NOT_SUPPORTED) return failedOn(base_);
    named_ = true;
  }
  if (GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!qioCreateDirectoryW(folder_.c_str())) return failedOn(folder_);
  } else if (!isPlain(folder_, FILE_ATTRIBUTE_DIRECTORY)) {
    faultPath_ = folder_;
    return ERROR_ALREADY_EXISTS;
  }
  const std::u16string name = fillName(files_.size());
  HANDLE h = qioCreateFileW(name.c_str(), access(), 0, CREATE_ALWAYS, flags());
  if (h == INVALID_HANDLE_VALUE) return failedOn(name);
  files_.push_back({h, true});
  return 0;
}

bool Washing::readFree(QWORD* freeBytes) {
  const char drive[2] = {char(letter_), 0};
  DISKSPACE space{};
  if (qioGetDiskSpace(drive, &space, freeBytes) != 0 || *freeBytes == ~0ULL) return false;
  reserved_ = space.qwTotalFree > *freeBytes ? space.qwTotalFree - *freeBytes : 0;
  return true;
}

void Washing::fill() {
  QWORD inNewest = 0;
  for (;;) {
    if (gfAbort) {
      int keep = 0;
      if (AskCancelWash(&keep)) {
        aborted_ = true;
        keep_ = keep != 0;
        SetThreadPriority(GetCurrentThread(), threadPriority_);
        return;
      }
      uiClearAbort();
    }
    DWORD written = 0;
    int err = WashWriteBlock(pattern_, files_.back().h, WASH_BLOCK, &written);
    // A write that stops short without an error can only mean the space ran out; so does any
    // failure once less than a block is free (FAT through FUSE refuses a full disk as not
    // permitted).
    QWORD freeNow = 0;
    if (!err && written < WASH_BLOCK) err = ERROR_DISK_FULL;
    if (err && err != ERROR_DISK_FULL && err != ERR_WIPE_VERIFY && readFree(&freeNow) && freeNow < 65536)
      err = ERROR_DISK_FULL;
    const bool whole = written == WASH_BLOCK;
    const bool belowLimit = inNewest < kLargestFatFile;
    inNewest += written;
    ShowProgress(ProgressMode::AddBytes, written);
    if ((err == 0 || err == ERROR_DISK_FULL) && whole && belowLimit && inNewest < kLargestFatFile) {
      WashAddKilobytes(written);
      continue;
    }
    if (whole) WashAddKilobytes(written);
    if (err && err != ERROR_DISK_FULL && belowLimit) {
      // The box, whatever the error's class: its Retry answer goes on with the next block.
      if (ErrorBox(letter_, err, false, nullptr) == ERR_ANSWER_RETRY) continue;
      result_ = DWORD(err);
      return;
    }
    // A short write, or the newest file is as large as FAT allows.
    QWORD freeBytes = 0;
    if (!readFree(&freeBytes)) {
      if (whole) continue;
      result_ = DWORD(err);
      return;
    }
    if (freeBytes < 65536) {
      result_ = DWORD(err);
      return;
    }
    if (files_.size() >= kMaxFillFiles) {
      if (written) continue;
      result_ = DWORD(err ? err : ERROR_DISK_FULL);  // nothing more goes into the newest file
      return;
    }
    if (DWORD made = createFillFile()) {
      report(int(made), faultPath_);
      uiRaiseAbort();
      continue;
    }
    inNewest = 0;
  }
}

// Everything written to the volume goes to disk, so that its free figure counts what delayed
// allocation and freed blocks leave.
void Washing::settle() {
  HANDLE volume = CreateFileW(base_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return;
  (void)FlushFileBuffers(volume);
  (void)qioCloseHandle(volume);
}

// After the file-table pass: what the file system freed since (delayed allocations, the pass's
// own deletions) is written too, round after round, until nothing more goes or the free figure
// stops falling; then the file-table records once more.
void Washing::topUp() {
  bool wroteAny = false;
  for (;;) {
    settle();
    QWORD before = 0;
    if (!readFree(&before)) return;
    if (before == 0) {
      // A pass that found no room for one byte finds none again while nothing else was written.
      if (wroteAny || !tableFull_) tablePass();
      return;
    }
    QWORD wrote = 0;
    for (QWORD left = before; left > 0;) {
      const DWORD count = DWORD(left < WASH_BLOCK ? left : WASH_BLOCK);
      DWORD written = 0;
      const int err = WashWriteBlock(pattern_, files_.back().h, count, &written);
      wrote += written;
      if (written) {
        WashAddKilobytes(written);
        ShowProgress(ProgressMode::AddBytes, written);
      }
      if (err || written < count) break;
      left -= count;
    }
    wroteAny = wroteAny || wrote > 0;
    QWORD after = 0;
    if (wrote == 0 || !readFree(&after) || after >= before) return;
  }
}

// Small files until no more can be made, each as large as the file system still takes (down to
// one byte), so that the free records of its file table hold a pattern too; then all deleted.
// Unnamed files live only as long as their handles, which are kept until the end of the pass.
void Washing::tablePass() {
  conClearBox(gyCmd2, 12, gyCmd2, 40, gAttrFrames);
  conPutText(gyCmd2, 20, "Clearing MFT entries", gAttrFrames);
  std::vector<HANDLE> unnamed;
  int created = 0;
  DWORD size = kTableFileSize;
  for (int number = 1; number <= kMaxTableFiles && !gfAbort; ++number) {
    HANDLE h = named_ ? qioCreateFileW(tableName(number).c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW,
                                       FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_HIDDEN)
                      : CreateUnnamedFileW(base_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) break;
    if (named_)
      ++created;
    else
      unnamed.push_back(h);
    size = largestWrite(h, size, number == 1);
    tableFull_ = number == 1 && size == 0;
    (void)FlushFileBuffers(h);
    if (named_) (void)qioCloseHandle(h);
    // A file system that keeps no file data in its table takes no byte on a full volume: more
    // files would only use up its free records without writing anything into them.
    if (size == 0) break;
  }
  for (auto it = unnamed.rbegin(); it != unnamed.rend(); ++it) (void)qioCloseHandle(*it);
  deleteTableFiles(created);
}

// The largest size up to `size` that the file system still takes in one write of the pattern (0:
// not one byte). A full file system may take a while to refuse each write, so the size that fits
// is searched by halves, after one byte has shown that anything fits at all; the first file of a
// pass asks for that byte first, so that a full file system refuses it once.
DWORD Washing::largestWrite(HANDLE h, DWORD size, bool probeFirst) {
  auto write = [h](DWORD count) {
    DWORD written = 0;
    const bool whole = WashWriteBlock(WASH_DOD, h, count, &written) == 0 && written == count;
    LARGE_INTEGER start{};
    (void)SetFilePointerEx(h, start, nullptr, FILE_BEGIN);
    if (!whole) (void)qioSetEndOfFile(h);
    return whole;
  };
  if (probeFirst && !write(1)) return 0;
  if (write(size)) return size;
  if (size == 1 || (!probeFirst && !write(1))) return 0;
  DWORD fits = 1, tooLarge = size;
  bool lastWhole = true;
  while (tooLarge - fits > 1) {
    const DWORD tried = fits + (tooLarge - fits) / 2;
    lastWhole = write(tried);
    (lastWhole ? fits : tooLarge) = tried;
  }
  // A larger write that failed after it cut the file: the size that fits is written again.
  if (!lastWhole && !write(fits)) return 0;
  return fits;
}

void Washing::deleteTableFiles(int created) {
  bool told = false;
  for (int number = created; number >= 1;) {
    const std::u16string name = tableName(number);
    if (!qioDeleteFileW(name.c_str())) {
      report(int(GetLastError()), name);
      return;
    }
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
      if (!told) {
        const std::u16string text = formatted("Created %d q$nnn files", unsigned(created));
        MessageBoxW(nullptr, text.c_str(), u"Wash", MB_OK);
        told = true;
      }
      continue;
    }
    --number;
  }
}

// The fill files emptied and deleted, or, when the user keeps them, named in the fill folder and
// closed (a later Wash Disk of this run opens them again).
void Washing::cleanUp() {
  if (keep_ && GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES) (void)qioCreateDirectoryW(folder_.c_str());
  for (size_t number = 0; number < files_.size(); ++number) {
    FillFile& f = files_[number];
    if (keep_) {
      if (!f.named && !LinkUnnamedFileW(f.h, fillName(number).c_str())) {
        const int error = int(GetLastError());
        report(error, fillName(number));
      }
      (void)qioCloseHandle(f.h);
      continue;
    }
    LARGE_INTEGER start{};
    (void)SetFilePointerEx(f.h, start, nullptr, FILE_BEGIN);
    (void)qioSetEndOfFile(f.h);
    (void)qioCloseHandle(f.h);
    if (f.named && !qioDeleteFileW(fillName(number).c_str())) {
      const int error = int(GetLastError());
      report(error, fillName(number));
    }
  }
  files_.clear();
  if (!keep_) (void)qioRemoveDirectoryW(folder_.c_str());
}

void Washing::finish() {
  WashReleaseBuffers();
  SetBusy(0);
  conClearBox(gyCmd2, 0, gyMsg, gxLast, gAttrFrames);
  std::string line = aborted_ ? "Washing aborted" : "Washing complete";
  // A run that is not the administrator's cannot write the blocks kept for the administrator.
  if (reserved_ >= gdwKiloDivisor) line += ", " + grouped(reserved_ / gdwKiloDivisor) + " KBytes kept for the administrator not washed";
  conPutText(gyMsg, 0, line.c_str(), gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_OK, 0, 3, KEY_ENTER, kOkLabel);
  kbdGetKey(0, 1);
  ShowProgress(ProgressMode::End, 0);
  SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), threadPriority_);
  SetOpenFileLimit(fileLimit_);
}

CmdResult Washing::run() {
  if (!WashPrepareBuffers()) {
    report(ERROR_NOT_ENOUGH_MEMORY, u"");
    return CmdFailed(ERROR_NOT_ENOUGH_MEMORY);
  }
  chooseBase();
  folder_ = joinPath(base_, formatted("q$%08x", unsigned(GetCurrentProcessId())));
  // The fill files and, where they have no name, the file-table files are all held open.
  fileLimit_ = SetOpenFileLimit(DWORD(kMaxTableFiles + kMaxFillFiles + 64));
  if (DWORD err = openFillFiles()) {
    for (FillFile& f : files_) (void)qioCloseHandle(f.h);
    SetOpenFileLimit(fileLimit_);
    WashReleaseBuffers();
    report(int(err), faultPath_);
    return CmdFailed(err);
  }
  SetBusy(1);
  QWORD freeBytes = 0;
  if (!readFree(&freeBytes)) freeBytes = 0;
  if (gModelHooks.storeCurrentDiskFree) gModelHooks.storeCurrentDiskFree(freeBytes);
  ShowProgress(ProgressMode::Start, LONGLONG(freeBytes));
  WashStartKilobytes();
  WashSetSamplePeriod(freeBytes < 2048000 ? 1 : freeBytes < 1024000000 ? 5 : 20);
  threadPriority_ = GetThreadPriority(GetCurrentThread());
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
  fill();
  SetThreadPriority(GetCurrentThread(), threadPriority_);
  if (!aborted_ && (result_ == 0 || result_ == ERROR_DISK_FULL)) {
    tablePass();
    topUp();
  }
  cleanUp();
  finish();
  if (aborted_) return CmdCancelled();
  return result_ != 0 && result_ != ERROR_DISK_FULL ? CmdFailed(result_) : CmdDone();
}

}  // namespace

CmdResult WashDisk() {
  const WCHAR letter = gModelHooks.currentDriveLetter ? gModelHooks.currentDriveLetter() : 0;
  if (!letter) return CmdSkipped();
  if (rdrvIsRemoteLetter(letter)) {
    ShowErrorTextW(0, u"Wash Disk is not for an FTP site or a device");
    return CmdSkipped();
  }
  DWORD error = 0;
  switch (washable(letter, &error)) {
    case Washable::Yes: break;
    case Washable::NoSize: ShowErrorTextW(0, u"Wash Disk is not for a drive without a size"); return CmdSkipped();
    case Washable::Unreadable: return CmdFailed(error);
  }
  int pattern = WASH_ZERO;
  if (!askPattern(letter, &pattern)) return CmdCancelled();
  return Washing(letter, pattern).run();
}
