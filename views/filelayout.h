// The file window's layout: the display modes, the figures of each pane's window (first row and
// column, columns, pitch, widths, entries per page) and the screen-wide widths the tree and the
// file windows share; Autoview on and off; the display-mode keys.
//
// Every drawing and cursor routine works only from these figures. A layout never gives zero
// columns, zero rows or a width below one, whatever the terminal's size.
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// Display modes (gUi.fileDisplay, one value for both panes).
constexpr WORD FD_LONGNAME = 0;     // the long name across the column
constexpr WORD FD_DETAILS = 1;      // name, size, attributes, date and time
constexpr WORD FD_SIZE = 2;         // name, size, attributes; several columns
constexpr WORD FD_NAMES = 3;        // names only; several columns
constexpr WORD FD_AUTOVIEW = 4;     // names in the Autoview column
constexpr WORD FD_DESCRIPTION = 5;  // name and description

extern WORD gwFileRows;        // entry rows of the current file window (the layout's, or SetFileRows)
void SetFileRows(WORD rows);
extern LONG gnFirstShown;      // list index of the entry in the window's first slot
void SetFirstShown(LONG first);
// A pane's saved page put back: the saved cursor kept inside the list, the first slot the saved
// one moved so that the cursor is on the page. Returns the cursor.
LONG ShowSavedPage(const PANEINFO& pane);
extern WORD gwTreeStride;      // gwTreeWidth + 4
// Split-screen statistics wanted: 0 None, 1 Current, 2 Both; kSplitStatsUnset until the first
// layout takes the option file's setting.
constexpr BYTE kSplitStatsUnset = 0xFF;
extern BYTE gbSplitStatsChoice;
extern BYTE gbExtWidth;        // wanted width of the extension part of the name field
extern BYTE gbExtWidthShown;   // the extension width in force

// Tree rows run from row 2 to gyTreeEnd - 2; the small file window and the statistics panel's
// lower part start at gyTreeEnd. 0 until the first layout.
extern WORD gyTreeEnd;
// Rows of the small file window under the tree (gyTreeEnd to gnRows - 5).
WORD SmallFileRows();
// The first column of the pane drawn on the right in split screen, and the left pane's last.
inline WORD RightPaneColumn() { return gxSplit; }

// Recomputes the current pane's layout (and, in split screen without Autoview, the other
// pane's). splitChange: 1 split screen just switched on, 0 just switched off, -1 otherwise (in
// mode 5 the first halves and the second doubles gwNameExtra).
void LayoutFileWindow(int splitChange);
// F7 in the file window: Autoview on or off for the current pane; the cursor row and column
// offset are updated when the cursor must move to stay on screen.
void ToggleAutoview(int* row, int* column);

// Alt+F: the display mode steps 3, 2, 1, 0, 3 (modes 4 and 5 lead to 3). Ctrl+F7: description
// mode on, or back to the mode before it. Both lay the window out again, clear it and draw its
// header; KEY_REDRAW asks the loop for the full redraw (0 when Ctrl+F7 does not apply).
[[nodiscard]] KEYCODE NextFileDisplay();
// The mode step of Alt+F alone (the tree window lays out and draws its own part).
void StepFileDisplay();
KEYCODE ToggleDescriptionMode();
// Shift+Left widens, Shift+Right narrows the extension part (not in mode 0), Shift+Home sets it to
// 3 in any mode (not in directory-entries mode); true when the key applied (the caller redraws the
// list or the small window).
bool ChangeExtWidth(KEYCODE key);

// Descriptions of mode 5 come from the content-search layer, which installs these; until then no
// entry has a description and nothing is cached.
struct DescribeHooks {
  using Deliver = void (*)(int index, const WCHAR* text, int kind, void* context);
  // The entry's description into the caller's blank field of `width` characters (cut to it).
  WORD (*describeFile)(const ENTRYHEAD* entry, WCHAR* text, int width);
  // Describes the entries, handing each result to deliver (or only filling the cache).
  void (*describeFiles)(const ENTRYHEAD* const* entries, int count, Deliver deliver, void* context);
  // Forgets every computed description.
  void (*clearCache)();
};
extern DescribeHooks gDescribe;
