// Context help: F1 on any screen shows a topic of QDR.HLP in the file viewer.
#pragma once

#include "platform/wintypes.h"

// Shows a topic (0 to 88; 999 only indexes the file); 999 when nothing was shown.
int ShowHelp(WORD topic);
// Set by the viewer while it shows the help file: ShowHelp then shows nothing.
extern int gfHelpOpen;
