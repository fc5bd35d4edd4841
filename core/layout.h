// Screen layout settings of the tree and file windows that the option file sets (defined in
// core/options.cpp), and the tree's extent that the views layer lays out.
#pragma once

#include "core/neighbours.h"
#include "ui/screen.h"
#include "platform/wintypes.h"

extern WORD gwSplitStats;    // statistics panels in split screen; 0xFFFF until set
void SetSplitStats(WORD panels);
extern BOOL gfDirEnterMode;  // the directory window first opens small
// The row where the tree ends (gCoreUpHooks.treeEnd); 0 while unset.
inline WORD TreeEnd() { return gCoreUpHooks.treeEnd ? gCoreUpHooks.treeEnd() : 0; }
