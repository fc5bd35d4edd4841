// Sort records, the entry comparator and the name orders behind it.
#include "core/sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/model.h"
#include "core/neighbours.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "platform/textcompare.h"
#include "platform/wstr.h"
#include "ui/services.h"

PANESORT gaSort[5];
BOOL gfTreeSortByNumber = FALSE;
BOOL gfSplitSortDifferent = FALSE;

void SetTreeSortByNumber(BOOL byNumber) { gfTreeSortByNumber = byNumber; }
void SetSplitSortDifferent(BOOL different) { gfSplitSortDifferent = different; }
void SetFileSort(int slot, const SORTREC& rec) { gaSort[slot].file = rec; }
void SetDirSort(int slot, const SORTREC& rec) { gaSort[slot].dir = rec; }
void UseDirEntriesSort(int slot, BOOL dirEntries) {
  gaSort[slot].pActive = dirEntries ? &gaSort[slot].dir : &gaSort[slot].file;
}
void SetActiveSort(int slot, const SORTREC& rec) {
  *(gaSort[slot].pActive ? gaSort[slot].pActive : &gaSort[slot].file) = rec;
}
void RestorePaneSort(int slot, const PANESORT& kept) { gaSort[slot] = kept; }

namespace {

using View = std::u16string_view;

struct NameParts {
  View base;
  View ext;
};

// The name part is the text before the last dot, unless that dot is the first character.
NameParts splitName(View name) {
  size_t dot = name.rfind(u'.');
  if (dot == View::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

View trimTrailingBlanks(View s) {
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

WCHAR sortUpperAscii(WCHAR c) { return (c >= u'a' && c <= u'z') ? WCHAR(c - 32) : c; }

int sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The "OEM" order, one total order over name parts. Units compare after mapping a-z to A-Z.
// Where no dot lies before the first difference, the units at that difference decide, ranked
// end of text < blank < dot < every other unit (the rest by code): a word that ends there, at the
// end or at a blank or dot, sorts before a longer word ("ab" < "ab c" < "ab.c" < "abc", "New
// folder" < "Newest", dot names before letters). Once a dot lies in the common start, the shorter
// part sorts first and equal lengths go by code unit ("x.b" < "x.ab", "v1.2.9" < "v1.2.10").
// This agrees with the rule of deciding by length at a dot, blank or end of text wherever the
// text holding that dot or blank is not the longer one; letting the length decide there too
// would not be an order (".b" < "ab" < "c" < ".b"), and a sort with such a comparison scrambles
// a list. Each region is an interval of the order (the names continuing a common start with a dot
// stay together), so the whole is transitive.
uint32_t unitRank(WCHAR c) {
  c = sortUpperAscii(c);
  if (c == u' ') return 1;
  if (c == u'.') return 2;
  // Lower-case letters never occur after the mapping: the units below them move up into the room
  // they leave, so every rank fits in 16 bits.
  if (c < u' ') return c + 3u;
  if (c < u'.') return c + 2u;
  if (c < u'a') return c + 1u;
  return c;
}

// How many code units two texts share from their start, and whether a dot lies among them;
// four units at a time (names in one folder often share most of their text).
size_t commonStart(View a, View b, bool& dot) {
  constexpr uint64_t kOnes = 0x0001000100010001, kHighs = 0x8000800080008000, kDots = kOnes * u'.';
  size_t n = std::min(a.size(), b.size()), i = 0;
  uint64_t dots = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y) break;
    uint64_t v = x ^ kDots;  // a unit that is a dot is zero here
    dots |= (v - kOnes) & ~v & kHighs;
  }
  dot = dots != 0;
  for (; i < n && a[i] == b[i]; ++i) dot = dot || a[i] == u'.';
  return i;
}

int compareOem(View a, View b) {
  // Equal code units stay equal after the mapping: the common start is passed over at once.
  bool afterDot = false;
  size_t i = commonStart(a, b, afterDot);
  for (;; ++i) {
    bool endA = i >= a.size(), endB = i >= b.size();
    if (endA && endB) return 0;
    WCHAR ca = endA ? 0 : sortUpperAscii(a[i]), cb = endB ? 0 : sortUpperAscii(b[i]);
    if (!endA && !endB && ca == cb) {
      if (ca == u'.') afterDot = true;
      continue;
    }
    if (afterDot) {
      if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
      return ca < cb ? -1 : 1;
    }
    uint32_t ra = endA ? 0 : unitRank(ca), rb = endB ? 0 : unitRank(cb);
    return ra < rb ? -1 : 1;
  }
}

int compareAnsi(View a, View b) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNORENONSPACE, a.data(), int(a.size()),
                        b.data(), int(b.size())) -
         CSTR_EQUAL;
}

