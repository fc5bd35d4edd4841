#include "viewer/layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/model.h"
#include "fs/pathsvc.h"
#include "platform/codepage.h"
#include "platform/fileview.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filedraw.h"
#include "views/filelist.h"

std::atomic<LONG> gnViewLineNo{0};

namespace {

std::mutex gCounterLock;  // guards the thread object
std::mutex gPublishLock;  // #QTLine and the line number are published together
std::thread gCounter;
std::atomic<bool> gCounterStop{false};

// The last line counted on the main thread: counting goes on from there when the view moved
// forward in the same data (forgotten when the data is released).
struct LineCount {
  const BYTE* buffer;
  const BYTE* at;
  LONG line;
  BYTE kind;
};
LineCount gLineCount{};

bool wideText() { return gViewDisplay.charset == VCS_UNICODE && gViewDisplay.encoding.unicode >= VU_UTF16LE; }

// The text being scanned: bytes, or UTF-16 units read little-endian.
struct Units {
  const BYTE* end;
  int step;
  bool has(const BYTE* p) const { return p && p + step <= end; }
  WORD at(const BYTE* p) const { return step == 1 ? *p : WORD(p[0] | p[1] << 8); }
};
Units units() { return {gViewFile.end, wideText() ? 2 : 1}; }

bool lineEnd(WORD u) { return u == 0 || u == gViewDisplay.crCode || u == gViewDisplay.lfCode || u == gViewDisplay.ffCode; }
bool blank(WORD u) { return u == 32 || u == gViewDisplay.tabCode || (wideText() && u == 0x2000); }

// Steps over one line end at p (CR LF, LF, CR, FF or 0).
const BYTE* stepLineEnd(const Units& t, const BYTE* p) {
  WORD u = t.at(p);
  p += t.step;
  if (u != gViewDisplay.lfCode && t.has(p) && t.at(p) == gViewDisplay.lfCode) p += t.step;
  return p;
}

// The start of the row after the one that starts at p.
const BYTE* nextRow(const Units& t, const BYTE* p, int width, int firstColumn, BYTE mode) {
  const BYTE* rowStart = p;
  int tab = std::max<int>(1, gViewDisplay.modes.tabWidth);
  long limit = long(firstColumn) + width;
  long count = 0;
  while (t.has(p)) {
    WORD u = t.at(p);
    if (mode == VM_JUNK) {
      p += t.step;
      if (u >= 32 && u <= 126 && ++count >= limit) return p;
      continue;
    }
    if (lineEnd(u)) return stepLineEnd(t, p);
    if (count >= limit) break;
    if (u == gViewDisplay.tabCode) count += tab - (count + firstColumn) % tab;
    else ++count;
    p += t.step;
  }
  if (!t.has(p)) return p;
  if (mode == VM_WRAP) {
    WORD u = t.at(p);
    if (u == 0 || u == gViewDisplay.crCode || u == gViewDisplay.lfCode) return stepLineEnd(t, p);
    if (blank(u) && t.at(p - t.step) != 0 && blank(t.at(p - t.step))) {
      while (t.has(p) && blank(t.at(p))) p += t.step;
      return p;
    }
    for (int back = 1; back <= 20; ++back) {
      const BYTE* q = p - back * t.step;
      if (q <= rowStart) break;  // the next row always starts further on
      if (blank(t.at(q))) {
        q += t.step;
        while (t.has(q) && blank(t.at(q))) q += t.step;
        return q;
      }
    }
    return p;
  }
  // The rest of an over-long line is not shown.
  while (t.has(p) && !lineEnd(t.at(p))) p += t.step;
  return t.has(p) ? stepLineEnd(t, p) : p;
}

const BYTE* skipByteOrderMark(const BYTE* p) {
  if (p != gViewFile.start || gViewDisplay.encoding.unicode == VU_NONE) return p;
  ULONGLONG n = ULONGLONG(gViewFile.end - p);
  if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) return p + 2;
  // The UTF-8 mark only where the text is not UTF-16, so UTF-16 units stay aligned.
  if (n >= 3 && !wideText() && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return p + 3;
  return p;
}

}  // namespace

