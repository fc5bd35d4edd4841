// Services of the viewer that other work builds, called by the viewer's commands: gathering
// marked text, the hex editor, folding a syntax view, and the edit and execute commands of the
// launching layer above the viewer (installed through hooks at start).
#pragma once

#include "platform/wintypes.h"
#include "ui/keycodes.h"

// Gathers the marked bytes [start, end] to a file, a printer or the clipboard by key (Enter, F4
// copy, F5 append); nonzero when the viewed file changed.
int vwGatherText(int entryIndex, const WCHAR* path, BYTE mode, const BYTE* start, const BYTE* end, KEYCODE key);
// The hex editor over the viewed file; the key the viewer carries out next.
KEYCODE vwHexEdit(const WCHAR* path, ULONGLONG size, ULONGLONG top, int entryIndex);
// Toggles the fold that starts on the line at `line`; the new text (null: nothing changed).
const BYTE* vwToggleFold(const BYTE* line, ULONGLONG* newSize);

// The launching layer's Edit and eXecute commands (null until installed: nothing happens).
// path is null when the editor takes the file-list entry.
extern int (*gpfnViewEditCommand)(const WCHAR* path, int alternate, int unused, LONG entryIndex);
extern int (*gpfnViewExecuteCommand)(LONG entryIndex, int alternate, const WCHAR* path);
