// The input-line editor's frame: entry and the default answer, geometry and drawing, the key loop
// and its order of dispatch, ending and the write-back with the hand-off to the history.
#include "ui/edit.h"

#include <algorithm>
#include <cstring>

#include "settings/colors.h"
#include "settings/options.h"
#include "ui/editimpl.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keytable.h"
#include "ui/hooks.h"
#include "ui/services.h"
#include "ui/screen.h"
#include "platform/codepage.h"
#include "platform/wstr.h"

WORD gfInsertMode = 1;
EDITAIDS gEditAids = {};
WORD gwEditRememberedCursor = 0;

void uiForgetEditCursor() { gwEditRememberedCursor = 0; }
BYTE gbCaseModeName = 0;
BYTE gbCaseModeExt = 0;

void uiKeepCaseModes(BYTE name, BYTE ext) {
  gbCaseModeName = name;
  gbCaseModeExt = ext;
}
WORD gxEditField = 0;
int gfEditMasked = 0;

namespace edit {

void beep() { uiBeep(); }

int lastNonBlank(const EditState& s) {
  int n = s.capacity;
  while (n > 0 && (s.work[n - 1] == u' ' || s.work[n - 1] == 0)) --n;
  return n;
}

void placeCursor(EditState& s) {
  conSetCursorPos(s.row, WORD(s.col + s.cursor));
  conSetCursorMode(gfInsertMode ? 2 : 1);
}

void redraw(EditState& s) {
  std::vector<WCHAR> shown(size_t(s.width) + 2);
  // A masked answer shows every character it holds as '*', its blanks too.
  int typed = std::max(s.length, lastNonBlank(s)) - s.scroll;
  uiEditShowField(shown.data(), s.text() + s.scroll, s.width, s.row, s.col, s.cls, std::max(typed, 0));
  placeCursor(s);
}

void highlightSelection(EditState& s) {
  if (s.selStart < 0) return;
  int from = std::max(s.selStart - s.scroll, 0), to = std::min(s.selEnd - s.scroll, s.width);
  if (to > from) conSetAttrRun(s.row, WORD(s.col + from), gAttrBar, WORD(to - from));
}

void clearSelection(EditState& s) {
  if (s.selStart < 0) return;
  s.selStart = s.selEnd = s.selAnchor = -1;
  redraw(s);
}

void presetGivesWay(EditState& s) {
  s.presetOpen = false;
  s.defaultState = 0;
  std::fill(s.work.begin(), s.work.begin() + s.capacity, u' ');
  s.cursor = s.scroll = s.length = 0;
  s.selStart = s.selEnd = s.selAnchor = -1;
  redraw(s);
}

void cursorBehindText(EditState& s, int textLength) {
  s.length = textLength;
  if (!keepsTextInPlace(s.kind)) {
    int last = textLength;
    int offset = last - s.width + (s.width < s.capacity ? 1 : 0);
    s.scroll = std::max(offset, 0);
    // A full field at the screen's edge shows one character less, the cursor behind the last.
    if (last - s.scroll > s.lastCursorColumn()) s.scroll = last - s.lastCursorColumn();
  } else {
    s.scroll = 0;
  }
  s.cursor = std::max(std::min(textLength - s.scroll, s.lastCursorColumn()), 0);
  redraw(s);
}

}  // namespace edit

using namespace edit;