UINT vwGuessCharset() {
  if (gViewSyntax.view || gViewFile.docText) {
    gViewDisplay.charset = VCS_UNICODE;
    gViewDisplay.encoding.unicode = VU_UTF16LE;
    gViewFile.detected = VU_UTF16LE;
    gViewDisplay.mask = 0;
  } else {
    DWORD n = gViewFile.size - 1 > 4096 ? 4096 : DWORD(gViewFile.size - 1);
    int kind = DetectTextEncoding(gViewFile.start, n);
    if (kind) {
      gViewDisplay.charset = VCS_UNICODE;
      gViewDisplay.encoding.unicode = BYTE(kind);
    } else {
      BYTE remembered = gHistToggles.bViewCharSet;
      gViewDisplay.charset = remembered > VCS_UNICODE ? VCS_ANSI : VIEWCHARSET(remembered);
      gViewDisplay.encoding.unicode = gViewDisplay.charset == VCS_UNICODE ? VU_UTF8 : VU_NONE;
    }
  }
  vwSetLineEndCodes();
  if (gViewDisplay.charset == VCS_OEM) return gViewFile.helpFile ? 437 : gViewDisplay.oemCodePage;
  if (gViewDisplay.charset == VCS_EBCDIC) return gViewDisplay.oemCodePage;
  return 0;
}

PAGEGEOMETRY vwGetPageGeometry(int narrow) {
  ULONGLONG rows = ULONGLONG(gViewPage.lines);
  int w = gViewPage.width;
  switch (gViewDisplay.modes.mode) {
    case VM_DUMP: return {ULONGLONG(w - 12) * rows, w - 12, w - 1};
    case VM_HEX: return {16 * rows, 16, (narrow && w <= 84) ? w - 1 : 78};
    case VM_WRAP:
    case VM_JUNK: return {ULONGLONG(w) * rows, w, w};
    default: return {ULONGLONG(w) * rows, 0, w};
  }
}

int vwLayoutPage(int width, int firstColumn) {
  Units t = units();
  const BYTE* top = gViewPage.top;
  const BYTE* cursor = gViewPage.top ? skipByteOrderMark(gViewPage.top) : nullptr;
  BYTE mode = gViewDisplay.modes.mode;
  for (int r = 0; r <= gViewPage.lines; ++r) {
    if (!cursor || !t.has(cursor)) {
      gViewPage.lineStart[r] = nullptr;
      cursor = nullptr;
      continue;
    }
    gViewPage.lineStart[r] = cursor;
    cursor = nextRow(t, cursor, width, firstColumn, mode);
  }
  gViewPage.top = cursor;
  const BYTE* first = gViewPage.lineStart[0] ? gViewPage.lineStart[0] : top;
  gViewFile.limit = gViewPage.lineStart[gViewPage.lines] ? gViewFile.size : first ? ULONGLONG(first - gViewFile.start) : 0;
  return 0;
}

