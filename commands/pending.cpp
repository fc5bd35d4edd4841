// Placeholders for the archive commands (commands/archiveops.h) and the launching commands
// (commands/launching.h) until they land: each beeps and changes nothing.
#include "commands/archiveops.h"
#include "commands/launching.h"
#include "ui/screen.h"


int ArchiveFiles(LONG, int*, int*) {
  uiBeep();
  return 0;
}
KEYCODE OpenArchive(int, int, LONG, int) {
  uiBeep();
  return 0;
}
int ExtractArchiveFile(LONG, int, int) {
  uiBeep();
  return 0;
}
void ExtractTaggedArchiveFiles(int*, int*, int) { uiBeep(); }
int ShowShellContextMenu(const WCHAR*, int) {
  uiBeep();
  return 0;
}
int FormatDrive(WCHAR) {
  uiBeep();
  return 0;
}
int AssistCommand(int, LONG, int*, int*) {
  uiBeep();
  return 0;
}
int OpenUndelete(const WCHAR*) {
  uiBeep();
  return 1;
}
void RestartInConsoleHost() { uiBeep(); }
