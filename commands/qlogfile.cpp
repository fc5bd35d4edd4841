// Saved volume files: writing the current form and reading every readable form into volumes of
// the file's own, which replace or join the logged ones only when the whole file held together.
#include "commands/qlogfile.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "commands/dirhistory.h"
#include "commands/filterprompt.h"
#include "core/filespec.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "platform/codepage.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "ui/keycodes.h"
#include "ui/keys.h"
#include "ui/screen.h"

WCHAR gszQlogFile[PATH_BUFFER_CHARS];
WORD gwQlogReserved;
int gnQlogBuilders = 0;

namespace {

constexpr size_t kHeadBytes = 10;
constexpr size_t kBlockBytes = 64;
constexpr size_t kToggleChars = 28;
constexpr size_t kOldToggleChars = 22;
constexpr size_t kRecordBytes = 72;

// A text line never holds a line feed: each line feed of its text (a Linux name may hold one) is
// written as the unit U+DC0A standing alone, which no name or path holds otherwise (a name's
// bytes that are not UTF-8 come in as U+DC80..U+DCFF, and a surrogate that is not half of a
// pair nowhere else). An older reader takes the unit as one damaged character of that name.
constexpr WCHAR kLineFeedEscape = 0xDC0A;

// Walks the units of a line read from a file (unit(i) gives the i-th of n): onEscape(i) for
// each escaped line feed; false at a surrogate that is not half of a pair, the escape and the
// range of a name's undecodable bytes apart.
template <typename UnitAt, typename OnEscape>
bool walkLineUnits(size_t n, UnitAt unit, OnEscape onEscape) {
  for (size_t i = 0; i < n; ++i) {
    WCHAR c = unit(i);
    if (c < 0xD800 || c > 0xDFFF) continue;
    if (c <= 0xDBFF) {
      WCHAR next = i + 1 < n ? unit(i + 1) : WCHAR(0);
      if (next < 0xDC00 || next > 0xDFFF) return false;
      ++i;
    } else if (c == kLineFeedEscape) {
      onEscape(i);
    } else if (c < 0xDC80 || c > 0xDCFF) {
      return false;
    }
  }
  return true;
}

// The i-th UTF-16 unit of a line lying in the file's bytes.
WCHAR unitIn(const BYTE* line, size_t i) {
  WCHAR c;
  std::memcpy(&c, line + 2 * i, sizeof c);
  return c;
}

// What a version's file holds and how wide its parts are.
struct Form {
  bool utf8;          // text lines in UTF-8 ('7' to 'A'), else UTF-16
  bool blockA;        // settings block A ('9' and later)
  bool dirSorts;      // directory sort records in block A ('D' and later)
  bool fifthBytes;    // fifth sort bytes ('E' and later)
  bool extras;        // second filters and remembered positions in the trailer, end marker ('D' and later)
  size_t volumeBytes;
  size_t dirBytes;
  size_t fileBytes;
};

bool formOf(BYTE version, Form& form) {
  if (version < '7' || version > 'F') return false;
  bool old = version <= 'A';
  form.utf8 = old;
  form.blockA = version >= '9';
  form.dirSorts = version >= 'D';
  form.fifthBytes = version >= 'E';
  form.extras = version >= 'D';
  form.volumeBytes = old ? 1500 : version == 'F' ? DISKINFO_STORED_BYTES : 3380;
  form.dirBytes = version >= 'C' ? kRecordBytes : 48;
  form.fileBytes = old ? 40 : version == 'B' ? 56 : kRecordBytes;
  return true;
}

// ---- Writing ----

// The bytes gathered in a buffer that goes to the writer each time it fills, so that the whole
// file is never held. The writer's first error stops the writing and is kept.
class Out {
 public:
  explicit Out(const QlogWriteFn& write) : write_(write), buffer_(new BYTE[kBuffer]) {}
  void u8(BYTE v) { raw(&v, 1); }
  void u16(WORD v) { raw(&v, 2); }
  void u32(DWORD v) { raw(&v, 4); }
  void u64(QWORD v) { raw(&v, 8); }
  void raw(const void* p, size_t n) {
    if (n == 0) return;
    auto* c = static_cast<const BYTE*>(p);
    while (n > kBuffer - used_) {
      size_t part = kBuffer - used_;
      std::memcpy(buffer_.get() + used_, c, part);
      used_ = kBuffer;
      c += part;
      n -= part;
      flush();
    }
    std::memcpy(buffer_.get() + used_, c, n);
    used_ += n;
  }
  void zeros(size_t n) {
    static constexpr BYTE kZeros[16]{};
    for (size_t part; n; n -= part) raw(kZeros, part = std::min(n, sizeof kZeros));
  }
  // The text with each line feed in it escaped, then a line feed.
  void line(std::u16string_view text) {
    for (size_t at = 0;;) {
      size_t feed = text.find(u'\n', at);
      raw(text.data() + at, ((feed == text.npos ? text.size() : feed) - at) * 2);
      if (feed == text.npos) break;
      u16(kLineFeedEscape);
      at = feed + 1;
    }
    u16(u'\n');
  }
  // Hands over what is left; the writer's first error, 0 when every byte went.
  DWORD finish() {
    flush();
    return error_;
  }

