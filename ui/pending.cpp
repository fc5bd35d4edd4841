// Temporary bodies of services that later work builds; each is replaced when the real one lands.
// The function bodies are weak, so that a test program may put its own stand-ins in their place.
#include "ui/busy.h"
#include "ui/errors.h"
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
