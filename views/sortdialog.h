// The sort dialog: the current pane's sort record chosen key by key on the prompt rows.
#pragma once

#include "core/sort.h"

// The first file and directory sort records as the settings and the command line left them at
// start-up; F12 in the dialog goes back to them.
extern SORTREC gDefaultFileSortRec;
extern SORTREC gDefaultDirSortRec;

// Runs the dialog on the record gaSort[gUi.pane].pActive points at: 1 when the order changed or was
// confirmed with Enter, 0 when it was left with Esc or unchanged. With fDirs the trees of all
// logged volumes are sorted again when it returns 1.
int ChooseDirSortOrder(int fDirs);
