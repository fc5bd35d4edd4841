// The hooks of the layers above that the key readers, key bars and error box call.
#include "ui/hooks.h"

COMMANDHOOKS gCommandHooks = {};

void QaapTellState(char stateLetter) {
  if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', stateLetter, '-', 0, u"");
}

int (*gpfnViewerMarkingRows)() = nullptr;
int (*gpfnViewerHexEditing)() = nullptr;
int (*gpfnViewerShowing)() = nullptr;
void (*gapfnViewerKeyBars[4])() = {};
void (*gpfnCompareKeyBar)(int) = nullptr;

WORD (*gpfnLoggedVolumes)() = nullptr;

int (*gpfnMarkBranchPath)() = nullptr;

int (*gpfnInArchiveWindow)() = nullptr;
const WCHAR* (*gpfnOpenArchivePath)() = nullptr;
int (*gpfnArchiveHasPaths)() = nullptr;
int (*gpfnArcCanDelete)() = nullptr;
const WCHAR* (*gpfnArcReaderLibraryName)() = nullptr;
void (*gpfnWindowKeyBar)(ScreenState, int) = nullptr;
