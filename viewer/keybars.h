// The viewer's key bars on the three bottom rows: VIEW (the plain keys with the current mode,
// character set and mask), SHIFT (auto scroll), CTRL (bookmarks, previous search, page moves) and
// ALT (bookmark jumps, colours, the console size); while a search runs the VIEW bar is the
// "SEARCHING" line. Every label is a hot spot, so a click on it gives its key.
#pragma once

#include "platform/wintypes.h"

// 1 when the bar was drawn (or another owner draws it), 0 when the SEARCHING line was drawn.
int vwDrawKeyBar();
void vwDrawShiftKeyBar();
void vwDrawCtrlKeyBar();
void vwDrawAltKeyBar();
// The walk's counter ("2/5", "-/4" after an untag) on the first row, ending at column 91 after
// columns 80-92 are cleared.
void vwDrawWalkCounter();