int comparePart(View a, View b, bool ansi) {
  return ansi ? compareAnsi(trimTrailingBlanks(a), trimTrailingBlanks(b)) : compareOem(a, b);
}

// Name parts, then extensions (extensions first for the extension order); `a` and `b` are the
// whole names, `pa` and `pb` their parts.
int compareNameParts(View a, const NameParts& pa, View b, const NameParts& pb, bool ansi, bool extensionFirst) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  if (extensionFirst)
    if (int c = comparePart(pa.ext, pb.ext, ansi)) return c;
  if (int c = comparePart(pa.base, pb.base, ansi)) return c;
  return extensionFirst ? 0 : comparePart(pa.ext, pb.ext, ansi);
}

int compareEntryNames(View a, View b, bool ansi, bool extensionFirst) {
  return compareNameParts(a, splitName(a), b, splitName(b), ansi, extensionFirst);
}

// An entry with its display name and the name's parts, worked out once: a sort compares each
// entry many times.
struct Prepared {
  const ENTRYHEAD* e;
  View name;
  NameParts parts;
};

Prepared prepare(const ENTRYHEAD* e, View name) { return {e, name, splitName(name)}; }

// The path of an entry's own directory (a node's parent); one beginning with a backslash counts
// as empty.
const WCHAR* ownerPath(const ENTRYHEAD* e) {
  const SUBDIRINFO* dir = EntryParent(e);
  const WCHAR* p = dir ? dir->pszFullName : u"";
  return (p && p[0] != u'\\') ? p : u"";
}

int comparePaths(const WCHAR* a, const WCHAR* b) { return gfTreeSortByNumber ? StrCmpLogicalW(a, b) : lstrcmpW(a, b); }

int compareOwnerPaths(const ENTRYHEAD* a, const ENTRYHEAD* b) {
  if (EntryParent(a) == EntryParent(b)) return 0;
  return comparePaths(ownerPath(a), ownerPath(b));
}

bool isDeleted(const ENTRYHEAD* e) { return !e->isDirectory() && IsEntryDeleted(static_cast<const FILEINFO*>(e)); }

bool isRoot(const ENTRYHEAD* e, View name) { return e->isDirectory() && name.size() > 1 && name[1] == u':'; }

int compareStamp(const PACKEDSTAMP& a, const PACKEDSTAMP& b) {
  if (a.dwDate != b.dwDate) return a.dwDate < b.dwDate ? -1 : 1;
  if (a.dwTime != b.dwTime) return a.dwTime < b.dwTime ? -1 : 1;
  return 0;
}

const PACKEDSTAMP& chosenStamp(const ENTRYHEAD* e, BYTE kind) {
  return kind == 1 ? e->stCreated : (kind == 2 ? e->stAccessed : e->stWritten);
}

// The name order that ends every criterion.
int nameOrder(const SORTREC& rec, BYTE criterion, const Prepared& pa, const Prepared& pb) {
  const ENTRYHEAD *a = pa.e, *b = pb.e;
  bool ra = isRoot(a, pa.name), rb = isRoot(b, pb.name);
  if (ra != rb) return (ra ? -1 : 1) * (rec.fDescending ? -1 : 1);
  bool da = isDeleted(a), db = isDeleted(b);
  if (da != db) return da ? 1 : -1;
  if (int c = compareNameParts(pa.name, pa.parts, pb.name, pb.parts, rec.fAnsiOrder, criterion == SORT_EXTENSION))
    return c;
  if (criterion == SORT_NAME_DATE_PATH && EntryParent(a) != EntryParent(b)) {
    const WCHAR *dirA = ownerPath(a), *dirB = ownerPath(b);
    if (int c = comparePaths(dirA[0] ? dirA + 2 : dirA, dirB[0] ? dirB + 2 : dirB)) return c;
  }
  if (criterion == SORT_NAME_DATE || criterion == SORT_NAME_DATE_PATH)
    if (int c = compareStamp(a->stWritten, b->stWritten)) return c;
  return compareOwnerPaths(a, b);
}

