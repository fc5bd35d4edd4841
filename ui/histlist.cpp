// The history lists: which kind uses which list, adding by the rules of each kind, the comparator
// of the sorts, deleting and freeing.
#include "ui/history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/services.h"
#include "platform/heap.h"
#include "platform/wstr.h"

// Keeps the texts entered at the program's prompts in lists by kind; an entry is a heap string
// whose first character is its mark and whose text starts at the second. histAddItem finds the
// list of a kind, compares the new text with the stored ones and puts it at index 0, so an
// unsorted list runs from newest to oldest, while histAppendEntry adds at the end. Lists hold
// plain pointers that a view may hold too, so histAddItem, histDeleteUnmarked and histFreeList
// pass an entry to histForgetEntry before freeing it. Changes to a list are made under gcsHistory.
HISTLIST gaHistLists[HIST_SAVED_LISTS];
HISTLIST gHistDirPaths;
HISTLIST gHistDrives;
HISTLIST gHistFolders;
// Recursive because a holder calls functions that lock it again: histFreeAll holds it around each
// histFreeList.
std::recursive_timed_mutex gcsHistory;
// 0 compares entries by address; 1 and 2 sort by text, 3 and 4 by mark and then text, with the
// order reversed for 1 and 3.
BYTE gbHistSortMode = 0;
// histAddItem puts this name and a '=' before a HIST_MENUVAR value, so it has to be set before the
// value is added.
WCHAR gszMenuVarName[256];
WCHAR gszLastDirectory[PATH_BUFFER_CHARS];
std::atomic<int> gfHistClosing{0};
HISTHOOKS gHistHooks = {};

