// Logging volumes, branches and directories into the model.
#pragma once

#include "core/model.h"

extern WORD gwLogMethod;   // 0 root only, 1 tree only, 2 full disk, 4 one level
extern SHORT gwLogLevels;  // level limit below the node where logging starts; -1 none
extern BOOL gfLogQuietly;  // "/LQ": unreadable directories are skipped silently

// Logs the branch below a node: 1 logged, 0 not.
int LogBranch(int method, SUBDIRINFO* node, int fShow);
// Logs the whole current volume: 0 done, -1 aborted.
int LogVolume(int fShow);
// Reads one directory's files: the number of files, 0, or a negative result.
int qReadDir(DISKINFO* pdi, SUBDIRINFO* node);