 private:
  static constexpr size_t kBuffer = 1 << 20;
  void flush() {
    if (used_ && !error_) error_ = write_({buffer_.get(), used_});
    used_ = 0;
  }
  const QlogWriteFn& write_;
  std::unique_ptr<BYTE[]> buffer_;
  size_t used_ = 0;
  DWORD error_ = 0;
};

void writeStamp(Out& out, const PACKEDSTAMP& s) {
  out.u32(s.dwDate);
  out.u32(s.dwTime);
}

void writeBlockA(Out& out) {
  for (int i = 1; i < 5; ++i) out.raw(&gaSort[i].file, 4);
  out.u8(BYTE(gfSplitSortDifferent));
  out.u8(BYTE(gfPanesSwapped));
  out.u8(BYTE(gafDirEntries[0]));
  out.u8(BYTE(gafDirEntries[1]));
  for (int i = 0; i < 5; ++i) out.raw(&gaSort[i].dir, 4);
  for (int i = 0; i < 5; ++i) out.u8(gaSort[i].file.bStampKind);
  for (int i = 0; i < 5; ++i) out.u8(gaSort[i].dir.bStampKind);
  out.zeros(14);
}

void writeToggles(Out& out) {
  char text[52];
  histTogglesToText(text);
  for (size_t i = 0; i < kToggleChars; ++i) out.u16(BYTE(text[i]));
  out.u16(0);
  out.zeros(6);
}

// The pane lines: the mark, then the path of the pane's directory. In split screen a pane that
// shows none takes the other pane's; in a single pane, pane 0 stands at the current directory.
void writePaneLines(Out& out) {
  for (WORD p = 0; p < 2; ++p) {
    const PANEINFO* pane = &gaPane[p];
    const SUBDIRINFO* dir = pane->psiShown;
    const WCHAR* path = pane->szPath;
    if (gUi.split && !dir) {
      pane = &gaPane[p ^ 1];
      dir = pane->psiShown;
      path = pane->szPath;
    } else if (!gUi.split && p == 0 && gView.psi) {
      dir = gView.psi;
      path = gView.psi->pszFullName;
    }
    if (!gUi.split && p == 1) {
      out.line(u"+");
      continue;
    }
    std::u16string text = dir && dir->fSubdirsLogged ? u" " : u"+";
    text += path;
    out.line(text);
  }
}

void writeVolumeTree(Out& out, DISKINFO* pdi) {
  if (!pdi->psiRoot) return;
  for (SUBDIRINFO* n = pdi->psiRoot; n; n = NextInBranch(n, pdi->psiRoot)) {
    size_t slots = n->pFiles ? FileArraySlots(n->pFiles) + 1 : 0;
    out.u16(n->wLevel);
    out.u16(n->wNameWidth);
    out.u32(DWORD(slots));
    out.u64(n->qwBytes);
    out.u8(n->fSubdirsLogged);
    out.u8(n->fShown);
    out.u8(n->bFilesRead);
    out.u8(n->fBranchReleased);
    out.u16(n->wAttrib);
    out.zeros(2);
    out.raw(n->anFileCursor, 8);
    out.raw(n->anFileFirstShown, 8);
    out.raw(n->awFileColumn, 4);
    out.raw(n->abPaneFlags, 2);
    out.zeros(2);
    writeStamp(out, n->stCreated);
    writeStamp(out, n->stWritten);
    writeStamp(out, n->stAccessed);
    out.line(n->pszName);
    for (size_t i = 0; i < slots; ++i) {
      const FILEINFO& f = n->pFiles[i];
      out.u16(WORD(f.dwOrdinal));
      out.raw(f.szShortName, sizeof f.szShortName);
      out.zeros(6);  // the stored name field's thirteenth character (always 0), then the gap
      out.u64(f.qwSize);
      out.u16(f.wAttrib);
      out.u16(WORD(f.dwOrdinal >> 16));  // the ordinal's high half: 0 below 65,536
      writeStamp(out, f.stWritten);
      out.raw(f.abPaneFlags, 2);
      out.zeros(2);
      writeStamp(out, f.stCreated);
      writeStamp(out, f.stAccessed);
      EntryNameBuf scratch;
      out.line(EntryLongName(&f) ? EntryNameView(&f, scratch) : std::u16string_view());
    }
  }
}

// The saved bookmarks, each followed by '|'. A reader takes at most QLOG_HISTORY_LIMIT
// characters: when they do not fit, the oldest are left out (and the caller says so).
std::u16string savedHistory(bool* pCut) {
  std::u16string text;
  DirHistory(10, reinterpret_cast<LONG_PTR>(&text), nullptr);
  bool cut = false;
  while (text.size() > QLOG_HISTORY_LIMIT) {
    text.erase(0, text.find(u'|') + 1);
    cut = true;
  }
  if (pCut) *pCut = cut;
  return text;
}

// A serialised list of remembered positions: the count, then per record view, key length and
// value; each written as view, key length and a line.
void writeRemembered(Out& out, const WCHAR* list) {
  std::unique_ptr<const WCHAR[]> owned(list);
  WORD count = list ? list[0] : 0;
  out.u16(count);
  const WCHAR* p = list ? list + 1 : nullptr;
  for (WORD i = 0; i < count; ++i) {
    out.u16(p[0]);
    out.u16(p[1]);
    std::u16string_view value(p + 2);
    out.line(value);
    p += 2 + value.size() + 1;
  }
}

// ---- Reading ----

// Windows the batches of folders have let go of, kept for the next pieces of the file: a new
// window for every piece would be fresh memory, which the read then faults in page by page.
class WindowPool {
 public:
  // A window of at least `want` bytes (its size in `room`) that comes back here when let go of.
  static std::shared_ptr<BYTE[]> take(const std::shared_ptr<WindowPool>& pool, size_t want, size_t& room) {
    std::unique_ptr<BYTE[]> buffer;
    {
      std::lock_guard lock(pool->m_);
      auto fits = std::find_if(pool->kept_.begin(), pool->kept_.end(), [&](const Kept& k) { return k.size >= want; });
      if (fits != pool->kept_.end()) {
        buffer = std::move(fits->buffer);
        room = fits->size;
        pool->kept_.erase(fits);
      }
    }
    if (!buffer) {
      buffer.reset(new BYTE[want]);
      room = want;
    }
    size_t size = room;
    return std::shared_ptr<BYTE[]>(buffer.release(), [pool, size](BYTE* p) { pool->give(p, size); });
  }

