// Services of the archive, operation and launching layers that the model and the settings
// readers use.
#pragma once

#include "ui/neighbours.h"
#include "platform/wintypes.h"

#include <cstddef>

extern int gfArchiveWindow;  // 1 while an archive window is open
extern BOOL gfArchiveChanged;  // the open archive must be read again

// "X:" and an output of 256 characters: the network name behind a mapped or substituted letter;
// 1 for a network letter, else 0.
int GetDriveUncName(const WCHAR* drive, WCHAR* out);
// The commit total (returned) and peak (out), in units of 1,024,000 bytes; 0 when unknown.
DWORD GetMemoryFigures(DWORD* peak);
// Cancels a network connection that the program itself mapped on a letter.
void UnmapNetworkDrive(WCHAR letter);

// Normalises a configured tool command (editor, viewer, compare program, archiver) in place
// within `capacity` bytes; the resolved program, or null. Installed by the launching layer
// (InstallLaunchHooks) before the option files are read; unset, commands stay as written.
extern const char* (*gpfnNormalizeToolCommand)(char* command, size_t capacity);

// The path of the file the viewer shows, empty when none.
extern WCHAR gszViewPath[1025];
// Shows a file with the configured external viewer (kind 1), else the built-in one; an End key
// pushed before makes it start at the end.
int RunExternalViewer(int kind, int noRememberedMode, const WCHAR* path, LONG listIndex, int returnKeys);