ULONGLONG vwFindLastPageTop(BYTE mode, ULONGLONG size, ULONGLONG pageBytes, int bytesPerLine, int width) {
  ULONGLONG n = size - 1;
  ULONGLONG result = 0;
  if (mode == VM_DUMP || mode == VM_HEX) {
    if (pageBytes < n && bytesPerLine > 0) {
      ULONGLONG top = n - pageBytes + ULONGLONG(bytesPerLine) - 1;
      result = top - top % ULONGLONG(bytesPerLine);
    }
  } else if (mode == VM_JUNK) {
    ULONGLONG wanted = ULONGLONG(std::max(width, 1)) * ULONGLONG(gViewPage.lines);
    ULONGLONG seen = 0, at = n;
    while (at > 0 && seen < wanted) {
      --at;
      if (gViewFile.start[at] >= 32 && gViewFile.start[at] <= 126) ++seen;
    }
    result = at;
  } else if (mode == VM_ALPHA || mode == VM_WRAP) {
    Units t = units();
    // Walk back over a page's line ends, at most a bounded stretch (a file of one endless line
    // starts its last page inside that line).
    ULONGLONG stretch = std::max<ULONGLONG>(pageBytes * (t.step == 2 ? 4 : 2), 65536);
    const BYTE* floor = n > stretch ? gViewFile.end - stretch : gViewFile.start;
    const BYTE* p = gViewFile.end;
    if (t.step == 2) p = gViewFile.start + ((p - gViewFile.start) & ~ptrdiff_t(1));
    int ends = 0;
    while (p - t.step >= floor) {
      WORD u = t.at(p - t.step);
      if (lineEnd(u) && p != gViewFile.end) {
        if (u == gViewDisplay.lfCode && p - 2 * t.step >= floor && t.at(p - 2 * t.step) == gViewDisplay.crCode) p -= t.step;
        if (++ends > gViewPage.lines) break;
      }
      p -= t.step;
    }
    if (p < floor || p - t.step < floor) p = floor;
    if (t.step == 2) p = gViewFile.start + ((p - gViewFile.start + 1) & ~ptrdiff_t(1));
    // Rows from there to the end; the last page begins gViewPage.lines rows before the end.
    std::vector<const BYTE*> rows;
    for (const BYTE* row = skipByteOrderMark(p); t.has(row); row = nextRow(t, row, width, 0, mode)) rows.push_back(row);
    if (!rows.empty()) {
      size_t first = rows.size() > size_t(gViewPage.lines) ? rows.size() - size_t(gViewPage.lines) : 0;
      result = ULONGLONG(rows[first] - gViewFile.start);
      if (first == 0 && p == gViewFile.start) result = 0;
    }
    if (t.step == 2 && result == 2) result = 0;
  }
  gViewFile.limit = result;
  return result;
}

const BYTE* vwNextRowStart(const BYTE* row, int width, int firstColumn) {
  Units t = units();
  row = skipByteOrderMark(row);
  return t.has(row) ? nextRow(t, row, width, firstColumn, gViewDisplay.modes.mode) : gViewFile.end;
}

const BYTE* vwPrevRowStart(const BYTE* row, int width) {
  Units t = units();
  const BYTE* first = skipByteOrderMark(gViewFile.start);
  if (row <= first) return first;
  if (gViewDisplay.modes.mode == VM_JUNK) {
    long seen = 0;
    const BYTE* p = row;
    while (p > first && seen < width) {
      p -= 1;
      if (*p >= 32 && *p <= 126) ++seen;
    }
    return p;
  }
  if (t.step == 2) {
    row = first + ((row - first) & ~ptrdiff_t(1));
    if (row <= first) return first;
  }
  // The start of the line before `row` (bounded: an endless line is entered a stretch back).
  const BYTE* floor = row - first > 65536 * t.step ? row - 65536 * t.step : first;
  const BYTE* q = row - t.step;
  if (q - t.step >= floor && t.at(q) == gViewDisplay.lfCode && t.at(q - t.step) == gViewDisplay.crCode) q -= t.step;
  const BYTE* line = q;
  while (line - t.step >= floor && !lineEnd(t.at(line - t.step))) line -= t.step;
  const BYTE* prev = line;
  for (const BYTE* r = line; t.has(r) && r < row;) {
    prev = r;
    r = nextRow(t, r, width, 0, gViewDisplay.modes.mode);
  }
  return prev;
}

