// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include "platform/console.h"
#include "platform/wstr.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/neighbours.h"
#include "ui/screen.h"
#include "ui/services.h"

KEYCODE gPendingKeys[256];
WORD gnPendingKeys = 0;
KEYCODE gnLastTypedChar = 0;
WORD gwModifierBar = 0;
WORD gnMacroKeys = 0;
WORD gnQueuedKeys = 0;
int32_t gnMacroRepeat = 0;
int gfMacroStopOnError = 0;
int gfKeyLogOn = 0;
int gfRecording = 0;

// Placeholder: pushed keys, then the characters of key-down records (0x100 + the virtual key for
// keys without one); no macros, no mouse, no Alt+numpad.
KEYCODE kbdGetKey(int, int upperCase) {
  KEYCODE key = 0;
  if (gnPendingKeys) {
    key = gPendingKeys[--gnPendingKeys];
  } else {
    while (ghConIn && !key) {
      INPUT_RECORD r;
      DWORD n = 0;
      if (!ReadConsoleInputW(ghConIn, &r, 1, &n)) return 27;
      if (n && r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown)
        key = r.Event.KeyEvent.uChar.UnicodeChar ? r.Event.KeyEvent.uChar.UnicodeChar
                                                 : 0x100 + r.Event.KeyEvent.wVirtualKeyCode;
    }
  }
  if (upperCase && key >= 'a' && key <= 'z') key -= 32;
  return key;
}

// Placeholder: the command loops' reader takes pushed keys as kbdGetKey does, and answers Esc when
// none is left; no detail, no mouse.
KEYCODE kbdReadKeyEvent(int, DWORD* detail) {
  if (detail) *detail = 0;
  return gnPendingKeys ? gPendingKeys[--gnPendingKeys] : 27;
}

// Placeholder: an Esc key-down waiting first in the input is taken; nothing else is looked at.
KEYCODE kbdPoll(int peekOnly) {
  INPUT_RECORD r;
  DWORD n = 0;
  if (!ghConIn || !PeekConsoleInputW(ghConIn, &r, 1, &n) || n == 0) return 0;
  if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown && r.Event.KeyEvent.uChar.UnicodeChar == 27) {
    if (!peekOnly) FlushConsoleInputBuffer(ghConIn);
    return 27;
  }
  return 0;
}

// Placeholder: the keystroke log and the recorder are not built yet.
int KeyLogRecorder(int, KEYCODE, WORD, const char*) { return 0; }

HOTSPOT gErrHotSpots[12];
WORD gnErrHotSpots = 0;

// Placeholder: draws the label and its hot part; no hot spot is registered yet.
WORD uiPutKeyLabel(WORD row, WORD col, WORD hotOffset, WORD hotLength, KEYCODE, const WCHAR* text) {
  WORD length = WORD(wcslen(text));
  if (col + length > gnCols) return col;
  conPutTextW(row, col, text, gAttrFrames);
  if (hotLength) conSetAttrRun(row, WORD(col + hotOffset), gAttrHotKey, hotLength);
  return WORD(col + length + 2);
}

// Placeholder: blanks the rows with the flag; there are no sets yet.
int uiClearHotSpots(int blank) {
  if (blank) conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  return 0;
}
void uiClearRowHotSpots(WORD) {}
void uiPushHotSpots() {}
void uiPopHotSpots() {}

// Placeholder: the list is kept; nothing reads it yet.
void uiAddErrHotSpot(WORD row, WORD col, WORD width, KEYCODE key) {
  if (width == 0) {
    gnErrHotSpots = 0;
  } else if (gnErrHotSpots < 12) {
    gErrHotSpots[gnErrHotSpots++] = {col, WORD(col + width - 1), SHORT(row), key};
  }
}

// Placeholder: the key bars are not built yet.
void ShowKeyBar(WORD, int) {}

// Placeholder: the help file is not read yet; nothing is shown.
int ShowHelp(int) { return 999; }
int gfHelpOpen = 0;

// Placeholder: connections are not re-established until launching is built.
int ReconnectNetworkDrive(const WCHAR*, int, int) { return 0; }

SHORT gsRowAdjust = 0;
SHORT gsColAdjust = 0;
WCHAR gwScrollTrack = 0x2502;
WCHAR gwScrollThumb = 0x2195;
WCHAR gwScrollFirst = 0x2193;
WCHAR gwScrollLast = 0x2191;
WORD gwDateExtra = 0;