namespace {

// The saved lists in file order with the kinds that use them (kind 4 shares the list of 25).
struct ListDef {
  char code[3];
  WORD kind;
};
// Row i describes gaHistLists[i]: histListOfKind and histListCode both rely on the shared index,
// so moving a row moves the list as well.
constexpr ListDef kLists[HIST_SAVED_LISTS] = {
    {"ac", HIST_ARCCMD},     {"ar", HIST_ARCNAME},     {"at", HIST_ATTRIB},      {"bm", HIST_BATCHMASK},
    {"bn", HIST_BATCHNAME},  {"di", HIST_DIRPOS},      {"dn", HIST_DIRNAME},     {"dp", HIST_DESTPATH},
    {"ds", HIST_LINKDEST},   {"dt", HIST_DATETIME},    {"fi", HIST_FILEPOS},     {"fn", HIST_FILENAME},
    {"fs", HIST_FILESPEC},   {"jj", HIST_BATCHLINE},   {"ls", HIST_LOGFILE},     {"mi", HIST_MENUITEM},
    {"mv", HIST_MENUVAR},    {"of", HIST_OFFSET},      {"pd", HIST_PRINTER},     {"pp", HIST_PAGELINES},
    {"ps", HIST_DIRSPEC},    {"ft", HIST_FTPSITE},     {"ss", HIST_SEARCH},      {"tf", HIST_COMPARE},
    {"ts", HIST_TREESPEC},   {"vg", HIST_SAVEFILE},    {"vn", HIST_VOLNAME},     {"ws", HIST_TARGET},
    {"xq", HIST_EXECUTE},    {"yy", HIST_ASSIST},      {"qa", HIST_MENUFILE},    {"qd", HIST_DATEADJUST},
    {"qf", HIST_MACRO},      {"ql", HIST_QLIST},       {"qm", HIST_MACROFILE},   {"qr", HIST_TREESEARCH},
    {"qs", HIST_FILESEARCH}, {"qv", HIST_QLOG},
};

enum class Compare { NoCase, Case, Date };

// Decides which texts count as the same entry: with Case, "Make" and "make" are two entries, with
// NoCase the later one replaces the earlier.
Compare comparisonOf(WORD kind) {
  switch (kind) {
    case HIST_SEARCH:
    case HIST_TARGET:
    case HIST_EXECUTE:
    case HIST_ASSIST: return Compare::Case;
    case HIST_DATETIME: return Compare::Date;
    default: return Compare::NoCase;
  }
}

// The block is zero-filled, and a failure is reported here because the callers use the result
// without testing it.
void* histAlloc(size_t bytes) {
  void* p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
  if (!p) FatalOutOfMemory("qtb", __LINE__, "history entry");
  return p;
}

// Takes only blocks of the process heap, which is where histAlloc gets them.
void histFree(void* p) { HeapFree(GetProcessHeap(), 0, p); }

// Room for one more slot at the end of a list; false when it already holds HIST_MAX_ENTRIES (the
// most its 16-bit count can tell). The new capacity is worked out wide and kept within that.
bool growList(HISTLIST* list) {
  if (list->n < list->nCapacity) return true;
  if (list->n >= HIST_MAX_ENTRIES) return false;
  // Grows by half plus one from a start of 8: 8, 13, 20 and so on. A WORD sum could wrap near the
  // top, hence size_t.
  size_t wanted = list->nCapacity ? size_t(list->nCapacity) + list->nCapacity / 2 + 1 : 8;
  WORD capacity = WORD(std::min<size_t>(wanted, HIST_MAX_ENTRIES));
  auto** items = static_cast<WCHAR**>(histAlloc(capacity * sizeof(WCHAR*)));
  if (list->items) {
    std::memcpy(items, list->items, list->n * sizeof(WCHAR*));
    histFree(list->items);
  }
  // The slot array has moved, so a copy of list->items taken before the call is stale.
  list->items = items;
  list->nCapacity = capacity;
  return true;
}

// Removes slot i (the entry is not freed); later entries move up one place.
void removeSlot(HISTLIST* list, WORD i) {
  // Needs i < n. For the last slot nothing is moved and only the count drops.
  std::memmove(&list->items[i], &list->items[i + 1], (list->n - i - 1) * sizeof(WCHAR*));
  --list->n;
}

// Puts an entry at index 0, the others moving down one place (the slot at `from` is overwritten).
void moveToFront(HISTLIST* list, WORD from, WCHAR* entry) {
  // Slots 0 to from-1 shift to 1 to from, so `from` must lie within the capacity; memmove is
  // needed because the ranges overlap.
  std::memmove(&list->items[1], &list->items[0], from * sizeof(WCHAR*));
  list->items[0] = entry;
}

// A blank becomes '0' where it stands for a leading zero of a date or time field.
void normaliseDate(WCHAR* s, bool newText) {
  size_t n = wcslen(s);
  for (size_t i = 0; i < n; ++i) {
    if (s[i] != u' ') continue;
    // Neighbours outside the text read as 0, which matches no separator.
    WCHAR before = i ? s[i - 1] : 0, after = i + 1 < n ? s[i + 1] : 0, after2 = i + 2 < n ? s[i + 2] : 0;
    // "2024- 3- 5  9:07" becomes "2024-03-05 09:07": the first of the two blanks before the 9 has
    // neither separator near it and stays. In new text a blank beside ':' changes only if a
    // character other than a blank follows, so "12: " stays as typed, while the stored form
    // becomes "12:0".
    bool zero = newText ? (after2 == u'-' || before == u'-' ||
                           ((after2 == u':' || before == u':') && after != u' ' && after != 0))
                        : (after2 == u'-' || after2 == u':' || before == u'-' || before == u':');
    if (zero) s[i] = u'0';
  }
}

bool textsEqual(WORD kind, const WCHAR* newText, const WCHAR* stored) {
  switch (comparisonOf(kind)) {
    case Compare::Date: return histCompareDateItems(newText, stored) == 0;
    case Compare::Case:
      if (kind == HIST_SEARCH) return wcscmp(histSkipItemPrefix(newText), histSkipItemPrefix(stored)) == 0;
      return wcscmp(newText, stored) == 0;
    case Compare::NoCase: break;
  }
  if (_wcsicmp(newText, stored) == 0) return true;
  // Typing one more character in the tree-spec editing mode replaces the shorter entry.
  size_t n = wcslen(newText);
  // With "sr" stored, typing "src" matches it. n > 1 keeps a single character from matching an
  // empty entry.
  return kind == HIST_TREESPEC_EDIT && n > 1 && wcslen(stored) == n - 1 && _wcsnicmp(newText, stored, n - 1) == 0;
}

// The text a re-entered search keeps: its own mode character, the old entry's label, its text.
std::u16string searchTextWithLabel(const WCHAR* newText, const WCHAR* oldText) {
  // Twenty characters and the terminator, the same size the other label buffers have.
  WCHAR label[21];
  histCopySearchLabel(oldText, label);
  std::u16string text(newText);
  if (!label[0]) return text;
  std::u16string mode = histIsModeChar(newText[0]) ? std::u16string(1, newText[0]) : std::u16string();
  std::u16string labelled = mode + HIST_LABEL_MARK + label + HIST_LABEL_MARK + histSkipItemPrefix(newText);
  // A result over HIST_MAX_TEXT gives up the label rather than cut the search text.
  return labelled.size() <= HIST_MAX_TEXT ? labelled : text;
}

// Whether a site address may carry a password: a ':' before its last '@' and before its first
// '/' (after an optional "scheme://"). Such a text is never kept; the site dialog adds its display
// form, which never holds one. A password that holds a '/' is caught as well.
bool mayHoldPassword(std::u16string_view text) {
  size_t scheme = text.find(u"://");
  if (scheme != std::u16string_view::npos) text.remove_prefix(scheme + 3);
  size_t at = text.rfind(u'@');
  size_t colon = text.find(u':');
  return at != std::u16string_view::npos && colon < at && colon < text.find(u'/');
}

}  // namespace

