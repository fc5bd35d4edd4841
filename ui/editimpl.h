// Shared inside the line editor only (not a public header): the state of one edit, the key codes
// it knows and the routines its files share.
#pragma once

#include <string>
#include <vector>

#include "ui/edit.h"

namespace edit {

// Key codes the editor dispatches on.
constexpr KEYCODE kBackspace = 0x08, kTab = 0x09, kLineFeed = 0x0A, kEnter = 0x0D, kEsc = 0x1B;
constexpr KEYCODE kShiftTab = 0x209, kCtrlTab = 0x409, kShiftEsc = 0x21B, kShiftEnter = 0x20D, kCtrlEnter = 0x40D;
constexpr KEYCODE kCtrlBackslash = 0x41C, kShiftF5 = 0x274, kCtrlF5 = 0x474, kShiftBackspace = 0x208;
constexpr KEYCODE kPgUp = 0x121, kPgDn = 0x122, kEnd = 0x123, kHome = 0x124, kLeft = 0x125, kUp = 0x126;
constexpr KEYCODE kRight = 0x127, kDown = 0x128, kInsert = 0x12D, kDelete = 0x12E;
constexpr KEYCODE kShiftInsert = 0x32D, kShiftInsertPad = 0x22D, kShiftDelete = 0x32E;
constexpr KEYCODE kCtrlInsert = 0x42D, kCtrlDelete = 0x42E, kCtrlEnd = 0x423, kCtrlHome = 0x424, kCtrlBackspace = 0x408;
constexpr KEYCODE kCtrlLeft = 0x425, kCtrlRight = 0x427, kCtrlShiftLeft = 0x625, kCtrlShiftRight = 0x627;
constexpr KEYCODE kAltUp = 0x826, kAltDot = 0x8BE, kAltLeftBracket = 0x8DB, kAltRightBracket = 0x8DD;
constexpr KEYCODE kCtrlC = 0x443, kCtrlV = 0x456, kCtrlX = 0x458;
constexpr KEYCODE kF1 = 0x170;
inline constexpr KEYCODE F(int n) { return kF1 + n - 1; }

inline bool isShiftHome(KEYCODE k) { return k == 0x224 || k == 0x324; }
inline bool isShiftEnd(KEYCODE k) { return k == 0x223 || k == 0x323; }
inline bool isShiftLeft(KEYCODE k) { return k == 0x225 || k == 0x325; }
inline bool isShiftRight(KEYCODE k) { return k == 0x227 || k == 0x327; }
inline bool isShiftMove(KEYCODE k) {
  return isShiftHome(k) || isShiftEnd(k) || isShiftLeft(k) || isShiftRight(k) || k == kCtrlShiftLeft ||
         k == kCtrlShiftRight;
}
inline bool isPaste(KEYCODE k) { return k == kCtrlV || k == kShiftInsert || k == kShiftInsertPad; }
inline bool isTabKey(KEYCODE k) { return k == kTab || k == kShiftTab || k == kCtrlTab; }
// F1 .. F12 as 1 .. 12, else 0.
inline int functionKeyNumber(KEYCODE k) { return k >= kF1 && k <= F(12) ? k - kF1 + 1 : 0; }

// The state of one call of EditInputLine.
struct EditState {
  // Arguments.
  WORD row = 0, col = 0;
  WCHAR* buffer = nullptr;
  char cls = 'x';
  WORD kind = 0;
  BYTE finishMode = 0;
  int singleKey = 0, offerDefault = 0, fkeyMask = 0;
  WORD helpTopic = 0;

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
  WORD savedInsert = 0;
  BYTE caseName = 0, caseExt = 0;
  int formCounter = 0, fuzzyCounter = 0, otherCounter = 0;
  int completionLength = 0;  // kind 25: the prefix of a completion series, 0 when none
  WORD queuedAtEntry = 0;
  bool defaultCameBack = false;

  int pos() const { return scroll + cursor; }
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
void beep();

// The editing keys (characters, moves, deletions); true when the key was one of them.
bool editingKey(EditState& s, KEYCODE key);
void deleteSelection(EditState& s);
bool wordMove(EditState& s, KEYCODE key);
void doHome(EditState& s, bool shift);
void doEnd(EditState& s, bool shift);
void typeCharacter(EditState& s, WCHAR c);
void buildDateTemplate(EditState& s);
void blankField(EditState& s);

// The aids: history and picker keys, clipboard keys, completion, Tab forms and case changes.
enum class AidResult { NotMine, Handled, Consumed, End };
// History, bookmark and picker keys. `*endKey` receives the result when the input ends.
AidResult historyKey(EditState& s, KEYCODE key, KEYCODE* endKey);
bool isHistoryKey(const EditState& s, KEYCODE key);
AidResult clipboardKey(EditState& s, KEYCODE key);
AidResult textAidKey(EditState& s, KEYCODE key, KEYCODE* endKey);
// Puts a chosen text (from a picker) into the field; returns the mode-mismatch result or 0.
KEYCODE putChosenText(EditState& s, const WCHAR* chosen, KEYCODE key);

}  // namespace edit
