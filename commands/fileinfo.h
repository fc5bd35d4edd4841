// Alt+I: the information box of one entry (its times, size, attributes, names, version, owner,
// hard links and a link's final path), drawn over the file window or the tree.
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// The box of list entry `index` (-1: the tree's current directory), placed by the cursor's screen
// row `row`. 0 when it was closed for good, else the navigation key that closed it: the caller
// handles that key and opens the box again for the entry it reached, while it keeps the key.
[[nodiscard]] KEYCODE ShowFileInfo(LONG index, WORD row);
// The box is wide (a second Alt+I); cleared when the box closes for good.
extern int gfInfoBoxWide;
// N in the box: the owner comes from the lister program NDIR.EXE where the volume names none.
extern int gfInfoBoxNdir;
