// The file window's commands that hand the cursor entry or the tagged entries to the operations,
// archive, viewer and launching layers, with the loop's own steps around them (removing a deleted
// entry from the model, where the cursor goes afterwards). Rows of the key table in filekeys.cpp.
#pragma once

#include "windows/fileloop.h"

void CursorOperationKey(FILELOOP& w, KEYCODE key);
void TaggedOperationKey(FILELOOP& w, KEYCODE key);
void LaunchKey(FILELOOP& w, KEYCODE key);
// The information screen, printing, hiding, the sort dialog, the divider keys and the log
// prompt; the whole screen drawn again (KEY_REDRAW).
void WindowKey(FILELOOP& w, KEYCODE key);
void RedrawWholeScreen(FILELOOP& w, KEYCODE key);
// Directory-entries mode: '+' logs the cursor directory, '*' logs it again with its branch,
// '-' releases the branch below it.
void DirEntryKey(FILELOOP& w, KEYCODE key);
// The mouse keys (windows/filemouse.cpp).
void MouseKey(FILELOOP& w, KEYCODE key);
// Takes list entry `index`, deleted on disk, out of the model and the list with every figure.
void RemoveDeletedEntry(LONG index);
