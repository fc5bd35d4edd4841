// Screen-wide operations of the tree and file windows: the frame of the Autoview layout, the
// console size keys, the divider between the tree and the small file window, and the redraw of
// the whole screen after another program ran.
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// Sizes offered by "/ROWS:" and "/COLS:" (filled by the command line), and the size before the
// maximise key.
extern WORD gawRowsList[16];
extern WORD gnRowsList;
extern WORD gwRowsIndex;
extern WORD gawColsList[16];
extern WORD gnColsList;
extern WORD gwColsIndex;
extern WORD gwRestoreRows;
extern WORD gwRestoreCols;
// A start at the largest size: the size keys step on from the lists' last sizes.
void StartSizeListsAtEnd();

// The Autoview frame of the current pane; sets the pane's nColumnWidth (the names column).
void DrawFileWindowFrame(int fullEdge);
// The size the key asks for: rows and columns (0x7FFF where unchanged, rows 0xFFFF for the
// largest size). Alt+F7 maximises or restores, Alt+F8 / Alt+Shift+F8 step the width, Alt+F9 /
// Alt+Shift+F9 the height.
struct ScreenSize {
  WORD rows, cols;
};
ScreenSize ChooseConsoleSize(KEYCODE key);
// Asks the terminal for the size ChooseConsoleSize gives and lays the screen out for what the
// terminal then shows. 1.
int ConsoleSizeKeys(KEYCODE key);
// The tree's scroll thumb above the small file window, for the tree bar the pane keeps while
// that window runs (a divider drawn again covers it with the track).
void DrawLiveTreeThumb();
// Alt+Home (the default divider), Alt+Up, and any other key as Alt+Down move the divider below the
// tree. WindowAction::Refresh when it moved, 0 when not. With noBar 0 the tree bar is parked again.
KEYCODE AdjustTreeHeight(KEYCODE key, int noBar);
// Redraws the whole screen and puts back the key-bar rows saved before another program ran
// (conSaveRect of rows gyCmd1 to gyMsg, columns 0 to 79); the saved copy is freed.
void RedrawScreen(CHAR_INFO* savedBar);
