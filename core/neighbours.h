// Services of the archive, operation and launching layers that the model and the settings
// readers use.
#pragma once

#include "platform/wintypes.h"

extern int gfArchiveWindow;  // 1 while an archive window is open

// Normalises a configured editor, viewer or compare command in place; the resolved program
// path, or null.
const WCHAR* NormalizeToolCommand(char* command);
