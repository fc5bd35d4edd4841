// Entering the viewer and loading a file: ViewFile keeps the viewer's state across nested views,
// vwPrepareFile decides which file is opened and draws the title row, vwLoadFile brings the file
// into memory (a heap copy of a small file, a read-only mapped view of a large one), vwFreeFile
// and vwCloseFile release it, and ViewTaggedFiles shows every tagged file of the file window in
// turn.
//
// Invariant: after vwLoadFile, gViewFile.start is null or a valid buffer of gViewFile.size - 1 bytes,
// and the file handle is closed. The buffer is released only after the line counter stopped.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"
#include "ui/keycodes.h"
#include "viewer/state.h"

// The mapping of a large file halves its size on failure down to this floor; a file that not
// even this much of can be mapped is read in its first kViewReadFallback bytes.
constexpr ULONGLONG kViewMapFloor = 64 * 1024;
constexpr ULONGLONG kViewReadFallback = 1024000;
// Files below this size are read whole into the heap.
constexpr ULONGLONG kViewHeapLimit = 0xA0000;

// The stamp of the open file `h` at `path` (not valid when the file system tells none). A file of
// a remote drive, whose handle is a local copy made afresh at each open, is told apart by what
// the drive tells of the path in a fresh listing of its folder: its size and time.
VIEWFILESTAMP vwFileStamp(HANDLE h, const WCHAR* path);
// The path a file of the viewer is opened by: the long-path prefix in front of a drive path,
// never in front of a UNC path or one that already has it.
void vwOpenPath(WCHAR* out, size_t room, const WCHAR* path);
// The drive letter errors about a path are told for (0 when it names none).
WORD vwDriveOf(const WCHAR* path);

int ViewFile(int allTagged, int noModeMemory, int fromFileList, int fileIndex, const WCHAR* path, DWORD startOffset,
             int returnKeys);
[[nodiscard]] int vwPrepareFile(int fromFileList, int fileIndex, const WCHAR* path);
[[nodiscard]] int vwLoadFile();
void vwFreeFile();
void vwCloseFile(KEYCODE exitKey);
[[nodiscard]] LONG ViewTaggedFiles(LONG startIndex);
// The "VIEW file:" prompt for a name in `folder` and the view of that file (with the alternate
// viewer when asked): the key that ended the view, or 0.
[[nodiscard]] KEYCODE ViewFileByName(const WCHAR* folder, int fAlternate);
void vwFitTitle(WCHAR* out, const WCHAR* folder, const WCHAR* name);
// Saves the whole screen into gViewRun.savedScreen, noting its size.
void vwSaveScreen();
// Puts the saved screen back and frees it. A screen saved at another size than the screen has
// now (the terminal was resized while viewing) cannot be put back: it is dropped, a redraw is
// queued for the caller, and the answer is false.
bool vwRestoreScreen();
