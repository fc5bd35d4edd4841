// The viewer's commands: one view's loop state, the search command (find.cpp) and the commands of
// the key table (commands.cpp). viewer/loop.cpp owns the one registered key table that maps every
// key to these.
#pragma once

#include "platform/wintypes.h"
#include "ui/keycodes.h"
#include "viewer/load.h"
#include "viewer/search.h"

// One run of the loop over one file.
struct ViewerLoop {
  ULONGLONG top = 0;
  int firstColumn = 0;  // horizontal offset (even)
  KEYCODE exitKey = KEY_ENTER;
  int result = 0;
  bool done = false;
  bool autoview = false;
  int entryIndex = -1;     // the file-list entry shown (-1 none)
  int fromFileList = 0;
  // Search: the last search ended with "End of Search" in this view, the last scan was stopped by
  // the abort flag, and this file is the last of a walk in the direction of the search.
  bool endMark = false;
  bool abortMark = false;
  bool lastMarker = false;
  // The page's top when "End of Search" was shown: the page stays at the last hit, and a forward
  // search from that page starts over at the beginning.
  ULONGLONG endTop = 0;
  // The key bar is up; false while "End of Search" stands in its place (the next key brings it
  // back, and an Enter read then only acknowledges the message).
  bool barShown = true;
  // The key the loop carries out next (0 none) instead of reading one.
  KEYCODE nextKey = 0;
  // Bookmarks: the top offset and the current line's row per digit.
  ULONGLONG bookmarks[10] = {};
  WORD bookmarkRows[10] = {};
  // The current row when line mode was last switched off (0 none).
  WORD lineModeRow = 0;
  // Auto scroll: milliseconds per row (0 off).
  DWORD scrollDelay = 0;
  // The file as the view first loaded it (its size and time to compare with at the end).
  VIEWFILESTAMP openedStamp;
};

// ---- Search (find.cpp) ----
// The search keys: 'F' from the start, 'S' from here, 'B' backward from the end, '\\' backward
// from here (each after the prompt); '+' and '-' the next hit forward and backward, ' ' the next
// hit in the last direction.
void vwSearchCommand(ViewerLoop& v, KEYCODE mapped);
// Ctrl+S: the previous search text of the history becomes the search (nothing is searched).
void vwSearchPrevious(ViewerLoop& v);
// The search prompt; the key that ended it (13 Enter, 27 Esc). The text goes to gszViewSearchText.
[[nodiscard]] KEYCODE vwSearchPrompt(KEYCODE key);
extern WCHAR gszViewSearchText[260];
// Prepares gszViewSearchText as the search (after the prompt and Ctrl+S).
void vwSetupSearch(ViewerLoop& v);
// Set when the file window's content search leaves its search to the viewer (gSearchTerm holds
// it; HandSearchToViewer); the viewer clears it when it takes the search over.
extern int gfSearchHandedToViewer;
void HandSearchToViewer();
// At a view's start: takes over the file window's handed-over search and rebuilds the slots.
void vwStartSearchState(ViewerLoop& v);
// The scan from byte offset `start`: 1 found (*hit, *length), 0 not found, VR_ABORT, VR_LIMIT.
// Between blocks it stops at the abort flag, and `progress` (may be null) follows it.
[[nodiscard]] int vwScanForHit(ULONGLONG start, int backward, ULONGLONG* hit, ULONGLONG* length,
                 VIEWSEARCHPROGRESS progress = nullptr);
// Puts the hit on the page as the placement rules say.
void vwPlaceHit(ViewerLoop& v, ULONGLONG hit, ULONGLONG length, int backward);
// "End of Search" on the key-bar rows; 0.
int vwEndOfSearch();
// Draws the position gauge for a page top.
void vwDrawPositionGauge(ULONGLONG top);
// The last page's top offset for the current mode and geometry.
ULONGLONG vwLastPageTop();

// ---- Commands of the key table (commands.cpp) ----
// Shift with keypad 1-9: the page around `percent` per cent of the file.
void vwJumpPercent(ViewerLoop& v, int percent);
void vwSetBookmark(ViewerLoop& v, int digit);
void vwGoBookmark(ViewerLoop& v, int digit);
// Ctrl+End: the right edge of the page's longest line (ALPHA).
void vwCtrlEnd(ViewerLoop& v);
// Alt+F5 / Alt+F6: the text's next foreground or background colour.
void vwNextColour(int background);
// F3: the file loaded again; false when it could not be (the view ends).
[[nodiscard]] bool vwReload(ViewerLoop& v);
// t: document text or syntax colouring on or off, the file loaded again; false when it could not
// be (the view ends). A file with neither does nothing.
[[nodiscard]] bool vwFormat(ViewerLoop& v);
void vwToggleLineMode(ViewerLoop& v);
// u: untags the current file of a walk over tagged files.
void vwUntagCurrent(ViewerLoop& v);
// The read-only refusal of the edit command (QDR.INI's "no Edit of read-only files").
[[nodiscard]] bool vwEditRefused();
void vwEdit(ViewerLoop& v, KEYCODE key, int entryIndex, int fromFileList);
void vwExecute(KEYCODE key, int entryIndex);
// Marking for GATHER: begun with g (the GATHER prompt, the cursor on the first row). While it
// runs vwMarkingKey takes the keys (true); a cursor key at the window's edge is left to the key
// table (false), after which vwFollowMarking puts the moving end on the cursor row's line again.
// The other commands wait until marking ends.
void vwStartMarking(ViewerLoop& v);
[[nodiscard]] bool vwMarkingKey(ViewerLoop& v, KEYCODE key, int entryIndex);
void vwFollowMarking(ViewerLoop& v);
// The ends of the marked text as they go to the gather command: in order, and in WRAP the later
// one moved to the last unit of its screen row (one unit before the next row, or the data's last).
void vwMarkedRange(const BYTE** a, const BYTE** b);
// F4, F5, Ctrl+C, Ctrl+Insert: the current line to the clipboard (line mode), else marking.
void vwCopyLine(ViewerLoop& v, KEYCODE key, int entryIndex);
