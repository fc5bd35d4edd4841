// Placeholders for services of parts of the program that are built later: the window layout, and
// the archive and launching layers. Each keeps its final signature; until the real one lands,
// services that would touch the screen or the network do nothing.
#include <cstring>
#include <string>
#include <vector>

#include "core/dircmds.h"
#include "core/layout.h"
#include "core/neighbours.h"
#include "core/startup.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "core/histfile.h"
#include "ui/history.h"
#include "ui/screen.h"

WORD gwSplitStats = 0xFFFF;
BOOL gfDirEnterMode = FALSE;
WORD gyTreeEnd = 0;

BOOL gfArchiveChanged = FALSE;

WCHAR ViewedPath()[1025];

