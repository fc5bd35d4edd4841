// Context help: the topics of the help file, shown in the file viewer.
#pragma once

#include "platform/wintypes.h"

// Shows a help topic (0..88; 999 only indexes the file); returns 999 when nothing was shown.
int ShowHelp(int topic);
// Set by the viewer while it shows the help file: ShowHelp then shows nothing.
extern int gfHelpOpen;
// The viewer's help, opened at a tag of the help file (empty: at its top).
void uiShowViewerHelp(const WCHAR* tag);
