// The line editor's aids: the history list and its bookmarks, the directory browser and the path
// ring, path completion, the clipboard, case changes, and the filter fields' name forms, fuzzy
// patterns and texts of the panes.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "settings/colors.h"
#include "settings/options.h"
#include "ui/clipboard.h"
#include "ui/editimpl.h"
#include "ui/help.h"
#include "ui/keytable.h"
#include "ui/history.h"
#include "ui/services.h"
#include "ui/screen.h"
#include "platform/charcase.h"
#include "platform/wstr.h"

WCHAR gszFuzzySaved[1025];
int gnFuzzySaved = 0;
OTHERPANELABEL gOtherPaneLabel;

void uiSetOtherPaneLabel(const OTHERPANELABEL& label) { gOtherPaneLabel = label; }

namespace edit {

namespace {

bool isCaseKind(WORD kind) {
  return kind == HIST_VOLNAME || kind == HIST_ARCNAME || kind == HIST_DIRNAME || kind == HIST_FILENAME ||
         kind == HIST_TARGET || kind == HIST_MACRO;
}
bool isAltBookmark(KEYCODE k) {
  return (k >= keyAltChar(u'0') && k <= keyAltChar(u'9')) || (k >= keyAltChar(u'A') && k <= keyAltChar(u'Z'));
}
constexpr bool isClipboardLetter(KEYCODE k) { return k == keyCtrlChar(u'C') || k == keyCtrlChar(u'V') || k == keyCtrlChar(u'X'); }

std::u16string fieldText(const EditState& s) { return std::u16string(s.work.data(), size_t(lastNonBlank(s))); }

// The field becomes `text` padded with blanks, the cursor behind it.
void setField(EditState& s, std::u16string text) {
  if (int(text.size()) > s.capacity) text.resize(size_t(s.capacity));
  for (int i = 0; i < s.capacity; ++i) s.work[i] = i < int(text.size()) ? text[i] : u' ';
  s.work[s.capacity] = 0;
  s.selStart = s.selEnd = s.selAnchor = -1;
  cursorBehindText(s, int(text.size()));
}

// Inserts text at the cursor whatever the insert mode, cut at the capacity (with a beep).
void insertText(EditState& s, std::u16string_view text) {
  WCHAR* w = s.work.data();
  int pos = s.pos(), n = int(text.size());
  int room = s.capacity - pos;
  if (room <= 0) {
    if (n) beep();
    return;
  }
  int put = std::min(n, room);
  std::memmove(w + pos + put, w + pos, size_t(room - put) * sizeof(WCHAR));
  std::memcpy(w + pos, text.data(), size_t(put) * sizeof(WCHAR));
  if (put < n) beep();
  s.length = std::min(std::max(s.length, pos) + put, s.capacity);
  int end = pos + put;
  if (!keepsTextInPlace(s.kind) && end - s.scroll > s.width - 1) s.scroll = std::max(end - s.width + 1, 0);
  s.cursor = std::min(end - s.scroll, s.lastCursorColumn());
  redraw(s);
}

std::u16string quotedIfNeeded(const std::u16string& text, std::u16string_view specials, bool leadingSigns) {
  bool quote = text.find_first_of(specials) != std::u16string::npos ||
               (leadingSigns && !text.empty() && (text[0] == u'-' || text[0] == u'='));
  return quote ? u"\"" + text + u"\"" : text;
}

// The entry under the cursor of the current file list (which 0) or of the other pane (which 1).
bool listEntry(int which, EDITENTRY* out) { return gEditAids.entry && gEditAids.entry(which, out); }
bool hasFileList() { return gEditAids.hasFileList && gEditAids.hasFileList(); }
std::u16string paneText(int pane, EditPaneText what) {
  return gEditAids.paneText ? gEditAids.paneText(pane, what) : std::u16string();
}

std::u16string lastComponent(std::u16string path) {
  path.erase(path.find_last_not_of(u' ') + 1);
  size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// ---- History, bookmarks, the browser and the path ring ----

std::u16string browseStart(const EditState& s) {
  std::u16string text = fieldText(s);
  if (text.find(u'\\') == std::u16string::npos && gUi.split) return paneText(1 - gUi.pane, EDIT_PANE_PATH);
  if (std::u16string archive = gEditAids.archiveStart ? gEditAids.archiveStart() : u""; !archive.empty()) return archive;
  if (text.find(u'\\') == std::u16string::npos) return {};
  if (s.kind == HIST_ARCNAME) text = text.substr(0, text.rfind(u'\\'));
  return text;
}

// A filter text from the history: a pattern between slashes (behind a label) as the pattern
// itself, which the prompt labels again; any other text as it stands, its label kept. Returns
// whether it is a regular-expression entry.
bool filterPick(std::u16string& text) {
  std::u16string rest = text;
  if (!rest.empty() && rest[0] != u'/') {
    size_t colon = rest.find(u':');
    if (colon != std::u16string::npos) {
      rest = rest.substr(colon + 1);
      rest.erase(0, rest.find_first_not_of(u' '));
    }
  }
  if (rest.size() >= 3 && rest.front() == u'/' && rest.back() == u'/') {
    text = rest.substr(1, rest.size() - 2);
    return true;
  }
  return false;
}

}  // namespace

KEYCODE putChosenText(EditState& s, const WCHAR* chosen, KEYCODE key) {
  std::u16string text = chosen[0] == 1 ? std::u16string() : std::u16string(chosen);
  KEYCODE mismatch = 0;
  if (s.kind == HIST_SEARCH) {
    std::vector<WCHAR> copy(text.begin(), text.end());
    copy.push_back(0);
    if (histApplySearchPrefix(copy.data(), 1, 0) && s.searchModesChanged) s.searchModesChanged();
    text = copy.data();
  }
  bool fromPicker = key != keyF(2) && key != keyF(11);
  if (isFilterKind(s.kind) && (s.fkeyMask & EditFKey(7)) && fromPicker) {
    bool regex = filterPick(text);
    if (!text.empty() && regex != bool(s.fkeyMask & EDIT_REGEX_FIELD)) mismatch = 1;
  }
  if (s.kind == HIST_ARCNAME && key == keyF(2)) {
    std::u16string current = fieldText(s);
    if (text.size() >= 4) text += u'\\';
    text += lastComponent(current);
  }
  if (s.kind == HIST_TREESPEC_EDIT) {
    conClearBox(s.row, s.col, s.row, gxLast, gAttrFrames);
    s.capacity = std::min(int(text.size()), s.entryCapacity);
    s.width = std::max(std::min(s.capacity, int(gnCols) - s.col), 1);
  }
  s.defaultState = 0;
  s.presetOpen = false;  // the field holds the user's choice now, not the caller's preset
  setField(s, text);
  if (!mismatch) return 0;
  return isAltBookmark(key) ? EDIT_MODE_MISMATCH_OK : EDIT_MODE_MISMATCH;
}

namespace {

AidResult historyKey(EditState& s, KEYCODE key, KEYCODE* endKey) {
  const WCHAR* chosen = nullptr;
  std::u16string holder;
  if (key == keyF(11)) {
    if (s.kind == HIST_ATTRIB || s.kind == HIST_DATETIME || s.kind == HIST_OFFSET) return AidResult::Consumed;
    conSetCursorMode(0);
    holder = gEditAids.pickRingPath ? gEditAids.pickRingPath() : u"";
    chosen = holder.empty() ? nullptr : holder.c_str();
  } else if (key == keyF(4) && s.kind == HIST_MENULINE) {
    chosen = gszLastDirectory;
  } else if (key == keyF(2)) {
    if (gScreenState == SCREEN_HISTORY || s.kind == HIST_ATTRIB || s.kind == HIST_DATETIME || s.kind == HIST_MENUITEM ||
        s.kind == HIST_OFFSET || s.kind == HIST_EXECUTE)
      return AidResult::Consumed;
    conSetCursorPos(s.row, s.col);
    std::u16string start = browseStart(s);
    holder = gEditAids.browseTree ? gEditAids.browseTree(start.empty() ? nullptr : start.c_str()) : u"";
    chosen = holder.empty() ? nullptr : holder.c_str();
  } else {
    conSetCursorMode(0);
    std::u16string current = fieldText(s);
    chosen = histShowListWindow(s.row, s.col, s.kind, key, current.c_str());
  }
  if (!chosen || !chosen[0]) {
    placeCursor(s);
    // A clipboard letter that found no bookmark goes on as the clipboard's key.
    return isClipboardLetter(key) ? AidResult::NotMine : AidResult::Consumed;
  }
  KEYCODE mismatch = putChosenText(s, chosen, key);
  if (isAltBookmark(key)) {
    *endKey = mismatch ? mismatch : KEY_ENTER;
    return AidResult::End;
  }
  if (mismatch) {
    *endKey = mismatch;
    return AidResult::End;
  }
  return AidResult::Handled;
}

}  // namespace

// ---- The clipboard ----

namespace {

void paste(EditState& s) {
  WCHAR buf[1025];
  int n = ClipboardText(0, nullptr, 0, 1, buf);
  if (n <= 0) return;
  std::u16string text(buf, size_t(n));
  if ((s.kind == HIST_TREESPEC_EDIT || s.kind == HIST_DIRNAME || s.kind == HIST_FILENAME) && text[0] == u'"') {
    text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::u16string();
  }
  // A pasted path of this system keeps its slashes (see the typing rule), and takes the place of
  // a preset it would otherwise be added to.
  const bool hostPath = text[0] == u'/' || text[0] == u'~';
  if ((s.kind == HIST_TREESPEC_EDIT || s.kind == HIST_TREESPEC) && !hostPath)
    std::replace(text.begin(), text.end(), u'/', u'\\');
  if (s.presetOpen && hostPath) presetGivesWay(s);
  s.presetOpen = false;
  if (s.kind == HIST_FILEPOS || s.kind == HIST_DIRPOS || s.kind == HIST_DATETIME) {
    // Typed one by one through the field's character rules.
    int room = int(std::size(gPendingKeys)) - gnPendingKeys;
    int count = std::min(int(text.size()), room);
    for (int i = count - 1; i >= 0; --i) gPendingKeys[gnPendingKeys++] = text[size_t(i)];
    return;
  }
  if (s.kind == HIST_TREESPEC_EDIT) {
    const bool drivePath = text.size() >= 2 && text[1] == u':';
    if (drivePath || hostPath) {
      if (drivePath) text[0] = WCHAR(towupper(text[0]));
      if (text.size() == 2 && drivePath) text += u'\\';
      // The field takes the whole path (up to the buffer's length): it is the path, not an
      // addition to the one before.
      s.capacity = std::max(s.capacity, std::min(int(text.size()), s.entryCapacity));
      s.width = std::min(s.capacity, int(gnCols) - s.col);
      s.work.resize(size_t(std::max<int>(s.capacity + 2, int(s.work.size()))), 0);
      for (int i = 0; i < s.capacity; ++i) s.work[i] = i < int(text.size()) ? text[i] : u' ';
      s.length = std::min(s.capacity, int(text.size()));
      s.scroll = 0;
      s.cursor = std::min(int(text.size()), s.width);
      conClearBox(s.row, 10, s.row, gxLast, gAttrFrames);
      return;
    }
    int grow = std::min(int(text.size()), s.entryCapacity - s.capacity);
    s.capacity += std::max(grow, 0);
    s.width = std::min(s.width + std::max(grow, 0), int(gnCols) - s.col);
    s.work.resize(size_t(std::max<int>(s.capacity + 2, int(s.work.size()))), 0);
    for (int i = 0; i < int(text.size()) && s.pos() + i < s.capacity; ++i) s.work[size_t(s.pos() + i)] = text[size_t(i)];
    s.length = std::max(s.length, std::min(s.pos() + int(text.size()), s.capacity));
    return;
  }
  insertText(s, text);
}

}  // namespace

AidResult clipboardKey(EditState& s, KEYCODE key) {
  if (isPaste(key)) {
    paste(s);
    return AidResult::Consumed;
  }
  // A masked answer (a password) does not leave the field.
  if (s.cls != '*') {
    std::u16string text = s.selStart >= 0 ? std::u16string(s.work.data() + s.selStart, size_t(s.selEnd - s.selStart))
                                          : fieldText(s).substr(0, 1024);
    if (!text.empty()) ClipboardText(1, text.c_str(), int(text.size()) + 1, 1, nullptr);
  }
  return AidResult::Handled;
}

// ---- The field's aid keys, as a key table ----

namespace {

// Alt+Up stores the text in the history and keeps editing (a masked answer is not stored).
void storeInHistory(AidCall& call, KEYCODE) {
  EditState& s = call.s;
  if (s.cls != '*') {
    std::u16string text = fieldText(s);
    wcscpy(s.buffer, text.c_str());
    if (s.kind && !text.empty()) addToHistory(s, text.c_str());
  }
  placeCursor(s);
  call.result = AidResult::Consumed;
}

void help(AidCall& call, KEYCODE) {
  EditState& s = call.s;
  if (s.helpTopic && !gfHelpOpen) {
    conSetCursorMode(0);
    ShowHelp(s.helpTopic);
    placeCursor(s);
  }
  call.result = AidResult::Consumed;
}

void pickFromHistory(AidCall& call, KEYCODE key) { call.result = historyKey(call.s, key, &call.endKey); }

void copy(AidCall& call, KEYCODE key) {
  clipboardKey(call.s, key);
  call.result = AidResult::Consumed;
}

// Shift+Delete and Ctrl+X copy, then delete the selection (or empty the field) as the editing
// keys do.
void cut(AidCall& call, KEYCODE key) {
  clipboardKey(call.s, key);
  call.key = call.s.selStart >= 0 ? KEY_DELETE : KEY_CTRL_BACKSPACE;
  call.result = AidResult::NotMine;
}

bool hasHistory(const AidCall& call) { return call.s.kind != HIST_NONE; }
// Ctrl+C, Ctrl+V and Ctrl+X are bookmarks only with the option; otherwise they are the clipboard's.
bool clipboardLetterIsBookmark(const AidCall& call) { return hasHistory(call) && gConfig.fHistoryBookmarks; }

// Ctrl+C, Ctrl+V and Ctrl+X: a bookmark of the history first when the option makes them one,
// else (or when the list has no such bookmark) the clipboard's keys. Copy and cut act here, before
// a highlighted default or a selection is dropped by a key it does not take; a paste goes on to
// the text aids, once the selection it replaces is gone.
void clipboardLetter(AidCall& call, KEYCODE key) {
  if (clipboardLetterIsBookmark(call)) {
    pickFromHistory(call, key);
    if (call.result != AidResult::NotMine) return;
  }
  if (key == keyCtrlChar(u'C'))
    copy(call, key);
  else if (key == keyCtrlChar(u'X'))
    cut(call, key);
}

bool isAidMenuLine(const AidCall& call) { return hasHistory(call) && call.s.kind == HIST_MENULINE; }
bool browses(const AidCall& call) {
  return hasHistory(call) && (call.s.kind == HIST_ARCNAME || gConfig.fF2F11Everywhere);
}
bool picksRingPath(const AidCall& call) { return hasHistory(call) && gConfig.fF2F11Everywhere; }

// Ctrl and Alt with a digit or a letter jump to a bookmark of the history list.
constexpr std::u16string_view kBookmarkNames = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t kFixedAidKeys = 10;

constexpr auto kFieldAidKeys = [] {
  std::array<KeyRow<AidCall>, kFixedAidKeys + 2 * kBookmarkNames.size()> rows{};
  size_t n = 0;
  rows[n++] = {KEY_ALT_UP, storeInHistory};
  rows[n++] = {KEY_F1, help};
  rows[n++] = {KEY_UP, pickFromHistory, {}, hasHistory};
  rows[n++] = {KEY_DOWN, pickFromHistory, {}, hasHistory};
  rows[n++] = {KEY_F3, pickFromHistory, {}, hasHistory};
  rows[n++] = {KEY_F4, pickFromHistory, {}, isAidMenuLine};
  rows[n++] = {KEY_F2, pickFromHistory, {}, browses};
  rows[n++] = {KEY_F11, pickFromHistory, {}, picksRingPath};
  rows[n++] = {KEY_CTRL_INSERT, copy};
  rows[n++] = {KEY_SHIFT_DELETE, cut};
  for (char16_t c : kBookmarkNames) {
    // Ctrl+V is taken here only as a bookmark: the paste is a text aid.
    if (c == u'V')
      rows[n++] = {keyCtrlChar(c), clipboardLetter, {}, clipboardLetterIsBookmark};
    else if (isClipboardLetter(keyCtrlChar(c)))
      rows[n++] = {keyCtrlChar(c), clipboardLetter};
    else
      rows[n++] = {keyCtrlChar(c), pickFromHistory, {}, hasHistory};
    rows[n++] = {keyAltChar(c), pickFromHistory, {}, hasHistory};
  }
  return rows;
}();
static_assert(kFieldAidKeys.back().key != 0, "every row of the field's aid keys is filled");

const bool kFieldAidsRegistered = registerKeyTable<AidCall>("line editor aids", kFieldAidKeys);

}  // namespace

bool fieldAidKey(AidCall& call) { return runKeyRow<AidCall>(kFieldAidKeys, call, call.key); }

// ---- Case changes ----

}  // namespace edit

int uiChangeCase(WCHAR* text, int mode, int step, int begin, int end, int noCycle) {
  auto isLetter = [](WCHAR c) { return IsCharAlphaW(c) || (c >= 132 && c <= 154); };
  std::u16string_view range(text + begin, size_t(std::max(end - begin, 0)));
  if (range.starts_with(u"*.*") || std::none_of(range.begin(), range.end(), isLetter)) return mode;
  std::u16string before(range);
  auto apply = [&](int m) {
    std::u16string r = before;
    if (m == 1) {
      CharUpperBuffW(r.data(), DWORD(r.size()));
    } else if (m == 2 || m == 3) {
      CharLowerBuffW(r.data(), DWORD(r.size()));
      if (m == 3)
        for (size_t i = 0; i < r.size(); ++i) {
          WCHAR prev = i ? before[i - 1] : 0;
          bool wordStart = i == 0 || (!isLetter(prev) && prev < 0x80 && prev != u'\'');
          if (wordStart) CharUpperBuffW(&r[i], 1);
        }
    }
    return r;
  };
  std::u16string after = apply(mode);
  if (!noCycle) {
    std::u16string upper = before, lower = before;
    CharUpperBuffW(upper.data(), DWORD(upper.size()));
    CharLowerBuffW(lower.data(), DWORD(lower.size()));
    auto trimmed = [](std::u16string t) { return t.erase(t.find_last_not_of(u' ') + 1); };
    bool caseless = trimmed(upper) == trimmed(lower);
    for (int tries = 0; after == before && range.size() >= 2 && !caseless && tries < 3; ++tries) {
      mode += step;
      if (mode <= 0) mode = 3;
      if (mode > 3) mode = 1;
      after = apply(mode);
    }
  }
  std::copy(after.begin(), after.end(), text + begin);
  return mode;
}

namespace edit {

namespace {

BYTE nextNameMode(BYTE m) { return m <= 2 ? BYTE(m + 1) : 1; }

void changeCase(EditState& s, KEYCODE key) {
  WCHAR* w = s.work.data();
  int last = lastNonBlank(s);
  bool highlighted = s.defaultState == 1;
  bool tabCase = gConfig.bTabCaseMode != 0;
  std::u16string_view t(w, size_t(last));
  size_t dot = t.rfind(u'.');
  bool hasExt = dot != std::u16string_view::npos && dot > 0;
  if (key == KEY_CTRL_TAB || (key == KEY_TAB && highlighted && !tabCase)) {
    if (hasExt) s.caseExt = BYTE(uiChangeCase(w, s.caseExt ? s.caseExt : 1, 1, int(dot), last, highlighted));
    if (key == KEY_CTRL_TAB) {
      s.caseExt = s.caseExt >= 3 ? 1 : BYTE(s.caseExt + 1);
      s.defaultState = 0;
      redraw(s);
      return;
    }
  }
  int step = key == KEY_SHIFT_TAB ? -1 : 1;
  int used;
  if (s.selStart >= 0 && !(s.selStart == 0 && s.selEnd == last)) {
    used = uiChangeCase(w, s.caseName, step, s.selStart, s.selEnd, highlighted);
  } else {
    int nameEnd = hasExt ? int(dot) : last;
    if (!hasExt) {
      size_t blank = t.rfind(u' ');
      if (blank != std::u16string_view::npos && blank > 0) nameEnd = int(blank);
    }
    used = uiChangeCase(w, s.caseName, step, 0, nameEnd, highlighted);
    if (!tabCase && !highlighted && hasExt) uiChangeCase(w, used, step, int(dot), last, 1);
  }
  redraw(s);
  highlightSelection(s);
  s.defaultState = 0;
  if (key == KEY_SHIFT_TAB)
    s.caseName = used <= 0 ? 3 : BYTE(used - 1 == 0 ? 3 : used - 1);
  else
    s.caseName = nextNameMode(BYTE(used));
}

// ---- The filter fields ----

std::u16string filterForm(const EditState& s, const EDITENTRY& entry, int form) {
  std::u16string def = s.savedDefault;
  size_t dot = def.rfind(u'.');
  switch (form) {
    case 1: return quotedIfNeeded(def, u" ,;", true);
    case 2: return quotedIfNeeded(dot == std::u16string::npos ? def + u".*" : def.substr(0, dot) + u".*", u" ,;", true);
    case 3: return quotedIfNeeded(dot == std::u16string::npos ? u"*." : u"*" + def.substr(dot), u" ,;", true);
    case 4: return u"=s" + utf8ToWide(std::to_string(entry.size));
    default: {
      std::u16string date = entry.date;
      if (!date.empty() && date[0] == u' ') date.erase(0, 1);
      return u"=" + date;
    }
  }
}

void tabForm(EditState& s, KEYCODE key) {
  EDITENTRY entry;
  if (!listEntry(0, &entry) && (hasFileList() || !listEntry(1, &entry))) return;
  if (key == KEY_SHIFT_TAB)
    s.formCounter = s.formCounter <= 1 ? 5 : s.formCounter - 1;
  else
    s.formCounter = s.formCounter >= 5 ? 1 : s.formCounter + 1;
  std::u16string text = filterForm(s, entry, s.formCounter);
  if (int(text.size()) > s.capacity - 1) text.resize(size_t(std::max(s.capacity - 1, 0)));
  setField(s, text);
  s.defaultState = gConfig.fHighlightDefault ? 0 : 1;
}

std::vector<std::u16string> fuzzyWords(const std::u16string& text) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (WCHAR c : text) {
    if (c == u' ' || c == u',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A pattern turned back into words.
std::u16string unfuzz(std::u16string t) {
  auto replaceAll = [&t](std::u16string_view from, std::u16string_view to) {
    for (size_t p = t.find(from); p != std::u16string::npos; p = t.find(from, p + to.size()))
      t.replace(p, from.size(), to);
  };
  if (!t.empty() && t[0] == u'*') t.erase(0, 1);
  replaceAll(u"*.*,", u" ");
  replaceAll(u"*.*", u" ");
  replaceAll(u"*,*", u",");
  std::replace(t.begin(), t.end(), u'*', u' ');
  t.erase(t.find_last_not_of(u' ') + 1);
  return t;
}

void fuzzy(EditState& s) {
  if (s.fkeyMask & EDIT_REGEX_FIELD) return;
  std::u16string text = fieldText(s);
  if (!text.empty() && (text[0] == u'=' || text[0] == u'<' || text[0] == u'>')) return;
  s.fuzzyCounter = (s.fuzzyCounter + 1) % 4;
  if (s.fuzzyCounter == 1) {
    std::u16string saved = text.find(u'*') != std::u16string::npos ? unfuzz(text) : text;
    saved.resize(std::min<size_t>(saved.size(), 1024));
    wcscpy(gszFuzzySaved, saved.c_str());
    gnFuzzySaved = int(saved.size());
  }
  std::u16string saved(gszFuzzySaved, size_t(gnFuzzySaved));
  std::vector<std::u16string> words = fuzzyWords(saved);
  std::u16string out;
  switch (s.fuzzyCounter) {
    case 1:
      for (const auto& w : words) out += u"*" + w;
      out += u"*.*";
      break;
    case 2:
      for (const auto& w : words) out += (out.empty() ? u"" : u",") + (u"*" + w + u"*.*");
      break;
    case 3:
      for (const auto& w : words) {
        std::u16string alt;
        WCHAR prev = 0;
        for (WCHAR c : w) {
          if (c != u'*' && prev != u'*') alt += u'*';
          alt += c;
          prev = c;
        }
        out += (out.empty() ? u"" : u",") + alt + u"*.*";
      }
      break;
    default: out = saved; break;
  }
  if (out.size() >= 1 && out.back() == u'*' && (out.size() < 2 || out[out.size() - 2] != u'.')) out += u".*";
  setField(s, out);
}

void otherPane(EditState& s) {
  if (!gUi.split) return;
  int other = 1 - gUi.pane;
  EDITENTRY entry;
  bool hasEntry = listEntry(1, &entry);
  if (isFilterKind(s.kind)) {
    static const char* const kNext[] = {"Spell ", "filter", "file  "};
    std::u16string text;
    switch (s.otherCounter) {
      case 0: text = hasEntry ? entry.name : u"*.*"; break;
      case 1: text = paneText(other, EDIT_PANE_SPELL_TEXT); break;
      default: text = paneText(other, EDIT_PANE_FILESPEC); break;
    }
    conPutText(WORD(gyMsg - gOtherPaneLabel.rowsUp), gOtherPaneLabel.x, kNext[s.otherCounter], gAttrFrames);
    s.otherCounter = (s.otherCounter + 1) % 3;
    setField(s, text);
    return;
  }
  if (s.kind == HIST_ARCNAME || s.kind == HIST_BATCHNAME || s.kind == HIST_DIRNAME || s.kind == HIST_FILENAME ||
      s.kind == HIST_TARGET) {
    std::u16string name = hasEntry ? entry.name : lastComponent(paneText(other, EDIT_PANE_PATH));
    insertText(s, name);
  }
}

// Tab in kinds 30 and 38: the name under the cursor goes in at the cursor.
void insertEntryName(EditState& s) {
  std::u16string name;
  if (EDITENTRY entry; listEntry(0, &entry))
    name = entry.name;
  else if (!hasFileList() && gEditAids.viewedPath)
    name = gEditAids.viewedPath();
  if (name.empty()) return;
  name = quotedIfNeeded(name, u" &,;^", false);
  if (int(name.size()) > s.capacity - 1) name.resize(size_t(std::max(s.capacity - 1, 0)));
  if (gfInsertMode) {
    insertText(s, name);
  } else {
    WCHAR* w = s.work.data();
    int pos = s.pos(), length = s.length;
    for (size_t i = 0; i < name.size() && pos + int(i) < s.capacity; ++i) w[pos + int(i)] = name[i];
    cursorBehindText(s, std::min(pos + int(name.size()), s.capacity));
    s.length = std::max(length, s.pos());  // the text behind the name stays
  }
  if (s.pos() > s.length) s.length = s.pos();
}

void complete(EditState& s, KEYCODE key) {
  std::u16string query = fieldText(s);
  if (!s.completionLength) s.completionLength = int(query.size());
  std::u16string found =
      gEditAids.completeDirectory ? gEditAids.completeDirectory(query.c_str(), s.completionLength, key == KEY_SHIFT_TAB) : u"";
  if (found.empty()) return;
  int keep = s.completionLength;
  setField(s, found);
  s.completionLength = keep;
}

// ---- The text aids, as a key table ----

// F4 and F6 in a filter field put in the pane's filter or its spelled-out text.
void insertPaneText(AidCall& call, KEYCODE key) {
  insertText(call.s, paneText(gUi.pane, key == KEY_F4 ? EDIT_PANE_FILESPEC : EDIT_PANE_SPELL_TEXT));
  call.result = AidResult::Consumed;
}

void fuzzyPattern(AidCall& call, KEYCODE) {
  fuzzy(call.s);
  call.result = AidResult::Consumed;
}

void otherPaneText(AidCall& call, KEYCODE) {
  otherPane(call.s);
  call.result = AidResult::Consumed;
}

void clipboard(AidCall& call, KEYCODE key) { call.result = clipboardKey(call.s, key); }

// Tab and its forms: by the field's kind they end the input, complete, cycle the case or the
// filter forms, or put in the cursor entry's name.
void tabAid(AidCall& call, KEYCODE key) {
  EditState& s = call.s;
  call.result = AidResult::Consumed;
  // A quick search field takes Tab without a change.
  if (isSearchField(s.kind)) return;
  // The treespec prompt completes and steps itself: its follow-mode field hands Tab back.
  if (s.kind == HIST_TREESPEC_EDIT || tabEnds(s)) {
    call.result = AidResult::End;
    call.endKey = key;
    return;
  }
  if (s.kind == HIST_TREESPEC) {
    if (key != KEY_CTRL_TAB) complete(s, key);
    return;
  }
  if (isCaseKind(s.kind)) {
    bool cameBack = false;
    bool blank = lastNonBlank(s) == 0;
    if ((s.cursor == 0 || s.kind == HIST_MACRO) && blank && !s.savedDefault.empty()) {
      setField(s, s.savedDefault);
      cameBack = true;
    }
    if (s.defaultState == 2) {
      s.defaultState = 0;
      doEnd(s, false);
    } else if (!cameBack) {
      changeCase(s, key);
    }
    return;
  }
  if (isFilterKind(s.kind)) {
    if (key != KEY_CTRL_TAB) tabForm(s, key);
    return;
  }
  if ((s.kind == HIST_EXECUTE || s.kind == HIST_QLIST) && key == KEY_TAB) {
    insertEntryName(s);
    return;
  }
  if (s.kind == HIST_BATCHMASK && key == KEY_TAB) {
    typeCharacter(s, u'\t');
    call.result = AidResult::Handled;
  }
}

bool inFilterField(const AidCall& call) { return isFilterKind(call.s.kind); }

constexpr KeyRow<AidCall> kTextAidKeys[] = {
    {KEY_F4, insertPaneText, {}, inFilterField},
    {KEY_F6, insertPaneText, {}, inFilterField},
    {KEY_F5, fuzzyPattern, {}, inFilterField},
    {KEY_F8, otherPaneText},
    {keyCtrlChar(u'V'), clipboard},
    {KEY_SHIFT_INSERT, clipboard},
    {KEY_SHIFT_INSERT_PAD, clipboard},
    {KEY_TAB, tabAid},
    {KEY_SHIFT_TAB, tabAid},
    {KEY_CTRL_TAB, tabAid},
};

const bool kTextAidsRegistered = registerKeyTable<AidCall>("line editor text aids", kTextAidKeys);

}  // namespace

bool textAidKey(AidCall& call) { return runKeyRow<AidCall>(kTextAidKeys, call, call.key); }

}  // namespace edit
