// The application menu in memory and its file QDR.QAM.
//
// The menu is a list of items in display order; the tree is implicit in the items' levels (an
// item's sub-items are the items after it with a greater level, up to the next item whose level is
// not greater). Titles and script lines are code page 437 text, NUL-terminated, on the heap; paths
// are UTF-16. One menu is loaded at a time, in the module globals below.
//
// The file: a 32-byte header ("\x02 QPlotMenu (tm)", 0x1A, 0, the window top and cursor row as
// 16-bit little-endian values, nine zeros, 0x02) and then one record per item: 0x00 0xFF, the
// level, 0x40 when collapsed else 0, the title and its NUL, and the script lines each with its NUL
// (an empty line as 0xFE 0x00). Writes keep a copy of the old file with the extension ".QA$" and
// replace the file through a work file, so a failed write leaves both as they were.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// One script line; owned by its item.
struct MENULINE {
  char* pszText;    // 437 text (new[]), or null for an empty line
  MENULINE* pNext;  // next line of the same script
};

// One item; owned by the item list.
struct MENUITEM {
  char* pszTitle;         // 437 text (new[]); null only in a placeholder item
  BYTE bLevel;            // depth: 0 at the top
  char chFlag;            // '+' collapsed, ' ' expanded or without sub-items, 0 in a placeholder
  MENULINE* pFirstLine;   // the script, null when there is none
  MENUITEM* pNext;        // next item in display order
};

// The loaded menu.
extern MENUITEM* gpMenuFirst;
// One entry per visible line, in display order (BuildMenuLines); grows with the menu.
extern std::vector<MENUITEM*> gpMenuLines;
extern LONG gnMenuLines;  // visible lines
extern LONG gnMenuItems;  // items, hidden ones included; 0: the menu is empty
// The menu file's path; empty when none is chosen.
extern WCHAR gszMenuPath[PATH_BUFFER_CHARS];
// The loaded menu's file is read-only: nothing is written. 0 for a menu started without a file.
extern int gfMenuReadOnly;
extern LONG gwMenuTop;    // first visible line shown in the window
extern LONG gwMenuRows;   // rows of the menu window (set by the menu screen: SetMenuWindowRows)
void SetMenuWindowRows(LONG rows);
// The loaded menu is a new default one that was never saved.
extern int gfMenuNew;
// The prepared text of each visible line, as wide as the menu screen's text column.
extern std::vector<std::u16string> gpMenuText;

// The menu screen changes the loaded menu only through these: the window's first line; the items
// linked anew in the order given (the first becomes gpMenuFirst); a new item linked after one of
// the list; an item taken out of the list (the caller frees it); a visible line opened at `line`
// for a new item not linked yet, and closed again; the prepared texts.
void SetMenuTop(LONG top);
void LinkMenuItems(const std::vector<MENUITEM*>& items);
void LinkMenuItemAfter(MENUITEM* before, MENUITEM* item);
void UnlinkMenuItem(MENUITEM* item);
void OpenMenuLine(LONG line, MENUITEM* item);
void CloseMenuLine(LONG line);
void SetMenuText(std::vector<std::u16string> text);

// The banner title of a new menu.
inline constexpr const char* kMenuBanner = "     Q U A D R  A P P L I C A T I O N  M E N U";

// A 437 text as UTF-16, and back: false (nothing stored) when a character has no 437 form.
std::u16string MenuTextWide(std::string_view oem);
[[nodiscard]] bool MenuTextOem(std::u16string_view text, std::string* oem);

// Heap texts and records of the model.
[[nodiscard]] char* MenuTextDup(std::string_view text);
[[nodiscard]] MENUITEM* NewMenuItem(std::string_view title, BYTE level);
[[nodiscard]] MENULINE* NewMenuLine(const char* text);  // copies text; null text: an empty line
void FreeMenuLines(MENULINE* first);
void FreeMenuItem(MENUITEM* item);  // its title, lines and record

// Writes gszMenuPath on the title line (row 0, column 12).
void DrawMenuFileName();

// Settles gszMenuPath at start-up (`path` or, with null, the history's newest menu file, else
// QDR.QAM in the start folder) and sets "#QTMenu" to it; 1 when the file exists, else 0 (the path
// emptied).
int ChooseMenuFile(const WCHAR* path);
// Reads a menu file (`path`, or the chosen one) into the item list; the cursor row to use.
[[nodiscard]] int ReadMenuFile(const WCHAR* path);
// Writes the item list with gwMenuTop and `row` in the state block: 1 written, 0 not (read-only,
// or "Cannot write to: [%s]" shown and the file and its backup left as they were).
[[nodiscard]] int WriteMenuFile(int row);
// Rebuilds gpMenuLines, gnMenuLines and gnMenuItems; `row`, or the last line when it is beyond.
int BuildMenuLines(int row);
// Frees every item and empties gpMenuLines.
void FreeMenuItems();
// The "MENU:" prompt switching to another menu file: the cursor row, or -1 when cancelled.
[[nodiscard]] int MenuFilePrompt();

// The file's bytes of the item list with `top` and `row` in the state block.
std::string MenuFileBytes(const MENUITEM* first, LONG top, LONG row);
// Parses a menu file's bytes into a new item list (the first item; the caller frees it) and the
// state block's top and row; false when the bytes are not a menu file.
bool ParseMenuFileBytes(std::string_view bytes, MENUITEM** first, LONG* top, LONG* row);

// Turns the selected item's script (the one on line gwMenuTop + `row`, `row` the cursor row inside
// the menu window) into a shell script and runs it (or shows it in the viewer with fView, or starts
// it in a window of its own with fStart). `fileIndex` is the file-window entry under the cursor
// (-1: none), `screenState` the caller's screen state. 1 when the script asks to close the menu,
// else 0.
int GenerateMenuBatch(LONG row, LONG fileIndex, int screenState, int fView, int fStart);
