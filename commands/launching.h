// The launching, menu and macro commands the file window offers (the launching subsystem builds
// them). A cursor of -1 means the window's folder (an empty list).
#pragma once

#include "core/model.h"
#include "launch/run.h"
#include "ui/keys.h"

// Edits the cursor entry (path null) or a new file in the folder `path`, with the alternate
// editor when asked.
int EditCommand(const WCHAR* path, int fAlternate, LONG cursor);
// The eXecute screen.
int ExecuteCommand(LONG cursor, int fAlternate);
// Opens the cursor entry by its type; the next key.
KEYCODE OpenFileCommand(LONG cursor, const WCHAR* path, int flags, int fAlternate);
// Opens every tagged file.
void OpenTaggedFiles();
// The application menu.
KEYCODE ApplicationMenu(LONG cursor, const WCHAR* menuFile);
// The context menu of a path.
int ShowShellContextMenu(const WCHAR* path, int fDirectory);
// Goes to the target of the shortcut entry under the cursor; the next key (0: nothing follows).
KEYCODE FollowShortcut(LONG cursor);
// Starts formatting the drive of a letter: 1 started, 0 refused.
int FormatDrive(WCHAR letter);
// Sends a typed command for the cursor entry (fTagged 0) or for the tagged entries through the
// companion program's exchange and applies the tags and untags it answers with.
int AssistCommand(int fTagged, LONG cursor, int* row, int* col);
// Shows the deleted files of a folder: the undelete tool when one is on the search path, else
// the system's deleted-files folder. 1.
int OpenUndelete(const WCHAR* path);
// Starts the program again in a new console window of its own.
void RestartInConsoleHost();

// The entry name a followed shortcut left for the file window's cursor (empty: none); the file
// window that opens next puts its cursor there.
extern WCHAR gszPendingCursorName[MAX_PATH + 1];
