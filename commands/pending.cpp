// Placeholders for the disk commands built next (the log-disk prompt and the information
// screen). Until they land each beeps and changes nothing; the log-disk prompt logs the drive of
// the start folder when no disk is logged at all, so that the program can start.
#include "commands/drives.h"
#include "commands/filterprompt.h"
#include "core/ring.h"
#include "ui/screen.h"

int PromptLogDisk(int, int, int) {
  uiBeep();
  if (gnDisks == 0 && LogDisk(u'C', 1, 0, 0) == 0) return 0;
  return 27;
}

int ShowInfoScreen(DISKINFO*) {
  uiBeep();
  return 0;
}

// Placeholder: the filter prompt comes with the filter commands; a start-up filter is ignored.
int PromptFilter(const WCHAR*, LONG, int) {
  uiBeep();
  return 0;
}