 private:
  static constexpr size_t kMostKept = 64;
  struct Kept {
    size_t size;
    std::unique_ptr<BYTE[]> buffer;
  };
  void give(BYTE* p, size_t size) {
    std::unique_ptr<BYTE[]> buffer(p);
    std::lock_guard lock(m_);
    if (kept_.size() < kMostKept) kept_.push_back({size, std::move(buffer)});
  }
  std::mutex m_;
  std::vector<Kept> kept_;
};

// The bytes being read: a whole image in memory, or a file read in pieces into a window that
// keeps what is still to be read (and, while pinned, everything from the pin on).
class In {
 public:
  In(const BYTE* p, const BYTE* end) : p_(p), end_(end) {}
  In(const QlogReadFn& read, size_t unread) : read_(&read), unread_(unread) {}
  bool ok() const { return ok_; }
  size_t left() const { return size_t(end_ - p_); }
  // What is still to come, in the window or not yet read (a file's size as it was asked).
  size_t leftInAll() const { return left() + unread_; }
  // Brings n bytes into the window when the data holds them.
  void ensure(size_t n) {
    if (left() < n && read_) refill(n);
  }
  const BYTE* take(size_t n) {
    ensure(n);
    if (!ok_ || left() < n) {
      ok_ = false;
      return nullptr;
    }
    const BYTE* at = p_;
    p_ += n;
    return at;
  }
  template <typename T>
  T get() {
    T v{};
    if (const BYTE* at = take(sizeof v)) std::memcpy(&v, at, sizeof v);
    return v;
  }
  bool peek(std::string_view bytes) {
    ensure(bytes.size());
    return left() >= bytes.size() && std::memcmp(p_, bytes.data(), bytes.size()) == 0;
  }
  // The byte `i` places ahead, 0 past the data.
  BYTE ahead(size_t i) {
    ensure(i + 1);
    return left() > i ? p_[i] : 0;
  }
  // The bytes from here on keep their offsets from pinned() until unpin().
  void pin() { pin_ = p_; }
  const BYTE* pinned() const { return pin_; }
  void unpin() { pin_ = nullptr; }
  // The window of a file read in pieces (null for a whole image, which stays for the whole read):
  // the bytes read since the pin lie in it, and it is not written again while it is held.
  std::shared_ptr<const BYTE[]> window() const { return window_; }
  void fail() { ok_ = false; }
  // A UTF-16 line where it lies: its first byte and its characters (at most `limit`), the line
  // feed unit (the byte pair 0x0A 0x00 at an even offset from the start) passed. The place holds
  // until the next read moves the window (its offset from the pin holds while pinned).
  bool line16(size_t limit, const BYTE*& start, size_t& units) {
    ensure((limit + 1) * 2);
    size_t most = std::min(left() / 2, limit + 1);
    size_t n = lineFeedIndex(p_, most);
    if (n == most) return fail(), false;  // no line feed, or past the limit
    start = p_;
    units = n;
    p_ += (n + 1) * 2;
    return true;
  }
  // The index of the first line feed unit among the n UTF-16 units at p (n when there is none),
  // eight units at a time where the processor compares them so.
  static size_t lineFeedIndex(const BYTE* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(u'\n');
    for (; i + 8 <= n; i += 8) {
      __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
      if (int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, lf))) return i + size_t(__builtin_ctz(unsigned(mask))) / 2;
    }
#endif
    for (; i < n; ++i)
      if (p[2 * i] == '\n' && p[2 * i + 1] == 0) return i;
    return n;
  }
  // A text line ended by a line feed (not part of the text): UTF-16 units, or UTF-8 bytes.
  bool line(bool utf8, size_t limit, std::u16string& text) {
    text.clear();
    if (!utf8) {
      const BYTE* start;
      size_t n;
      if (!line16(limit, start, n)) return false;
      text.resize(n);
      std::memcpy(text.data(), start, n * 2);
      if (!walkLineUnits(n, [&](size_t i) { return text[i]; }, [&](size_t i) { text[i] = u'\n'; })) return fail(), false;
      return true;
    }
    ensure(limit * 3 + 1);
    const BYTE* start = p_;
    const BYTE* lf = static_cast<const BYTE*>(std::memchr(p_, '\n', std::min(left(), limit * 3 + 1)));
    if (!lf) return fail(), false;
    p_ = lf + 1;
    text = fromUtf8(start, size_t(lf - start));
    if (text.size() > limit) return fail(), false;
    return true;
  }
  static std::u16string fromUtf8(const BYTE* bytes, size_t n) {
    std::u16string text(n, u'\0');
    int got = n ? MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes), int(n), text.data(), int(n)) : 0;
    text.resize(size_t(std::max(got, 0)));
    return text;
  }

 private:
  static constexpr size_t kPiece = 256 * 1024;

  // Moves what is kept to the window's start (another window, from the pool, when it does not
  // fit with a piece more, or when the one read so far is still held by batches of folders), then
  // reads until n bytes are there or the data ends.
  void refill(size_t n) {
    const BYTE* keep = pin_ ? pin_ : p_;
    size_t kept = size_t(end_ - keep), ahead = size_t(p_ - keep);
    size_t want = ahead + std::max(n, kPiece);
    if (room_ < want || window_.use_count() > 1) {
      size_t room = 0;
      std::shared_ptr<BYTE[]> next = WindowPool::take(pool_, room_ < want ? std::max(want, room_ * 2) : room_, room);
      if (kept) std::memcpy(next.get(), keep, kept);
      window_ = std::move(next);
      room_ = room;
    } else if (kept) {
      std::memmove(window_.get(), keep, kept);
    }
    BYTE* w = window_.get();
    if (pin_) pin_ = w;
    p_ = w + ahead;
    end_ = w + kept;
    while (left() < n && kept < room_) {
      size_t got = (*read_)(w + kept, room_ - kept);
      if (!got) {
        unread_ = 0;
        break;
      }
      kept += got;
      end_ = w + kept;
      unread_ = unread_ > got ? unread_ - got : 0;
    }
  }

  const BYTE* p_ = nullptr;
  const BYTE* end_ = nullptr;
  const BYTE* pin_ = nullptr;
  bool ok_ = true;
  const QlogReadFn* read_ = nullptr;
  size_t unread_ = 0;
  std::shared_ptr<BYTE[]> window_;
  size_t room_ = 0;
  std::shared_ptr<WindowPool> pool_ = std::make_shared<WindowPool>();
};

struct Remembered {
  WORD view, keyLength;
  std::u16string value;
};

// Everything a file holds, read and checked before any of it is taken.
struct Staged {
  Form form{};
  BYTE version = 0, split = 0, display = 0, reserved = 0;
  BYTE sort0[4]{};
  BYTE blockA[kBlockBytes]{};
  BYTE toggles[kToggleChars]{};
  std::u16string filters[2], filters2[2], panePaths[2];
  BYTE paneFlags[4]{};
  std::vector<DISKINFO*> volumes;  // in the order of the volume blocks
  std::vector<std::vector<SUBDIRINFO*>> nodes;  // every node made, per volume
  DISKINFO* last = nullptr;        // the volume of the last directory section
  LONG lastNodes = 0;
  bool hasHistory = false;
  std::u16string history;
  std::vector<Remembered> remembered[2];
  const QlogGoOnFn* goOn = nullptr;  // asked after Esc; false stops the reading
  bool stopped = false;

  Staged() = default;
  Staged(const Staged&) = delete;
  Staged& operator=(const Staged&) = delete;
  ~Staged() {
    for (auto& list : nodes)
      for (SUBDIRINFO* n : list) FreeDirNode(n);
    for (DISKINFO* pdi : volumes) std::free(pdi);
  }
  size_t indexOf(BYTE letter) const {
    for (size_t i = 0; i < volumes.size(); ++i)
      if (volumes[i]->cDrive == letter) return i;
    return volumes.size();
  }
};

// The 1,500-byte volume block of versions '7' to 'A', unpacked into a record.
void unpackOldVolume(const BYTE* b, DISKINFO* pdi) {
  auto copy = [b](void* dst, size_t at, size_t n) { std::memcpy(dst, b + at, n); };
  auto text8 = [b](size_t at, size_t n) {
    size_t len = strnlen(reinterpret_cast<const char*>(b + at), n);
    return In::fromUtf8(b + at, len);
  };
  auto wide = [](WCHAR* dst, size_t room, const std::u16string& text) {
    size_t n = std::min(text.size(), room - 1);
    std::memcpy(dst, text.data(), n * 2);
    dst[n] = 0;
  };
  pdi->cDrive = b[0];
  copy(&pdi->dwFsFlags, 4, 4);
  copy(&pdi->dwSerial, 8, 4);
  copy(pdi->szLabel, 12, 255);
  copy(pdi->szFsName, 268, 13);
  wide(pdi->szRemoteName, 256, text8(281, 256));
  pdi->bDriveType = b[537];
  copy(&pdi->qwCapacity, 544, 24);
  copy(&pdi->wClusterSize, 568, 4);
  copy(pdi->adwSpare, 572, 8);
  copy(&pdi->wSectorsPerCluster, 580, 2);
  copy(&pdi->qwSlack, 584, 16);
  copy(&pdi->nDirs, 600, 4);
  copy(&pdi->nFiles, 604, 4);
  copy(&pdi->qwBytes, 608, 8);
  copy(pdi->Offset, 664, 8);
  copy(pdi->yBar, 672, 4);
  wide(pdi->szSavedPathname[0], PATH_BUFFER_CHARS, text8(676, 261));
  wide(pdi->szSavedPathname[1], PATH_BUFFER_CHARS, text8(937, 261));
  pdi->bChanged = b[1198];
  copy(pdi->anViewKey, 1200, 24);
  wide(pdi->szBrowsePath, 1026, text8(1224, 264));
  copy(&pdi->nBrowseOffset, 1488, 4);
  copy(&pdi->wBrowseBar, 1492, 2);
}

