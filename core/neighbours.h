// Services of the archive, operation and launching layers that the model and the settings
// readers use.
#pragma once

#include "ui/neighbours.h"
#include "platform/wintypes.h"

extern int gfArchiveWindow;  // 1 while an archive window is open
extern BOOL gfArchiveChanged;  // the open archive must be read again

// "X:" and an output of 256 characters: the network name behind a mapped or substituted letter;
// 1 for a network letter, else 0.
int GetDriveUncName(const WCHAR* drive, WCHAR* out);
// The commit total (returned) and peak (out), in units of 1,024,000 bytes; 0 when unknown.
DWORD GetMemoryFigures(DWORD* peak);
// Cancels a network connection that the program itself mapped on a letter.
void UnmapNetworkDrive(WCHAR letter);

// Normalises a configured editor, viewer or compare command in place; the resolved program
// path, or null.
const WCHAR* NormalizeToolCommand(char* command);

// The path of the file the viewer shows, empty when none.
extern WCHAR gszViewPath[1025];
// Shows a file with the configured external viewer (kind 1), else the built-in one; an End key
// pushed before makes it start at the end.
int RunExternalViewer(int kind, int noRememberedMode, const WCHAR* path, LONG listIndex, int returnKeys);