namespace {

// The edit that waits for a key, for the paste hook of the key readers.
EditState* gActive = nullptr;

// How many more characters the field takes: a bracketed paste is typed into it up to that.
int pasteRoom() {
  if (!gActive) return 0;
  const EditState& s = *gActive;
  int used = gfInsertMode && s.kind != HIST_DATETIME ? std::max(s.length, s.pos()) : s.pos();
  return std::max(s.capacity - used, 0);
}

bool isOneOf(WORD kind, std::initializer_list<WORD> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

// The default applies to these kinds always, and to the second list with the highlight option.
bool defaultApplies(const EditState& s, const WCHAR* text) {
  if (!s.offerDefault || std::u16string_view(text).find_first_not_of(u' ') == std::u16string_view::npos) return false;
  if (isOneOf(s.kind, {HIST_VOLNAME, HIST_ARCNAME, HIST_DIRNAME, HIST_FILENAME, HIST_FILESPEC, HIST_TARGET, HIST_MACRO,
                          HIST_DIRSPEC})) return true;
  return gConfig.fHighlightDefault && isOneOf(s.kind, {HIST_BATCHMASK, HIST_BATCHNAME, HIST_FILEPOS, HIST_DIRPOS, HIST_DESTPATH,
                                                         HIST_LINKDEST, HIST_DATETIME, HIST_BATCHLINE, HIST_OFFSET, HIST_SEARCH,
                                                         HIST_TREESPEC, HIST_COMPARE, HIST_SAVEFILE, HIST_REPEAT, HIST_QLIST,
                                                         HIST_QLOG, HIST_TOLERANCE});
}

void setWork(EditState& s, std::u16string_view text) {
  std::fill(s.work.begin(), s.work.end(), 0);
  for (int i = 0; i < s.capacity; ++i) s.work[i] = i < int(text.size()) ? text[i] : u' ';
}

// Entry: the search prefix, the work copy, the default and the cursor mark. Returns the cursor's
// text position.
int enter(EditState& s) {
  WCHAR* buf = s.buffer;
  if (s.kind == HIST_SEARCH && histIsModeChar(buf[0])) {
    if (!s.offerDefault || !gConfig.fHighlightDefault) {
      if (histApplySearchPrefix(buf, 0, 1) && s.searchModesChanged) s.searchModesChanged();
    } else {
      size_t n = wcslen(buf);
      std::memmove(buf, buf + 1, n * sizeof(WCHAR));
      buf[n - 1] = u' ';
      histStripSearchLabel(buf, 1);
    }
  }
  s.capacity = s.entryCapacity = int(wcslen(buf));
  s.work.assign(size_t(s.capacity) + 2, 0);

  if (defaultApplies(s, buf)) {
    s.savedDefault = buf;
    s.savedDefault.erase(s.savedDefault.find_last_not_of(u' ') + 1);
    for (int i = 0; i < s.capacity; ++i) buf[i] = u' ';
    buf[s.capacity] = 0;
    if (gConfig.fHighlightDefault && s.kind != HIST_SEARCH) {
      if (isFilterKind(s.kind))
        setWork(s, (s.fkeyMask & EDIT_REGEX_FIELD) ? u"" : u"*.*");
      else
        setWork(s, s.savedDefault);
      s.defaultState = 1;
    } else {
      setWork(s, u"");
      s.defaultState = 2;
    }
  } else {
    setWork(s, buf);
    if (s.kind == HIST_TARGET && s.offerDefault) {
      s.defaultState = 1;
      if (gConfig.fHighlightDefault) setWork(s, s.helpTopic == HELP_TOPIC_LINK_TAGGED ? u"*." : gfTaggedOperation ? u"*.*" : u"");
    }
  }
  if (isFilterKind(s.kind)) {
    s.formCounter = s.fuzzyCounter = s.otherCounter = 0;
  } else {
    s.caseName = gbCaseModeName;
    s.caseExt = gbCaseModeExt;
  }

  WCHAR* w = s.text();
  for (int i = s.capacity - 1; i >= 0; --i) {
    if (w[i] != 1) continue;
    if (s.kind == HIST_TREESPEC_EDIT) {
      w[i] = u' ';
      w[i + 1] = 0;
      s.capacity = i + 1;
    } else {
      w[i] = i == s.capacity - 1 ? 0 : u' ';
      if (!w[i]) s.capacity = i;  // the mark was the last character: the field ends there
    }
    return i;
  }
  return lastNonBlank(s);
}

void setGeometry(EditState& s, int c) {
  s.scroll = 0;
  if (c > gxLast - s.col - 1) {
    s.scroll = c + s.col - gnCols + 1;
    c = gnCols - s.col - 1;
  }
  s.length = c + s.scroll;
  bool wide = gnCols > 102 && !gUi.split;
  if (isSearchField(s.kind)) {
    std::u16string_view t(s.text(), size_t(s.capacity));
    size_t end = t.find_last_not_of(u' ') + 1;
    if (!s.offerDefault) {
      c = gwEditRememberedCursor;
    } else if (t.substr(0, end) == u"*.*") {
      c = 0;
    } else if (size_t star = t.substr(0, end).rfind(u'*'); star != std::u16string_view::npos) {
      // One left of the end, and back onto the last '*' (the panes keep no position to stay at).
      c = int(star);
    }
    s.scroll = 0;
  }
  if (s.kind == HIST_MENULINE) {
    s.width = std::max(int(gnCols) - (wide ? 27 : 6) - s.col, 1);
  } else if (s.kind == HIST_MENUITEM) {
    s.width = std::max(int(gnCols) - (wide ? 22 : 1) - s.col, 1);
  } else {
    s.width = s.col + s.capacity <= gxLast ? s.capacity : gnCols - s.col;
    if (s.kind == HIST_EXECUTE && !gConfig.fBriefHeadings) --s.width;
  }
  s.width = std::max(s.width, 1);
  if (s.kind == HIST_MENULINE) {
    c = gwEditRememberedCursor && !s.offerDefault && gwEditRememberedCursor <= lastNonBlank(s) ? gwEditRememberedCursor : 0;
    s.scroll = 0;
  }
  s.cursor = std::min(c, s.width);
}

// The path prompts whose text a typed '/' or '~' replaces as long as it is the caller's preset:
// the compare's second name (its highlighted default covers only the last component, else the
// preset is its folder), the treespec in Edit mode, the destination and link-target fields (their
// preset is shown plainly without the highlight option), the menu file's path (always shown
// plainly), and the treespec's following field while its caller says the preset is untouched (by
// the default flag, which that kind has no other use for). Typed after such a preset, a path of
// this system would only make a path of two halves (in the destination fields a folder below the
// preset, as '/' stands for '\' there). Such a field called again with the cursor mark holds the
// user's own text, which the edit goes on with.
bool hasOpenPreset(const EditState& s, bool continued) {
  if (isOneOf(s.kind, {HIST_DESTPATH, HIST_LINKDEST, HIST_MENUFILE})) return !continued;
  return s.kind == HIST_COMPARE || s.kind == HIST_TREESPEC || (s.kind == HIST_TREESPEC_EDIT && s.offerDefault);
}

// The first key on an open preset: '/' or '~' empties the field for the path it begins; a paste
// key leaves the preset open for the paste to decide by what it brings.
void firstKeyOnPreset(EditState& s, KEYCODE key) {
  if (isPaste(key)) return;
  s.presetOpen = false;
  if (key == u'/' || key == u'~') presetGivesWay(s);
}

int maskBitOf(KEYCODE key) {
  int n = functionKeyNumber(key);
  if (n >= 1 && n <= 9) return 1 << (n - 1);
  if (n == 11) return EDIT_FKEY_F11;
  if (n == 12) return EDIT_FKEY_F12;
  return 0;
}

// Enter in kinds 11 and 29: every '|'-separated part must be a valid name mask. A part that
// begins with a double quote (a regular-expression mask) holds its '|' up to its third quote, as
// the masks are split when they are applied; the count starts again with each part.
bool masksValid(EditState& s) {
  std::u16string text(s.text(), size_t(lastNonBlank(s)));
  int quotes = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == u'"') ++quotes;
    bool separator = i < text.size() && text[i] == u'|' && (text[start] != u'"' || quotes >= 3);
    if (i < text.size() && !separator) continue;
    std::u16string part = text.substr(start, i - start);
    part.erase(0, part.find_first_not_of(u' '));
    part.erase(part.find_last_not_of(u' ') + 1);
    if (gEditAids.checkNameMask && !gEditAids.checkNameMask(part.c_str())) return false;
    start = i + 1;
    quotes = 0;
  }
  return true;
}

