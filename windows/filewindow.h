// The file-window loop, which the tree window runs for its directory, branch, showall and global
// views.
#pragma once

#include "ui/keys.h"

// Runs the file window of the current pane: firstEntry 1 on the first call for a window, 0 on
// each repeat. 1 asks to be called again; any other value is the tree loop's next key.
KEYCODE FileWindowLoop(int firstEntry);
