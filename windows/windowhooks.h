// The services the windows layer hands down to the layers below at start.
#pragma once

// Installs the description readers of the content search as the file windows' display-mode-5
// hooks (views/filelayout.h, gDescribe), the ZIP reader as the content search's table-of-contents
// locator, the archive layer's own hooks, the windows' redraw for a prompt open over them
// (gDisplay.redrawWindows), and the console layer's record of the windows (gWindowHooks: the
// windows' key bars, their redraw behind a prompt at a new terminal size, the clock's new day).
void InstallWindowHooks();
