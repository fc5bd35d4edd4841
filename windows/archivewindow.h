// The archive window: an archive's entries as a temporary volume ('$') with its own tree and
// file arrays, shown by the archive's tree window (when it has folders) or straight by a file
// window, nested in the command that opened it; afterwards every pane and model state it changed
// is as before.
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// The disk and the directory that were current when the archive window opened (null outside
// one): the extraction's destination prompt works from there, not from the archive's volume.
extern DISKINFO* gpdiArchiveOrigin;
extern SUBDIRINFO* gpsiArchiveOrigin;
// Installs the archive layer's hooks (gArchiveUpHooks, archive/arcwindow.h): the open command's
// work folder and this origin. Called at start by InstallWindowHooks and by every test program.
void InstallArchiveOriginHooks();

// Reads gOpenArchive.szPath (described by gOpenArchive.pArchiver) through the engine, the ZIP, ARJ or RAR
// reader, or from the archiver's list output at `listPath`, and runs the window for list entry
// `index` (the archive's own entry). 1 when it was shown, the archive was empty or the password
// prompt was cancelled; 0 when no reader could open it (nothing was touched).
[[nodiscard]] int BuildArchiveWindow(const WCHAR* listPath, LONG index);

// The command loop of an archive with folders: its tree, the statistics panel, the file windows
// of its folders. 0 when left (Esc, q, or no entries left).
[[nodiscard]] KEYCODE ArchiveTreeWindowLoop();

// Draws the archive tree's key bar for a modifier (0 plain, 1 Ctrl, 2 Alt) from its key table.
void DrawArchiveTreeKeyBar(int modifier);