namespace {

// Line ends among the 8-bit units of [p, p + n), p past the view's first unit (so p[-1] is
// readable): a CR, an LF unless a CR is before it, a 0 where zeros end lines (CR and LF are 13 and
// 10 in 8-bit text). 32 units a turn in two SSE2 registers, without branches; the counts per lane
// stay below 256 for one call of a block. A block is a whole number of the AVX2 count's turns.
constexpr size_t kCountLanes = 16, kCountBlock = 252 * kCountLanes;
using CountLanes = BYTE __attribute__((vector_size(kCountLanes)));
CountLanes everyLane(BYTE b) {
  CountLanes v;
  memset(&v, b, sizeof v);
  return v;
}
// The line ends among the `n` bytes at `p`; the byte before `p` is the data's too (read for LF).
size_t countByteEnds(const BYTE* p, size_t n, BYTE cr, BYTE lf, bool zeros) {
  size_t count = 0, i = 0;
  CountLanes sums{};
  const CountLanes crs = everyLane(cr), lfs = everyLane(lf), zeroMask = everyLane(zeros ? 0xFF : 0);
  // Each comparison gives 0xFF where it holds: subtracting it adds 1 to the lane.
  auto ends = [&](const BYTE* at) {
    CountLanes u, before;
    memcpy(&u, at, kCountLanes);
    memcpy(&before, at - 1, kCountLanes);
    return CountLanes(u == crs) | (CountLanes(u == lfs) & CountLanes(before != crs)) |
           (CountLanes(u == CountLanes{}) & zeroMask);
  };
  for (; i + 2 * kCountLanes <= n; i += 2 * kCountLanes) sums -= ends(p + i) + ends(p + i + kCountLanes);
  for (; i + kCountLanes <= n; i += kCountLanes) sums -= ends(p + i);
  for (size_t lane = 0; lane < kCountLanes; ++lane) count += sums[lane];
  for (; i < n; ++i) {
    BYTE u = p[i];
    count += u == cr || (u == lf && p[ptrdiff_t(i) - 1] != cr) || (zeros && u == 0);
  }
  return count;
}

using CountEnds = size_t (*)(const BYTE*, size_t, BYTE, BYTE, bool);
#if defined(__x86_64__) || defined(__i386__)
// A bit for each of the 64 units in `low` and `high` that equals `code`'s.
__attribute__((target("avx2"))) uint64_t codeBits(__m256i low, __m256i high, __m256i code) {
  return uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, code)))) |
         uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, code)))) << 32;
}
// countByteEnds with AVX2, where the processor has it: 64 units a turn become three bit masks
// (CR, LF, 0), and the line ends are their bits counted, less each LF whose bit follows a CR's (the
// CR before the first unit is p[-1]); the last units, fewer than 64, go through countByteEnds.
__attribute__((target("avx2,popcnt"))) size_t countByteEndsAvx2(const BYTE* p, size_t n, BYTE cr, BYTE lf,
                                                                 bool zeros) {
  const __m256i crs = _mm256_set1_epi8(char(cr)), lfs = _mm256_set1_epi8(char(lf)), none = _mm256_setzero_si256();
  const uint64_t zeroMask = zeros ? ~uint64_t(0) : 0;
  size_t count = 0, i = 0;
  uint64_t crBefore = p[-1] == cr;
  for (; i + 64 <= n; i += 64) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    uint64_t crBits = codeBits(low, high, crs), lfBits = codeBits(low, high, lfs);
    uint64_t zeroBits = codeBits(low, high, none) & zeroMask;
    count += size_t(__builtin_popcountll(crBits) + __builtin_popcountll(lfBits & ~(crBits << 1 | crBefore)) +
                    __builtin_popcountll(zeroBits));
    crBefore = crBits >> 63;
  }
  return count + countByteEnds(p + i, n - i, cr, lf, zeros);
}

CountEnds widestCount() {
  __builtin_cpu_init();  // this may run before the library's own start-up has
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? countByteEndsAvx2 : countByteEnds;
}
#else
CountEnds widestCount() { return countByteEnds; }
#endif
// The count of 8-bit line ends used: the widest the processor has (tests may choose the SSE2 one).
std::atomic<CountEnds> gCountEnds{widestCount()};

// Where a count stands: the line ends so far, and the stop and Esc looked at after about every
// 32,767 of them.
class EndCount {
 public:
  EndCount(const std::atomic<bool>* stop, bool pollKeys) : stop_(stop), pollKeys_(pollKeys) {}
  // Adds `ends`; true when the count is to stop.
  bool add(long ends) {
    count_ += ends;
    sinceCheck_ += ends;
    if (sinceCheck_ < 32767) return false;
    sinceCheck_ = 0;
    if (stop_ && stop_->load()) return true;
    if (pollKeys_ && kbdPoll(1) == KEY_ESC) {
      kbdPoll(0);
      kbdPushKey('l');
      return true;
    }
    return false;
  }
  // The 8-bit line ends of [p, p + n), p[-1] readable; false when the count is to stop.
  bool addBytes(const BYTE* p, size_t n, bool zeros) {
    for (size_t done = 0; done < n;) {
      size_t part = std::min(n - done, kCountBlock);
      if (add(long(countEnds_(p + done, part, 13, 10, zeros)))) return false;
      done += part;
    }
    return true;
  }
  LONG lines() const { return LONG(count_); }