bool readVolumes(In& in, Staged& s) {
  BYTE count = in.get<BYTE>();
  for (BYTE i = 0; i < count; ++i) {
    const BYTE* block = in.take(s.form.volumeBytes);
    if (!block) return false;
    BYTE letter = block[0];
    if (!((letter >= 'A' && letter <= 'Z') || letter == '$') || s.indexOf(letter) < s.volumes.size()) return false;
    auto* pdi = static_cast<DISKINFO*>(ModelCalloc(1, sizeof(DISKINFO)));
    s.volumes.push_back(pdi);
    s.nodes.emplace_back();
    if (s.form.utf8) unpackOldVolume(block, pdi);
    else std::memcpy(pdi, block, s.form.volumeBytes);
    pdi->cDrive = letter;
    for (int p = 0; p < 2; ++p) {
      // The tree loop runs a remembered view key as the pane's first key: only a key of the
      // windows it remembers is taken from a file.
      if (!QlogViewOfKey(pdi->anViewKey[p])) pdi->anViewKey[p] = 0;
      pdi->yBar[p] = std::max(pdi->yBar[p], gwTreeTopRow);
      pdi->anMatchFiles[p] = pdi->anTagFiles[p] = 0;
      pdi->aqwMatchBytes[p] = pdi->aqwTagBytes[p] = 0;
      pdi->szSavedPathname[p][QDR_MAX_PATH] = 0;
    }
    pdi->szRemoteName[255] = 0;
    pdi->szLabel[255] = pdi->szFsName[13] = 0;
    pdi->szBrowsePath[1025] = 0;
    pdi->nNodes = 0;
    WCHAR root[4] = {WCHAR(letter), u':', u'\\', 0};
    SUBDIRINFO* node = NewDirNode(root);
    s.nodes.back().push_back(node);
    node->wNameWidth = 14;
    node->fShown = 1;
    node->psiParent = node;
    node->pdi = pdi;
    pdi->psiRoot = node;
  }
  return in.ok();
}

// A volume's tree positions (each pane's first shown line and bar row, and the browse dialog's)
// held to its tree: the first line not below 0, and the bar's line (the two added) at most the
// last directory's; a pane's bar not above the top row. nDirs counts the shown directories with
// the root here.
void clampToTree(DISKINFO* pdi) {
  const LONG top = LONG(gwTreeTopRow), last = top + std::max<LONG>(pdi->nDirs, 1) - 1;
  auto clamp = [&](LONG& offset, WORD& bar, LONG lowest) {
    bar = WORD(std::clamp<LONG>(bar, lowest, std::min<LONG>(last, 0xFFFF)));
    offset = std::clamp<LONG>(offset, 0, last - bar);
  };
  for (int p = 0; p < 2; ++p) clamp(pdi->Offset[p], pdi->yBar[p], top);
  clamp(pdi->nBrowseOffset, pdi->wBrowseBar, 0);
}

// Where one file record and its long-name line lie, as offsets from the pinned start of the
// array's records: the name's UTF-16 units in the data, or (older forms) converted into a
// scratch text at `name`.
struct FileSlot {
  size_t record, name, units;
};

// The records of one file array and their lines, checked before the array is made: each lies in
// the data, no line passes its limit, a short name of the older forms fits, and the terminating
// record (empty short name) comes last and only there. The slots are added to `slots` (older
// forms: the names added to `converted`). *pNameUnits: the characters the long names take with
// their terminators.
bool scanFiles(In& in, const Form& form, DWORD count, std::vector<FileSlot>& slots, std::u16string& converted,
               size_t* pNameUnits) {
  size_t first = slots.size();
  slots.resize(first + count);
  size_t nameUnits = 0;
  std::u16string text;
  for (DWORD i = 0; i < count; ++i) {
    FileSlot& slot = slots[first + i];
    const BYTE* r = in.take(form.fileBytes);
    if (!r) return false;
    slot.record = size_t(r - in.pinned());
    bool terminator;
    if (form.utf8) {
      size_t shortLen = In::fromUtf8(r + 2, strnlen(reinterpret_cast<const char*>(r + 2), 14)).size();
      if (shortLen > 12) return false;
      terminator = shortLen == 0;
      if (!in.line(true, QLOG_LINE_LIMIT, text)) return false;
      slot.name = converted.size();
      slot.units = text.size();
      converted += text;
    } else {
      terminator = r[2] == 0 && r[3] == 0;
      const BYTE* name;
      if (!in.line16(QLOG_LINE_LIMIT, name, slot.units)) return false;
      if (!walkLineUnits(slot.units, [name](size_t k) { return unitIn(name, k); }, [](size_t) {})) return false;
      slot.name = size_t(name - in.pinned());
    }
    if (terminator != (i + 1 == count)) return false;  // the array ends with its terminator, only there
    if (slot.units > MAX_NAME_CHARS) return false;
    if (slot.units) {
      // The long field keeps the part of the name after the inline field's (see buildFiles).
      WCHAR twelfth = u' ';
      if (slot.units >= 12) {
        if (form.utf8) twelfth = converted[slot.name + 11];
        else std::memcpy(&twelfth, in.pinned() + slot.name + 11 * sizeof(WCHAR), sizeof(WCHAR));
      }
      nameUnits += slot.units - LongNameCut(slot.units, twelfth) + 1;
    }
  }
  *pNameUnits = nameUnits;
  return true;
}

// Every field of an entry from its checked record (the long name is set by the caller). Returns
// whether the record carried a high half of its ordinal.
bool fillFile(FILEINFO& f, const BYTE* r, const Form& form, SUBDIRINFO* dir) {
  WORD low, high = 0;
  std::memcpy(&low, r, 2);
  f.dwLongName = 0;
  f.stCreated = f.stAccessed = PACKEDSTAMP{};
  SetFileParent(&f, dir);
  if (form.utf8) {
    std::u16string name = In::fromUtf8(r + 2, strnlen(reinterpret_cast<const char*>(r + 2), 14));
    std::fill(std::begin(f.szShortName), std::end(f.szShortName), WCHAR(0));
    std::memcpy(f.szShortName, name.data(), std::min<size_t>(name.size(), 12) * 2);
    std::memcpy(&f.qwSize, r + 16, 8);
    std::memcpy(&f.wAttrib, r + 24, 2);
    std::memcpy(&f.stWritten.dwDate, r + 28, 4);
    DWORD t;
    std::memcpy(&t, r + 32, 4);
    f.stWritten.dwTime = (t & 0xFFE00000u) | ((t & 0x3Fu) << 15);
    f.abPaneFlags[0] = r[36];
    f.abPaneFlags[1] = r[37];
  } else {
    std::memcpy(f.szShortName, r + 2, sizeof f.szShortName);
    std::memcpy(&f.qwSize, r + 32, 8);
    std::memcpy(&f.wAttrib, r + 40, 2);
    std::memcpy(&high, r + 42, 2);
    std::memcpy(&f.stWritten, r + 44, 8);
    f.abPaneFlags[0] = r[52];
    f.abPaneFlags[1] = r[53];
    if (form.fileBytes >= kRecordBytes) {
      std::memcpy(&f.stCreated, r + 56, 8);
      std::memcpy(&f.stAccessed, r + 64, 8);
    }
  }
  // The record's place makes it a file: a folder mark in its attributes (a damaged file) would
  // have the entry read as a folder's record.
  f.wAttrib &= WORD(~FILE_ATTRIBUTE_DIRECTORY);
  f.dwOrdinal = low | DWORD(high) << 16;
  return high != 0;
}

