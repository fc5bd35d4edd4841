// The history window: one list in a framed box above the prompt line, newest entry at the bottom,
// with picking, marks and bookmarks, labels, deleting, the mark filter, the incremental search,
// the view sort, Append, and the maintenance menu; also the picker of the path ring, the drives
// and the special folders.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/colors.h"
#include "settings/options.h"
#include "ui/clipboard.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/histwin_impl.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "platform/wstr.h"

namespace histwin {

namespace {


const char* const kFilterNames[] = {"(All)            ", "(All Marked)     ", "(Bookmarked only)",
                                    "(Ins-marked)     ", "(Unmarked only)  "};
const char* const kSortNames[] = {"(None)           ", "(Text Ascending) ", "(Text Descending)",
                                  "(Mark Ascending) ", "(Mark Descending)"};

bool isPickerHistory(WORD kind) { return kind == HIST_FOLDERS || kind == HIST_DRIVES || kind == HIST_DIRPATHS; }

// The mark character a bookmark key stands for, or 0.
WCHAR bookmarkOf(KEYCODE key) {
  int low = key & 0xFF;
  bool ctrlOrAlt = (key & 0xF00) == KEY_CTRL || (key & 0xF00) == KEY_ALT;
  if (!ctrlOrAlt) return 0;
  if ((low >= '0' && low <= '9') || (low >= 'A' && low <= 'Z')) return WCHAR(low);
  return 0;
}

// The entries of a kind's list that the window shows: kind 19 only the current field's answers.
void fieldView(Window& w) {
  histViewClear(&gaHistView);
  std::u16string prefix = std::u16string(gszMenuVarName) + u'=';
  gaHistView.fActive = true;
  for (WORD i = 0; i < w.list->n; ++i)
    if (std::u16string_view(w.list->items[i] + 1).starts_with(prefix)) gaHistView.items.push_back(w.list->items[i]);
}

WCHAR* firstWithMark(const HISTLIST* list, WCHAR mark) {
  for (WORD i = 0; i < list->n; ++i)
    if (list->items[i][0] == mark) return list->items[i];
  return nullptr;
}

}  // namespace

// ---- The view ----

void rebuild(Window& w) {
  if (w.kind == HIST_MENUVAR && !w.searching && gbHistFilterMode == 0) {
    fieldView(w);
  } else {
    histFilterView(w.list, w.searching ? w.search.c_str() : nullptr);
    if (w.kind == HIST_MENUVAR) {
      std::u16string prefix = std::u16string(gszMenuVarName) + u'=';
      std::erase_if(gaHistView.items, [&](WCHAR* e) { return !std::u16string_view(e + 1).starts_with(prefix); });
    }
  }
  if (gbHistSortMode) {
    gwHistKind = w.kind;
    std::qsort(gaHistView.items.data(), gaHistView.items.size(), sizeof(WCHAR*), histCompareEntries);
  }
  int n = int(gaHistView.items.size());
  w.cur = std::clamp(w.cur, 0, std::max(n - 1, 0));
  w.first = std::clamp(w.first, std::max(w.cur - w.lines + 1, 0), w.cur);
}

int count() { return int(gaHistView.items.size()); }
WCHAR* entryAt(int i) { return i >= 0 && i < count() ? gaHistView.items[size_t(i)] : nullptr; }

// Puts the list back in the order it had when the window opened (less the deleted entries).
void restoreOrder(Window& w) {
  std::lock_guard lock(gcsHistory);
  WORD n = 0;
  for (WCHAR* e : gaHistSavedOrder.items)
    if (e) w.list->items[n++] = e;
  w.list->n = n;
}

void takeOrder(Window& w) { histViewCopy(&gaHistSavedOrder, w.list); }

// ---- Drawing ----

void drawLines(Window& w) {
  histDrawWindowLines(w.kind, &gaHistView, w.top, w.first, w.left, w.width, w.lines);
  if (w.searching && count() == 0) {
    std::u16string text = u"<No Match: " + w.search + u">";
    conPutTextW(WORD(w.top + w.lines), WORD(w.left + 3), text.c_str(), gAttrHistory);
  }
}

void drawBar(Window& w, bool on) {
  if (!entryAt(w.cur)) return;
  WORD row = WORD(w.top + w.lines - (w.cur - w.first));
  conSetAttrRun(row, WORD(w.left + 1), on ? gAttrBar : gAttrHistory, WORD(w.width + 1));
}

void drawStatus(Window& w) {
  if (w.kind == HIST_FOLDERS || w.kind == HIST_DRIVES) return;
  WORD row = WORD(w.keyRow + 2);
  conPutText(row, WORD(w.left + 2), "Displayed items:", gAttrFrames);
  conPutText(row, WORD(w.left + 18), kFilterNames[gbHistFilterMode], gAttrFrames);
  conPutText(row, WORD(w.left + 37), "Sorted by:", gAttrFrames);
  conPutText(row, WORD(w.left + 47), kSortNames[gbHistSortMode], gAttrFrames);
}

void drawFrame(Window& w) {
  conDrawHLine(w.top, w.left, WORD(w.width + 3), 0xDA, 0xC4, 0xBF, gAttrHistory);
  for (int i = 1; i <= w.lines; ++i) {
    conPutCharAt(WORD(w.top + i), w.left, 0x2502);
    conPutCharAt(WORD(w.top + i), WORD(w.left + w.width + 2), 0x2502);
  }
  conDrawHLine(WORD(w.keyRow - 1), w.left, WORD(w.width + 3), 0xC3, 0xC4, 0xB4, gAttrHistory);
  for (int r = 0; r < 3; ++r) {
    conClearBox(WORD(w.keyRow + r), w.left, WORD(w.keyRow + r), WORD(w.left + w.width + 2), gAttrFrames);
    conPutCharAt(WORD(w.keyRow + r), w.left, 0x2502);
    conPutCharAt(WORD(w.keyRow + r), WORD(w.left + w.width + 2), 0x2502);
  }
  conDrawHLine(WORD(w.keyRow + 3), w.left, WORD(w.width + 3), 0xC0, 0xC4, 0xD9, gAttrHistory);
}

void drawAll(Window& w) {
  drawLines(w);
  drawKeyBar(w, gwModifierBar);
  drawStatus(w);
  drawBar(w, true);
}

// ---- Geometry ----

namespace {

void layout(Window& w, int startKey) {
  int rows = gnRows, cols = gnCols;
  int h = std::min(rows - 10, 64);
  if (w.kind == HIST_FOLDERS) h = std::max(int(w.list->n) - 1, 0);
  if (w.kind == HIST_EXECUTE) h -= 2;
  w.lines = std::max(h + 1, 1);
  w.left = w.kind == HIST_EXECUTE ? 0 : (w.promptCol >= 3 ? w.promptCol - 3 : w.promptCol);
  int width;
  switch (w.kind) {
    case HIST_ATTRIB:
    case HIST_PAGELINES:
    case HIST_FILEPOS:
    case HIST_DIRPOS:
    case HIST_DATETIME:
    case HIST_OFFSET:
    case HIST_DATEADJUST: width = 75; break;
    case HIST_MENUITEM:
    case HIST_MENUVAR:
    case HIST_PRINTER: width = cols - 22; break;
    case HIST_EXECUTE: width = cols - 3; break;
    case HIST_FOLDERS:
    case HIST_DRIVES: width = startKey; break;
    default: width = std::max(cols - w.left - 4, 75); break;
  }
  w.width = std::clamp(width, 10, cols - 4);
  if (w.left + w.width + 3 > cols - 1) w.left = std::max(cols - w.width - 4, 0);
  w.keyRow = WORD(w.kind == HIST_EXECUTE ? h + 6 : gyFrameBottom);
  w.top = WORD(w.kind == HIST_EXECUTE ? 5 : std::max(int(w.keyRow) - h - 3, 0));
  w.lines = std::min(w.lines, int(w.keyRow) - 1 - int(w.top) - 1 + 1);
}

// The text an entry gives back: after its mark (kind 19 after the field name and '=').
const WCHAR* pickedText(const Window& w, WCHAR* entry) {
  if (w.kind == HIST_MENUVAR) {
    const WCHAR* eq = wcschr(entry + 1, u'=');
    return eq ? eq + 1 : entry + 1;
  }
  return entry + 1;
}

bool isDriveLine(const WCHAR* entry) { return wcslen(entry) >= 5 && entry[4] == u':'; }

// ---- The window's commands and their key table ----

// The bar moves one entry older (Up) or newer (Down); past the end it wraps with the option.
void older(Window& w, KEYCODE) {
  int n = count();
  if (!n) return;
  if (w.cur + 1 < n)
    ++w.cur;
  else if (gConfig.fHistoryWraps)
    w.cur = 0;
  if (w.cur >= w.first + w.lines) w.first = w.cur - w.lines + 1;
  if (w.cur < w.first) w.first = w.cur;
  drawLines(w);
}

void newer(Window& w, KEYCODE) {
  int n = count();
  if (!n) return;
  if (w.cur > 0)
    --w.cur;
  else if (gConfig.fHistoryWraps)
    w.cur = n - 1;
  if (w.cur < w.first) w.first = w.cur;
  if (w.cur >= w.first + w.lines) w.first = std::max(w.cur - w.lines + 1, 0);
  drawLines(w);
}

void pageOlder(Window& w, KEYCODE) {
  int n = count();
  if (!n) return;
  int topIndex = std::min(w.first + w.lines - 1, n - 1);
  if (w.cur != topIndex) {
    w.cur = topIndex;
  } else {
    w.first = std::min(w.first + w.lines, std::max(n - w.lines, 0));
    w.cur = std::min(w.first + w.lines - 1, n - 1);
  }
  drawLines(w);
}

void pageNewer(Window& w, KEYCODE) {
  if (!count()) return;
  if (w.cur != w.first) {
    w.cur = w.first;
  } else {
    w.first = std::max(w.first - w.lines, 0);
    w.cur = w.first;
  }
  drawLines(w);
}

void oldest(Window& w, KEYCODE) {
  int n = count();
  if (!n) return;
  w.cur = n - 1;
  w.first = std::max(n - w.lines, 0);
  drawLines(w);
}

void newest(Window& w, KEYCODE) {
  if (!count()) return;
  w.cur = w.first = 0;
  drawLines(w);
}

// A click above or below the entries scrolls; a click on an entry puts the bar there.
void click(Window& w, KEYCODE) {
  int clickRow = int(w.detail & 0xFFFF);
  int line = int(w.top) + w.lines - clickRow;  // 0 on the lowest entry line
  if (clickRow <= w.top)
    kbdPushKey(KEY_UP);
  else if (clickRow >= w.keyRow - 1)
    kbdPushKey(KEY_DOWN);
  else if (entryAt(w.first + line))
    w.cur = w.first + line;
}

void retrieve(Window& w, KEYCODE) {
  if (WCHAR* e = entryAt(w.cur)) {
    if (w.kind == HIST_DRIVES && !isDriveLine(e)) return;
    w.result = pickedText(w, e);
  } else {
    static const WCHAR kEmpty[] = {1, 0};
    w.result = kEmpty;
  }
  w.done = true;
}

// A double click is Enter on the entry under the bar; over an empty list it picks nothing.
void pickUnderBar(Window& w, KEYCODE key) {
  if (entryAt(w.cur)) retrieve(w, key);
}

void cancel(Window& w, KEYCODE) {
  w.result = w.appended ? w.prompt.c_str() : nullptr;
  w.done = true;
}

void help(Window& w, KEYCODE) {
  ShowHelp(w.kind == HIST_DRIVES ? HELP_TOPIC_VOLUMES : w.kind == HIST_DIRPATHS ? HELP_TOPIC_DIR_PATHS : w.kind == HIST_SAVEFILE ? HELP_TOPIC_TREE : HELP_TOPIC_HISTORY_WINDOW);
}

void saveOrRefreshKey(Window& w, KEYCODE) { saveOrRefresh(w); }
void reloadMenu(Window& w, KEYCODE) { runMenuCode(w, histMaintenanceMenu(w.left, 1144)); }
void maintenanceMenu(Window& w, KEYCODE) { runMenuCode(w, histMaintenanceMenu(w.left, 0)); }

// Left and Right step the filter, Alt+Left and Alt+Right the view sort; Alt+Home resets both.
void stepFilter(Window& w, KEYCODE key) {
  gbHistFilterMode = BYTE(key == KEY_LEFT ? (gbHistFilterMode + 1) % 5 : (gbHistFilterMode + 4) % 5);
  w.cur = w.first = 0;
  rebuild(w);
  drawAll(w);
}

void stepSort(Window& w, KEYCODE key) {
  gbHistSortMode = BYTE(key == KEY_ALT_RIGHT ? (gbHistSortMode + 1) % 5 : (gbHistSortMode + 4) % 5);
  w.viewSorted = true;
  rebuild(w);
  drawAll(w);
}

void resetView(Window& w, KEYCODE) {
  gbHistFilterMode = gbHistSortMode = 0;
  w.searching = false;
  gfHistSearchMode = 0;
  w.search.clear();
  rebuild(w);
  drawAll(w);
}

// Shift+Left and Shift+Right start or end the search (sorted by text, down or up).
void toggleSearch(Window& w, KEYCODE key) {
  w.searching = !w.searching;
  gfHistSearchMode = w.searching;
  if (w.searching) {
    gbHistSortMode = key == KEY_SHIFT_LEFT || key == KEY_SHIFT_LEFT_PAD ? 2 : 1;
    w.viewSorted = true;
  }
  w.search.clear();
  rebuild(w);
  drawAll(w);
}

void insertMark(Window& w, KEYCODE) { toggleMark(w, HIST_MARK_INS); }
void deleteKey(Window& w, KEYCODE) { deleteEntry(w); }
void labelKey(Window& w, KEYCODE) { editLabel(w); }
void appendKey(Window& w, KEYCODE) { append(w); }
void counterpartKey(Window& w, KEYCODE) { switchCounterpart(w); }

// Ctrl+Insert copies the entry's text (at most 259 characters) to the clipboard.
void copyEntry(Window& w, KEYCODE) {
  WCHAR* e = entryAt(w.cur);
  if (!e) return;
  std::u16string text = w.kind == HIST_SEARCH ? histSkipItemPrefix(e + 1) : e + 1;
  text.erase(text.find_last_not_of(u' ') + 1);
  if (text.size() > 259) text.resize(259);
  ClipboardText(1, text.c_str(), int(text.size()) + 1, 1, nullptr);
}

bool listKind(const Window& w) { return !isPickerHistory(w.kind); }
bool searchable(const Window& w) { return w.kind != HIST_FOLDERS && w.kind != HIST_DRIVES; }
bool labelled(const Window& w) { return histKindHasLabels(w.kind); }

// Labels stand on the three key lines below the entries, columns from the window's left edge.
constexpr KeyLabel at(const char16_t* text, BYTE line, WORD column, BYTE hot, KeyBar bar = BAR_PLAIN) {
  return KeyLabel{text, bar, line, column, hot};
}

constexpr KeyRow<Window> kHistoryKeys[] = {
    {KEY_UP, older, at(u"\u2191", 0, 2, 1)},
    {KEY_CTRL_UP, older},
    {KEY_DOWN, newer, at(u"\u2193", 0, 4, 1)},
    {KEY_CTRL_DOWN, newer},
    {KEY_PGUP, pageOlder, at(u"PgUp", 0, 6, 4)},
    {KEY_PGDN, pageNewer, at(u"PgDn", 0, 11, 4)},
    {KEY_HOME, oldest, at(u"Home", 0, 16, 4)},
    {KEY_END, newest, at(u"End", 0, 21, 3)},
    {KEY_DELETE, deleteKey, at(u"Del Delete", 0, 47, 3), nullptr, searchable},
    {KEY_LEFT, stepFilter, at(u"\u2190", 0, 35, 1), listKind},
    {KEY_RIGHT, stepFilter, at(u"\u2192", 0, 37, 1), listKind},
    {KEY_INSERT, insertMark, at(u"Ins Mark", 0, 59, 3), nullptr, listKind},
    {KEY_F2, labelKey, at(u"F2 Label", 0, 69, 2), labelled},
    {u'|', appendKey, at(u"| Append", 1, 26, 1), nullptr, listKind},
    {u'+', appendKey},
    {KEY_F4, reloadMenu, at(u"F4 Load QDR.HST", 1, 53, 2), nullptr, listKind},
    {KEY_ENTER, retrieve, at(u"\u25C4\u2500\u2518 Retrieve", 1, 12, 3)},
    {KEY_MOUSE_DOUBLE, pickUnderBar},
    {KEY_MOUSE_CLICK, click},
    {KEY_ESC, cancel, at(u"Esc Cancel", 2, 67, 3)},
    {KEY_F1, help},
    {KEY_F3, saveOrRefreshKey},  // its label depends on the kind: drawn by the bar itself
    {KEY_TAB, counterpartKey},   // likewise
    {KEY_ALT_LEFT, stepSort, at(u"\u2190", 0, 35, 1, BAR_ALT), listKind},
    {KEY_ALT_RIGHT, stepSort, at(u"\u2192", 0, 37, 1, BAR_ALT), listKind},
    {KEY_ALT_HOME, resetView, at(u"Home Reset", 1, 44, 4, BAR_ALT), listKind},
    {KEY_ALT_F10, maintenanceMenu, at(u"F10 Maintenance", 1, 56, 3, BAR_ALT), listKind},
    {KEY_SHIFT_LEFT, toggleSearch, {}, searchable},
    {KEY_SHIFT_RIGHT, toggleSearch, {}, searchable},
    {KEY_SHIFT_LEFT_PAD, toggleSearch, {}, searchable},
    {KEY_SHIFT_RIGHT_PAD, toggleSearch, {}, searchable},
    {KEY_CTRL_INSERT, copyEntry},
};

const bool kKeysRegistered = registerKeyTable<Window>("history window", kHistoryKeys);

}  // namespace

std::span<const KeyRow<Window>> historyKeys() { return kHistoryKeys; }

namespace {

// What the open window changes of the program's state, put back when it closes.
struct WindowScope {
  int browsing;
  int cursor;
};

// Answers without showing anything: for F3 the newest entry (in kind 33 the first shown one),
// for Ctrl or Alt with a bookmark letter the first entry with that bookmark. False when the
// window must open.
bool answerAtOnce(Window& w, int startKey, const WCHAR** answer) {
  if (isPickerHistory(w.kind)) return false;
  if (startKey == KEY_F3) {
    if (w.kind == HIST_MENUVAR) {
      fieldView(w);
      WCHAR* e = entryAt(0);
      histViewClear(&gaHistView);
      *answer = e ? pickedText(w, e) : nullptr;
    } else {
      *answer = w.list->n ? w.list->items[0] + 1 : nullptr;
    }
    return true;
  }
  WCHAR mark = bookmarkOf(startKey);
  if (!mark) return false;
  WCHAR* e = firstWithMark(w.list, mark);
  *answer = e ? pickedText(w, e) : nullptr;
  return true;
}

// The window opened over the saved box: its modes reset, the prompt's text kept for appends, the
// list drawn with the bar on the newest entry (the oldest when Down opened it).
WindowScope openWindow(Window& w, int startKey, const WCHAR* promptText) {
  uiPushHotSpots();
  const int browsing = gfBrowsing;
  uiSetScreenState(SCREEN_HISTORY);
  gfBrowsing = 0;
  gfHistWindowOpen = 1;
  const int previousCursor = conSetCursorMode(0);
  gbHistFilterMode = 0;
  gbHistSortMode = 0;
  gfHistSearchMode = 0;
  gwHistKind = w.kind;
  if (promptText) {
    w.prompt = promptText;
    w.prompt.erase(w.prompt.find_last_not_of(u' ') + 1);
    if (w.prompt.size() > HIST_MAX_TEXT) w.prompt.resize(HIST_MAX_TEXT);
  }
  takeOrder(w);
  drawFrame(w);
  rebuild(w);
  if (startKey == KEY_DOWN && count()) {
    w.cur = count() - 1;
    w.first = std::max(w.cur - w.lines + 1, 0);
  }
  drawAll(w);
  return {browsing, previousCursor};
}

// The window closed: the list's order and the views put back, the screen restored.
void closeWindow(Window& w, const WindowScope& scope, SavedScreen& saved, ScreenStateScope& shown) {
  restoreOrder(w);
  histViewClear(&gaHistView);
  histViewClear(&gaHistSavedOrder);
  gfHistSearchMode = 0;
  gbHistSortMode = 0;
  uiPopHotSpots();
  saved.restore();
  conSetCursorMode(scope.cursor);
  gfBrowsing = scope.browsing;
  gfHistWindowOpen = 0;
  shown.giveBack();
}

// A key of the search line while searching: Backspace forms shorten or end it, Shift+Esc ends
// it, a character lengthens it (up to 30). False for every other key.
bool searchLineKey(Window& w, KEYCODE key, bool literal) {
  if (!literal && (key == KEY_BACKSPACE || key == KEY_SHIFT_BACKSPACE || key == KEY_CTRL_BACKSPACE || key == KEY_SHIFT_ESC)) {
    if (w.search.empty() || key == KEY_SHIFT_ESC) {
      w.searching = false;
      gfHistSearchMode = 0;
    } else if (key == KEY_CTRL_BACKSPACE) {
      w.search.clear();
    } else {
      w.search.pop_back();
    }
  } else if ((key >= 32 && key <= 254) || literal) {
    if (w.search.size() < 30) w.search += WCHAR(key);
    w.cur = w.first = 0;
  } else {
    return false;
  }
  rebuild(w);
  drawAll(w);
  return true;
}

// Alt with a bookmark letter: the first entry with that bookmark is picked (not in the drive and
// path pickers).
void pickBookmarked(Window& w, WCHAR mark) {
  if (w.kind == HIST_DRIVES || w.kind == HIST_DIRPATHS) return;
  if (WCHAR* e = firstWithMark(w.list, mark)) {
    w.result = pickedText(w, e);
    kbdPushKey(KEY_ENTER);
    w.done = true;
  }
}

// A plain character: a capital or '/' starts the search line (in the lists); a small letter, a
// digit or '*' (capitals too in the folder and drive pickers) picks the first entry that begins
// with it (a drive line by its letter).
void characterKey(Window& w, WCHAR c) {
  const bool upperPick = w.kind == HIST_FOLDERS || w.kind == HIST_DRIVES;
  if (!upperPick && ((c >= u'A' && c <= u'Z') || c == u'/')) {
    w.searching = true;
    gfHistSearchMode = 1;
    w.search = c == u'/' ? u"" : std::u16string(1, c);
    w.cur = w.first = 0;
    rebuild(w);
    drawAll(w);
    return;
  }
  if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'*' || (upperPick && c >= u'A' && c <= u'Z'))) return;
  const WCHAR want = WCHAR(towupper(c));
  for (int i = 0; i < count(); ++i) {
    WCHAR* e = entryAt(i);
    WCHAR m = w.kind == HIST_DRIVES ? (wcslen(e) > 2 ? e[2] : 0) : e[0];
    if (WCHAR(towupper(m)) == want) {
      w.result = pickedText(w, e);
      w.done = true;
      return;
    }
  }
}