 private:
  const std::atomic<bool>* stop_;
  bool pollKeys_;
  CountEnds countEnds_ = gCountEnds.load(std::memory_order_relaxed);
  long count_ = 1;
  long sinceCheck_ = 0;
};

// Ranges shorter than kCountByReads are counted through memory; longer ones of a mapped file are
// read from the file kCountRead bytes at a time into one buffer, which costs about half of reading
// them through the mapping. A buffer of that size stays in the processor's own cache from the
// copy to the count.
constexpr size_t kCountByReads = 1 << 20, kCountRead = 256 << 10;

enum class ReadCount { Done, Stopped, NotAFileView };
// The 8-bit line ends of [from, to) of the view at `first` (from > first), read from its file.
ReadCount countByReads(const BYTE* first, const BYTE* from, const BYTE* to, bool zeros, EndCount& count) {
  // Each read takes the byte before its part too, so an LF at a part's start sees a CR before it.
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kCountRead + 1]);
  if (!buffer) return ReadCount::NotAFileView;
  for (ULONGLONG at = ULONGLONG(from - first), end = ULONGLONG(to - first); at < end;) {
    DWORD want = DWORD(std::min<ULONGLONG>(end - at, kCountRead)), got = 0;
    DWORD error = ReadFileView(first, at - 1, buffer.get(), want + 1, &got);
    if (error == ERROR_INVALID_HANDLE && at == ULONGLONG(from - first)) return ReadCount::NotAFileView;
    // The file was cut short or failed under the view: no number, as for a vanished page.
    if (error || got != want + 1) return ReadCount::Stopped;
    if (!count.addBytes(buffer.get() + 1, want, zeros)) return ReadCount::Stopped;
    at += want;
  }
  return ReadCount::Done;
}

}  // namespace

void vwInjectNarrowLineCount(bool narrow) { gCountEnds = narrow ? countByteEnds : widestCount(); }

LONG vwCountLineEnds(const BYTE* from, const BYTE* to, bool wide, const std::atomic<bool>* stop, bool pollKeys) {
  int step = wide ? 2 : 1;
  bool eightBitZero = !wide && gViewDisplay.encoding.unicode == VU_NONE;
  const BYTE* first = gViewFile.start;
  EndCount count(stop, pollKeys);
  const BYTE* p = from;
  if (!wide && gViewDisplay.crCode == 13 && gViewDisplay.lfCode == 10) {
    // The first unit of the view never ends a line; the rest go through in blocks.
    if (p == first && p < to) ++p;
    if (p < to && size_t(to - p) >= kCountByReads) {
      ReadCount read = countByReads(first, p, to, eightBitZero, count);
      if (read == ReadCount::Done) return count.lines();
      if (read == ReadCount::Stopped) return 0;
    }
    if (p < to && !count.addBytes(p, size_t(to - p), eightBitZero)) return 0;
    return count.lines();
  }
  for (; p + step <= to; p += step) {
    WORD u = wide ? WORD(p[0] | p[1] << 8) : *p;
    bool end;
    if (u == gViewDisplay.lfCode) end = !(p - step >= first && (wide ? WORD(p[-2] | p[-1] << 8) : p[-1]) == gViewDisplay.crCode);
    else if (u == gViewDisplay.crCode) end = p != first;
    else if (u == 0) end = (wide || eightBitZero) && p != first;
    else end = wide && u == gViewDisplay.ffCode;
    if (end && count.add(1)) return 0;
  }
  return count.lines();
}

