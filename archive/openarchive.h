// The archive that is open in the current pane: its definition, its path and what reading it
// found, and the archive window that shows it. One record, reset with `gOpenArchive = {}`.
// Defined in archive/openarchive.cpp, which also answers the key readers' and the model's
// questions about it (ui/hooks.h).
#pragma once

#include "platform/wintypes.h"

struct ARCHIVERDEF;

struct OPENARCHIVE {
  ARCHIVERDEF* pArchiver = nullptr;  // the definition of the open archive
  WCHAR szPath[PATH_BUFFER_CHARS] = {};           // the open archive's full path
  int fHasPaths = 0;                 // it holds directories
  // Whether extraction from the open archive goes through the engine, and whether an entry name of
  // it held '\' (the window sets both when it reads the archive).
  int fEngineExtracts = 0;
  int fBackslashPaths = 0;
  // The window's entries were read through the engine: each file entry's ordinal is the engine's
  // index of its item plus one, which tells apart two items of one name.
  int fEngineOrdinals = 0;
  // 1 while an archive window runs (raised by the window's builder for its whole run); read
  // through InArchiveWindow().
  int fWindow = 0;
  // The archive line of the statistics panel: the open archive's name laid out in 20 columns by
  // the archive window, shown on the panel's row 5 in place of "Available" while the window runs.
  WCHAR szPanelName[21] = {};
};
extern OPENARCHIVE gOpenArchive;

// The archive the pane opens: its full path (cut to the buffer), forgotten when no definition
// serves it; the definition that serves it (the creation of an encrypted archive names its
// archiver here too, for the password switch).
void SetOpenArchivePath(const WCHAR* path);
void ForgetOpenArchivePath();
void SetOpenArchiver(ARCHIVERDEF* def);

// What the archive window's reading finds. BeginArchiveRead starts a reading: the panel's name
// (the first 20 characters of `panelName`) and nothing found yet (no folders, no '\' in a name, no
// encrypted entry, extraction and ordinals not the engine's).
void BeginArchiveRead(const WCHAR* panelName);
void SetArchiveEngineExtracts(int engine);
void SetArchiveEngineOrdinals(int ordinals);
void SetArchiveHasPaths(int hasPaths);
void MarkArchiveBackslashPaths();
// 1 while the window runs, 0 once it is left.
void SetArchiveWindowOpen(int open);