// ---- The keys that end the input, as a key table ----

void endInput(AidCall& call, KEYCODE key) {
  call.result = AidResult::End;
  call.endKey = key;
}

// Enter ends the input once every name mask of kinds 11 and 29 is valid.
void enterKey(AidCall& call, KEYCODE key) {
  EditState& s = call.s;
  if ((s.kind == HIST_DIRNAME || s.kind == HIST_TARGET) && !masksValid(s))
    call.result = AidResult::Consumed;
  else
    endInput(call, key);
}

// The menu-line field ends with Up and Down and keeps its cursor column for the next line.
void menuLineStep(AidCall& call, KEYCODE key) {
  gwEditRememberedCursor = WORD(call.s.cursor);
  endInput(call, key);
}

// A function key of the caller's mask ends the input; F5 and F6 of a filter field in
// regular-expression mode otherwise do nothing.
void functionKey(AidCall& call, KEYCODE key) {
  if (call.s.fkeyMask & maskBitOf(key))
    endInput(call, key);
  else
    call.result = AidResult::Consumed;
}

bool notTreespecEdit(const AidCall& call) { return call.s.kind != HIST_TREESPEC_EDIT; }
bool isTreespec(const AidCall& call) { return call.s.kind == HIST_TREESPEC; }
bool isMenuLine(const AidCall& call) { return call.s.kind == HIST_MENULINE; }
bool inMask(const AidCall& call) { return (call.s.fkeyMask & maskBitOf(call.key)) != 0; }
bool inMaskOrRegexFilter(const AidCall& call) {
  return inMask(call) || (isFilterKind(call.s.kind) && (call.s.fkeyMask & EDIT_REGEX_FIELD));
}

