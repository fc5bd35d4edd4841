// The key bars of the tree window and of the file window in its kinds (a directory's or a wider
// view's own, an archive's, Autoview's), drawn from the labels of the windows' key tables; the
// archive tree window's bar comes from its own table (archivewindow.h).
#pragma once

#include "ui/screen.h"

// The bar of screen state `state` for a modifier (0 plain, 1 Ctrl, 2 Alt); nothing for a state
// or modifier without one. Installed as the key bars' gWindowHooks.keyBar.
void DrawWindowKeyBar(ScreenState state, int modifier);