// Directory entries by the figure of the tree's size column.
int compareDirSizes(const SORTREC& rec, const Prepared& pa, const Prepared& pb) {
  auto* a = static_cast<const SUBDIRINFO*>(pa.e);
  auto* b = static_cast<const SUBDIRINFO*>(pb.e);
  BYTE mode = gHistToggles.bTreeSizeColumn;
  WORD pane = gUi.pane;
  auto notRead = [](const SUBDIRINFO* n) { return n->bFilesRead != FILES_READ; };
  if (mode & 1) {
    auto rank = [&](const SUBDIRINFO* n) { return notRead(n) ? 0 : (n->nFiles == 0 ? 1 : 2); };
    if (int c = rank(a) - rank(b)) return sign(c);
  }
  QWORD fa = TreeSizeFigure(a, mode, pane), fb = TreeSizeFigure(b, mode, pane);
  if (fa != fb) return fa < fb ? -1 : 1;
  if (!(mode & 1)) {
    if (mode != 0 && fa == 0) {
      // The other measure of the branch: files when sorting by bytes, bytes when by files.
      BYTE other = BYTE(mode <= 4 ? mode + 4 : mode - 4);
      QWORD oa = TreeSizeFigure(a, other, pane), ob = TreeSizeFigure(b, other, pane);
      if (oa != ob) return oa < ob ? -1 : 1;
    }
    if (notRead(a) != notRead(b)) return notRead(a) ? -1 : 1;
  }
  return nameOrder(rec, SORT_SIZE, pa, pb);
}

size_t firstDigit(View s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] >= u'0' && s[i] <= u'9') return i;
  return View::npos;
}

// From the first letter, when it lies before the last dot; else the whole name.
View fromFirstLetter(View s) {
  size_t dot = s.rfind(u'.');
  for (size_t i = 0; i < s.size() && (dot == View::npos || i < dot); ++i)
    if (iswalpha(s[i])) return s.substr(i);
  return s;
}

int comparePrepared(const SORTREC& fileRec, const SORTREC& dirRec, const Prepared* pa, const Prepared* pb) {
  const SORTREC& rec = pa->e->isDirectory() ? dirRec : fileRec;
  BYTE criterion = rec.bCriterion;
  if (rec.fDescending && criterion != SORT_UNSORTED) std::swap(pa, pb);
  const ENTRYHEAD *a = pa->e, *b = pb->e;
  bool dirs = a->isDirectory();
  if (rec.fByPath || criterion == SORT_UNSORTED) {
    if (int c = compareOwnerPaths(a, b)) return c;
    if (dirs && criterion == SORT_UNSORTED) criterion = SORT_NAME;
  }
  switch (criterion) {
    case SORT_UNSORTED:
      return a->dwOrdinal == b->dwOrdinal ? 0 : (a->dwOrdinal < b->dwOrdinal ? -1 : 1);
    case SORT_TIME:
      if (a->stWritten.dwTime != b->stWritten.dwTime) return a->stWritten.dwTime < b->stWritten.dwTime ? -1 : 1;
      [[fallthrough]];
    case SORT_DATE:
      if (int c = compareStamp(chosenStamp(a, rec.bStampKind), chosenStamp(b, rec.bStampKind))) return c;
      break;
    case SORT_SIZE:
      if (dirs) return compareDirSizes(rec, *pa, *pb);
      if (a->qwSize != b->qwSize) return a->qwSize < b->qwSize ? -1 : 1;
      break;
    case SORT_PATH_LENGTH: {
      auto pathLength = [](const Prepared* p) { return wcslen(ownerPath(p->e)) + 1 + p->name.size(); };
      size_t la = pathLength(pa), lb = pathLength(pb);
      if (la != lb) return la < lb ? -1 : 1;
      [[fallthrough]];
    }
    case SORT_LENGTH: {
      size_t la = pa->name.size(), lb = pb->name.size();
      if (la != lb) return la < lb ? -1 : 1;
      break;
    }
    case SORT_CREATED:
      if (int c = compareStamp(a->stCreated, b->stCreated)) return c;
      break;
    case SORT_ORDINAL:
      if (a->dwOrdinal != b->dwOrdinal) return a->dwOrdinal < b->dwOrdinal ? -1 : 1;
      break;
    case SORT_NUMBER:
      if (int c = StrCmpLogicalW(pa->name.data(), pb->name.data())) return c;
      break;
    case SORT_VALUE: {
      View na = pa->name, nb = pb->name;
      size_t da = firstDigit(na), db = firstDigit(nb);
      if ((da == View::npos) != (db == View::npos)) return da == View::npos ? -1 : 1;
      if (da != View::npos)
        if (int c = StrCmpLogicalW(na.data() + da, nb.data() + db)) return c;
      break;
    }
    case SORT_ALPHA: {
      View na = fromFirstLetter(pa->name), nb = fromFirstLetter(pb->name);
      if (int c = compareEntryNames(na, nb, rec.fAnsiOrder, false)) return c;
      break;
    }
    default:
      break;
  }
  return nameOrder(rec, criterion, *pa, *pb);
}