// Returns null for a kind without a list. HIST_TREESPEC_EDIT is turned into HIST_TREESPEC first,
// as it has no row of its own.
HISTLIST* histListOfKind(WORD kind) {
  switch (kind) {
    case HIST_FOLDERS: return &gHistFolders;
    case HIST_DRIVES: return &gHistDrives;
    case HIST_DIRPATHS: return &gHistDirPaths;
    case HIST_TREESPEC_EDIT: kind = HIST_TREESPEC; break;
    default: break;
  }
  for (int i = 0; i < HIST_SAVED_LISTS; ++i)
    if (kLists[i].kind == kind) return &gaHistLists[i];
  return nullptr;
}

// The position in gaHistLists picks the code; the folder and drive lists have none and give "".
const char* histListCode(const HISTLIST* list) {
  if (list == &gHistDirPaths) return "pn";
  ptrdiff_t i = list - gaHistLists;
  return i >= 0 && i < HIST_SAVED_LISTS ? kLists[i].code : "";
}

// `length` excludes the mark and the terminator, and the text need not be terminated. The caller
// owns the entry until it is put in a list or given to histFreeEntry.
WCHAR* histNewEntry(WCHAR mark, const WCHAR* text, size_t length) {
  auto* entry = static_cast<WCHAR*>(histAlloc((length + 2) * sizeof(WCHAR)));
  entry[0] = mark;
  std::memcpy(entry + 1, text, length * sizeof(WCHAR));
  entry[length + 1] = 0;
  return entry;
}

namespace {
// A text into a buffer, cut to what it holds and terminated.
template <size_t N>
void copyCapped(WCHAR (&to)[N], const WCHAR* from) {
  const size_t n = wcsnlen(from, N - 1);
  std::memcpy(to, from, n * sizeof(WCHAR));
  to[n] = 0;
}
}  // namespace

void histSetMenuVarName(const WCHAR* name) { copyCapped(gszMenuVarName, name); }

void histSetLastDirectory(const WCHAR* path) { copyCapped(gszLastDirectory, path); }

// Drops entries from index 0, which is the oldest end of a list filled by histAppendEntry. With 5
// entries and most = 3, the first two go.
void histKeepNewest(HISTLIST* list, int most) {
  std::lock_guard lock(gcsHistory);
  while (list->n > most) {
    histFreeEntry(list->items[0]);
    std::memmove(list->items, list->items + 1, --list->n * sizeof(WCHAR*));
  }
}

// False means the list is full. A site text that may hold a password is left out yet gives true,
// so the caller does not take it for a full list.
bool histAppendEntry(HISTLIST* list, WCHAR mark, const WCHAR* text, size_t length) {
  std::lock_guard lock(gcsHistory);
  if (!growList(list)) return false;
  if (list == histListOfKind(HIST_FTPSITE) && mayHoldPassword(std::u16string_view(text, length))) return true;
  list->items[list->n++] = histNewEntry(mark, text, length);
  return true;
}

