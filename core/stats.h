// The statistics panels beside the tree.
#pragma once

#include "core/model.h"

// The figures of the current scope for the current pane (files, or directories in
// directory-entries mode), written by the summing calls.
extern LONG gnStatFiles;
extern QWORD gqwStatBytes;
extern LONG gnStatMatch;
extern QWORD gqwStatMatchBytes;
extern LONG gnStatTagged;
extern QWORD gqwStatTagBytes;
extern LONG gnStatDirsRead;  // directories whose files are read (when a summing call counts them)

// The current volume's figures (every logged volume's in the global view); with countDirs also
// gnStatDirsRead.
void SumVolumeStatistics(int countDirs);
// With reset: the figures of the branch of `node`, returning gnStatMatch; without: the sum of the
// nodes' matching counters. Always counts gnStatDirsRead over the branch.
int SumBranchStatistics(SUBDIRINFO* node, int reset);

// The panels' frames and labels (with the date and time when `first`).
void DrawStatsPanels(int first);
// Sums the disk's (or the branch view's) figures and writes them into the current pane's panel.
int UpdateDiskStatistics();
// After the tree cursor moved: name, totals, path line and the small file window.
void ShowCurrentDirectory();
