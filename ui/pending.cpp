// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/pending.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "core/colors.h"
#include "platform/wstr.h"

#include <cstdio>
#include <cstdlib>

#include <string>

WCHAR gszErrorPath[1025];
ERRSKIPMEMORY gErrorSkipCodes;
WCHAR gchOperationDrive;
std::atomic<WORD> gBusyDepth{0};
std::atomic<int> gfBusy{0};
std::atomic<int> gfAbort{0};

// Placeholder: no box is shown yet; every report consumes the path and answers Cancel.
int ReportError(WCHAR, int) {
  gszErrorPath[0] = 0;
  return ERR_ANSWER_CANCEL;
}

// Placeholder: as ReportError.
int ErrorBox(WCHAR, int, bool) {
  gszErrorPath[0] = 0;
  return ERR_ANSWER_CANCEL;
}

// Placeholder: keeps the nesting depth and the busy flag only (no spinner, no Esc polling).
void SetBusy(int fBegin) {
  if (fBegin) {
    if (gBusyDepth++ == 0) gfAbort = 0;
    gfBusy = 1;
  } else if (gBusyDepth > 0 && --gBusyDepth == 0) {
    gfBusy = 0;
    gfAbort = 0;
  }
}

// Placeholder: shows the line and returns 0 without waiting for a key.
int ShowErrorText(int, const char* text) {
  std::string line = std::string("Error: ") + text;
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, line.c_str(), gAttrFrames);
  uiBeep();
  return 0;
}

// Placeholder: restores the console, prints the report and ends the process.
void FatalOutOfMemory(const char* module, int line, const char* text) {
  conRestore();
  std::fprintf(stderr, "\nFatal Memory error in module: %s at line: %d : %s\n", module, line, text);
  std::exit(-1);
}

// Placeholder: shows the text as ShowErrorText does and answers Enter.
KEYCODE ShowErrorTextW(int busy, const WCHAR* text) {
  ShowErrorText(busy, wideToUtf8(text).c_str());
  return 13;
}

int gnErrorQuiet = 0;

// Placeholder: busy mode keeps only its depth.
void ResetBusy() {
  gBusyDepth = 0;
  gfBusy = 0;
}
// Placeholder: there is no clock thread yet.
void SetClockRunning(int) {}
// Placeholder: no key reader yet; pushed keys are read (last pushed first), then every question
// is answered with Enter.
KEYCODE kbdGetKey(int, int) {
  gnLastTypedChar = 0;
  return gnPendingKeys ? gPendingKeys[--gnPendingKeys] : 13;
}

KEYCODE gPendingKeys[256];
WORD gnPendingKeys = 0;
KEYCODE gnLastTypedChar = 0;
WORD gnQueuedKeys = 0;

// Placeholder: no help file is shown yet.
int ShowHelp(WORD) { return 999; }
int gfHelpOpen = 0;

SHORT gsRowAdjust = 0;
SHORT gsColAdjust = 0;
WCHAR gwScrollTrack = 0x2502;
WCHAR gwScrollThumb = 0x2195;
WCHAR gwScrollFirst = 0x2193;
WCHAR gwScrollLast = 0x2191;
WORD gwDateExtra = 0;

// Placeholder: the command loops' reader takes pushed keys as kbdGetKey does, then Esc.
KEYCODE kbdReadKeyEvent(int, DWORD* detail) {
  if (detail) *detail = 0;
  gnLastTypedChar = 0;
  return gnPendingKeys ? gPendingKeys[--gnPendingKeys] : 27;
}

// Placeholder: the label is drawn with its hot letters, but no hot spot is registered yet.
WORD uiPutKeyLabel(WORD row, WORD col, int hotOffset, int hotLength, KEYCODE, const WCHAR* label) {
  int length = int(wcslen(label));
  if (col + length > gnCols) return col;
  conPutTextW(row, col, label, gAttrFrames);
  if (hotLength > 0) conSetAttrRun(row, WORD(col + hotOffset), gAttrHotKey, WORD(hotLength));
  return WORD(col + length + 2);
}

// Placeholders: there are no hot spots yet.
int uiClearHotSpots(int blank) {
  if (blank) conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  return 0;
}
void uiPushHotSpots() {}
void uiPopHotSpots() {}
WORD gwModifierBar = 0;

// Placeholder: Y, N or A (when allowed) from the next key; any other key answers Esc.
int AskYesNoAll(WORD, int allowAll) {
  KEYCODE key = kbdGetKey(0, 1);
  if (key >= 'a' && key <= 'z') key -= 32;
  return key == 'Y' || key == 'N' || (allowAll && key == 'A') ? key : 27;
}

// Placeholder: the standard hints of the prompts: "F3 Last", "History", "OK", "Esc Cancel".
WORD uiShowHistoryHints() {
  uiPutKeyLabel(gyMsg, 41, 0, 2, 0x172, u"F3 Last");
  uiPutKeyLabel(gyMsg, 50, 0, 1, 0x126, u"\u2191 History");
  uiPutKeyLabel(gyMsg, 61, 0, 3, 13, u"\u25C4\u2500\u2518 OK");
  return uiPutKeyLabel(gyMsg, 69, 0, 3, 27, u"Esc Cancel");
}