constexpr KeyRow<AidCall> kEndKeys[] = {
    {KEY_ENTER, enterKey},
    {KEY_ESC, endInput},
    {KEY_SHIFT_ESC, endInput},
    {KEY_LINEFEED, endInput},
    {KEY_CTRL_ENTER, endInput},
    {KEY_SHIFT_ENTER, endInput},
    {KEY_CTRL_BACKSLASH, endInput, {}, notTreespecEdit},
    {KEY_SHIFT_F5, endInput, {}, isTreespec},
    {KEY_CTRL_F5, endInput, {}, isTreespec},
    {KEY_F1, functionKey, {}, inMask},
    {KEY_F2, functionKey, {}, inMask},
    {KEY_F3, functionKey, {}, inMask},
    {KEY_F4, functionKey, {}, inMask},
    {KEY_F5, functionKey, {}, inMaskOrRegexFilter},
    {KEY_F6, functionKey, {}, inMaskOrRegexFilter},
    {KEY_F7, functionKey, {}, inMask},
    {KEY_F8, functionKey, {}, inMask},
    {KEY_F9, functionKey, {}, inMask},
    {KEY_F11, functionKey, {}, inMask},
    {KEY_F12, functionKey, {}, inMask},
    {KEY_UP, menuLineStep, {}, isMenuLine},
    {KEY_DOWN, menuLineStep, {}, isMenuLine},
};

const bool kEndKeysRegistered = registerKeyTable<AidCall>("line editor end keys", kEndKeys);

}  // namespace

// Tab and its forms end the input in these kinds (kinds 11 and 29 only on an empty field or "*.*"
// during a tagged operation).
bool edit::tabEnds(EditState& s) {
  if (isOneOf(s.kind, {HIST_DESTPATH, HIST_LINKDEST, HIST_DATETIME, HIST_PRINTER, HIST_COMPARE})) return true;
  if (s.kind != HIST_DIRNAME && s.kind != HIST_TARGET) return false;
  std::u16string_view t(s.text(), size_t(lastNonBlank(s)));
  return t.empty() || (t == u"*.*" && gfTaggedOperation);
}

void edit::addToHistory(EditState& s, const WCHAR* text) {
  if (s.kind == HIST_SEARCH)
    histAddSearchItem(text);
  else
    histAddItem(s.kind, text);
}

