// The state and hooks of the layers above that the key readers, key bars and error box read.
#include "ui/hooks.h"

int QaapActive() = 0;
int gfQaapUtf8 = 0;
int (*gpfnQaapExchange)(int, char, char, BYTE, int, const WCHAR*) = nullptr;

void QaapTellState(char stateLetter) {
  // The hook is tested as well as the flag, because the flag can be set by a start-up option
  // before the layer that installs the hook has started. In that case the letter is dropped, not
  // kept for later.
  if (QaapActive() && gpfnQaapExchange) gpfnQaapExchange(1, '-', stateLetter, '-', 0, u"");
}
int (*gpfnQaapWantsWheel)() = nullptr;

int KeysRecording() = 0;
int KeyLogOpen() = 0;
int gfKeyTrace = 0;
int (*gpfnKeyLogRecorder)(int, KEYCODE, DWORD, const char*) = nullptr;
int (*gpfnMacroPrompt)(int) = nullptr;
int (*gpfnLoadMacro)(const WCHAR*) = nullptr;

int (*gpfnReconnectNetworkDrive)(const WCHAR*, int, int) = nullptr;

WORD ViewerMarkingRows() = 0;
int ViewerHexEditing() = 0;
int ViewerShowing() = 0;
// Indexed by modifier, 0 to 3. Every entry starts out null, so a caller has to test the entry
// before it calls it.
void (*gapfnViewerKeyBars[4])() = {};
void (*gpfnCompareKeyBar)(int) = nullptr;

ARCHIVERDEF* gpArchiverCurrent = nullptr;
WCHAR OpenArchivePath()[1025];
int ArchiveHasPaths() = 0;
int gfEngineExtracts = 0;
int gfArchiveBackslashPaths = 0;
int gfArchiveWindow = 0;
// 20 columns of text plus the terminating null.
WCHAR gszArchivePanelName[21];
int (*gpfnArcCanDelete)(const ARCHIVERDEF*) = nullptr;
const WCHAR* (*gpfnArcReaderLibraryName)() = nullptr;
void (*gpfnArchiveTreeKeyBar)(int) = nullptr;
