// Placeholders for the archive commands (commands/archiveops.h) until they land: each beeps and
// changes nothing.
#include "commands/archiveops.h"
#include "ui/screen.h"


int ArchiveWithArchiver(const WCHAR*, int, int, LONG) {
  uiBeep();
  return 0;
}
