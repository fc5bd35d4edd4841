// The tree window's disk commands: the log-disk prompt with its drive picker, and the
// information screen.
#pragma once

#include "core/model.h"

// The log-disk prompt: relog 1 logs a letter again ("LOG DISK DRIVE"), 0 only switches;
// release 1 releases the other drives once one is logged; quiet logs without drawing. 0 when a
// disk was logged or switched to, 3 after the picker's run over marked drives, 27 for Esc or
// Enter, or a negative result of the disk logger.
int PromptLogDisk(int fRelog, int fRelease, int fQuiet);
// The information screen of a volume (null: the current one); '.' when it was left on another
// volume than the one current at the call (pdiCurrent is then that volume's ring predecessor).
int ShowInfoScreen(DISKINFO* pdi);