// The first eight code units of a name part, ranked as the OEM order ranks them, as two numbers
// that compare as the order does (ends are zero). Packing stops after the first dot: behind it the
// order goes by length, which the numbers cannot tell, so there two names with the same start
// have the same numbers and are left to the full comparison. Where the numbers differ, the first
// difference lies before any common dot and they decide exactly as compareOem does.
struct OemPrefix {
  uint64_t hi = 0, lo = 0;
};

OemPrefix oemPrefix(View part) {
  OemPrefix k;
  size_t n = std::min<size_t>(part.size(), 8);
  for (size_t i = 0; i < n; ++i) {
    uint64_t& half = i < 4 ? k.hi : k.lo;
    half |= uint64_t(unitRank(part[i])) << (48 - 16 * (i % 4));
    if (part[i] == u'.') break;
  }
  return k;
}

// The order of the common sort (by name in code-unit order, not by path, entries that are no
// directories) as far as comparePrepared goes before its last tie-break: a deleted entry after a
// live one, then the names' parts. 0 leaves the pair to comparePrepared.
int compareByNameOnly(const Prepared& a, bool deletedA, const Prepared& b, bool deletedB) {
  if (deletedA != deletedB) return deletedA ? 1 : -1;
  return compareNameParts(a.name, a.parts, b.name, b.parts, false, false);
}

}  // namespace

int CompareFileEntriesBy(const SORTREC& fileRec, const SORTREC& dirRec, const ENTRYHEAD* a, const ENTRYHEAD* b) {
  EntryNameBuf sa, sb;
  Prepared pa = prepare(a, EntryNameView(a, sa)), pb = prepare(b, EntryNameView(b, sb));
  return comparePrepared(fileRec, dirRec, &pa, &pb);
}

void SortFileEntries(FILEINFO* files, size_t count, const SORTREC& fileRec, const SORTREC& dirRec,
                     const View* names) {
  if (count < 2) return;
  struct Key {
    Prepared p;
    bool deleted;
    OemPrefix prefix;  // of the name part, for the order by name alone
  };
  // The order is worked out on indexes while the entries stay where they are. A name that has to
  // be put together (from its inline and long fields, or an inline form with blanks) goes into
  // `together`, where it stays while the keys point into it. The buffers are kept for the next
  // directory of a log, which sorts one directory after another; a very large one gives its
  // memory back afterwards.
  thread_local std::vector<Key> keys;
  thread_local std::vector<uint32_t> order;
  thread_local std::u16string together;
  keys.resize(count);
  order.resize(count);
  together.clear();
  for (size_t i = 0; i < count; ++i) {
    // A given name is the entry's whole name as long as the entry can hold it whole.
    if (names && names[i].size() <= MAX_NAME_CHARS) {
      keys[i].p.e = &files[i];
      keys[i].p.name = names[i];
      continue;
    }
    EntryNameBuf scratch;
    View name = EntryNameView(&files[i], scratch);
    bool isTogether = name.data() == scratch.at;
    if (isTogether) together.append(name).push_back(0);
    // A name in `together` is placed once `together` is complete: only its length is kept meanwhile.
    keys[i].p.e = isTogether ? nullptr : &files[i];
    keys[i].p.name = name;
  }
  bool byNameOnly = fileRec.bCriterion == SORT_NAME && !fileRec.fByPath && !fileRec.fAnsiOrder;
  for (size_t i = 0, at = 0; i < count; ++i) {
    View name = keys[i].p.name;
    if (!keys[i].p.e) {
      name = View(together.data() + at, name.size());
      at += name.size() + 1;
    }
    keys[i].p = prepare(&files[i], name);
    keys[i].deleted = IsEntryDeleted(&files[i]);
    byNameOnly = byNameOnly && !files[i].isDirectory();
    order[i] = uint32_t(i);
  }
  if (byNameOnly)
    for (size_t i = 0; i < count; ++i) keys[i].prefix = oemPrefix(keys[i].p.parts.base);
  auto full = [&](uint32_t a, uint32_t b) { return comparePrepared(fileRec, dirRec, &keys[a].p, &keys[b].p) < 0; };
  if (byNameOnly) {
    bool descending = fileRec.fDescending != 0;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const Key& x = keys[descending ? b : a];
      const Key& y = keys[descending ? a : b];
      // Names that differ within their first eight units are told apart by the prefixes alone.
      const OemPrefix &kx = x.prefix, &ky = y.prefix;
      if (x.deleted == y.deleted && (kx.hi != ky.hi || kx.lo != ky.lo))
        return kx.hi != ky.hi ? kx.hi < ky.hi : kx.lo < ky.lo;
      int c = compareByNameOnly(x.p, x.deleted, y.p, y.deleted);
      return c ? c < 0 : full(a, b);
    });
  } else {
    std::sort(order.begin(), order.end(), full);
  }
  // Applies the order in place, one cycle of the permutation at a time: slot i receives entry
  // order[i]; a slot that is done holds its own index.
  for (size_t i = 0; i < count; ++i) {
    if (order[i] == i) continue;
    FILEINFO held;
    MoveEntryRecord(&held, &files[i]);
    size_t j = i;
    while (order[j] != i) {
      size_t from = order[j];
      MoveEntryRecord(&files[j], &files[from]);
      order[j] = uint32_t(j);
      j = from;
    }
    MoveEntryRecord(&files[j], &held);
    order[j] = uint32_t(j);
  }
  constexpr size_t kKeptEntries = 65536;
  if (keys.capacity() > kKeptEntries) {
    std::vector<Key>().swap(keys);
    std::vector<uint32_t>().swap(order);
    std::u16string().swap(together);
  }
}

