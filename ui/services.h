// What the model, the settings readers and the tree operations use of the console layer: error
// reporting, busy mode, the pane switch, the fatal stops, the pending-key stack and the screen
// settings that the option and colour files write.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/screen.h"

using KEYCODE = int32_t;

// Error answers.

// Restores the console, prints "Fatal Memory error in module: %s at line: %d : %s", waits for a
// key and ends the process with -1.
[[noreturn]] void FatalOutOfMemory(const char* module, int line, const char* text);
// "Error: " and the text on the message row, a beep when beeps are on, a wait for a key; without
// a console "Error: %s" on standard output.
KEYCODE ShowErrorTextW(int busy, const WCHAR* text);
// Reports a Windows or program error for the path in gszErrorPath; returns the answer.
// While not 0 (and no tagged operation runs) error boxes answer Skip without showing anything.
extern int gnErrorQuiet;

void ResetBusy();
void SetClockRunning(int run);
void histSaveFile(int fExit, const WCHAR* currentPath, int batchKind, int fNoClearScreen, int fLast);
KEYCODE kbdGetKey(int showCursor, int upperCase);
// The command loops' key reader: also the detail word (modifiers, or column << 16 | row of a
// mouse key).
KEYCODE kbdReadKeyEvent(int useQueues, DWORD* detail);
// Draws a key label and registers its hot spot; returns the column of the next label.
WORD uiPutKeyLabel(WORD row, WORD col, int hotOffset, int hotLength, KEYCODE key, const WCHAR* label);
// Drops the hot spots of the three bottom rows; with the flag the rows are blanked too.
int uiClearHotSpots(int blank);
void uiPushHotSpots();
// "F3 Last", "History", "OK" and "Esc Cancel" on the message row; the column after the last.
WORD uiShowHistoryHints();
void uiPopHotSpots();
// The modifier key bar shown: 0 plain, 1 Ctrl, 2 Alt, 3 Shift.
extern WORD gwModifierBar;
// The answer labels after a question the caller wrote on `row`: 'Y', 'N', 'A' (with allowAll)
// or Esc.
int AskYesNoAll(WORD row, int allowAll);

// Keys that commands push for the next read (last pushed, first read).
extern KEYCODE gPendingKeys[256];
extern WORD gnPendingKeys;
// The plain character of the last key read (0 for a command key), and the keys a macro or
// type-ahead still holds.
extern KEYCODE gnLastTypedChar;
extern WORD gnQueuedKeys;
// Set by the line editor while a masked field (a password) is edited: its keys are not logged or
// recorded.
extern int gfEditMasked;

// Screen settings written when the option file is read: size (0 for a maximised dimension, with
// the adjustment in gsRowAdjust / gsColAdjust; 0x7FFF for the current size), scroll-bar glyphs,
// the thousands separator, four-digit years (2, else 0), beeps.
extern SHORT gsRowAdjust;
extern SHORT gsColAdjust;
extern WCHAR gwScrollTrack;
extern WCHAR gwScrollThumb;
extern WCHAR gwScrollFirst;
extern WCHAR gwScrollLast;
extern WORD gwDateExtra;