namespace {

// Step 9: the text is finished, written back and handed to the history.
KEYCODE finish(EditState& s, KEYCODE key, bool writeBack) {
  if (s.defaultState == 1 && s.selStart >= 0) {
    s.selStart = s.selEnd = -1;
    redraw(s);
  }
  bool tabKey = isTabKey(key);
  if (key == KEY_ESC || (tabKey && !(key == KEY_TAB && s.kind == HIST_COMPARE))) writeBack = false;
  if (writeBack) {
    if ((s.kind == HIST_DIRNAME || s.kind == HIST_TARGET) && key == KEY_ENTER) {
      uiKeepCaseModes(s.caseName, s.caseExt);
    }
    int fn = functionKeyNumber(key);
    BYTE mode = s.finishMode;
    bool markKey = fn == 2 || fn == 3 || fn == 4 || fn == 5 || fn == 6 || fn == 8;
    if (markKey && !isOneOf(s.kind, {HIST_TREESPEC_EDIT, HIST_TREESPEC, HIST_TREESEARCH, HIST_FILESEARCH})) mode = 5;
    WCHAR* w = s.text();
    int last = lastNonBlank(s);
    switch (mode) {
      case 1: w[s.pos()] = 0; break;
      case 2: w[last] = 0; break;
      case 3: w[std::max(last, s.pos())] = 0; break;
      case 4: w[s.length] = 0; break;
      case 5: w[std::min(s.length, s.capacity)] = 1; break;
      default: break;
    }
    int n = int(wcslen(w));
    int end = n;
    while (end > 0 && w[end - 1] == u' ') --end;
    if ((s.kind == HIST_DIRNAME || s.kind == HIST_DESTPATH || s.kind == HIST_LINKDEST) && end >= 3 &&
        w[end - 1] == u'.' && w[end - 2] != u'.')
      std::memmove(&w[end - 1], &w[end], size_t(n - end + 1) * sizeof(WCHAR));
    if (s.kind == HIST_ATTRIB && end > 0 && (w[end - 1] == u'+' || w[end - 1] == u'-'))
      std::memmove(&w[end - 1], &w[end], size_t(n - end + 1) * sizeof(WCHAR));
    wcscpy(s.buffer, w);

    bool handOff = !isOneOf(s.kind, {HIST_TREESPEC_EDIT, HIST_MENULINE, HIST_TREESPEC, HIST_TREESEARCH, HIST_FILESEARCH, 0});
    if (isSearchField(s.kind)) gwEditRememberedCursor = WORD(s.cursor);
    if (fn == 2 || fn == 4 || fn == 5 || fn == 6 || fn == 8 || tabKey || (fn == 7 && s.kind == HIST_SEARCH))
      handOff = false;
    // A masked answer (a password) is never kept: not in the history, not in the keystroke log.
    if (s.cls == '*') handOff = false;
    if (handOff) {
      std::u16string text(s.buffer);
      std::erase(text, WCHAR(1));  // the cursor mark of finish mode 5 is no part of the answer
      text.erase(text.find_last_not_of(u' ') + 1);
      // The site field's text may hold a password: its dialog logs the display form itself.
      if (KeyLogOpen() && s.kind != HIST_FTPSITE && gCommandHooks.keyLogRecorder)
        gCommandHooks.keyLogRecorder(3, 0, 0, wideToUtf8(std::u16string_view(text).substr(0, HIST_MAX_TEXT)).c_str());
      bool add = true;
      if (gConfig.fAtOmitsHistory && !text.empty() && text[0] == u'@' &&
          isOneOf(s.kind, {HIST_ARCCMD, HIST_BATCHMASK, HIST_BATCHLINE, HIST_EXECUTE})) {
        size_t n2 = wcslen(s.buffer);
        std::memmove(s.buffer, s.buffer + 1, n2 * sizeof(WCHAR));
        add = false;
      }
      if (s.kind == HIST_TARGET && s.defaultState == 1) add = false;
      if (text.size() == 1 && !gConfig.fHistoryOneChar && s.kind != HIST_PAGELINES) add = false;
      if (isOneOf(s.kind, {HIST_DATETIME, HIST_FILESPEC, HIST_DIRSPEC}) || text == u"*.*") add = false;
      if (s.kind == HIST_MACRO && s.queuedAtEntry) add = false;
      if (add && !text.empty()) addToHistory(s, text.c_str());
    }
  }
  return key;
}

}  // namespace

BOOL uiEditShowField(WCHAR* work, const WCHAR* text, int width, WORD row, WORD col, char inputClass, int length) {
  int n = 0;
  while (n < width && text[n]) {
    work[n] = inputClass == '*' && n < length ? u'*' : text[n];
    ++n;
  }
  while (n < width) work[n++] = u' ';
  work[width] = 0;
  return conPutTextW(row, col, work, gAttrHotKey);
}

