// The viewer's key loop: it loads the file, chooses the display mode, and then repeats: paint the
// page, draw the position gauge, read a key and carry it out, until the view ends. Its result
// tells ViewFile and ViewTaggedFiles what to do next (VIEWRESULT).
#pragma once

#include "platform/wintypes.h"
#include "viewer/commands.h"

// What a view is to show and how (the arguments of ViewFile).
struct VIEWREQUEST {
  int allTagged = 0;             // one file of a walk over the tagged files
  int noModeMemory = 0;          // the mode chosen is not remembered for the next view
  int fromFileList = 0;          // the file is an entry of the current file list...
  int fileIndex = -1;            // ...this one (-1 none)
  const WCHAR* path = nullptr;   // a file given by name
  DWORD startOffset = 0;         // the first top offset; in a walk, nonzero: the search goes on here
  int returnKeys = 0;            // autoview: paint the page and return at once
};

// VIEWRESULT: 0 ended normally; 1 next tagged file; 3 previous; 4 first; 5 last; 2 or 6 a search
// goes on in the next or previous file; ERROR_CANCELLED loading cancelled; else an error or answer code.
[[nodiscard]] int vwViewerLoop(const VIEWREQUEST& request);

// Carries out one key of the viewer's key table (marking takes its keys first) on the loop's state.
void vwRunKey(ViewerLoop& v, KEYCODE key);
