// Temporary bodies of services that later work builds; each is replaced when the real one lands.
// The function bodies are weak, so that a test program may put its own stand-ins in their place.
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/neighbours.h"
#include "ui/pending.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "platform/wstr.h"

#include <cstdio>
#include <cstdlib>

#include <string>
#include "ui/progress.h"
#include "ui/questions.h"

WCHAR gszErrorPath[1025];
WCHAR gchOperationDrive;
std::atomic<int> gfTaggedOperation{0};
std::atomic<WORD> gBusyDepth{0};
std::atomic<int> gfBusy{0};
std::atomic<int> gfAbort{0};

// Placeholder: no box is shown yet; every report consumes the path and answers Cancel.
[[gnu::weak]] int ReportError(WCHAR, int) {
  gszErrorPath[0] = 0;
  return ERR_ANSWER_CANCEL;
}

// Placeholder: as ReportError.
[[gnu::weak]] int ErrorBox(WCHAR, int, bool) {
  gszErrorPath[0] = 0;
  return ERR_ANSWER_CANCEL;
}

// Placeholder: keeps the nesting depth and the busy flag only (no spinner, no Esc polling).
[[gnu::weak]] void SetBusy(int fBegin) {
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
// Placeholder: the history file is not written yet.
void histSaveFile(int, const WCHAR*, int, int, int) {}

SHORT gsRowAdjust = 0;
SHORT gsColAdjust = 0;
WCHAR gwScrollTrack = 0x2502;
WCHAR gwScrollThumb = 0x2195;
WCHAR gwScrollFirst = 0x2193;
WCHAR gwScrollLast = 0x2191;
WORD gwDateExtra = 0;
// Placeholder: no progress line is drawn yet.
[[gnu::weak]] void ShowProgress(int, LONGLONG) {}

// Placeholder: there is no estimator yet.
[[gnu::weak]] void RestartProgressTimer() {}

// Placeholder: no question can be asked yet; a raised abort flag cancels.
[[gnu::weak]] int AskCancelOrSkip() { return gfAbort ? ERR_ANSWER_CANCEL : 0; }

// Placeholder: no question can be asked yet; answers Esc.
[[gnu::weak]] int uiAskCopyUnencrypted() { return 27; }

// Placeholder: as uiAskCopyUnencrypted.
[[gnu::weak]] int uiAskCopyDecrypted() { return 27; }

// Placeholder: volumes here never hold encrypted files (their flags never carry the encryption
// bit), so this is also what the real test answers.
[[gnu::weak]] int VolumeSupportsEncryption(const WCHAR*) { return 0; }

// ---- Later console services ----

// Placeholder: the three hints as the question lines draw them.
[[gnu::weak]] void uiShowNoYesHints() {
  uiPutKeyLabel(gyMsg, 58, 1, 1, u'n', u"[No]");
  uiPutKeyLabel(gyMsg, 64, 0, 1, u'y', u"Yes");
  uiPutKeyLabel(gyMsg, 69, 0, 3, KEY_ESC, u"Esc Cancel");
}
// Placeholder state of the line editor and the history window (not built yet).
WORD gxEditField = 0;
int gfHistWindowOpen = 0;
WORD gwHistKind = 0;
WORD gyHistKeyLine = 0;
WORD gxHistLeft = 0;
// Placeholder: the history window's own bars are not drawn yet.
[[gnu::weak]] void histDrawWindowKeyBar() {}
[[gnu::weak]] void histDrawWindowAltKeyBar() {}

// ---- Neighbouring layers (ui/neighbours.h) ----

// Placeholder: no companion program is served yet.
int gfQaapActive = 0;
[[gnu::weak]] int QaapExchange(int, char, char, BYTE, int, const WCHAR*) { return 0; }
[[gnu::weak]] int QaapWantsWheel() { return 0; }
// Placeholder: keeps only the recording flag; nothing is written.
int gfKeyRecording = 0;
int gfKeyLogOpen = 0;
[[gnu::weak]] int KeyLogRecorder(int operation, KEYCODE, DWORD, const char*) {
  if (operation == 1) gfKeyRecording = 1;
  if (operation == 5) gfKeyRecording = 0;
  return 0;
}
// Placeholder: no macro prompt yet.
[[gnu::weak]] int MacroPrompt(int) { return 0; }
// Placeholder: no viewer or compare yet; their bars draw nothing.
WORD gwViewerMarkRow = 0;
int gfViewerHexEdit = 0;
int gfViewerActive = 0;
[[gnu::weak]] void vwDrawKeyBar() {}
[[gnu::weak]] void vwDrawCtrlKeyBar() {}
[[gnu::weak]] void vwDrawAltKeyBar() {}
[[gnu::weak]] void vwDrawShiftKeyBar() {}
[[gnu::weak]] void lfcDrawKeyBar(int) {}
// Placeholder: no archive windows yet.
ARCHIVERDEF* gpArchiverCurrent = nullptr;
WCHAR gszArchivePath[1025];
int gfArchiveHasPaths = 0;
[[gnu::weak]] int arcCanDelete(const ARCHIVERDEF*) { return 1; }
[[gnu::weak]] const WCHAR* arcReaderLibraryName() { return nullptr; }

// Placeholder: the answer comes from the pending-key stack (last pushed first); keys that are not
// an answer are dropped; an empty stack continues the log.
[[gnu::weak]] int uiAskLogInterrupted(bool) {
  int answer = 'C';
  while (gnPendingKeys > 0) {
    KEYCODE key = gPendingKeys[--gnPendingKeys];
    if (key == 27 || key == 'c' || key == 'C' || key == 'p' || key == 'P') {
      answer = key == 27 ? 27 : (key & ~0x20);
      break;
    }
  }
  if (gnPendingKeys > 0) gfAbort = 1;
  return answer;
}