void histAddItem(WORD kind, const WCHAR* text) {
  HISTLIST* list = histListOfKind(kind);
  if (!text || !text[0] || !list || list == &gHistFolders || list == &gHistDrives || list == &gHistDirPaths) return;
  std::u16string value(text);
  if (kind == HIST_DATETIME) normaliseDate(value.data(), true);
  // Done before the comparison, so the same value given to two variables makes two entries.
  if (kind == HIST_MENUVAR) value = std::u16string(gszMenuVarName) + u'=' + value;
  if (kind == HIST_FTPSITE && mayHoldPassword(value)) return;

  std::lock_guard lock(gcsHistory);
  for (WORD i = 0; i < list->n; ++i) {
    WCHAR* old = list->items[i];
    if (!textsEqual(kind, value.c_str(), old + 1)) continue;
    std::u16string stored = kind == HIST_SEARCH ? searchTextWithLabel(value.c_str(), old + 1) : value;
    // A repeated text keeps the mark of its old entry but takes the new spelling, so its letter
    // case may change.
    WCHAR* entry = histNewEntry(old[0], stored.c_str(), stored.size());
    histForgetEntry(old, entry);
    histFree(old);
    moveToFront(list, i, entry);
    return;
  }

  // Only unmarked entries count towards the limit, and the one with the highest index makes room;
  // marked ones are never pushed out here.
  WORD unmarked = 0, oldest = 0;
  for (WORD i = 0; i < list->n; ++i)
    if (list->items[i][0] == HIST_MARK_NONE) ++unmarked, oldest = i;
  WCHAR* entry = histNewEntry(HIST_MARK_NONE, value.c_str(), value.size());
  if (unmarked >= HIST_MAX_UNMARKED) {
    histForgetEntry(list->items[oldest], nullptr);
    histFree(list->items[oldest]);
    moveToFront(list, oldest, entry);
    return;
  }
  if (!growList(list)) {  // a list full of marked entries takes no more
    histFree(entry);
    return;
  }
  // With n = 3 this passes from = 3 and leaves n = 4: slots 0 to 2 move to 1 to 3 and the new
  // entry goes in front.
  moveToFront(list, list->n++, entry);
}

// Leaves an empty list that can be used again: with capacity 0 growList allocates a new array.
void histFreeList(HISTLIST* list) {
  std::lock_guard lock(gcsHistory);
  for (int i = list->n - 1; i >= 0; --i) {
    histForgetEntry(list->items[i], nullptr);
    histFree(list->items[i]);
  }
  histFree(list->items);
  list->items = nullptr;
  list->n = list->nCapacity = 0;
}

// Covers the saved lists only; those of folders, drives and paths lie outside gaHistLists.
void histFreeAll() {
  std::lock_guard lock(gcsHistory);
  for (auto& list : gaHistLists) histFreeList(&list);
}

// Only the stored text is normalised, on a copy; histAddItem has already done so for the new one.
// The order is by character code.
int histCompareDateItems(const WCHAR* newText, const WCHAR* stored) {
  std::u16string s(stored);
  normaliseDate(s.data(), false);
  for (size_t i = 0;; ++i) {
    auto a = char16_t(newText[i]), b = char16_t(s[i]);
    if (a != b) return a < b ? -1 : 1;
    if (!a) return 0;
  }
}

int histCompareEntries(const void* a, const void* b) {
  const WCHAR* p = *static_cast<const WCHAR* const*>(a);
  const WCHAR* q = *static_cast<const WCHAR* const*>(b);
  if (gbHistSortMode == 0) return p < q ? -1 : p > q ? 1 : 0;
  // Modes 1 and 3 swap the operands. The window draws index 0 on its bottom line, so a reversed
  // array reads as ascending from the top down.
  bool reversed = gbHistSortMode == 1 || gbHistSortMode == 3;
  const WCHAR* x = reversed ? q : p;
  const WCHAR* y = reversed ? p : q;
  if (!x || !x[0]) return -1;
  if (!y || !y[0]) return 1;
  if (gbHistSortMode >= 3) {
    // HIST_MARK_NONE ranks behind all marks; entries of equal rank fall through to the text.
    auto rank = [](WCHAR mark) { return mark == HIST_MARK_NONE ? 0xFFFFu : unsigned(char16_t(mark)); };
    if (rank(x[0]) != rank(y[0])) return rank(x[0]) < rank(y[0]) ? -1 : 1;
  }
  const WCHAR* tx = histSkipItemPrefix(x + 1);
  const WCHAR* ty = histSkipItemPrefix(y + 1);
  // For these kinds a leading quote is ignored, so "\"abc" sorts beside "abc". The caller sets
  // gwHistKind before sorting.
  if (gwHistKind == HIST_BATCHMASK || gwHistKind == HIST_BATCHLINE || gwHistKind == HIST_EXECUTE) {
    if (*tx == u'"') ++tx;
    if (*ty == u'"') ++ty;
  }
  return _wcsicmp(tx, ty);
}

