// Services of the archive, operation and launching layers that the model and the settings
// readers use.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

using KEYCODE = int32_t;

extern int gfArchiveWindow;  // 1 while an archive window is open

// Normalises a configured editor, viewer or compare command in place; the resolved program
// path, or null.
const WCHAR* NormalizeToolCommand(char* command);

// Set while a command works on tagged items (the file windows and the tree window set it).
extern int gfTaggedOperation;
// The path of the file the viewer shows, empty when none.
extern WCHAR gszViewPath[1025];
// Whether a name mask is valid; shows "Invalid Mask" itself for a bad one.
int CheckNameMask(const WCHAR* mask);
// The keystroke log and macro recorder: 2 logs one key, 3 writes an 8-bit text line into the
// keystroke log. gfKeystrokeLog is set while the log or a recording runs.
int KeyLogRecorder(int operation, KEYCODE key, DWORD state, const char* text);
extern int gfKeystrokeLog;
// Shows a file with the configured external viewer (kind 1), else the built-in one; an End key
// pushed before makes it start at the end.
int RunExternalViewer(int kind, int noRememberedMode, const WCHAR* path, LONG listIndex, int returnKeys);
