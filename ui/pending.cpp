// Temporary bodies of services that later work builds; each is replaced when the real one lands.
#include "ui/help.h"
#include "ui/services.h"

// Placeholder: the help file is not read yet; nothing is shown.
int ShowHelp(int) { return 999; }
int gfHelpOpen = 0;
// Placeholder: the viewer's help comes with the help screen; nothing is shown.
void uiShowViewerHelp(const WCHAR*) {}

SHORT gsRowAdjust = 0;
SHORT gsColAdjust = 0;
WORD gwDateExtra = 0;
