// The mock-ups of QDR64's screens that the colour setup draws on rows 0 to 29 in the colours
// being chosen: the tree and file windows, the history list, the application menu, the viewer.
#pragma once

#include "cfg/colorsetup.h"

void cfgColorPreview(const CfgColorSelection& sel, const CfgColors& colors, const CONFIGREC& rec);
