// The compare engine: loading, encoding detection and decoding, line tables with their hashes,
// line equality under the options, the line-up and the place of a pair in its file.
#include <algorithm>
#include <cstring>
#include <new>

#include "fs/qio.h"
#include "platform/winerror.h"
#include "platform/charcase.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/sysinfo.h"
#include "platform/textunicode.h"
#include "platform/time.h"
#include "ui/screen.h"
#include "viewer/lfc.h"

namespace {

constexpr DWORD kPiece = 0x10000000;  // reads and conversions go in pieces of 256 MiB
constexpr ULONGLONG kMaxSize = (1ULL << 62) - 1;
constexpr DWORD kFnvBasis = 0x811C9DC5;
constexpr DWORD kFnvPrime = 0x01000193;
constexpr DWORD kProgressEvery = 0x40000;
// Kept free for the rest of the program when a compare takes memory.
constexpr ULONGLONG kMemoryReserve = 64ULL << 20;
// What a line costs in the tables: its line record, and its share of the pairs.
constexpr ULONGLONG kLineBytes = 24, kPairBytes = 12;

bool isBlank(WCHAR u) { return u == u' ' || u == u'\t'; }

// The length of the run of 7-bit bytes at the start of [p, p + n), eight bytes at a time.
size_t asciiRun(const BYTE* p, size_t n) {
  size_t i = 0;
  for (ULONGLONG word; i + 8 <= n; i += 8) {
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// The lines of a text as forEachLine counts them: every CR, every LF that does not follow a CR,
// and a last line without a break. One pass without branches on the units.
ULONGLONG countLines(const WCHAR* t, ULONGLONG n) {
  if (n == 0) return 0;
  ULONGLONG count = t[0] == u'\r' || t[0] == u'\n';
  for (ULONGLONG i = 1; i < n; ++i) count += (t[i] == u'\r') | ((t[i] == u'\n') & (t[i - 1] != u'\r'));
  return count + (t[n - 1] != u'\r' && t[n - 1] != u'\n');
}

// Walks one line's units as the options see them: blanks and tabs trimmed and runs made one
// blank with White, letters folded with Case. next() gives the next unit, or -1 at the end.
class UnitWalk {
 public:
  UnitWalk(const WCHAR* p, DWORD n, bool white, const WORD* fold) : p_(p), end_(p + n), white_(white), fold_(fold) {
    if (white_)
      while (p_ < end_ && isBlank(*p_)) ++p_;
  }
  int next() {
    if (p_ >= end_) return -1;
    WCHAR u = *p_++;
    if (white_ && isBlank(u)) {
      while (p_ < end_ && isBlank(*p_)) ++p_;
      if (p_ >= end_) return -1;  // a trailing run adds nothing
      return u' ';
    }
    return fold_ ? fold_[u] : u;
  }

 private:
  const WCHAR* p_;
  const WCHAR* end_;
  bool white_;
  const WORD* fold_;
};

DWORD hashUnits(const WCHAR* p, DWORD n, bool white, const WORD* fold) {
  DWORD h = kFnvBasis;
  if (!white && !fold) {
    for (DWORD i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    return h;
  }
  UnitWalk walk(p, n, white, fold);
  for (int u; (u = walk.next()) >= 0;) h = (h ^ DWORD(u)) * kFnvPrime;
  return h;
}

DWORD hashBytes(const BYTE* p, DWORD n) {
  DWORD h = kFnvBasis;
  for (DWORD i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

// Lines of a text: CR LF ends one line, LF CR two; a final line without a break counts.
template <class Visit>
void forEachLine(const WCHAR* t, ULONGLONG n, Visit visit) {
  ULONGLONG start = 0, i = 0;
  while (i < n) {
    WCHAR u = t[i];
    if (u == u'\r' || u == u'\n') {
      visit(start, i - start);
      i += (u == u'\r' && i + 1 < n && t[i + 1] == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) visit(start, n - start);
}

bool blankLine(const WCHAR* p, ULONGLONG n) {
  for (ULONGLONG i = 0; i < n; ++i)
    if (!isBlank(p[i])) return false;
  return true;
}

// The positions of each hash in one file's line table, in line order within a hash.
struct HashIndex {
  std::vector<std::pair<DWORD, int>> entries;  // (hash, line), sorted
  // Sorted by hash a byte at a time from the lowest (each pass stable, so that lines stay in
  // order within a hash): the order of sorting the (hash, line) pairs, in linear time.
  void build(const std::vector<LFCLINE>& lines) {
    entries.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) entries[i] = {lines[i].hash, int(i)};
    std::vector<std::pair<DWORD, int>> other(entries.size());
    for (int shift = 0; shift < 32; shift += 8) {
      size_t start[257] = {};
      for (const auto& e : entries) ++start[((e.first >> shift) & 0xFF) + 1];
      for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
      for (const auto& e : entries) other[start[(e.first >> shift) & 0xFF]++] = e;
      entries.swap(other);
    }
  }
  // Calls f(line) for each line with hash h in [from, to), in order.
  template <class F>
  void each(DWORD h, long long from, long long to, F f) const {
    auto lo = std::lower_bound(entries.begin(), entries.end(), std::pair<DWORD, int>{h, int(std::max(0LL, from))});
    for (auto it = lo; it != entries.end() && it->first == h && it->second < to; ++it) f(it->second);
  }
};

struct Matcher {
  LFCCONTEXT& c;
  const std::vector<LFCLINE>& L;
  const std::vector<LFCLINE>& R;
  int B;
  HashIndex leftIndex, rightIndex;
  std::vector<long long> candidates;

  int score(int l, int r) {
    int s = 0, t = 0;
    for (; t < B && l + t < int(L.size()) && r + t < int(R.size()); ++t)
      if (lfcLinesEqual(c, l + t, r + t)) ++s;
    c.work += DWORD(t);
    if (c.work >= kProgressEvery) {
      c.work = 0;
      if (c.progress && c.progress(&c, l, int(L.size()))) c.cancelled = 1;
    }
    return s;
  }
  void sortCandidates() {
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }
  // The resynchronisation point after left j and right i differ.
  void search(int j, int i, int* chosenLeft, int* chosenRight) {
    const long long W = c.window, nL = long(L.size()), nR = long(R.size());
    int best = -1;
    long long bestDistance = 0;
    *chosenLeft = j;
    *chosenRight = i;
    bool perfect = false;
    // Right skips: points (j, k) for k in [i, i + W); only k = i and points where some line of
    // the block could match can score above 0.
    candidates.assign(1, i);
    for (int t = 0; t < B && j + t < nL; ++t)
      rightIndex.each(L[j + t].hash, i + t, std::min(nR, i + t + W), [&](int p) { candidates.push_back(p - t); });
    sortCandidates();
    for (long long k : candidates) {
      if (k < i || k >= nR || k - i >= W) continue;
      int s = score(j, int(k));
      if (s > best) {
        best = s;
        bestDistance = k - i;
        *chosenLeft = j;
        *chosenRight = int(k);
      }
      if (s == B) {
        perfect = true;
        break;
      }
    }
    // Left skips: points (j + k, i); k = 0 scores as the first right point did and never wins.
    candidates.clear();
    long long limit = std::min(W, nL - j);  // k with j + k below L
    if (perfect) limit = std::min(limit, bestDistance + 1);
    for (int t = 0; t < B && i + t < nR; ++t)
      leftIndex.each(R[i + t].hash, j + 1 + t, j + t + limit, [&](int p) { candidates.push_back(p - t - j); });
    sortCandidates();
    for (long long k : candidates) {
      if (k < 1 || k >= limit) continue;
      int s = score(int(j + k), i);
      if (s > best || (s == best && k < bestDistance)) {
        best = s;
        bestDistance = k;
        *chosenLeft = int(j + k);
        *chosenRight = i;
      }
      if (s == B) break;
    }
  }
};

void addPair(LFCCONTEXT& c, int l, int r, int eq) { c.pairs.push_back({l, r, eq}); }

}  // namespace

bool lfcEnoughMemory(ULONGLONG bytes) {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  if (!GlobalMemoryStatusEx(&m)) return true;  // nothing known: the allocation decides
  return bytes + kMemoryReserve <= m.ullAvailPhys;
}

DWORD lfcLoadFile(LFCFILE& file, const WCHAR* path) {
  HANDLE h = qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD err = 0;
  LARGE_INTEGER size{};
  if (!qioGetFileSizeEx(h, &size)) {
    err = GetLastError();
  } else if (size.QuadPart < 0 || ULONGLONG(size.QuadPart) > kMaxSize) {
    err = 223;
  } else if (!lfcEnoughMemory(ULONGLONG(size.QuadPart) * 3 + 4)) {
    err = ERROR_NOT_ENOUGH_MEMORY;  // the data, and two bytes a byte when it is decoded
  } else {
    try {
      file.data.assign(size_t(size.QuadPart) + 4, 0);
    } catch (const std::bad_alloc&) {
      err = ERROR_NOT_ENOUGH_MEMORY;
    }
    ULONGLONG done = 0, want = ULONGLONG(size.QuadPart);
    while (!err && done < want) {
      DWORD got = 0, piece = DWORD(std::min<ULONGLONG>(want - done, kPiece));
      if (!ReadFile(h, file.data.data() + done, piece, &got, nullptr)) err = GetLastError();
      if (got == 0) break;
      done += got;
    }
    if (!err) {
      file.size = done;
      file.data.resize(size_t(done) + 4);
      std::memset(file.data.data() + done, 0, 4);
    }
  }
  (void)qioCloseHandle(h);
  if (err) file = LFCFILE{};
  return err;
}

void lfcDetectEncoding(LFCFILE& f) {
  const BYTE* b = f.data.data();
  ULONGLONG n = f.size;
  f.bomLength = 0;
  if (n > 1 && b[0] == 0xFF && b[1] == 0xFE) {
    f.encoding = LFC_UTF16;
    f.bomLength = 2;
    return;
  }
  if (n > 2 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    f.encoding = LFC_UTF8;
    f.bomLength = 3;
    return;
  }
  int tests = IS_TEXT_UNICODE_ASCII16 | IS_TEXT_UNICODE_STATISTICS;
  if (n > 1 && IsTextUnicode(b, int(std::min<ULONGLONG>(n, 0x7FFFFFFE)), &tests) && tests) {
    f.encoding = LFC_UTF16;
    return;
  }
  // Strict UTF-8: no overlong form, no surrogate, nothing above U+10FFFF, no cut sequence.
  bool multi = false;
  for (ULONGLONG i = 0; i < n;) {
    BYTE lead = b[i];
    if (lead < 0x80) {
      i += asciiRun(b + i, size_t(n - i));
      continue;
    }
    int more = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
    if (more < 0 || n - i <= ULONGLONG(more)) {
      f.encoding = LFC_ANSI;
      return;
    }
    DWORD v = lead & (more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07);
    for (int k = 1; k <= more; ++k) {
      BYTE cont = b[i + k];
      if ((cont & 0xC0) != 0x80) {
        f.encoding = LFC_ANSI;
        return;
      }
      v = v << 6 | (cont & 0x3F);
    }
    static constexpr DWORD kFloor[4] = {0, 0x80, 0x800, 0x10000};
    if (v < kFloor[more] || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) {
      f.encoding = LFC_ANSI;
      return;
    }
    multi = true;
    i += more + 1;
  }
  f.encoding = multi ? LFC_UTF8 : LFC_ANSI;
}

int lfcDecodeText(LFCFILE& f, int codePage) {
  if (f.decoded && (f.encoding != LFC_ANSI || f.decodeCodePage == codePage)) return 1;
  f.text.clear();
  f.textLength = 0;
  f.decoded = false;
  const BYTE* src = f.data.data() + f.bomLength;
  ULONGLONG n = f.size - f.bomLength;
  try {
    if (f.encoding == LFC_UTF16) {
      f.textLength = n / 2;
      f.text.resize(size_t(f.textLength) + 1);
      std::memcpy(f.text.data(), src, size_t(f.textLength) * 2);
    } else {
      f.text.resize(size_t(n) + 1);
      UINT page = f.encoding == LFC_UTF8 ? CP_UTF8 : UINT(codePage);
      const bool utf8Page = page == CP_UTF8 || (page == CP_ACP && GetACP() == CP_UTF8);
      ULONGLONG done = 0;
      while (done < n) {
        ULONGLONG piece = n - done;
        if (piece > kPiece) {
          piece = kPiece;
          for (ULONGLONG k = kPiece; k > 0; --k)
            if (src[done + k - 1] == '\n') {
              piece = k;
              break;
            }
        }
        WCHAR* out = f.text.data() + f.textLength;
        int got = 0;
        if (utf8Page && asciiRun(src + done, size_t(piece)) == piece) {
          // 7-bit text reads the same in UTF-8: each byte is its unit.
          std::copy(src + done, src + done + piece, out);
          got = int(piece);
        } else {
          // Invalid input is reported, so that a piece the page cannot read is widened byte by byte.
          got = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, reinterpret_cast<LPCSTR>(src + done), int(piece), out,
                                    int(piece));
        }
        if (got <= 0) {
          for (ULONGLONG k = 0; k < piece; ++k) out[k] = src[done + k];
          got = int(piece);
        }
        f.textLength += ULONGLONG(got);
        done += piece;
      }
      f.text.resize(size_t(f.textLength) + 1);
    }
  } catch (const std::bad_alloc&) {
    f.text.clear();
    f.textLength = 0;
    return 0;
  }
  f.text[size_t(f.textLength)] = 0;
  f.decodeCodePage = codePage;
  f.decoded = true;
  return 1;
}

int lfcBuildFoldTable(LFCCONTEXT& c) {
  if (c.fold) return 1;
  c.fold.reset(new (std::nothrow) WORD[65536]);
  if (!c.fold) return 0;
  for (DWORD n = 0; n < 65536; ++n) c.fold[n] = WORD(n);
  CharLowerBuffW(reinterpret_cast<LPWSTR>(c.fold.get() + 1), 65535);
  for (DWORD n = 0xD800; n <= 0xDFFF; ++n) c.fold[n] = WORD(n);  // surrogates stay as they are
  return 1;
}

int lfcBuildLineTable(LFCCONTEXT& c, LFCFILE& f, DWORD blockBytes) {
  f.lines.clear();
  f.physicalLines = 0;
  try {
    if (c.hexActive) {
      DWORD block = blockBytes ? blockBytes : 16 * DWORD(c.unitSize);
      f.lines.reserve(size_t(f.size / block + 1));
      for (ULONGLONG at = 0; at < f.size; at += block) {
        DWORD len = DWORD(std::min<ULONGLONG>(block, f.size - at));
        f.lines.push_back({at, len, DWORD(f.lines.size() + 1), hashBytes(f.data.data() + at, len)});
      }
      f.physicalLines = int(f.lines.size());
      return 1;
    }
    const WCHAR* t = f.text.data();
    ULONGLONG count = countLines(t, f.textLength);
    if (count > 0x7FFFFFFE || !lfcEnoughMemory(count * (kLineBytes + kPairBytes))) return 0;
    f.lines.reserve(size_t(count));
    const WORD* fold = c.opt.caseInsensitive ? c.fold.get() : nullptr;
    DWORD number = 0;
    forEachLine(t, f.textLength, [&](ULONGLONG start, ULONGLONG len) {
      ++number;
      if (c.opt.empty && blankLine(t + start, len)) return;
      f.lines.push_back({start, DWORD(len), number, hashUnits(t + start, DWORD(len), c.opt.white, fold)});
    });
    f.physicalLines = int(number);
  } catch (const std::bad_alloc&) {
    f.lines.clear();
    return 0;
  }
  return 1;
}

int lfcLinesEqual(const LFCCONTEXT& c, int left, int right) {
  const LFCLINE& a = c.files[0].lines[size_t(left)];
  const LFCLINE& b = c.files[1].lines[size_t(right)];
  if (a.hash != b.hash) return 0;
  if (c.hexActive)
    return a.length == b.length &&
           std::memcmp(c.files[0].data.data() + a.start, c.files[1].data.data() + b.start, a.length) == 0;
  const WCHAR* p = c.files[0].text.data() + a.start;
  const WCHAR* q = c.files[1].text.data() + b.start;
  if (!c.opt.white && !c.opt.caseInsensitive)
    return a.length == b.length && std::memcmp(p, q, size_t(a.length) * 2) == 0;
  const WORD* fold = c.opt.caseInsensitive ? c.fold.get() : nullptr;
  UnitWalk x(p, a.length, c.opt.white, fold), y(q, b.length, c.opt.white, fold);
  for (;;) {
    int u = x.next(), v = y.next();
    if (u != v) return 0;
    if (u < 0) return 1;
  }
}

int lfcMatchLines(LFCCONTEXT& c) {
  const std::vector<LFCLINE>& L = c.files[0].lines;
  const std::vector<LFCLINE>& R = c.files[1].lines;
  const int nL = int(L.size()), nR = int(R.size());
  c.pairs.clear();
  c.cancelled = 0;
  c.work = 0;
  try {
    c.pairs.reserve(std::max<size_t>(1024, size_t(std::max(nL, nR)) + 16));
    Matcher m{c, L, R, std::clamp(c.opt.blockSize, 1, 9), {}, {}, {}};
    if (!c.hexActive) {
      m.leftIndex.build(L);
      m.rightIndex.build(R);
    }
    int j = 0, i = 0;
    while (j < nL) {
      if (i >= nR) {
        for (; j < nL; ++j) addPair(c, j, -1, 0);
        return 0;
      }
      if (c.hexActive) {
        addPair(c, j, i, lfcLinesEqual(c, j, i));
        ++j, ++i;
        continue;
      }
      if (lfcLinesEqual(c, j, i)) {
        addPair(c, j, i, 1);
        ++j, ++i;
        continue;
      }
      int cl, cr;
      m.search(j, i, &cl, &cr);
      if (c.cancelled) return 3;
      for (; j < cl; ++j) addPair(c, j, -1, 0);
      for (; i < cr; ++i) addPair(c, -1, i, 0);
      addPair(c, j, i, lfcLinesEqual(c, j, i));
      ++j, ++i;
    }
    for (; i < nR; ++i) addPair(c, -1, i, 0);
  } catch (const std::bad_alloc&) {
    c.pairs.clear();
    return 2;
  }
  return 0;
}

int lfcLineUp(LFCCONTEXT& c) {
  c.codePage = c.opt.oem ? int(gnViewCodePage ? gnViewCodePage : CP_OEMCP) : 0;
  c.window = c.opt.sync ? kLfcWholeFile : kLfcWindow;
  for (LFCFILE& f : c.files)
    if (!lfcDecodeText(f, c.codePage)) return 2;
  c.hexActive = c.opt.hex;
  c.unitSize = c.files[0].encoding == LFC_UTF16 && c.files[1].encoding == LFC_UTF16 ? 2 : 1;
  lfcLayout(c);
  c.lineUpStart = GetTickCount();
  c.progressShown = 0;
  c.similar = 0;
  c.pairs.clear();
  if (c.opt.caseInsensitive && !c.hexActive && !lfcBuildFoldTable(c)) return 2;
  DWORD block = DWORD(std::max(c.hexUnitsPerRow, 0)) * DWORD(c.unitSize);
  for (LFCFILE& f : c.files)
    if (!lfcBuildLineTable(c, f, block)) return 2;
  const int nL = int(c.files[0].lines.size()), nR = int(c.files[1].lines.size());
  if (!c.hexActive && nL == nR) {
    int k = 0;
    while (k < nL && lfcLinesEqual(c, k, k)) ++k;
    c.similar = k == nL;
  }
  int result = lfcMatchLines(c);
  if (result) c.pairs.clear();
  c.linedUp = result == 0;
  lfcLayout(c);
  return result;
}

namespace {

// The file position of one line of one side.
ULONGLONG linePosition(const LFCCONTEXT& c, int side, int line) {
  const LFCFILE& f = c.files[side];
  ULONGLONG start = f.lines[size_t(line)].start;
  if (c.hexActive) return start;
  switch (f.encoding) {
    case LFC_UTF16: return 2 * start + f.bomLength;
    case LFC_UTF8: {
      double length = f.textLength ? double(f.textLength) : 1.0;
      return f.bomLength + ULONGLONG(double(f.size - f.bomLength) * double(start) / length);
    }
    default: return start;
  }
}

}  // namespace

ULONGLONG lfcPairPosition(const LFCCONTEXT& c, int pair, int* side) {
  *side = 0;
  if (pair < 0 || pair >= int(c.pairs.size())) return 0;
  const LFCPAIR& p = c.pairs[size_t(pair)];
  *side = p.left >= 0 ? 0 : 1;
  return linePosition(c, *side, *side ? p.right : p.left);
}

int lfcPairAtPosition(const LFCCONTEXT& c, ULONGLONG position, int side) {
  int found = 0;
  for (int k = 0; k < int(c.pairs.size()); ++k) {
    int line = side ? c.pairs[size_t(k)].right : c.pairs[size_t(k)].left;
    if (line < 0) continue;
    if (linePosition(c, side, line) > position) break;
    found = k;
  }
  return found;
}

void lfcFreeContext(LFCCONTEXT& c) {
  for (LFCFILE& f : c.files) f = LFCFILE{};
  c.pairs.clear();
  c.pairs.shrink_to_fit();
  c.fold.reset();
  c.similar = 0;
  c.linedUp = 0;
}