// A directory of more than 65,535 files from a file that kept only the low half of each ordinal:
// the entries that share a low half take it and the values 65,536 apart above it, in the stored
// order, so that each ordinal names one entry again (a low half of 0 starts at 65,536).
void widenOrdinals(FILEINFO* files, size_t n) {
  std::vector<DWORD> seen(0x10000);
  for (size_t i = 0; i < n; ++i) {
    DWORD low = files[i].dwOrdinal & 0xFFFF;
    files[i].dwOrdinal = low + 0x10000u * (seen[low]++ + (low == 0));
  }
}

// Folders whose records and lines were checked, waiting for their arrays: where their records
// begin (in the whole image, or in windows of a file read in pieces, which the batch holds),
// their slots and (older forms) their converted names.
struct Batch {
  struct Folder {
    SUBDIRINFO* node;
    DWORD count;       // records, the terminating one included
    size_t firstSlot;  // in `slots`
    const BYTE* base;  // the slots' offsets are from here
    size_t nameUnits;
  };
  std::vector<std::shared_ptr<const BYTE[]>> windows;
  std::vector<FileSlot> slots;
  std::u16string converted;
  std::vector<Folder> folders;
  // Empties the batch for another use, keeping the room its lists took.
  void clear() {
    windows.clear();
    slots.clear();
    converted.clear();
    folders.clear();
  }
};

// A folder's remembered positions as a file may hold them, held to its list: the file cursor
// names one of its live entries by ordinal and the first shown entry lies within the list, else
// each starts over at the top.
void holdPositionsToList(SUBDIRINFO* node, const FILEINFO* files, size_t n, LONG live) {
  for (int p = 0; p < 2; ++p) {
    LONG& cursor = node->anFileCursor[p];
    bool named = false;
    for (size_t i = 0; cursor && !named && i < n; ++i)
      named = !IsEntryDeleted(&files[i]) && files[i].dwOrdinal == DWORD(cursor);
    if (!named) cursor = 0;
    LONG& first = node->anFileFirstShown[p];
    if (first < 0 || first >= live) first = 0;
  }
}

// The file array of a checked folder: one block holds the entries and their long names. Any
// thread may build it: it touches the folder's node only to set the array, its count and the
// remembered positions in it.
void buildFiles(const Batch& batch, const Batch::Folder& folder, const Form& form) {
  const BYTE* base = folder.base;
  DWORD count = folder.count;
  const FileSlot* slots = batch.slots.data() + folder.firstSlot;
  // A file's arrays are built all at once, like a log's: in bulk regions, not a heap growing a
  // page at a time on every building thread.
  FileArrayBuilder builder(count - 1, folder.nameUnits, ModelStorage::Bulk);
  FILEINFO* files = builder.entries();
  LONG live = 0;
  bool wide = false;
  for (DWORD i = 0; i < count; ++i) {
    FILEINFO& f = files[i];
    const FileSlot& slot = slots[i];
    wide |= fillFile(f, base + slot.record, form, folder.node);
    bool deleted = f.szShortName[DELETED_MARK_INDEX] == DELETED_MARK && IsEntryDeleted(&f);
    if (i + 1 == count || deleted) continue;  // neither keeps a long name
    if (slot.units) {
      // The long name decides the inline field too, so that the two parts of the name agree
      // whatever the file's inline field holds.
      EntryNameBuf copy;
      const WCHAR* name = copy.at;
      if (form.utf8) {
        name = batch.converted.data() + slot.name;
      } else {
        std::memcpy(copy.at, base + slot.name, slot.units * 2);
        (void)walkLineUnits(slot.units, [&](size_t k) { return copy.at[k]; }, [&](size_t k) { copy.at[k] = u'\n'; });
      }
      builder.name(&f, std::u16string_view(name, slot.units));
    }
    ++live;
  }
  if (count - 1 > 0xFFFF && !wide) widenOrdinals(files, count - 1);
  holdPositionsToList(folder.node, files, count - 1, live);
  folder.node->pFiles = builder.finish();
  folder.node->nFiles = live;
}

void buildBatch(const Batch& batch, const Form& form) {
  for (const Batch::Folder& folder : batch.folders) buildFiles(batch, folder, form);
}

// Threads that build the arrays of checked folders while the reading thread goes on: one per
// processor but one (2 to 8, or gnQlogBuilders), started with the first batch handed over. The
// reading thread waits while the batches queued hold too many records, and at the end builds
// what is still queued beside them. Each array goes to its own node, so the result does not
// depend on which thread built what. Cancelled (a damaged file), the queued batches are dropped
// and what was built stays on the nodes, freed with them.
class Builders {
 public:
  static constexpr size_t kBatchRecords = 8192;
  static constexpr size_t kQueuedRecords = 128 * 1024;

  explicit Builders(const Form& form) : form_(form) {}
  Builders(const Builders&) = delete;
  Builders& operator=(const Builders&) = delete;
  ~Builders() {
    cancel_ = true;
    stop();
  }
  void add(std::unique_ptr<Batch> batch) {
    if (!started_) start();
    if (threads_.empty()) {  // no thread could be made: the reading thread builds
      buildBatch(*batch, form_);
      return;
    }
    size_t records = batch->slots.size();
    std::unique_lock lock(m_);
    room_.wait(lock, [&] { return queued_ < kQueuedRecords; });
    queued_ += records;
    queue_.push_back(std::move(batch));
    work_.notify_one();
  }
  // An empty batch: one the threads are done with, or a new one.
  std::unique_ptr<Batch> spare() {
    std::lock_guard lock(m_);
    if (spares_.empty()) return std::make_unique<Batch>();
    std::unique_ptr<Batch> batch = std::move(spares_.back());
    spares_.pop_back();
    return batch;
  }
  // Builds the last batch and waits for every array.
  void finish(std::unique_ptr<Batch> last) {
    if (threads_.empty()) {
      buildBatch(*last, form_);
      return;
    }
    add(std::move(last));
    stop();
  }

