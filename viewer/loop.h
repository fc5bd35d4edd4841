// The viewer's key loop: it loads the file, chooses the display mode, and then repeats: paint the
// page, draw the position gauge, read a key and carry it out, until the view ends. Its result
// tells ViewFile and ViewTaggedFiles what to do next (VIEWRESULT).
#pragma once

#include "platform/wintypes.h"
#include "viewer/commands.h"

// VIEWRESULT: 0 ended normally; 1 next tagged file; 3 previous; 4 first; 5 last; 2 or 6 a search
// goes on in the next or previous file; 1223 loading cancelled; else an error or answer code.
int vwViewerLoop(int allTagged, int noModeMemory, int fromFileList, int fileIndex, const WCHAR* path,
                 DWORD startOffset, int returnKeys);

// Carries out one key of the viewer's key table (marking takes its keys first) on the loop's state.
void vwRunKey(ViewerLoop& v, KEYCODE key);
