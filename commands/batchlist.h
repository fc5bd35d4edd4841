// Batch lists: command lines made from a mask of %-parameters for the file window's entries,
// written into a file or onto the clipboard (Ctrl+B), or one line run at once for the cursor
// entry (Alt+B).
#pragma once

#include "core/model.h"

// One line per tagged entry; 1 when the list was written (or an existing file was kept), 0 when
// cancelled or failed. The cursor's row and column may move.
[[nodiscard]] int WriteBatchList(int* row, int* col);
// One command line expanded for list entry `cursor` and run through a command file; 1 when it
// ran, 0 when cancelled or when the command file could not be made.
[[nodiscard]] int RunBatchLine(unsigned cursor);