 private:
  void start() {
    int wanted = gnQlogBuilders > 0 ? gnQlogBuilders : int(std::thread::hardware_concurrency()) - 1;
    wanted = std::clamp(wanted, 2, 8);
    started_ = true;
    try {
      for (int i = 0; i < wanted; ++i) threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // Fewer threads than wanted (none: the reading thread builds every batch).
    }
  }
  void stop() {
    {
      std::lock_guard lock(m_);
      done_ = true;
    }
    work_.notify_all();
    if (!threads_.empty()) run();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  void run() {
    for (;;) {
      std::unique_ptr<Batch> batch;
      {
        std::unique_lock lock(m_);
        work_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (queue_.empty()) return;
        batch = std::move(queue_.front());
        queue_.pop_front();
      }
      if (!cancel_) buildBatch(*batch, form_);
      size_t records = batch->slots.size();
      batch->clear();
      {
        std::lock_guard lock(m_);
        queued_ -= records;
        spares_.push_back(std::move(batch));
      }
      room_.notify_one();
    }
  }

  const Form& form_;
  std::mutex m_;
  std::condition_variable work_, room_;
  std::deque<std::unique_ptr<Batch>> queue_;
  std::vector<std::unique_ptr<Batch>> spares_;
  size_t queued_ = 0;
  bool done_ = false;
  std::atomic<bool> cancel_{false};
  bool started_ = false;
  std::vector<std::thread> threads_;
};

// The records of a node's file array (`count`, the terminating one included): checked, then
// built at once (no builders) or added to the batch, which goes to the builders when full.
bool readFiles(In& in, const Form& form, DWORD count, SUBDIRINFO* node, std::unique_ptr<Batch>& batch,
               Builders* builders) {
  Batch::Folder folder{node, count, batch->slots.size(), nullptr, 0};
  in.pin();
  if (!scanFiles(in, form, count, batch->slots, batch->converted, &folder.nameUnits)) return false;
  folder.base = in.pinned();
  in.unpin();
  if (!builders) {
    buildFiles(*batch, folder, form);
    batch->slots.clear();
    batch->converted.clear();
    return true;
  }
  if (std::shared_ptr<const BYTE[]> window = in.window())
    if (batch->windows.empty() || batch->windows.back() != window) batch->windows.push_back(std::move(window));
  batch->folders.push_back(folder);
  if (batch->slots.size() >= Builders::kBatchRecords) {
    builders->add(std::move(batch));
    batch = builders->spare();
  }
  return true;
}

// The directory sections up to the trailer's "QV". Levels must follow each other (a node one
// level below an earlier one), every root must belong to a volume block, and a root comes once.
// The nodes are linked in display order as they come (a file holds them in that order).
bool readDirectories(In& in, Staged& s) {
  std::vector<SUBDIRINFO*> stack;  // the last node read at each level
  DISKINFO* pdi = nullptr;
  size_t volume = 0;
  std::vector<bool> seen(s.volumes.size());
  LONG nodes = 0, shown = 0;
  auto finishVolume = [&] {
    if (!pdi) return;
    pdi->nNodes = nodes;
    pdi->nDirs = shown;
  };
  std::u16string name;
  auto batch = std::make_unique<Batch>();
  std::optional<Builders> builders;
  if (gnQlogBuilders >= 0) builders.emplace(s.form);
  for (;;) {
    if (gfAbort && s.goOn && *s.goOn) {
      if (!(*s.goOn)()) {
        s.stopped = true;
        return false;
      }
    }
    if (in.peek("QV")) {
      in.take(2);
      break;
    }
    BYTE r[kRecordBytes];
    const BYTE* record = in.take(s.form.dirBytes);
    if (!record) return false;
    std::memcpy(r, record, s.form.dirBytes);  // the name's reading may move the window
    WORD level;
    std::memcpy(&level, r, 2);
    if (!in.line(s.form.utf8, QLOG_LINE_LIMIT, name) || name.empty()) return false;
    SUBDIRINFO* node;
    if (level == 0) {
      finishVolume();
      volume = name.size() == 3 && name.substr(1) == u":\\" ? s.indexOf(BYTE(name[0])) : s.volumes.size();
      if (volume >= s.volumes.size() || name[0] > 0xFF || seen[volume]) return false;
      seen[volume] = true;
      pdi = s.volumes[volume];
      node = pdi->psiRoot;
      stack.assign(1, node);
      nodes = shown = 1;
    } else {
      if (!pdi || level > stack.size() || name.find(u'\\') != std::u16string::npos) return false;
      SUBDIRINFO* parent = stack[level - 1];
      std::u16string path = parent->pszFullName;
      if (path.back() != u'\\') path += u'\\';
      path += name;
      if (path.size() > QLOG_PATH_LIMIT) return false;
      node = NewDirNode(path, ModelStorage::Bulk);
      s.nodes[volume].push_back(node);
      node->psiParent = parent;
      node->pdi = pdi;
      if (!parent->psiChild) parent->psiChild = node;
      // Display order: the node read before at this level and every deeper one still open end
      // their branches here, so this node follows each of them.
      for (size_t k = level; k < stack.size(); ++k) stack[k]->psiNext = node;
      ++parent->nSubdirs;
      stack.resize(level);
      stack.push_back(node);
      ++nodes;
    }
    node->wLevel = level;
    std::memcpy(&node->wNameWidth, r + 2, 2);
    DWORD count;
    std::memcpy(&count, r + 4, 4);
    std::memcpy(&node->qwBytes, r + 8, 8);
    node->fSubdirsLogged = r[16];
    node->fShown = r[17];
    node->bFilesRead = r[18];
    node->fBranchReleased = r[19];
    std::memcpy(&node->wAttrib, r + 20, 2);
    node->wAttrib |= FILE_ATTRIBUTE_DIRECTORY;  // a folder's record is read as one whatever its mark
    std::memcpy(node->anFileCursor, r + 24, 8);
    std::memcpy(node->anFileFirstShown, r + 32, 8);
    if (s.form.dirBytes >= kRecordBytes) {
      node->abPaneFlags[0] = r[44];
      node->abPaneFlags[1] = r[45];
      std::memcpy(&node->stCreated, r + 48, 8);
      std::memcpy(&node->stWritten, r + 56, 8);
      std::memcpy(&node->stAccessed, r + 64, 8);
    }
    if (level > 0 && node->fShown) ++shown;
    for (int p = 0; p < 2; ++p) {
      // The volume's bar and first line are not yet held to its tree (see clampToTree).
      LONGLONG barRow = LONGLONG(pdi->yBar[p]) + pdi->Offset[p] - LONGLONG(gwTreeTopRow) + 1;
      if (shown == barRow && !pdi->szSavedPathname[p][0]) CopyPathLimited(pdi->szSavedPathname[p], node->pszFullName);
    }
    if (count == 0) {
      holdPositionsToList(node, nullptr, 0, 0);
      continue;
    }
    // Each record takes at least its own width: a count past the data is refused before any
    // array is made for it.
    if (count > in.leftInAll() / s.form.fileBytes) return false;
    if (!readFiles(in, s.form, count, node, batch, builders ? &*builders : nullptr)) return false;
  }
  if (builders) builders->finish(std::move(batch));
  finishVolume();
  s.last = pdi;
  s.lastNodes = nodes;
  for (size_t v = 0; v < s.volumes.size(); ++v) {
    if (!seen[v]) s.volumes[v]->nDirs = s.volumes[v]->nNodes = 1;  // the root alone
    clampToTree(s.volumes[v]);
  }
  return in.ok();
}

// The history section: UTF-16 paths each ended by '|'; at the start and after each '|' the three
// bytes "QV" and a line feed end it. Older forms: UTF-8 bytes up to the first line feed, cut at
// the last '|'.
bool readHistory(In& in, Staged& s) {
  s.history.clear();
  if (s.form.utf8) {
    std::u16string text;
    if (in.peek("QV")) {
      in.ensure(3);
      return in.take(std::min<size_t>(3, in.left())), true;
    }
    if (!in.line(true, 4095, text)) return false;
    size_t bar = text.rfind(u'|');
    s.history = bar == std::u16string::npos ? u"" : text.substr(0, bar + 1);
  } else {
    while (!in.peek("QV\n")) {
      for (;;) {
        WCHAR c = in.get<WCHAR>();
        if (!in.ok()) return false;
        s.history += c;
        if (c == u'|') break;
      }
    }
    in.take(3);
  }
  s.hasHistory = !s.history.empty() && s.history.size() <= QLOG_HISTORY_LIMIT;
  return in.ok();
}

bool readTrailer(In& in, Staged& s) {
  if (!readHistory(in, s)) return false;
  if (!s.form.extras) return true;
  if (!in.line(false, QLOG_LINE_LIMIT, s.filters2[0]) || !in.line(false, QLOG_LINE_LIMIT, s.filters2[1])) return false;
  for (auto& list : s.remembered) {
    WORD count = in.get<WORD>();
    for (WORD i = 0; i < count && in.ok(); ++i) {
      Remembered entry;
      entry.view = in.get<WORD>() & 0xFF;
      entry.keyLength = in.get<WORD>() & 0xFF;
      if (!in.line(false, QLOG_LINE_LIMIT, entry.value)) return false;
      if (entry.value.starts_with(u"QV")) continue;
      list.push_back(std::move(entry));
    }
  }
  in.ensure(3);
  return in.ok() && in.left() == 2 && in.peek("QV");
}

bool readBody(In& in, Staged& s, BYTE version) {
  if (!formOf(version, s.form)) return false;
  s.version = version;
  const BYTE* head = in.take(kHeadBytes);
  if (!head) return false;
  s.split = head[3];
  std::memcpy(s.sort0, head + 4, 4);
  s.display = head[8];
  s.reserved = head[9];
  if (s.form.blockA) {
    const BYTE* a = in.take(kBlockBytes);
    if (!a) return false;
    std::memcpy(s.blockA, a, kBlockBytes);
  }
  const BYTE* t = in.take(kBlockBytes);
  if (!t) return false;
  if (s.form.utf8) {
    std::memcpy(s.toggles, t, kOldToggleChars);
  } else {
    for (size_t i = 0; i < kToggleChars; ++i) s.toggles[i] = t[2 * i];  // each UTF-16 unit's low byte
  }
  if (!in.line(s.form.utf8, QLOG_LINE_LIMIT, s.filters[0]) || !in.line(s.form.utf8, QLOG_LINE_LIMIT, s.filters[1]))
    return false;
  const BYTE* flags = in.take(4);
  if (!flags) return false;
  std::memcpy(s.paneFlags, flags, 4);
  for (auto& path : s.panePaths) {
    if (s.form.utf8) {
      if (!in.take(1) || !in.line(true, QLOG_LINE_LIMIT, path)) return false;
    } else {
      if (!in.line(false, QLOG_LINE_LIMIT + 1, path) || path.empty()) return false;
      path.erase(0, 1);
    }
  }
  return readVolumes(in, s) && readDirectories(in, s) && readTrailer(in, s);
}

// ---- Taking a checked file ----

// A sort record with its first four bytes as the file stores them (the stamp kind is kept).
SORTREC storedSort(SORTREC rec, const BYTE* bytes) {
  std::memcpy(&rec, bytes, 4);
  return rec;
}

void takeSettings(const Staged& s) {
  SetFileSort(0, storedSort(gaSort[0].file, s.sort0));
  uiSetFileDisplay(s.display);
  gwQlogReserved = s.reserved;
  if (s.form.blockA) {
    const BYTE* a = s.blockA;
    for (int i = 1; i < 5; ++i) SetFileSort(i, storedSort(gaSort[i].file, a + 4 * (i - 1)));
    SetSplitSortDifferent(a[16]);
    uiSetPanesSwapped(a[17]);
    uiSetDirEntries(0, a[18]);
    uiSetDirEntries(1, a[19]);
    if (s.form.dirSorts)
      for (int i = 0; i < 5; ++i) SetDirSort(i, storedSort(gaSort[i].dir, a + 20 + 4 * i));
    if (s.form.fifthBytes)
      for (int i = 0; i < 5; ++i) {
        SORTREC file = gaSort[i].file, dir = gaSort[i].dir;
        file.bStampKind = a[40 + i];
        dir.bStampKind = a[45 + i];
        SetFileSort(i, file);
        SetDirSort(i, dir);
      }
  } else {
    for (int i = 1; i < 5; ++i) SetFileSort(i, *gaSort[0].pActive);
  }
  char text[52];
  histTogglesToText(text);
  size_t count = s.form.utf8 ? kOldToggleChars : kToggleChars;
  for (size_t i = 0; i < count; ++i)
    if (!(s.form.utf8 && i == 19)) text[i] = char(s.toggles[i]);  // the old tree height is not a divider figure
  histTogglesFromText(text, sizeof text);
  for (int p = 0; p < 5; ++p) UseDirEntriesSort(p, gafDirEntries[gUi.pane]);
}

// Moves a checked volume into the ring: a logged volume of the same letter goes first.
DISKINFO* takeVolume(DISKINFO* staged, const std::vector<SUBDIRINFO*>& nodes) {
  if (DISKINFO* old = FindVolumeByLetter(WCHAR(staged->cDrive))) ReleaseVolume(old);
  DISKINFO* pdi = nullptr;
  (void)AddVolume(WCHAR(staged->cDrive), 1, &pdi, 0);  // makes and links a record, nothing read
  std::memcpy(pdi, staged, DISKINFO_STORED_BYTES);
  pdi->psiRoot = staged->psiRoot;
  for (SUBDIRINFO* n : nodes) n->pdi = pdi;
  for (WORD p = 0; p < 2; ++p)
    if (!gaPane[p].pdiShown && gaPane[p].szPath[0] == WCHAR(pdi->cDrive)) SetPaneShown(p, pdi, gaPane[p].psiShown);
  return pdi;
}

}  // namespace