LONG vwCountLines(int show, int active, int width, int firstColumn) {
  (void)width;
  (void)firstColumn;
  BYTE mode = gViewDisplay.modes.mode;
  if (mode == VM_JUNK || !active || !gViewFile.start || !gViewPage.lineStart[0]) return 0;
  int row = gViewPage.curRow;
  if (row >= gViewPage.lines) row = gViewPage.lines - 1;
  while (row > 0 && !gViewPage.lineStart[row]) --row;
  gViewPage.curRow = WORD(row);
  Units t = units();
  const BYTE* start = gViewPage.lineStart[row];
  if (mode == VM_WRAP)
    while (start - t.step >= gViewFile.start && !lineEnd(t.at(start - t.step))) start -= t.step;
  const BYTE* end = gViewPage.lineStart[row + 1] ? gViewPage.lineStart[row + 1] : start + t.step;
  if (mode == VM_WRAP) {
    end = start;
    while (t.has(end) && !lineEnd(t.at(end))) end += t.step;
  }
  gViewPage.curStart = start;
  gViewPage.curEnd = end;
  LineCount& known = gLineCount;
  bool same = known.buffer == gViewFile.start && known.kind == gViewDisplay.encoding.unicode && known.at && known.at <= start;
  const BYTE* from = same ? known.at : skipByteOrderMark(gViewFile.start);
  LONG counted = vwCountLineEnds(from, start, t.step == 2, nullptr, show != 0);
  if (counted == 0) return 0;
  LONG line = same ? known.line + counted - 1 : counted;
  known = {gViewFile.start, start, line, gViewDisplay.encoding.unicode};
  gnViewLineNo = line;
  PublishViewerLineNumber(line);
  if (show && gViewDisplay.lineMode) {
    char text[16];
    snprintf(text, sizeof text, "%8ld", long(line));
    conPutText(1, WORD(gnCols - 9), text, gViewDisplay.attrLineNo);
  }
  return line;
}

void vwJoinLineCounter() {
  std::thread counter;
  {
    std::lock_guard lock(gCounterLock);
    counter = std::move(gCounter);
  }
  if (counter.joinable()) counter.join();
}

void vwStopLineCounter() {
  gLineCount = {};
  gCounterStop.store(true);
  vwJoinLineCounter();
  gCounterStop.store(false);
  LONG running = -1;
  gnViewLineNo.compare_exchange_strong(running, 0);
}

void vwStartLineCounter(int width) {
  (void)width;
  vwStopLineCounter();
  const BYTE* from = gViewFile.start;
  const BYTE* to = gViewPage.curStart ? gViewPage.curStart : gViewPage.lineStart[gViewPage.curRow];
  if (!from || !to) return;
  from = skipByteOrderMark(from);
  bool wide = wideText();
  std::lock_guard lock(gCounterLock);
  gnViewLineNo = -1;
  PublishViewerLineNumber(-1);
  gCounter = std::thread([from, to, wide] {
    struct Count {
      const BYTE *from, *to;
      bool wide;
      LONG line;
    } count{from, to, wide, 0};
    // A page that vanished under a mapped view (the file was cut short) gives no number.
    (void)RunGuardedFileView(
        [](void* context) {
          Count& c = *static_cast<Count*>(context);
          c.line = vwCountLineEnds(c.from, c.to, c.wide, &gCounterStop, false);
        },
        &count);
    LONG line = count.line;
    if (line == 0) {
      PublishViewerLineNumber(0);  // stopped: a waiting reference gives up at once
      return;
    }
    std::lock_guard lock(gPublishLock);
    vwSetLineEnvironment(line);
    gnViewLineNo = line;
    PublishViewerLineNumber(line);
  });
}

namespace {

// A code page 437 text written at (row, column) in `attr`.
void put437(WORD row, WORD column, const char* text, int length, WORD attr) {
  WCHAR wide[1100];
  int n = MultiByteToWideChar(437, 0, text, length, wide, 1100);
  conPutTextWN(row, column, wide, n, attr);
}

void rulerText(char* out, int width, int firstColumn, BYTE mode) {
  if (mode == VM_DUMP) {
    // The digits stand over the bytes at offsets 4, 8, C and 0 of each 16: the byte at offset 0
    // under the first tick.
    static const char head[] = "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2";
    static const char group[] = "\xC2\xC2\xC2" "4" "\xC2\xC2\xC2" "8" "\xC2\xC2\xC2" "C" "\xC2\xC2\xC2" "0";
    std::string all(head);
    while (int(all.size()) < width + firstColumn + 16) all += group;
    memcpy(out, all.data() + firstColumn, size_t(width));
  } else if (mode == VM_HEX) {
    std::string all(size_t(width + firstColumn + 80), '\xC4');
    for (int k = 0; k < 16; ++k) {
      char digits[3];
      snprintf(digits, 3, "%02X", k);
      memcpy(&all[size_t(11 + 3 * k + k / 4)], digits, 2);
    }
    memcpy(out, all.data() + firstColumn, size_t(width));
  } else {
    for (int i = 0; i < width; ++i) {
      int c = firstColumn + i + 1;
      out[i] = c % 10 == 0 ? '0' : c % 5 == 0 ? '\xB3' : '\xC2';
    }
    for (int i = 0; i < width; ++i) {
      int c = firstColumn + i + 1;
      if (c % 10 != 0) continue;
      char number[8];
      int len = snprintf(number, sizeof number, "%d", c % 1000000);
      for (int k = 0; k < len; ++k)
        if (i - (len - 1) + k >= 0) out[i - (len - 1) + k] = number[k];
    }
  }
  out[width] = 0;
}

}  // namespace