namespace {

// What a step of the key loop made of a key: read the next key, end the input with `key`, or hand
// `key` (perhaps changed) to the next step.
struct KeyOutcome {
  enum { Next, End, On } what;
  KEYCODE key;
};
constexpr KeyOutcome nextKey() { return {KeyOutcome::Next, 0}; }
constexpr KeyOutcome endWith(KEYCODE key) { return {KeyOutcome::End, key}; }
constexpr KeyOutcome goOn(KEYCODE key) { return {KeyOutcome::On, key}; }

// The editor's surroundings, taken over while it runs and put back when it ends.
struct EditScope {
  int masked;
  EditState* active;
  int (*pasteRoom)();
  ScreenState under;
};

// The screen the running line editor stands over (an editor opened from another keeps the first).
ScreenState gScreenUnderEditor = SCREEN_NONE;

// The field at entry: its work copy drawn, a default highlighted (in kind 27 only its last path
// component), the date template of kind 14 in overwrite mode.
void openField(EditState& s) {
  const bool continued = wcschr(s.buffer, 1) != nullptr;  // the cursor mark of an edit called again
  int c = enter(s);
  s.presetOpen = hasOpenPreset(s, continued);
  setGeometry(s, c);
  redraw(s);
  if (s.defaultState == 1) {
    int from = 0;
    if (s.kind == HIST_COMPARE) {
      std::u16string_view t(s.text(), size_t(s.pos()));
      size_t slash = t.rfind(u'\\');
      from = slash == std::u16string_view::npos ? 0 : int(slash) + 1;
    }
    s.selStart = from;
    s.selEnd = s.pos();
    if (s.selEnd > s.selStart) highlightSelection(s); else s.selStart = s.selEnd = -1;
  }
  if (s.kind == HIST_DATETIME) {
    buildDateTemplate(s);
    s.savedInsert = gfInsertMode;
    gfInsertMode = 0;
  }
}

// The editor becomes the active one: screen state, field column, masking of its keys, paste room.
EditScope takeOver(EditState& s) {
  const EditScope saved{gfEditMasked, gActive, gpfnPasteRoom, gScreenUnderEditor};
  if (gScreenState != SCREEN_LINE_EDITOR) gScreenUnderEditor = gScreenState;
  uiSetScreenState(SCREEN_LINE_EDITOR);
  gxEditField = s.col;
  // A site address may carry a password: its keys are kept out of the keystroke log and macros
  // as a masked field's are.
  gfEditMasked = s.cls == '*' || s.kind == HIST_FTPSITE;
  gActive = &s;
  gpfnPasteRoom = pasteRoom;
  placeCursor(s);
  return saved;
}

// The cursor hidden, insert mode and the surroundings as they were before the editor ran.
void releaseEditor(const EditState& s, const EditScope& saved, ScreenStateScope& shown) {
  conSetCursorMode(0);
  if (s.kind == HIST_DATETIME) gfInsertMode = s.savedInsert;
  shown.giveBack();
  gScreenUnderEditor = saved.under;
  gfEditMasked = saved.masked;
  gActive = saved.active;
  gpfnPasteRoom = saved.pasteRoom;
}

// The keys that end the input and the field's own aids (history, browser, ring...).
KeyOutcome endAndFieldKeys(EditState& s, KEYCODE key) {
  AidCall ending{s, key};
  if (runKeyRow<AidCall>(kEndKeys, ending, key)) return ending.result == AidResult::End ? endWith(ending.endKey) : nextKey();
  AidCall aid{s, key};
  if (!fieldAidKey(aid)) return goOn(key);
  if (aid.result == AidResult::End) return endWith(aid.endKey);
  if (aid.result == AidResult::Handled && s.singleKey) return endWith(key);
  if (aid.result != AidResult::NotMine) return nextKey();
  return goOn(aid.key);
}

// The keys that take the highlighted default as it stands, and those that only drop its highlight.
bool keepsDefault(KEYCODE key) { return key == KEY_END || key == KEY_RIGHT || isShiftRight(key) || key == KEY_CTRL_RIGHT; }
bool unhighlightsDefault(KEYCODE key) {
  return key == KEY_HOME || key == KEY_LEFT || key == KEY_INSERT || key == KEY_DELETE || key == KEY_BACKSPACE || isShiftHome(key) ||
         isShiftLeft(key) || isShiftEnd(key) || key == KEY_CTRL_LEFT || key == KEY_CTRL_SHIFT_LEFT || key == KEY_CTRL_SHIFT_RIGHT;
}

// The highlighted default set aside and the field emptied for what is typed.
void replaceDefault(EditState& s) {
  s.defaultState = 0;
  if (s.kind == HIST_DATETIME)
    blankField(s);
  else
    setWork(s, u"");
  s.cursor = s.scroll = 0;
  s.length = 0;
  s.selStart = s.selEnd = -1;
  redraw(s);
}

// A highlighted default: the first key decides its fate.
KeyOutcome defaultFirstKey(EditState& s, KEYCODE key, bool literal) {
  if (literal) {
    s.defaultState = 0;
    setWork(s, u"");
    s.cursor = s.scroll = s.length = 0;
    s.selStart = s.selEnd = -1;
    redraw(s);
    return goOn(key);
  }
  if (keepsDefault(key)) {
    s.defaultState = 0;
    s.selStart = s.selEnd = -1;
    redraw(s);
    if (key == KEY_END) cursorBehindText(s, lastNonBlank(s));
    return nextKey();
  }
  if (unhighlightsDefault(key)) {
    s.defaultState = 0;
    s.selStart = s.selEnd = -1;
    redraw(s);
  } else if (isTabKey(key)) {
    // Tab keeps the highlight state for its own handling.
  } else if (int fn = functionKeyNumber(key); fn >= 2) {
    bool kept = (isFilterKind(s.kind) && (fn == 4 || fn == 6)) || (fn == 8 && gUi.split);
    if (!kept) {
      beep();
      return nextKey();
    }
  } else if (s.kind == HIST_COMPARE) {
    s.defaultState = 0;  // the highlighted last component stays selected: a character replaces it
  } else {
    replaceDefault(s);
  }
  return goOn(key);
}

// A selection: moves keep it, some keys replace it, any other key drops it.
void selectionFirstKey(EditState& s, KEYCODE key, bool literal) {
  // Tab in a command-list field replaces the selection with the cursor entry's name, which only a
  // file list gives: without one the selection stays.
  const bool hasFileList = gEditAids.hasFileList && gEditAids.hasFileList();
  bool replaces = literal || (key >= 32 && key <= 255) || isPaste(key) || key == keyF(4) ||
                  (key == KEY_TAB && s.kind == HIST_QLIST && hasFileList);
  if (replaces) {
    deleteSelection(s);
  } else if (!isShiftMove(key) && key != KEY_DELETE && !isTabKey(key)) {
    clearSelection(s);
  }
}

// The aids that bring or reshape text (paste, case change, Tab forms, name insertion).
KeyOutcome textAidStep(EditState& s, KEYCODE key) {
  AidCall aid{s, key};
  if (!textAidKey(aid)) return goOn(key);
  if (aid.result == AidResult::End) return endWith(aid.endKey);
  if (aid.result == AidResult::NotMine) return goOn(key);
  if (!s.singleKey || (isTabKey(key) && isSearchField(s.kind))) return nextKey();
  // The treespec's following field gets its paste key back: a pasted path is walked whole, not
  // followed as typed.
  const bool keyBack = aid.result != AidResult::Consumed || (s.kind == HIST_TREESPEC_EDIT && isPaste(key));
  return endWith(keyBack ? key : 0);
}

// In single-key mode, the keys after which the input goes on instead of returning.
bool singleKeyGoesOn(const EditState& s, KEYCODE key) {
  return key == KEY_INSERT ||
         (isSearchField(s.kind) &&
          (key == KEY_HOME || key == KEY_END || key == KEY_LEFT || key == KEY_RIGHT || isShiftHome(key) || isShiftEnd(key) ||
           isShiftLeft(key) || isShiftRight(key) || key == KEY_CTRL_BACKSPACE || key == u':')) ||
         (s.kind == HIST_TREESPEC_EDIT && (key == KEY_HOME || key == KEY_END || key == KEY_LEFT || key == KEY_RIGHT));
}

// The plain editing keys: characters, moves and deletions; single-key mode returns after them.
KeyOutcome editingStep(EditState& s, KEYCODE key, bool literal) {
  if (key != KEY_TAB && key != KEY_SHIFT_TAB) s.completionLength = 0;
  bool handled = literal ? (typeCharacter(s, WCHAR(key)), true) : editingKey(s, key);
  if (!handled || !s.singleKey || singleKeyGoesOn(s, key)) return nextKey();
  return endWith(key);
}

// One key through the order of dispatch: end keys and field aids, an open preset, the
// highlighted default, the selection, the text aids, then the editing keys. A key typed as text
// (a character past the key codes) skips the aids.
KeyOutcome editOneKey(EditState& s, KEYCODE key) {
  const bool literal = key > 255 && key == gnLastTypedChar;
  if (key == 0) return s.singleKey ? endWith(0) : nextKey();
  KeyOutcome o = literal ? goOn(key) : endAndFieldKeys(s, key);
  if (o.what != KeyOutcome::On) return o;
  key = o.key;
  if (s.presetOpen) firstKeyOnPreset(s, key);
  if (s.defaultState == 1 && (o = defaultFirstKey(s, key, literal)).what != KeyOutcome::On) return o;
  if (s.selStart >= 0) selectionFirstKey(s, key, literal);
  if (!literal && (o = textAidStep(s, key)).what != KeyOutcome::On) return o;
  return editingStep(s, key, literal);
}

// Keys until one ends the input; its text is then finished and written back.
KEYCODE editKeys(EditState& s) {
  WORD cmd1 = gyCmd1;
  for (;;) {
    KEYCODE key = kbdGetKey(0, 0);
    s.steppedBefore = s.steppedOver;
    s.steppedOver = -1;
    // A new terminal size moved the prompt's rows to the new bottom: a field there moves along.
    if (gyCmd1 != cmd1) {
      if (s.row >= cmd1) s.row = WORD(s.row + gyCmd1 - cmd1);
      cmd1 = gyCmd1;
    }
    const KeyOutcome o = editOneKey(s, key);
    if (o.what == KeyOutcome::End) return finish(s, o.key, true);
  }
}

}  // namespace

