// The statistics panels beside the tree and file windows: their frames and labels, the figures
// of the scope a window shows (directory, branch, volume, every volume) and the current
// directory's part.
#pragma once

#include "core/model.h"

// The figures of the last summing call, for the current pane.
extern LONG gnStatFiles;  // logged files (directories in directory-entries mode)
extern QWORD gqwStatBytes;
extern LONG gnStatMatch;
extern QWORD gqwStatMatchBytes;
extern LONG gnStatTagged;
extern QWORD gqwStatTagBytes;
extern LONG gnStatDirsRead;  // directories whose files are read (when a summing call counts them)

// Frame, labels and colour runs of one panel whose left column is `column`; with `first` also the
// date and time on row 0.
void DrawStatsPanel(WORD column, int first);
// The current pane's panel, and in split screen with statistics mode 2 the left-hand one.
void DrawStatsPanels(int first);
// The current volume's figures for the current pane (every volume's in the global view).
void SumVolumeStatistics(int fCountDirs);
// With reset: the branch of node into the figures, returning the matching count; without: only
// the sum of the branch's matching counters.
int SumBranchStatistics(const SUBDIRINFO* node, int fReset);
// Sums the current pane's scope and writes it into its panel; 0.
int UpdateDiskStatistics();
// The same for the directory and archive views, from the current directory.
void UpdateDirStatistics();
// After the tree cursor moved: name, totals, path line, and the notice of a directory whose
// contents are not logged.
void ShowCurrentDirectory();
// Rows 19 to 22 of the panel: the current directory's name, and its totals and attributes.
void ShowCurrentDirName();
void ShowCurrentDirTotals();
// The six attribute letters r, a, s, h, j, e ("." for each one that is off) in the window colour.
void PutAttributeLetters(WORD row, WORD col, WORD attrib);
