// Wiping one file, and the pattern buffers, block writes and samples Wash Disk shares with it.
#include "fs/wash.h"

#include <sys/mman.h>
#include <sys/random.h>

#include <cstring>
#include <ctime>
#include <string>

#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "settings/colors.h"
#include "settings/formats.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace {

// Fresh pages for the four buffers: zeros, 0xFF, random bytes, the read-back block.
BYTE* gBuffers[4] = {};
BYTE gSamplePeriod = 1, gSampleCounter = 0;
DWORD gKiloCount = 0;

// The scrambling alphabet: the ten digits and the letters in both cases, once each.
constexpr char16_t kScramble[] = u"cKaVPRug0job8tZSlEmMivsHLXGCh1DxWOe7ANIzJfTqr52dwUBn6yQ43Fp9Yk";

void showSample(const BYTE* bytes, char fill) {
  char text[12];
  if (bytes) {
    for (int i = 0; i < 11; ++i) text[i] = bytes[i] ? char(bytes[i]) : ' ';
  } else {
    memset(text, fill, 11);
  }
  text[11] = 0;
  conPutText(gyCmd2, 0, text, gAttrFrames);
}

void showKilobytes() {
  // "###,###,###": the count grouped by thousands.
  std::string grouped;
  std::string digits = std::to_string(gKiloCount);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  grouped.insert(0, grouped.size() < 11 ? 11 - grouped.size() : 0, ' ');
  conPutText(gyCmd2, 15, grouped.c_str(), gAttrFrames);
  conPutText(gyCmd2, 27, "KBytes", gAttrFrames);
}

// The rename of one wiping step: the leaf of `path` scrambled in place, the new full path back.
std::u16string scrambled(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  std::u16string next = path;
  WashScrambleName(next.data() + (slash == std::u16string::npos ? 0 : slash + 1));
  return next;
}

}  // namespace


void WashStartKilobytes() {
  gKiloCount = 0;
  showKilobytes();
}

void WashAddKilobytes(DWORD bytes) {
  gKiloCount += (bytes + gdwKiloDivisor / 2) / gdwKiloDivisor;
  showKilobytes();
}

void WashScrambleName(WCHAR* name) {
  static_assert(sizeof kScramble / sizeof kScramble[0] == 63);
  for (; *name; ++name) *name = kScramble[*name % 62];
}

int WashPrepareBuffers() {
  WashReleaseBuffers();
  for (int i = 0; i < 4; ++i) {
    void* p = mmap(nullptr, WASH_BLOCK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      WashReleaseBuffers();
      return 0;
    }
    gBuffers[i] = static_cast<BYTE*>(p);
  }
  memset(gBuffers[1], 0xFF, WASH_BLOCK);
  // Random bytes from the kernel; its pool is what a generator seeded by the clock only imitates.
  size_t got = 0;
  while (got < WASH_BLOCK) {
    ssize_t n = getrandom(gBuffers[2] + got, WASH_BLOCK - got, 0);
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got < WASH_BLOCK) {
    unsigned seed = unsigned(time(nullptr));
    for (size_t i = got; i < WASH_BLOCK; ++i) gBuffers[2][i] = BYTE(rand_r(&seed));
  }
  return 1;
}

void WashReleaseBuffers() {
  for (BYTE*& b : gBuffers) {
    if (b) munmap(b, WASH_BLOCK);
    b = nullptr;
  }
}

void WashSetSamplePeriod(BYTE period) {
  gSamplePeriod = period ? period : 1;
  gSampleCounter = BYTE(gSamplePeriod - 1);
}

namespace {

// Moves the handle's position back over what the last pass wrote.
void backOver(HANDLE h, DWORD written) {
  LARGE_INTEGER d;
  d.QuadPart = -LONGLONG(written);
  (void)SetFilePointerEx(h, d, nullptr, FILE_CURRENT);
}

// The pattern's passes over one block, with their samples: 0 or the error of the failed write.
int writePasses(int pattern, HANDLE h, DWORD count, DWORD* written) {
  if (pattern == WASH_ZERO || pattern == WASH_DOD) {
    if (!qioWriteFile(h, gBuffers[0], count, written)) return int(GetLastError());
    if (pattern == WASH_ZERO) return 0;
  }
  ++gSampleCounter;
  if (pattern == WASH_DOD) {
    if (gSampleCounter == gSamplePeriod) showSample(nullptr, '0');
    backOver(h, *written);
    if (!qioWriteFile(h, gBuffers[1], count, written)) return int(GetLastError());
    if (gSampleCounter == 2 * gSamplePeriod) showSample(nullptr, 'F');
    backOver(h, *written);
  }
  if (!qioWriteFile(h, gBuffers[2], count, written)) return int(GetLastError());
  if (gSampleCounter >= 3 * gSamplePeriod) {
    unsigned offset = 0;
    (void)getrandom(&offset, sizeof offset, GRND_NONBLOCK);
    showSample(gBuffers[2] + (offset & 0xFF), 0);
    gSampleCounter = 0;
  }
  return 0;
}

// The DoD check: the block read from the device, not from the pages the write left in memory,
// and compared with the random bytes; ERR_WIPE_VERIFY when they differ.
int readBack(HANDLE h, DWORD count, DWORD* written) {
  backOver(h, *written);
  LARGE_INTEGER at{}, none{};
  (void)SetFilePointerEx(h, none, &at, FILE_CURRENT);
  (void)DropFileCacheRange(h, at.QuadPart, *written);
  DWORD read = 0;
  const BOOL ok = ReadFile(h, gBuffers[3], count, &read, nullptr);
  if (gFileUpHooks.washBlock) gFileUpHooks.washBlock(ok ? gBuffers[3] : nullptr, ok ? read : 0);
  if (!ok || read < *written || memcmp(gBuffers[3], gBuffers[2], read) != 0) {
    *written = 0;
    return ERR_WIPE_VERIFY;
  }
  return 0;
}

}  // namespace

