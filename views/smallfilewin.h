// The small file window under the tree: the current directory's files (or, in
// directory-entries mode, its subdirectories) in the file window's display mode and columns,
// without a cursor of its own.
#pragma once

#include "core/model.h"

// Redraws the small window whole. useRemembered: 1 positions the list at the directory's
// remembered cursor entry, 0 starts at the first entry. In directory-entries mode the temporary
// list it builds is freed again (gView.list null, gView.count 0).
void DrawSmallFileWindow(int useRemembered);
