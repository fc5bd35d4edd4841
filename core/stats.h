// The statistics panels beside the tree.
#pragma once

// The panels' frames and labels (with the date and time when `first`).
void DrawStatsPanels(int first);
// Sums the disk's (or the branch view's) figures and writes them into the current pane's panel.
int UpdateDiskStatistics();
// After the tree cursor moved: name, totals, path line and the small file window.
void ShowCurrentDirectory();