int WashWriteBlock(int pattern, HANDLE h, DWORD count, DWORD* written) {
  *written = 0;
  if (count > WASH_BLOCK) count = WASH_BLOCK;
  if (!gBuffers[2]) return ERROR_NOT_ENOUGH_MEMORY;
  const int rc = writePasses(pattern, h, count, written);
  if (rc || pattern != WASH_DOD) {
    if (gFileUpHooks.washBlock) gFileUpHooks.washBlock(nullptr, *written);
    return rc;
  }
  return readBack(h, count, written);
}

namespace {

// Overwrites the open file `h` (`path`, `size` bytes) with random bytes in whole clusters and cuts
// it to nothing: false when the overwriting was cancelled at an error (reported).
bool overwriteFile(HANDLE h, const WCHAR* path, QWORD size, DWORD clusterSize) {
  const WCHAR drive = path[0];
  bool failed = false;
  if (size) {
    const bool ownProgress = gfTaggedOperation == 0;
    SetBusy(1);
    if (!WashPrepareBuffers()) {
      SetBusy(0);
      gnLastErrorAnswer = ReportError(drive, ERROR_NOT_ENOUGH_MEMORY, path);
      return false;
    }
    if (ownProgress) ShowProgress(ProgressMode::Start, LONGLONG(size));
    WashStartKilobytes();
    WashSetSamplePeriod(size < 2048000 ? 1 : 85);
    // Whole clusters: the slack after the end of the file held old data too.
    const DWORD block = clusterSize && clusterSize <= WASH_BLOCK ? clusterSize : WASH_BLOCK;
    const QWORD blocks = (size + block - 1) / block;
    for (QWORD done = 0; done < blocks && !gfAbort;) {
      DWORD written = 0;
      const int err = WashWriteBlock(WASH_RANDOM, h, block, &written);
      if (!err && written == block) {
        WashAddKilobytes(written);
        if (ownProgress) ShowProgress(ProgressMode::AddBytes, written);
        ++done;
        continue;
      }
      gnLastErrorAnswer = ReportError(drive, err ? err : int(ERROR_DISK_FULL), path);
      if (gnLastErrorAnswer == ERR_ANSWER_CANCEL) {
        failed = true;
        break;
      }
      // Any other answer writes the block again from its start.
      LARGE_INTEGER d;
      d.QuadPart = -LONGLONG(written);
      (void)SetFilePointerEx(h, d, nullptr, FILE_CURRENT);
    }
  }
  LARGE_INTEGER zero{};
  (void)SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
  (void)qioSetEndOfFile(h);
  if (size) {
    WashReleaseBuffers();
    if (gfTaggedOperation == 0) ShowProgress(ProgressMode::End, 0);
    SetBusy(0);
  }
  return !failed;
}

}  // namespace

int qioWipeFile(const WCHAR* path, QWORD size, DWORD clusterSize) {
  const WCHAR drive = path[0];
  // The name is opened itself, never what a link leads to.
  HANDLE h = qioCreateFileW(path, GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) {
    gnLastErrorAnswer = ReportError(drive, int(GetLastError()), path);
    return 0;
  }
  // A link holds no data of its own, and a file with other names keeps its data for them: of
  // either only this name goes.
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ownData = !qioGetFileInformationByHandle(h, &info) ||
                       (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && info.nNumberOfLinks <= 1);
  const bool overwritten = !ownData || overwriteFile(h, path, size, clusterSize);
  (void)qioCloseHandle(h);
  if (!overwritten) return 0;
  std::u16string name = path;
  for (int i = 0; i < 3; ++i) {
    const std::u16string next = scrambled(name);
    if (next == name || !qioMoveFileW(name.c_str(), next.c_str())) break;
    name = next;
  }
  if (qioDeleteFileW(name.c_str())) return 1;
  gnLastErrorAnswer = ReportError(drive, int(GetLastError()), name.c_str());
  if (name != path && !qioMoveFileW(name.c_str(), path)) {
    gnLastErrorAnswer = ReportError(drive, int(GetLastError()), name.c_str());
  }
  return 0;
}
