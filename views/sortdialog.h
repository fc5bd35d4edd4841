// The sort dialog: the current pane's sort record chosen key by key on the prompt rows.
#pragma once

#include "core/sort.h"

// The first file and directory sort records as the settings and the command line left them at
// start-up; F12 in the dialog goes back to them.
extern SORTREC gDefaultFileSortRec;
extern SORTREC gDefaultDirSortRec;
// Keeps the first pane's sort records as those defaults.
void KeepDefaultSortRecs();
// Per pane: the dialog's choice that the pane's order is not kept when the program exits.
extern BOOL gafLoseSortOnExit[2];

// Runs the dialog on the record gaSort[gUi.pane].pActive points at: 1 when the order changed or was
// confirmed with Enter, 0 when it was left with Esc or unchanged. With fDirs the trees of all
// logged volumes are sorted again when it returns 1.
[[nodiscard]] int ChooseDirSortOrder(int fDirs);