int CompareFileEntries(const ENTRYHEAD* a, const ENTRYHEAD* b) {
  return CompareFileEntriesBy(gaSort[gUi.pane].file, gaSort[gUi.pane].dir, a, b);
}

int CompareNames(const WCHAR* a, const WCHAR* b) {
  if (!*a || !*b) return *a ? 1 : (*b ? -1 : 0);
  if (gaSort[gUi.pane].dir.fAnsiOrder) return compareAnsi(a, b);
  for (;; ++a, ++b) {
    WCHAR ca = sortUpperAscii(*a), cb = sortUpperAscii(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

int CompareSiblingNames(const WCHAR* a, const WCHAR* b) {
  int c = gfTreeSortByNumber ? StrCmpLogicalW(a, b) : CompareNames(a, b);
  return c ? c : sign(wcscmp(a, b));
}

int NeedResortAfterChange(int what) {
  BYTE criterion = gaSort[gUi.pane].pActive->bCriterion;
  switch (criterion) {
    case SORT_DATE:
    case SORT_TIME: return what == 0;
    case SORT_SIZE:
    case SORT_UNSORTED:
    case SORT_PATH_LENGTH:
    case SORT_ORDINAL:
    case SORT_CREATED: return 0;
    default: return what == 1;
  }
}

namespace {

// Sorts a read directory's files when it carries one of the bits (or always with fAll) and
// clears those bits.
void resortNode(SUBDIRINFO* node, BYTE bits, int fAll) {
  if (node->bFilesRead == FILES_READ && node->pFiles && (fAll || (node->bChangeBits & bits))) SortDirFiles(node);
  node->bChangeBits &= BYTE(~bits);
}

}  // namespace

void ResortChangedDirs(int fAll) {
  gaSort[2].file = gaSort[gUi.pane].file;
  SetBusy(1);
  DISKINFO* pdi = InArchiveWindow() ? gView.pdi : gpdiFirst;
  WORD volumes = InArchiveWindow() ? 1 : gnDisks;
  for (WORD v = 0; pdi && v < volumes; ++v, pdi = pdi->pdiNext)
    for (SUBDIRINFO* n = pdi->psiRoot; n; n = NextInBranch(n, pdi->psiRoot))
      resortNode(n, NC_RESORT | NC_DELETED, fAll);
  SetBusy(0);
}

void ResortBranchFiles(SUBDIRINFO* node, int fAll) {
  SetBusy(1);
  for (SUBDIRINFO* n = node; n; n = NextInBranch(n, node)) resortNode(n, NC_DELETED, fAll);
  SetBusy(0);
}

const char* FindAnsiTextNoCase(const char* text, const char* what) {
  size_t n = std::strlen(what);
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
  for (const char* p = text;; ++p) {
    size_t i = 0;
    while (i < n && p[i] && lower(p[i]) == lower(what[i])) ++i;
    if (i == n) return p;
    if (!*p) return nullptr;
  }
}

int CopyPathLimited(WCHAR* dst, const WCHAR* path) {
  size_t n = wcslen(path);
  if (n <= MAX_PATH_CHARS) {
    wcscpy(dst, path);
    return int(n);
  }
  n = MAX_PATH_CHARS + 1;
  while (n > 0 && path[n - 1] != u'\\') --n;
  if (n > 0) --n;  // cut at the backslash itself
  std::memcpy(dst, path, n * sizeof(WCHAR));
  dst[n] = 0;
  return int(n);
}
