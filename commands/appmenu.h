// The application menu screen and its editors (shared between appmenu.cpp, the screen and its
// key loop, and appmenuedit.cpp, the item and script editors). The menu itself is the model of
// launch/menufile.h; ApplicationMenu is declared in commands/launching.h.
#pragma once

#include <string>

#include "launch/menufile.h"
#include "ui/keys.h"

// ---- The screen (appmenu.cpp) ----
// The cursor row inside the menu window (the current line is gwMenuTop + gwMenuRow) and the width
// of the menu text column.
extern LONG gwMenuRow;
extern LONG gwMenuWidth;
// The layout, title word, frames, date and the blanked menu area and key-bar lines.
void DrawMenuTitle();
// The scroll track, the prepared text of every visible line and the window from gwMenuTop.
void DrawMenuItems();
// gwMenuRows rows of prepared text from line `first`.
void DrawMenuWindow(LONG first);
// The scroll thumb for the cursor row and the number of lines.
void DrawMenuThumb(LONG row, LONG lines);
// The highlight bar on the current line (on) or off.
void DrawMenuHighlight(bool on);
// "*" at row 0, column 11 while changed.
void DrawMenuChangedMark(bool changed);
// Puts the cursor on visible line n (the window follows by the placing rule).
void PlaceMenuCursor(LONG n);
// The visible line index of an item, or -1.
LONG MenuLineOf(const MENUITEM* item);

// A title edited at (row, col) from `preset` in a 255-character field: false on any key but Enter.
// A character outside code page 437 is refused with a beep and the field comes back.
[[nodiscard]] bool EditMenuTitle(WORD row, WORD col, const std::string& preset, std::string* title);

// ---- The editors (appmenuedit.cpp) ----
[[nodiscard]] int InsertMenuItem();
[[nodiscard]] int CopyMenuItem();
[[nodiscard]] int DeleteMenuItem();
// Alt+U: asks, then reads the file again; 1 when it did.
[[nodiscard]] int UndoMenuChanges();
// The script editor of the item on line `line`; the line index of the item edited last.
[[nodiscard]] LONG EditMenuScript(LONG line, bool* changed);
