// Entering the viewer and loading a file: ViewFile keeps the viewer's state across nested views,
// vwPrepareFile decides which file is opened and draws the title row, vwLoadFile brings the file
// into memory (a heap copy of a small file, a read-only mapped view of a large one), vwFreeFile
// and vwCloseFile release it, and ViewTaggedFiles shows every tagged file of the file window in
// turn.
//
// Invariant: after vwLoadFile, gpViewStart is null or a valid buffer of gqwViewSize - 1 bytes,
// and the file handle is closed. The buffer is released only after the line counter stopped.
#pragma once

#include "platform/wintypes.h"
#include "ui/keycodes.h"

// The mapping of a large file halves its size on failure down to this floor; a file that not
// even this much of can be mapped is read in its first kViewReadFallback bytes.
constexpr ULONGLONG kViewMapFloor = 64 * 1024;
constexpr ULONGLONG kViewReadFallback = 1024000;
// Files below this size are read whole into the heap.
constexpr ULONGLONG kViewHeapLimit = 0xA0000;

extern int gnViewNesting;
extern WCHAR gszViewLocalCopy[1025];

int ViewFile(int allTagged, int noModeMemory, int fromFileList, int fileIndex, const WCHAR* path, DWORD startOffset,
             int returnKeys);
[[nodiscard]] int vwPrepareFile(int fromFileList, int fileIndex, const WCHAR* path);
[[nodiscard]] int vwLoadFile();
void vwFreeFile();
void vwCloseFile(KEYCODE exitKey);
LONG ViewTaggedFiles(LONG startIndex);
// The "VIEW file:" prompt for a name in `folder` and the view of that file (with the alternate
// viewer when asked): the key that ended the view, or 0.
KEYCODE ViewFileByName(const WCHAR* folder, int fAlternate);
void vwFitTitle(WCHAR* out, const WCHAR* folder, const WCHAR* name);
// The saved screen of a full-screen view (null when none).
extern CHAR_INFO* gpViewSavedScreen;
// Saves the whole screen into gpViewSavedScreen, noting its size.
void vwSaveScreen();
// Puts the saved screen back and frees it. A screen saved at another size than the screen has
// now (the terminal was resized while viewing) cannot be put back: it is dropped, a redraw is
// queued for the caller, and the answer is false.
bool vwRestoreScreen();
