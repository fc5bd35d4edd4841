// The file cursor: a row within the entry column and a column offset (a multiple of the pitch)
// together with gnFirstShown, the list index of the page's first slot. The cursor index is always
// gnFirstShown + (column / pitch) x gwFileRows + row, so the entry the cursor names is the entry
// drawn at the cursor row.
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// Moves the cursor for a cursor key of the file window, scrolling as the layout allows; any
// other key only recomputes and stores the cursor. Stores the pane's nCursor and nFirstShown and
// shows the cursor entry. The new cursor index.
LONG FileCursorKey(KEYCODE key, int* row, int* column);
// Moves the cursor from entry `current` to entry `target`; *redrawn (may be null) becomes 1 when
// the page was drawn again. The index the cursor stands on.
LONG MoveFileCursorTo(int* row, int* column, LONG target, LONG current, int* redrawn);
// The position counter in the bottom frame line. Mode 0 draws it and returns `position`; mode 1
// also lets the user type an entry number (or "+n", "-n") and returns it (1-based), 0 on Esc.
LONG FilePositionCounter(int mode, int unused, LONG position, LONG total);

// Repaints the colours of the file-window row at screen `row` from `column`, `width` cells:
// mode 1 lays `attribute` over it (the bar); modes 0 and 2 give it its entry's colours, and mode
// 2 leaves the mark of the cursor of a pane that is no longer current.
void PaintFileRow(WORD row, WORD column, BYTE attribute, WORD width, int mode);
