// Services of the console interface that later pieces of work build, declared with the
// signatures the program uses; their placeholder bodies live in pending.cpp.
#pragma once

#include "platform/wintypes.h"

// The line editor's field column, published for the mouse (a double click on the editor's row at
// or right of it is Enter).
extern WORD gxEditField;

// The history list window: whether it is open, the history kind it shows, the row of its own key
// lines and its left column; its plain and Alt key bars.
extern int gfHistWindowOpen;
extern WORD gwHistKind;
extern WORD gyHistKeyLine;
extern WORD gxHistLeft;
void histDrawWindowKeyBar();
void histDrawWindowAltKeyBar();
