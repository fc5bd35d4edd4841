// The layout of the file windows and of the tree window beside them: the text width W of the
// tree and file windows and the rows the tree takes.
#pragma once

// Lays the windows out again for the current pane (change -1: after a size change; 0 and 1 after
// the split screen was left or entered).
void LayoutFileWindow(int change);
