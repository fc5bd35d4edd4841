// The file-window loop, which the tree window runs for its directory, branch, showall and global
// views.
#pragma once

#include "ui/keys.h"

struct SUBDIRINFO;

// Runs the file window of the current pane: firstEntry 1 on the first call for a window, 0 on
// each repeat. 1 asks to be called again; any other value is the tree loop's next key.
[[nodiscard]] KEYCODE FileWindowLoop(int firstEntry);

// Set by the tree loop when it reopens a view remembered for the volume (a disk or pane switch):
// a wider window kept by position then starts on the volume's saved cursor and first shown entry,
// else on the file remembered for its directory. The window clears it when it opens.
extern BOOL gfRestoreViewCursor;

// The directory node on which the file window was entered (outside archive windows).
extern SUBDIRINFO* psiFileWindow;
