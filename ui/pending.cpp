// Placeholders for console-layer services whose real bodies arrive with the console layer. They
// keep their final signatures; until then nothing is drawn, errors print to standard error and
// are answered with Cancel, and busy mode is not shown.
#include <cstdio>
#include <cstdlib>

#include "core/model.h"  // the current pane lives with the model
#include "platform/wstr.h"
#include "ui/services.h"

void FatalOutOfMemory(const char* module, int line, const char* text) {
  std::fprintf(stderr, "\nFatal Memory error in module: %s at line: %d : %s\n", module, line, text);
  std::exit(-1);
}

KEYCODE ShowErrorTextW(int, const WCHAR* text) {
  std::fprintf(stderr, "Error: %s\n", wideToUtf8(text).c_str());
  return 13;
}

WCHAR gszErrorPath[1025];
int gnErrorQuiet = 0;

DWORD ReportError(WORD, DWORD code) {
  std::fprintf(stderr, "Error %u: %s\n", unsigned(code), wideToUtf8(gszErrorPath).c_str());
  gszErrorPath[0] = 0;
  return ANSWER_CANCEL;
}

void SelectPanel(WORD pane) { gwPane = pane; }

void SetBusy(int) {}
void ResetBusy() {}
void SetClockRunning(int) {}
int conRestore() { return 1; }
int conDrawScrollThumb(int, int, int, int) { return 1; }
void histSaveFile(int, const WCHAR*, int, int, int) {}
KEYCODE kbdGetKey(int, int) { return 13; }

KEYCODE gPendingKeys[256];
WORD gnPendingKeys = 0;

WORD gnRows = 0;
WORD gnCols = 0;
SHORT gsRowAdjust = 0;
SHORT gsColAdjust = 0;
WCHAR gwScrollTrack = 0x2502;
WCHAR gwScrollThumb = 0x2195;
WCHAR gwScrollFirst = 0x2193;
WCHAR gwScrollLast = 0x2191;
char gcThousands = ',';
WORD gwDateExtra = 0;
BOOL gfBeep = TRUE;
