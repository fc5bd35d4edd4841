// Shared inside the line editor only (not a public header): the state of one edit and the routines
// its files share.
#pragma once

#include <string>
#include <vector>

#include "ui/edit.h"
#include "ui/history.h"
#include "ui/screen.h"

namespace edit {

// Fields without a history and attribute fields keep their text in place; the others scroll to
// show the cursor, and from the archive-command kind up they also scroll while typing.
inline bool keepsTextInPlace(WORD kind) { return kind <= HIST_ATTRIB; }
inline bool scrollsWhileTyping(WORD kind) { return kind >= HIST_ARCCMD; }
// The filter prompts' fields and the quick searches' fields.
inline bool isFilterKind(WORD kind) { return kind == HIST_FILESPEC || kind == HIST_DIRSPEC; }
inline bool isSearchField(WORD kind) { return kind == HIST_TREESEARCH || kind == HIST_FILESEARCH; }

inline bool isShiftHome(KEYCODE k) { return k == KEY_SHIFT_HOME_PAD || k == KEY_SHIFT_HOME; }
inline bool isShiftEnd(KEYCODE k) { return k == KEY_SHIFT_END_PAD || k == KEY_SHIFT_END; }
inline bool isShiftLeft(KEYCODE k) { return k == KEY_SHIFT_LEFT_PAD || k == KEY_SHIFT_LEFT; }
inline bool isShiftRight(KEYCODE k) { return k == KEY_SHIFT_RIGHT_PAD || k == KEY_SHIFT_RIGHT; }
inline bool isShiftMove(KEYCODE k) {
  return isShiftHome(k) || isShiftEnd(k) || isShiftLeft(k) || isShiftRight(k) || k == KEY_CTRL_SHIFT_LEFT ||
         k == KEY_CTRL_SHIFT_RIGHT;
}
inline bool isPaste(KEYCODE k) { return k == keyCtrlChar(u'V') || k == KEY_SHIFT_INSERT || k == KEY_SHIFT_INSERT_PAD; }
inline bool isTabKey(KEYCODE k) { return k == KEY_TAB || k == KEY_SHIFT_TAB || k == KEY_CTRL_TAB; }
// F1 .. F12 as 1 .. 12, else 0.
inline int functionKeyNumber(KEYCODE k) { return k >= KEY_F1 && k <= keyF(12) ? k - KEY_F1 + 1 : 0; }

// The state of one call of EditInputLine.
struct EditState {
  // Arguments.
  WORD row = 0, col = 0;
  WCHAR* buffer = nullptr;
  char cls = 'x';
  WORD kind = HIST_NONE;
  BYTE finishMode = 0;
  int singleKey = 0, offerDefault = 0, fkeyMask = 0;
  WORD helpTopic = 0;
  void (*searchModesChanged)() = nullptr;  // a search field's modes changed

  std::vector<WCHAR> work;  // capacity + 2 characters, zero-filled
  int capacity = 0;
  int entryCapacity = 0;    // the buffer's length at entry (kind 4 never grows past it)
  int length = 0;           // up to the end of the typed text
  int cursor = 0;           // column inside the field
  int scroll = 0;           // first shown position
  int width = 0;            // shown width
  int selStart = -1, selEnd = -1, selAnchor = -1;
  int defaultState = 0;     // 0 none, 1 shown highlighted, 2 set aside
  std::u16string savedDefault;
  std::u16string dateTemplate;  // kind 14
  // Kind 14: where the cursor stepped over a separator of the template by itself after a typed
  // character, and that position as the key being handled found it (-1: none); the separator
  // typed next there is the one already stepped over.
  int steppedOver = -1, steppedBefore = -1;
  WORD savedInsert = 0;
  BYTE caseName = 0, caseExt = 0;
  int formCounter = 0, fuzzyCounter = 0, otherCounter = 0;
  int completionLength = 0;  // kind 25: the prefix of a completion series, 0 when none
  WORD queuedAtEntry = 0;
  bool defaultCameBack = false;
  // The field still holds the path its caller put there: a '/' or '~' typed first begins a path
  // of this system in its place (a path prompt whose preset would otherwise be typed into).
  bool presetOpen = false;

  int pos() const { return scroll + cursor; }
  // The cursor's last column: the one behind the last shown column only when that column is the
  // end of the capacity, where the cursor stands behind a full field and typing beeps, and the
  // screen has that column.
  int lastCursorColumn() const { return scroll + width >= capacity && col + width < gnCols ? width : width - 1; }
  WCHAR* text() { return work.data(); }
};

// Drawing.
void redraw(EditState& s);
void placeCursor(EditState& s);
void highlightSelection(EditState& s);
void clearSelection(EditState& s);
// Scrolls so that the last non-blank character shows (kinds 2 and up) and puts the cursor behind
// the text's end.
void cursorBehindText(EditState& s, int textLength);
int lastNonBlank(const EditState& s);
// An open preset gives way to a path of this system that its first key begins: the field is
// emptied, with no selection and no default left.
void presetGivesWay(EditState& s);
void beep();

// The editing keys (characters, moves, deletions); true when the key was one of them.
bool editingKey(EditState& s, KEYCODE key);
void deleteSelection(EditState& s);
void wordMove(EditState& s, KEYCODE key);
void doHome(EditState& s, bool shift);
void doEnd(EditState& s, bool shift);
void typeCharacter(EditState& s, WCHAR c);
void buildDateTemplate(EditState& s);
void blankField(EditState& s);

// The aids: history and picker keys, clipboard keys, completion, Tab forms and case changes. Each
// runs from a key table of the aids (a key's call carries the field and reports back through it).
enum class AidResult { NotMine, Handled, Consumed, End };
struct AidCall {
  EditState& s;
  KEYCODE key;                         // a command may hand the loop another key (a cut goes on as a deletion)
  AidResult result = AidResult::NotMine;
  KEYCODE endKey = 0;                  // the result when the input ends
};
// The field's own aid keys, before a highlighted default or a selection sees the key: storing the
// text in the history (Alt+Up), help, the history list, its bookmarks, the browser and the path
// ring, copying (Ctrl+Insert) and cutting (Shift+Delete). False when the key has no row here.
bool fieldAidKey(AidCall& call);
// The text aids, after the default and the selection had the key: the filter fields' pane texts
// and fuzzy patterns, the other pane's name, the clipboard letters and the Tab forms.
bool textAidKey(AidCall& call);
AidResult clipboardKey(EditState& s, KEYCODE key);
// Puts a chosen text (from a picker) into the field; returns the mode-mismatch result or 0.
[[nodiscard]] KEYCODE putChosenText(EditState& s, const WCHAR* chosen, KEYCODE key);
// Hands a finished text to the field's history list.
void addToHistory(EditState& s, const WCHAR* text);
// Tab and its forms end the input in some kinds.
bool tabEnds(EditState& s);

}  // namespace edit