void vwDrawRuler(int firstColumn) {
  int left = gViewPage.left;
  int width = gViewPage.width;
  BYTE mode = gViewDisplay.modes.mode;
  char text[1100];
  width = std::min(width, 1024);
  memset(text, 0xC4, size_t(width));
  text[width] = 0;
  if (gViewDisplay.ruler) {
    rulerText(text, width, firstColumn, mode);
    put437(1, WORD(left), text, width, gAttrFrames);
  } else if (gViewDisplay.info && gViewFile.entry) {
    put437(1, WORD(left), text, width, gAttrFrames);
    WCHAR line[1100];
    line[0] = 0x2524;
    FormatFileLine(line, 24, gViewFile.entry, "###,###,###", 999999999);
    size_t n = std::u16string_view(line).size();
    if (n + 1 < 1100) {
      line[n] = 0x251C;
      line[n + 1] = 0;
    }
    conPutTextWN(1, WORD(left), line, std::min<int>(int(n + 1), width), gAttrFrames);
  } else {
    put437(1, WORD(left), text, width, gAttrFrames);
  }
  if ((mode == VM_ALPHA || mode == VM_WRAP) && gViewDisplay.lineMode && gnCols >= 10)
    put437(1, WORD(gnCols - 10), "\xB4        \xC3", 10, gAttrFrames);
  else if (left > 0)
    put437(1, gxLast, "\xBF", 1, gAttrFrames);  // the autoview frame's corner
}

int vwBuildPositionGauge(char* out, ULONGLONG total, ULONGLONG page, ULONGLONG position, int width) {
  ULONGLONG t = total ? total : 1, p = page ? page : 1;
  ULONGLONG x = position < (t > p ? t - p : 0) ? position : (t > p ? t - p : 0);
  ULONGLONG limit = gViewFile.limit;
  if (x > 0xCCCCCC) {
    x /= 100;
    t = std::max<ULONGLONG>(t / 100, 1);
    p /= 100;
    limit /= 100;
  }
  ULONGLONG b = p <= t * 99 / 100 ? p : t;
  ULONGLONG w = ULONGLONG(std::max(width, 1));
  ULONGLONG lead = w * x / t, thumb;
  if (lead >= w) {
    lead = w - 1;
    thumb = 1;
  } else {
    if (x > 0 && lead < 1) lead = 1;
    thumb = std::max<ULONGLONG>(1, b * w / t);
  }
  ULONGLONG trail = 0;
  if (x < limit) {
    long long rest = (long long)w - (long long)thumb - (long long)lead;
    trail = rest > 0 ? ULONGLONG(rest) : 0;
    if (trail == 1) {
      trail = 0;
      ++thumb;
    }
  } else {
    thumb = w > lead ? w - lead : 1;
  }
  if (lead + thumb > w) thumb = w > lead ? w - lead : 0;
  size_t at = 0;
  for (ULONGLONG i = 0; i < lead; ++i) out[at++] = '\xC4';
  for (ULONGLONG i = 0; i < thumb; ++i) out[at++] = '\xCD';
  for (ULONGLONG i = 0; i < trail && at < w; ++i) out[at++] = '\xC4';
  out[at] = 0;
  return int(lead);
}