// The view a remembered view key reopens, as the tree loop reads the keys (the pseudo keys of
// the directory, branch, showall and global windows, the odd ones tagged-only).
WORD QlogViewOfKey(LONG key) {
  switch (key) {
    case KEY_ENTER: case KEY_CTRL_ENTER: case WindowAction::EnterDirectory:
    case WindowAction::DirWindow: case WindowAction::DirWindowTagged:
      return VIEW_DIRECTORY;
    case 'b': case keyCtrlChar(u'B'): case WindowAction::BranchWindow: case WindowAction::BranchWindowTagged:
      return VIEW_BRANCH;
    case 's': case keyCtrlChar(u'S'): case WindowAction::ShowallWindow: case WindowAction::ShowallWindowTagged:
      return VIEW_SHOWALL;
    case 'g': case keyCtrlChar(u'G'): case WindowAction::GlobalWindow: case WindowAction::GlobalWindowTagged:
      return VIEW_GLOBAL;
    default: return 0;
  }
}

namespace {

// A pane's disk and directory from its path; the view its disk remembers is reopened by the tree
// loop when the pane is current.
void restorePane(WORD p) {
  const PANEINFO& pane = gaPane[p];
  DISKINFO* pdi = pane.szPath[0] ? FindVolumeByLetter(pane.szPath[0]) : nullptr;
  if (!pdi) pdi = pane.pdiShown ? pane.pdiShown : gpdiFirst;
  if (!pdi) return;
  SetCurrentDisk(pdi);
  SetPaneShown(p, pdi, pane.psiShown);
  SUBDIRINFO* dir = pane.szPath[0] ? FindNodeByPath(pane.szPath, nullptr, 0) : nullptr;
  SetCurrentDir(dir ? dir : pdi->psiRoot);
  SetPaneShown(p, pdi, gView.psi);
  if (WORD view = QlogViewOfKey(pdi->anViewKey[p])) {
    uiSetViewMode(p, view);
    MarkPane(p, PaneMark::Suspended, 1);
  }
}

void takeFile(Staged& s, int fLoad) {
  if (fLoad) {
    while (gnDisks && gpdiFirst) ReleaseVolume(gpdiFirst);
    takeSettings(s);
    uiSetSplit(s.split > 0);
    for (int i = 0; i < 2; ++i) {
      SetFileSpecText(WORD(i), s.filters[i]);
      SetFilterInverted(WORD(i), s.paneFlags[i]);
      uiSetTaggedOnly(i, s.paneFlags[2 + i]);
    }
  }
  for (WORD p = 0; p < 2; ++p) {
    SetPanePath(p, s.panePaths[p].c_str());
    SetPaneShown(p, nullptr, nullptr);
  }
  DISKINFO* last = nullptr;
  for (size_t i = 0; i < s.volumes.size(); ++i) {
    DISKINFO* pdi = takeVolume(s.volumes[i], s.nodes[i]);
    if (s.volumes[i] == s.last) last = pdi;
    std::free(s.volumes[i]);
  }
  s.volumes.clear();
  s.nodes.clear();
  if (last) SetCurrentDisk(last);
  if (s.hasHistory) DirHistory(11, 0, s.history.c_str());
  for (int list = 0; list < 2; ++list)
    for (const Remembered& r : s.remembered[list]) {
      std::u16string key = r.value.substr(0, std::min<size_t>(r.keyLength, r.value.size()));
      RememberFilePosition(list == 1, r.view, key.c_str(), r.value.c_str());
    }
  if (fLoad) {
    WORD pane = gUi.pane;
    for (WORD p = 0; p < (gUi.split ? 2 : 1); ++p) {
      SelectPanel(p);
      if (!s.filters[p].empty()) (void)PromptFilter(s.filters[p].c_str(), -1, 1);
      SetFilterInverted(p, s.paneFlags[p]);
      if (s.form.extras && !s.filters2[p].empty()) SetFileSpecText(WORD(3 + p), s.filters2[p]);
    }
    SelectPanel(pane);
  }
  if (gUi.split) restorePane(1);
  RecountAllVolumes();
  restorePane(0);
  WORD current = fLoad && s.split ? WORD(s.split - 1) : 0;
  if (current > 1) current = 0;
  if (current != gUi.pane) SelectPanel(current);
}

}  // namespace

