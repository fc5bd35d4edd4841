// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/neighbours.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/services.h"

// Placeholder: the help file is not read yet; nothing is shown.
int ShowHelp(int) { return 999; }
int gfHelpOpen = 0;

SHORT gsRowAdjust = 0;
SHORT gsColAdjust = 0;
WCHAR gwScrollTrack = 0x2502;
WCHAR gwScrollThumb = 0x2195;
WCHAR gwScrollFirst = 0x2193;
WCHAR gwScrollLast = 0x2191;
WORD gwDateExtra = 0;

// ---- Neighbouring layers (ui/neighbours.h) ----

// Placeholder: no companion program is served yet.
int gfQaapActive = 0;
int QaapExchange(int, char, char, BYTE, int, const WCHAR*) { return 0; }
int QaapWantsWheel() { return 0; }
// Placeholder: keeps only the recording flag; nothing is written.
int gfKeyRecording = 0;
int gfKeyLogOpen = 0;
int KeyLogRecorder(int operation, KEYCODE, DWORD, const char*) {
  if (operation == 1) gfKeyRecording = 1;
  if (operation == 5) gfKeyRecording = 0;
  return 0;
}
// Placeholder: no macro player yet; a start-up macro is ignored.
int LoadMacro(const char*) { return 0; }
// Placeholder: no macro prompt yet.
int MacroPrompt(int) { return 0; }
// Placeholder: connections are not re-established until launching is built.
int ReconnectNetworkDrive(const WCHAR*, int, int) { return 0; }
// Placeholder: no viewer or compare yet; their bars draw nothing.
WORD gwViewerMarkRow = 0;
int gfViewerHexEdit = 0;
int gfViewerActive = 0;
void vwDrawKeyBar() {}
void vwDrawCtrlKeyBar() {}
void vwDrawAltKeyBar() {}
void vwDrawShiftKeyBar() {}
void lfcDrawKeyBar(int) {}
// Placeholder: no archive windows yet.
ARCHIVERDEF* gpArchiverCurrent = nullptr;
WCHAR gszArchivePath[1025];
int gfArchiveHasPaths = 0;
int arcCanDelete(const ARCHIVERDEF*) { return 1; }
const WCHAR* arcReaderLibraryName() { return nullptr; }

