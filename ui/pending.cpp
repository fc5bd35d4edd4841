// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/pending.h"
#include "ui/screen.h"

#include <string>

WCHAR gszErrorPath[1025];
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
