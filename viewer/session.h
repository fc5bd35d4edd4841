// What the viewer is doing as seen from outside it: whether it shows a file and which, whether its
// hex editor runs, whether it marks lines with the mouse. One record, reset with
// `gViewerSession = {}`; defined in viewer/session.cpp, which also answers the key readers'
// questions about it (ui/hooks.h). The model reads the path through gCoreUpHooks.viewedPath
// (core/neighbours.h).
#pragma once

#include "platform/wintypes.h"

struct VIEWERSESSION {
  WORD wMarkRow = 0;         // nonzero while the viewer marks lines with the mouse
  int fHexEdit = 0;          // the hex editor runs
  int fActive = 0;           // the viewer shows a file
  WCHAR szPath[PATH_BUFFER_CHARS] = {};   // the path of the file the viewer shows, empty when none
};
extern VIEWERSESSION gViewerSession;
