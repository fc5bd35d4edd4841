// Screen layout settings of the tree and file windows that the option file sets (defined in
// core/options.cpp), and the tree's extent that the views layer lays out.
#pragma once

#include "ui/screen.h"
#include "platform/wintypes.h"

extern WORD gwSplitStats;    // statistics panels in split screen; 0xFFFF until set
extern BOOL gfDirEnterMode;  // the directory window first opens small
// The row where the tree ends (tree rows run from row 2 to that row - 2), laid out by the views
// layer (gyTreeEnd, views/filelayout.h), which installs the hook with it; 0 while unset.
extern WORD (*gpfnTreeEnd)();
inline WORD TreeEnd() { return gpfnTreeEnd ? gpfnTreeEnd() : 0; }
