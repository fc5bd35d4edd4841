// Placeholders for the archive commands (commands/archiveops.h) until they land: each beeps and
// changes nothing.
#include "commands/archiveops.h"
#include "ui/screen.h"


KEYCODE OpenArchive(int, int, LONG, int) {
  uiBeep();
  return 0;
}
