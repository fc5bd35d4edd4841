// Inside the key reader: what its files (kbd_*.cpp, mouse.cpp) share. Not for use elsewhere.
#pragma once

#include "ui/keys.h"

namespace kbd {

// What reading the console gave a reader.
enum class Next {
  Record,        // a record to handle
  PasteDropped,  // a batch of a refused paste was read off: the reader gives back 0
};
// The next console record for a reader, with bracketed paste settled; blocks until one arrives.
Next nextRecord(INPUT_RECORD& record);
// Whether a paste is under way (its start read, its end not yet).
bool pasteUnderway();
// Reads off what waits of a refused paste, at most one batch, without blocking; a paste that
// is being typed is refused from here on.
void dropPasteNow();

// A window-size event: its size is remembered. The terminal reports every change of size at once,
// in order with the keys, so the command loops' reader takes a new size at its next read rather
// than at the next wake-up event.
void noteWindowSize(COORD size);
// A new size noticed while a prompt reads its keys (under kbdGetKey): the screen takes it at
// once, the prompt's three rows move to the new bottom and the windows redraw at their next
// read. KEY_REDRAW for a reader that draws the whole screen itself (gfPromptRedrawKey), else 0.
[[nodiscard]] KEYCODE resizeUnderPrompt();

// The translator's record of a console key event.
KEYEVENTREC keyOf(const KEY_EVENT_RECORD& event);
// The characters the layout gives for a key, kept in the translator's buffer; their count.
int layoutChars(const KEYEVENTREC& key);

// The key rules of the command loops for one key event: the key code (possibly 0), with the
// detail word; `*ignored` when the event means nothing and reading goes on.
[[nodiscard]] KEYCODE keyEventRules(const KEY_EVENT_RECORD& event, DWORD* detail, bool* ignored);

// Hands a key to the companion program: state letter '^' (Ctrl+Shift) or '~' (with Alt), the
// virtual key as the command byte, the current pane's cursor index.
void qaapHandOver(char stateLetter, BYTE command);
// The current pane's facts (all zero without a file list).
PANEFACTS paneFacts();

// Modifier tests on a control-key state.
inline bool shiftIn(DWORD state) { return state & SHIFT_PRESSED; }
inline bool ctrlIn(DWORD state) { return state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED); }
inline bool altIn(DWORD state) { return state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED); }

}  // namespace kbd