DWORD WriteQlog(const QlogWriteFn& write, bool* pHistoryCut, const QlogGoOnFn& goOn) {
  Out out(write);
  out.raw("QV", 2);
  out.u8(QLOG_VERSION);
  out.u8(gUi.split ? BYTE(gUi.pane + 1) : 0);
  out.raw(&gaSort[0].file, 4);
  out.u8(BYTE(gUi.fileDisplay));
  out.u8(BYTE(gwQlogReserved));
  writeBlockA(out);
  writeToggles(out);
  out.line(gaszSpecText[0]);
  out.line(gUi.split ? gaszSpecText[1] : u"");
  out.u8(BYTE(gafFilterInverted[0]));
  out.u8(BYTE(gafFilterInverted[1]));
  out.u8(BYTE(gaUiPane[0].taggedOnly));
  out.u8(BYTE(gaUiPane[1].taggedOnly));
  writePaneLines(out);
  WORD count = std::min<WORD>(gnDisks, 255);
  out.u8(BYTE(count));
  DISKINFO* first = gView.pdi ? gView.pdi : gpdiFirst;
  DISKINFO* pdi = first;
  for (WORD i = 0; i < count; ++i, pdi = pdi->pdiNext ? pdi->pdiNext : pdi) out.raw(pdi, DISKINFO_STORED_BYTES);
  // The directory sections: from the volume after the current one round to the current one.
  pdi = first;
  for (WORD i = 0; i < count; ++i) {
    if (goOn && !goOn()) return ERROR_CANCELLED;
    pdi = pdi->pdiNext ? pdi->pdiNext : pdi;
    writeVolumeTree(out, pdi);
  }
  out.raw("QV", 2);
  std::u16string history = savedHistory(pHistoryCut);
  out.raw(history.data(), history.size() * 2);
  out.raw("QV\n", 3);
  out.line(gaszSpecText[3]);
  out.line(gUi.split ? gaszSpecText[4] : u"");
  writeRemembered(out, RememberedFilesB(3, nullptr, nullptr));
  writeRemembered(out, RememberedFilesA(3, nullptr, nullptr));
  out.raw("QV", 2);
  return out.finish();
}

std::vector<BYTE> EncodeQlog(bool* pHistoryCut) {
  std::vector<BYTE> bytes;
  (void)WriteQlog(
      [&](std::span<const BYTE> part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
        return DWORD(0);
      },
      pHistoryCut);
  return bytes;
}

namespace {

// The frame's checks (size, "QV", the version), then the body; the file is taken only when the
// whole of it held together.
QlogRead decode(In& in, size_t size, int fLoad, LONG* pNodes, const QlogGoOnFn& goOn = {}) {
  BYTE version = in.ahead(2);
  if (size < QLOG_MIN_BYTES || !in.peek("QV") || version < '7' || version > 'F') return QlogRead::Invalid;
  auto staged = std::make_unique<Staged>();
  staged->goOn = &goOn;
  if (!readBody(in, *staged, version)) return staged->stopped ? QlogRead::Stopped : QlogRead::Damaged;
  if (pNodes) *pNodes = staged->lastNodes;
  takeFile(*staged, fLoad);
  return QlogRead::Restored;
}

}  // namespace

QlogRead DecodeQlog(std::span<const BYTE> bytes, int fLoad, LONG* pNodes) {
  size_t n = bytes.size();
  if (n >= QLOG_MIN_BYTES && bytes[2] >= 'D' && !(bytes[n - 2] == 'Q' && bytes[n - 1] == 'V')) return QlogRead::Invalid;
  In in(bytes.data(), bytes.data() + n);
  return decode(in, n, fLoad, pNodes);
}

QlogRead DecodeQlog(size_t size, const QlogReadFn& read, int fLoad, LONG* pNodes, const QlogGoOnFn& goOn) {
  In in(read, size);
  return decode(in, size, fLoad, pNodes, goOn);
}