// One key of the window: the search line's own keys, the key table, bookmark keys, then
// characters.
void windowKey(Window& w) {
  drawBar(w, true);
  DWORD detail = 0;
  KEYCODE key = kbdReadKeyEvent(1, &detail);
  if (!key) return;
  drawBar(w, false);
  const bool literal = key > 254 && key == gnLastTypedChar;
  if (w.searching && searchLineKey(w, key, literal)) return;
  w.detail = detail;
  if (runKeyRow(historyKeys(), w, key)) return;
  if (WCHAR mark = bookmarkOf(key); mark && (key & 0xF00) == KEY_CTRL) {
    if (!isPickerHistory(w.kind)) bookmarkKey(w, mark);
  } else if (mark && (key & 0xF00) == KEY_ALT) {
    pickBookmarked(w, mark);
  } else if (key < KEY_SPECIAL && !literal) {
    characterKey(w, WCHAR(key));
  }
}

// The chosen text; the prompt text that entries were appended to is copied, as the window that
// held it ends with this call.
const WCHAR* chosenText(const Window& w) {
  if (w.result != w.prompt.c_str()) return w.result;
  static std::u16string appendedResult;
  appendedResult = w.prompt;
  return appendedResult.c_str();
}

}  // namespace
}  // namespace histwin

using namespace histwin;

const WCHAR* histShowListWindow(WORD row, WORD col, WORD kind, int startKey, const WCHAR* promptText) {
  HISTLIST* list = histListOfKind(kind);
  if (!list) return nullptr;
  Window w;
  w.kind = kind;
  w.list = list;
  w.promptRow = row;
  w.promptCol = col;
  if (const WCHAR* answer = nullptr; answerAtOnce(w, startKey, &answer)) return answer;
  layout(w, startKey);
  SavedScreen saved(w.top);  // the box down to the message row
  ScreenStateScope shown;
  const WindowScope scope = openWindow(w, startKey, promptText);
  while (!w.done) windowKey(w);
  closeWindow(w, scope, saved, shown);
  return chosenText(w);
}
