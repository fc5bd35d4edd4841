// The line editor's editing keys: moves, word moves and selections, deleting, typing with the
// character rules of the field's kind, and the date and time template.
#include <algorithm>
#include <array>
#include <cstring>
#include <cwctype>

#include "settings/colors.h"
#include "ui/editimpl.h"
#include "ui/history.h"
#include "ui/keytable.h"
#include "ui/services.h"
#include "ui/screen.h"
#include "platform/charcase.h"
#include "platform/wstr.h"

namespace edit {

namespace {

bool reachesEdge(const EditState& s) { return s.col + s.width >= gnCols; }
bool scrollsOnType(const EditState& s) { return scrollsWhileTyping(s.kind) || reachesEdge(s); }

bool isDateSeparator(WCHAR c) { return c == u':' || c == u'-'; }

// Extends or shrinks the selection after a Shift move from `oldPos`.
void shiftSelect(EditState& s, int oldPos) {
  if (s.selAnchor < 0) s.selAnchor = s.selStart >= 0 ? (oldPos == s.selStart ? s.selEnd : s.selStart) : oldPos;
  int p = s.pos();
  s.selStart = std::min(s.selAnchor, p);
  s.selEnd = std::max(s.selAnchor, p);
  if (s.selStart == s.selEnd) s.selStart = s.selEnd = -1;  // back at the anchor: nothing selected
  redraw(s);
  highlightSelection(s);
}

// After a range before the shown part was removed, the field shows its start again.
void showPosition(EditState& s, int start) {
  if (start >= s.scroll) {
    s.cursor = start - s.scroll;
  } else if (start < s.width) {
    s.scroll = 0;
    s.cursor = start;
  } else {
    s.cursor = s.width / 2;
    s.scroll = start - s.width / 2;
  }
}

void removeRange(EditState& s, int from, int to) {
  WCHAR* w = s.text();
  int n = to - from;
  std::memmove(w + from, w + to, size_t(s.capacity - to) * sizeof(WCHAR));
  for (int i = s.capacity - n; i < s.capacity; ++i) w[i] = u' ';
  s.length = std::max(s.length - n, from);
}

// The character rule of the kind: the character to type, or 0 to refuse it.
WCHAR applyRule(EditState& s, WCHAR c) {
  int pos = s.pos();
  switch (s.kind) {
    case HIST_ATTRIB: {
      WCHAR u = WCHAR(towupper(c));
      if (u == u'=') u = u'+';
      if (u == u'+' || u == u'-') return pos % 2 == 0 ? u : 0;
      if (pos % 2 == 0) return 0;
      if (std::u16string_view(u"ACEHIJRS").find(u) != std::u16string_view::npos) return u;
      if (std::u16string_view(u"OPTV").find(u) != std::u16string_view::npos && !gafDirEntries[gUi.pane]) return u;
      return 0;
    }
    case HIST_FILEPOS:
    case HIST_DIRPOS:
      if (c == u'+' || c == u'-') return pos == 0 ? c : 0;
      return c >= u'0' && c <= u'9' ? c : 0;
    case HIST_DATEADJUST: {
      WCHAR l = WCHAR(towlower(c));
      return (l >= u'0' && l <= u'9') || std::u16string_view(u"+-dehmnsy").find(l) != std::u16string_view::npos ? c : 0;
    }
    case HIST_TREESPEC_EDIT:
    case HIST_DESTPATH:
    case HIST_LINKDEST:
    case HIST_TREESPEC: {
      // A path of this system (one that begins with '/' or '~') keeps its slashes: the typed-path
      // resolver takes it as a host path. Elsewhere '/' stands for '\\'.
      const WCHAR first = pos > 0 ? s.text()[0] : c;
      if (c == u'/' && first != u'/' && first != u'~') c = u'\\';
      if (c == u'\\' && pos > 0 && s.work[pos - 1] == u'\\') return 0;
      return c;
    }
    case HIST_TARGET:
      if (c == u'\\' && std::u16string_view(s.text(), size_t(s.capacity)).find(u'"') == std::u16string_view::npos) return 0;
      return c;
    case HIST_DATETIME: {
      if (pos >= int(s.dateTemplate.size())) return 0;
      WCHAR t = s.dateTemplate[pos], l = WCHAR(towlower(c));
      switch (t) {
        case u'0': return (l >= u'0' && l <= u'9') || l == u' ' ? l : 0;
        case u'-': return l == u'-' || l == u'.' || l == u'/' ? u'-' : 0;
        case u':': return l == u':' ? l : 0;
        case u' ': return l == u' ' ? l : 0;
        case u'a': return l == u'a' || l == u'p' ? l : 0;
        case u'm': return l == u'm' ? l : 0;
        default: return 0;
      }
    }
    default: return c;
  }
}

// ':' in an incremental search field moves the cursor instead of typing.
void searchColon(EditState& s) {
  std::u16string_view t(s.text(), size_t(s.capacity));
  int pos = s.pos();
  size_t dot = t.rfind(u'.');
  size_t star = t.rfind(u'*');
  int to = pos;
  if (dot != std::u16string_view::npos && int(dot) < pos) {
    to = int(dot) > 0 && t[dot - 1] == u'*' ? int(dot) - 1 : int(dot);
  } else if (dot != std::u16string_view::npos && t.find(u'*', dot) == std::u16string_view::npos) {
    size_t blank = t.find(u' ', dot);
    to = blank == std::u16string_view::npos ? s.capacity : int(blank);
  } else if (star != std::u16string_view::npos) {
    to = int(star);
  }
  s.scroll = 0;
  s.cursor = std::min(to, s.width - 1);
  placeCursor(s);
}

void moveRightOne(EditState& s) {
  if (s.cursor < s.width - 1) {
    ++s.cursor;
  } else if (scrollsOnType(s)) {
    ++s.scroll;
  } else if (s.cursor < s.lastCursorColumn()) {
    ++s.cursor;
  }
}

}  // namespace

void blankField(EditState& s) {
  WCHAR* w = s.text();
  for (int i = 0; i < s.capacity; ++i) {
    WCHAR t = s.kind == HIST_DATETIME && i < int(s.dateTemplate.size()) ? s.dateTemplate[i] : u' ';
    w[i] = t == u':' || t == u'-' || t == u'm' ? t : u' ';
  }
  s.length = 0;
}

void buildDateTemplate(EditState& s) {
  int format = gwDateFormat.load();
  s.dateTemplate = format <= 2 ? u"00-00-00 " : format <= 4 ? u"00-00-0000 " : u"0000-00-00 ";
  s.dateTemplate += u"00:00:00";
  if (gf12HourClock) s.dateTemplate += u" am";
}

void deleteSelection(EditState& s) {
  if (s.selStart < 0) return;
  int from = s.selStart, to = s.selEnd;
  s.selStart = s.selEnd = s.selAnchor = -1;
  removeRange(s, from, to);
  showPosition(s, from);
  redraw(s);
}

void doHome(EditState& s, bool shift) {
  int old = s.pos();
  if (s.cursor == 0 && s.scroll == 0) {
    beep();
  } else {
    s.cursor = s.scroll = 0;
    redraw(s);
  }
  if (shift) shiftSelect(s, old);
}

void doEnd(EditState& s, bool shift) {
  int old = s.pos();
  int end = std::max(s.length, 0);
  if (old == end) {
    beep();
    if (shift) shiftSelect(s, old);
    return;
  }
  if (scrollsWhileTyping(s.kind) && end >= s.width) {
    s.scroll = end - s.width + 1;
    s.cursor = s.width - 1;
  } else {
    if (end - s.scroll >= s.width) s.scroll = end - s.width + 1;
    if (end < s.scroll) s.scroll = 0;
    s.cursor = end - s.scroll;
  }
  redraw(s);
  if (scrollsWhileTyping(s.kind) || s.col + s.cursor >= gxLast - 1) conPutTextW(s.row, WORD(s.col + s.cursor), u" ", gAttrHotKey);
  placeCursor(s);
  if (shift) shiftSelect(s, old);
}

void wordMove(EditState& s, KEYCODE key) {
  bool left = key == KEY_CTRL_LEFT || key == KEY_CTRL_SHIFT_LEFT;
  bool shift = key == KEY_CTRL_SHIFT_LEFT || key == KEY_CTRL_SHIFT_RIGHT;
  int old = s.pos();
  const WCHAR* w = s.text();
  if (left) {
    constexpr std::u16string_view kDelims = u" ,./\\_";
    int i = old - 1;
    while (i >= 0 && kDelims.find(w[i]) != std::u16string_view::npos) --i;
    while (i >= 0 && kDelims.find(w[i]) == std::u16string_view::npos) --i;
    if (i < 0) {
      bool scrolled = s.scroll != 0;
      s.cursor = s.scroll = 0;
      if (scrolled) redraw(s);
    } else {
      int start = i + 1;
      if (start > s.scroll) {
        s.cursor = start - s.scroll;
      } else if (start - s.cursor >= 0) {
        s.scroll = start - s.cursor;
        redraw(s);
      } else {
        s.scroll = 0;
        s.cursor = start;
        redraw(s);
      }
    }
  } else {
    constexpr std::u16string_view kDelims = u" .,_\\/?:<|>*";
    int last = lastNonBlank(s);
    int i = old + 1;
    while (i < last && kDelims.find(w[i]) == std::u16string_view::npos) ++i;
    while (i < last && kDelims.find(w[i]) != std::u16string_view::npos) ++i;
    i = std::min(i, last);
    if (i > old) {
      if (i - s.scroll < s.width - 1) {
        s.cursor = i - s.scroll;
      } else {
        s.scroll = i - s.cursor;
        redraw(s);
      }
    }
  }
  placeCursor(s);
  if (shift) shiftSelect(s, old);
}

void typeCharacter(EditState& s, WCHAR c) {
  if (s.cls == 'X' || s.cls == 'A') c = WCHAR(towupper(c));
  if (isSearchField(s.kind)) {
    if (c == u':') {
      searchColon(s);
      return;
    }
    if (c == u'"') return;
    if (c < 32 || std::u16string_view(u"<>?\\|").find(c) != std::u16string_view::npos) {
      beep();
      return;
    }
  }
  if (s.kind == HIST_DATETIME && s.steppedBefore >= 0 && s.steppedBefore == s.pos() && s.pos() > 0 &&
      s.pos() <= int(s.dateTemplate.size())) {
    // The separator the cursor has just stepped over, typed as well: already in place.
    const WCHAR typed = c == u'.' || c == u'/' ? u'-' : c;
    if (typed == s.dateTemplate[size_t(s.pos() - 1)]) return;
  }
  c = applyRule(s, c);
  if (!c || s.pos() >= s.capacity) {
    beep();
    return;
  }
  WCHAR* w = s.text();
  int pos = s.pos();
  if (gfInsertMode && s.kind != HIST_DATETIME) {
    std::memmove(w + pos + 1, w + pos, size_t(s.capacity - pos - 1) * sizeof(WCHAR));
    w[pos] = c;
    moveRightOne(s);
    s.length = std::min(std::max(s.length, pos) + 1, s.capacity);
    redraw(s);
    return;
  }
  w[pos] = c;
  if (s.cursor >= s.width - 1 && scrollsOnType(s)) {
    ++s.scroll;
    redraw(s);
  } else {
    conSetCursorPos(s.row, WORD(s.col + s.cursor));
    conEchoChar(s.cls == '*' ? u'*' : c, gAttrHotKey);
    if (s.cursor < s.lastCursorColumn()) ++s.cursor;
    if (s.kind == HIST_DATETIME && gnPendingKeys == 0) {
      int p = s.pos();
      if (p < int(s.dateTemplate.size()) && (isDateSeparator(s.dateTemplate[p]) || s.dateTemplate[p] == u' ') &&
          s.cursor < s.width - 1) {
        ++s.cursor;
        s.steppedOver = s.pos();
      }
    }
  }
  s.length = std::max(s.length, pos + 1);
  placeCursor(s);
}

namespace {

// ---- The editing keys, as the editor's key table ----

bool isTreespecEdit(const EditState& s) { return s.kind == HIST_TREESPEC_EDIT; }
bool searchOrDate(const EditState& s) { return isSearchField(s.kind) || s.kind == HIST_DATETIME; }

// Home and End (with Shift: selecting); the Treespec edit field keeps its cursor.
void homeKey(EditState& s, KEYCODE key) {
  if (!isTreespecEdit(s)) doHome(s, key != KEY_HOME);
}

void endKey(EditState& s, KEYCODE key) {
  if (!isTreespecEdit(s)) doEnd(s, key != KEY_END);
}

void leftKey(EditState& s, KEYCODE key) {
  if (isTreespecEdit(s)) return;
  int old = s.pos();
  if (s.cursor > 0) {
    --s.cursor;
    if (s.kind == HIST_DATETIME && s.cursor > 0 && isDateSeparator(s.work[s.pos()])) --s.cursor;
    placeCursor(s);
  } else if (s.scroll > 0) {
    --s.scroll;
    redraw(s);
  } else {
    beep();
  }
  if (key != KEY_LEFT) shiftSelect(s, old);
}

void rightKey(EditState& s, KEYCODE key) {
  if (isTreespecEdit(s)) return;
  int old = s.pos();
  if (old >= s.length) {
    beep();
  } else if (s.cursor < s.width - 1) {
    ++s.cursor;
    if (s.kind == HIST_DATETIME && s.cursor < s.width - 1 && isDateSeparator(s.work[s.pos()])) ++s.cursor;
    placeCursor(s);
  } else if (keepsTextInPlace(s.kind) && !reachesEdge(s)) {
    beep();
  } else {
    ++s.scroll;
    redraw(s);
  }
  if (key != KEY_RIGHT) shiftSelect(s, old);
}

void backspaceKey(EditState& s, KEYCODE) {
  WCHAR* w = s.text();
  int pos = s.pos();
  if (pos == 0) {
    beep();
    return;
  }
  if (s.kind == HIST_DATETIME) {
    int p = pos - 1;
    while (p > 0 && (isDateSeparator(w[p]) || w[p] == u'm')) --p;
    w[p] = u' ';
    s.cursor = p - s.scroll;
    if (s.cursor < 0) s.scroll = p, s.cursor = 0;
    redraw(s);
    return;
  }
  removeRange(s, pos - 1, pos);
  if (s.scroll > 0)
    --s.scroll;
  else
    --s.cursor;
  redraw(s);
}

void deleteKey(EditState& s, KEYCODE) {
  WCHAR* w = s.text();
  int pos = s.pos();
  if (s.kind == HIST_DATETIME) {
    if (pos < s.capacity && !isDateSeparator(w[pos])) w[pos] = u' ';
    // Before a separator the cursor goes on over it to the next digit's place: it never rests on
    // a separator, where nothing can be typed.
    if (pos + 2 < s.capacity && isDateSeparator(w[pos + 1]) && s.cursor + 2 < s.width) s.cursor += 2;
    redraw(s);
    return;
  }
  if (s.selStart >= 0) {
    int from = s.selStart, to = s.selEnd;
    bool atEnd = pos == to;
    s.selStart = s.selEnd = s.selAnchor = -1;
    removeRange(s, from, to);
    if (atEnd && from < s.scroll)
      showPosition(s, from);
    else
      showPosition(s, std::min(pos, from));
    redraw(s);
    return;
  }
  if (pos >= s.capacity) return;
  bool moved = false;
  for (int i = pos + 1; i < s.capacity; ++i)
    if (w[i] != u' ') moved = true;
  std::memmove(w + pos, w + pos + 1, size_t(s.capacity - pos - 1) * sizeof(WCHAR));
  w[s.capacity - 1] = u' ';
  if (moved && s.length > pos) --s.length;
  redraw(s);
}

void insertKey(EditState& s, KEYCODE) {
  if (s.kind == HIST_DATETIME) return;
  gfInsertMode = !gfInsertMode;
  placeCursor(s);
}

// Ctrl+End and Ctrl+Delete blank the text from the cursor on.
void clearToEnd(EditState& s, KEYCODE) {
  if (searchOrDate(s)) return;
  WCHAR* w = s.text();
  for (int i = s.pos(); i < s.capacity; ++i) w[i] = u' ';
  s.length = s.pos();
  redraw(s);
}

// Ctrl+Home removes the text before the cursor.
void clearToStart(EditState& s, KEYCODE) {
  if (searchOrDate(s) || s.cursor == 0) return;
  removeRange(s, 0, s.pos());
  s.cursor = s.scroll = 0;
  redraw(s);
}

// Ctrl+Backspace empties the field (a search field keeps "*.*").
void clearField(EditState& s, KEYCODE) {
  WCHAR* w = s.text();
  blankField(s);
  if (isSearchField(s.kind)) {
    std::memcpy(w, u"*.*", 3 * sizeof(WCHAR));
    s.length = 3;
  }
  s.cursor = s.scroll = 0;
  redraw(s);
}

// Alt+. types "*.*".
void typeAllFiles(EditState& s, KEYCODE) {
  bool fourth = isTreespecEdit(s);
  WCHAR* w = s.text();
  int pos = s.pos();
  if (gfInsertMode && !fourth && pos < s.capacity)
    std::memmove(w + pos + 3, w + pos, size_t(std::max(s.capacity - pos - 3, 0)) * sizeof(WCHAR));
  for (int i = 0; i < 3 && pos + i < s.capacity; ++i) {
    w[pos + i] = u"*.*"[i];
    moveRightOne(s);
  }
  if (gfInsertMode) s.length = std::min(s.length + 3, s.capacity - (fourth ? 1 : 0));
  if (s.pos() > s.length) s.length = s.pos();
  redraw(s);
}

// Ctrl+Left and Ctrl+Right (with Shift: selecting) move by words in a field that scrolls.
bool movesByWords(const EditState& s) { return !s.singleKey && !keepsTextInPlace(s.kind); }

// PgDn and PgUp step a quick search to its next or previous match: the search field hands them back.
void handBack(EditState&, KEYCODE) {}
bool isQuickSearch(const EditState& s) { return isSearchField(s.kind); }

// Alt+[ and Alt+] type the two pointer characters.
void typePointer(EditState& s, KEYCODE key) { typeCharacter(s, key == KEY_ALT_LEFT_BRACKET ? 0x25C4 : 0x25BA); }

constexpr KeyRow<EditState> kEditingKeys[] = {
    {KEY_HOME, homeKey},           {KEY_SHIFT_HOME, homeKey},     {KEY_SHIFT_HOME_PAD, homeKey},
    {KEY_END, endKey},             {KEY_SHIFT_END, endKey},       {KEY_SHIFT_END_PAD, endKey},
    {KEY_LEFT, leftKey},           {KEY_SHIFT_LEFT, leftKey},     {KEY_SHIFT_LEFT_PAD, leftKey},
    {KEY_RIGHT, rightKey},         {KEY_SHIFT_RIGHT, rightKey},   {KEY_SHIFT_RIGHT_PAD, rightKey},
    {KEY_BACKSPACE, backspaceKey}, {KEY_DELETE, deleteKey},       {KEY_INSERT, insertKey},
    {KEY_CTRL_END, clearToEnd},    {KEY_CTRL_DELETE, clearToEnd}, {KEY_CTRL_HOME, clearToStart},
    {KEY_CTRL_BACKSPACE, clearField}, {KEY_ALT_DOT, typeAllFiles},
    {KEY_ALT_LEFT_BRACKET, typePointer}, {KEY_ALT_RIGHT_BRACKET, typePointer},
    {KEY_CTRL_LEFT, wordMove, {}, movesByWords},       {KEY_CTRL_RIGHT, wordMove, {}, movesByWords},
    {KEY_CTRL_SHIFT_LEFT, wordMove, {}, movesByWords}, {KEY_CTRL_SHIFT_RIGHT, wordMove, {}, movesByWords},
    {KEY_PGDN, handBack, {}, isQuickSearch},          {KEY_PGUP, handBack, {}, isQuickSearch},
};

const bool kKeysRegistered = registerKeyTable<EditState>("line editor", kEditingKeys);

}  // namespace

namespace {

// ---- Typing, as a key table ----

// A character of the printable range is typed with the field's character rules.
void typeKey(EditState& s, KEYCODE key) { typeCharacter(s, WCHAR(key)); }

// A control character is typed in a batch mask only; elsewhere it beeps.
void controlCharacter(EditState& s, KEYCODE key) {
  if (s.kind == HIST_BATCHMASK)
    typeCharacter(s, WCHAR(key));
  else
    beep();
}

// A function key or Shift+Backspace that no earlier stage took does nothing.
void ignoreKey(EditState&, KEYCODE) {}

static_assert(KEY_SHIFT_F12 - KEY_SHIFT_F1 == 11 && KEY_ALT_F12 - KEY_ALT_F1 == 11, "function keys are consecutive");

// Backspace is an editing key; every other code below 256 is typed.
constexpr KEYCODE kFirstCharacter = 32, kLastCharacter = 255;
constexpr size_t kTypedRows = size_t(kLastCharacter) - 1;  // codes 1 .. 255 without Backspace
constexpr size_t kIgnoredRows = 3 * 12 + 1;

constexpr auto kTypingKeys = [] {
  std::array<KeyRow<EditState>, kTypedRows + kIgnoredRows> rows{};
  size_t n = 0;
  for (KEYCODE key = 1; key <= kLastCharacter; ++key)
    if (key != KEY_BACKSPACE) rows[n++] = {key, key < kFirstCharacter ? controlCharacter : typeKey};
  for (int f = 1; f <= 12; ++f) {
    rows[n++] = {keyF(f), ignoreKey};
    rows[n++] = {keyShiftF(f), ignoreKey};
    rows[n++] = {KEYCODE(KEY_ALT_F1 + f - 1), ignoreKey};
  }
  rows[n++] = {KEY_SHIFT_BACKSPACE, ignoreKey};
  return rows;
}();
static_assert(kTypingKeys.back().key == KEY_SHIFT_BACKSPACE, "every row of the typing keys is filled");

const bool kTypingRegistered = registerKeyTable<EditState>("line editor typing", kTypingKeys);

}  // namespace

bool editingKey(EditState& s, KEYCODE key) {
  if (runKeyRow<EditState>(kEditingKeys, s, key) || runKeyRow<EditState>(kTypingKeys, s, key)) return true;
  // The other Ctrl and Alt keys up to Alt+Down are command keys that no stage took: ignored. Any
  // other code above 255 is not a character either and goes back to the caller.
  return key >= keyCtrl(VK_PRIOR) && key <= KEY_ALT_DOWN;
}

}  // namespace edit