void histSortAll(int sortCode) {
  std::lock_guard lock(gcsHistory);
  // Turns the menu codes 1138 to 1141 into modes 1 to 4. The mode stays set afterwards;
  // runMenuCode puts it back to 0.
  gbHistSortMode = BYTE(sortCode - 1137);
  for (auto& list : gaHistLists)
    if (list.n > 1) std::qsort(list.items, list.n, sizeof(WCHAR*), histCompareEntries);
}

void histDeleteUnmarked(HISTLIST* list) {
  std::lock_guard lock(gcsHistory);
  for (WORD i = 0; i < list->n;) {
    if (list->items[i][0] != HIST_MARK_NONE) {
      ++i;
      continue;
    }
    histForgetEntry(list->items[i], nullptr);
    histFree(list->items[i]);
    // The next entry slides into slot i, so i must not advance here.
    removeSlot(list, i);
  }
}

bool histKindHasLabels(WORD kind) { return kind == HIST_FILESPEC || kind == HIST_SEARCH || kind == HIST_DIRSPEC; }

// `label` needs room for 21 characters. "Sources : *.cpp" gives "Sources": the text before the
// first ':' without its trailing blanks, at most 20 characters. Text without a ':' or beginning
// with '/' gives an empty label.
void histGetItemLabel(WORD kind, const WCHAR* text, WCHAR* label) {
  label[0] = 0;
  if (kind == HIST_SEARCH) {
    histCopySearchLabel(text, label);
    return;
  }
  if ((kind != HIST_FILESPEC && kind != HIST_DIRSPEC) || !text || text[0] == u'/') return;
  const WCHAR* colon = wcschr(text, u':');
  if (!colon) return;
  size_t n = size_t(colon - text);
  while (n && text[n - 1] == u' ') --n;
  if (n > 20) n = 20;
  std::memcpy(label, text, n * sizeof(WCHAR));
  label[n] = 0;
}

// Looks a label up by its filter: "*.c" finds "Code: *.c" and gives "Code". Any kind but
// HIST_DIRSPEC searches the HIST_FILESPEC list. The first entry whose filter matches decides, so
// the result is 0 when its label is empty.
int histFindLabel(WORD kind, const WCHAR* filter, WCHAR* label) {
  std::lock_guard lock(gcsHistory);
  WORD listKind = kind == HIST_DIRSPEC ? HIST_DIRSPEC : HIST_FILESPEC;
  HISTLIST* list = histListOfKind(listKind);
  for (WORD i = 0; i < list->n; ++i) {
    const WCHAR* text = list->items[i] + 1;
    const WCHAR* colon = text[0] == u'/' ? nullptr : wcschr(text, u':');
    if (!colon) continue;
    const WCHAR* rest = colon + 1;
    while (*rest == u' ') ++rest;
    if (_wcsicmp(rest, filter) != 0) continue;
    histGetItemLabel(listKind, text, label);
    return label[0] != 0;
  }
  label[0] = 0;
  return 0;
}

// Removes the first exact match, letter case included, even if it is marked.
void histRemoveFtpSite(const WCHAR* site) {
  std::lock_guard lock(gcsHistory);
  HISTLIST* list = histListOfKind(HIST_FTPSITE);
  for (WORD i = 0; i < list->n; ++i) {
    if (wcscmp(list->items[i] + 1, site) != 0) continue;
    histForgetEntry(list->items[i], nullptr);
    histFree(list->items[i]);
    removeSlot(list, i);
    return;
  }
}

// Frees the memory only; the caller must have taken the entry out of its list before.
void histFreeEntry(WCHAR* entry) { histFree(entry); }
