// What the model, the settings readers and the tree operations use of the console layer: error
// reporting, busy mode, the questions and fatal stops, the pending-key stack and the screen
// settings that the option and colour files write; and the key readers' services that the
// console layer's own questions and prompts use until the key readers are built.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/questions.h"
#include "ui/screen.h"

void histSaveFile(int fExit, const WCHAR* currentPath, int batchKind, int fNoClearScreen, int fLast);

// ---- Key reading, hot spots and key bars (the key readers build them) ----
// The next key for a prompt: pushed keys, queued keys, then the keyboard (one busy level is ended
// for the wait); `upperCase` raises a to z.
KEYCODE kbdGetKey(int showCursor, int upperCase);
// Esc detection without waiting: 0, 27 or another key (queued for later unless peek-only).
KEYCODE kbdPoll(int peekOnly);
// The command loops' key reader: also the detail word (modifiers, or column << 16 | row of a
// mouse key).
KEYCODE kbdReadKeyEvent(int useQueues, DWORD* detail);
// The plain character of the last key read (0 for a command key).
extern KEYCODE gnLastTypedChar;
// The modifier key bar shown: 0 plain, 1 Ctrl, 2 Alt, 3 Shift.
extern WORD gwModifierBar;
// Set by the line editor while a masked field (a password) is edited: its keys are neither logged
// nor recorded.
extern int gfEditMasked;

// Keys that commands push for the next read (last pushed, first read).
extern KEYCODE gPendingKeys[256];
extern WORD gnPendingKeys;
// Macro playback: the macro's length, the passes still to play, and "an error ends the macro".
extern WORD gnMacroKeys;
extern WORD gnQueuedKeys;
extern int32_t gnMacroRepeat;
extern int gfMacroStopOnError;
// The keystroke log and the macro recording run; the recorder takes keys while either does.
extern int gfKeyLogOn;
extern int gfRecording;
int KeyLogRecorder(int operation, KEYCODE key, WORD state, const char* text);

// The screen area of one key label and the key a click on it gives; rows relative to gyCmd1
// (absolute in the error box's list).
struct HOTSPOT {
  WORD xFirst;
  WORD xLast;
  SHORT y;
  KEYCODE key;
};
// The error box's hot spots (absolute rows) and their count.
extern HOTSPOT gErrHotSpots[12];
extern WORD gnErrHotSpots;
// Draws a key label (FRAMES, its hot part in the hot-key colour) and registers its hot spot;
// returns the column two places after the label.
WORD uiPutKeyLabel(WORD row, WORD col, WORD hotOffset, WORD hotLength, KEYCODE key, const WCHAR* text);
// Drops the three hot-spot sets, blanking the three bottom rows with the flag.
int uiClearHotSpots(int blank);
void uiClearRowHotSpots(WORD row);
void uiPushHotSpots();
void uiPopHotSpots();
// Registers an error-box hot spot; width 0 empties the list.
void uiAddErrHotSpot(WORD row, WORD col, WORD width, KEYCODE key);
// Draws the key bar of the current screen for a modifier (0 plain, 1 Ctrl, 2 Alt, 3 Shift).
void ShowKeyBar(WORD modifier, int force);

// ---- Screen settings written when the option file is read ----
// Size (0 for a maximised dimension, with the adjustment in gsRowAdjust / gsColAdjust; 0x7FFF for
// the current size), scroll-bar glyphs, the thousands separator, four-digit years (2, else 0).
extern SHORT gsRowAdjust;
extern SHORT gsColAdjust;
extern WCHAR gwScrollTrack;
extern WCHAR gwScrollThumb;
extern WCHAR gwScrollFirst;
extern WCHAR gwScrollLast;
extern WORD gwDateExtra;