WORD uiScreenUnderEditor() { return gScreenUnderEditor; }

KEYCODE EditInputLine(WORD row, WORD col, WCHAR* buffer, char inputClass, WORD kind, BYTE finishMode, int singleKey,
                      int offerDefault, int fkeyMask, WORD helpTopic, void (*searchModesChanged)()) {
  EditState s;
  s.row = row;
  s.col = col;
  s.buffer = buffer;
  s.cls = inputClass;
  s.kind = kind;
  s.finishMode = finishMode;
  s.singleKey = singleKey;
  s.offerDefault = offerDefault;
  s.fkeyMask = fkeyMask;
  s.searchModesChanged = searchModesChanged;
  s.helpTopic = helpTopic ? helpTopic : gScreenState == SCREEN_TREE ? HELP_TOPIC_TREE_PROMPTS : gScreenState == SCREEN_FILES ? HELP_TOPIC_FILE_WINDOW : 0;
  s.queuedAtEntry = gnQueuedKeys;
  openField(s);
  ScreenStateScope shown;
  const EditScope saved = takeOver(s);
  const KEYCODE result = editKeys(s);
  releaseEditor(s, saved, shown);
  return result;
}

KEYCODE EditInputLineOem(WORD row, WORD col, char* oemText, char inputClass, WORD kind, BYTE finishMode,
                         int offerDefault, int fkeyMask, WORD helpTopic) {
  WCHAR wide[1025 + 2] = {};
  int n = MultiByteToWideChar(CP_OEMCP, 0, oemText, int(strnlen(oemText, 1024)), wide, 1024);
  wide[std::max(n, 0)] = 0;
  KEYCODE key = EditInputLine(row, col, wide, inputClass, kind, finishMode, 0, offerDefault, fkeyMask, helpTopic);
  BOOL lossy = FALSE;
  int bytes = WideCharToMultiByte(CP_OEMCP, 0, wide, int(wcslen(wide)), oemText, 1024, "\xFA", &lossy);
  oemText[std::max(bytes, 0)] = 0;
  return key;
}
