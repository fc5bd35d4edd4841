// Screen layout settings of the tree and file windows that the option file sets.
#pragma once

#include "ui/screen.h"
#include "platform/wintypes.h"

extern WORD gwSplitStats;    // statistics panels in split screen; 0xFFFF until set
extern BOOL gfDirEnterMode;  // the directory window first opens small
extern WORD gyTreeEnd;       // tree rows run from row 2 to gyTreeEnd - 2
