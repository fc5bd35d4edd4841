// The hooks of the layers above that the key readers, key bars and error box call.
#include "ui/hooks.h"

int (*gpfnQaapActive)() = nullptr;
int (*gpfnQaapExchange)(int, char, char, BYTE, int, const WCHAR*) = nullptr;

void QaapTellState(char stateLetter) {
  if (QaapActive() && gpfnQaapExchange) gpfnQaapExchange(1, '-', stateLetter, '-', 0, u"");
}
int (*gpfnQaapWantsWheel)() = nullptr;

int (*gpfnKeysRecording)() = nullptr;
int (*gpfnKeyLogOpen)() = nullptr;
int (*gpfnKeyLogRecorder)(int, KEYCODE, DWORD, const char*) = nullptr;
int (*gpfnMacroPrompt)(int) = nullptr;
int (*gpfnLoadMacro)(const WCHAR*) = nullptr;

int (*gpfnReconnectNetworkDrive)(const WCHAR*, int, int) = nullptr;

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
