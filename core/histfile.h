// The history file QDR.HST (read whole, written to a work file that one rename puts in place of
// the old one) and the exit batch files written with it: POSIX shell text in the data folder;
// QQ$$$.BAT opens a new terminal window ($TERMINAL or x-terminal-emulator), else the user is told
// its path after the console is restored. The lists themselves are ui's (ui/history.h).
#pragma once

#include "platform/wintypes.h"
#include "ui/history.h"

extern WCHAR gszHistFile[PATH_BUFFER_CHARS];
// Start-up option bits: 0x1 start in gszLastDirectory ("/QD"), 0x2 restore the directory ring from
// QDR.HST ("/QM"; "pn=" lines are read only then). The command line adds them (AddStartupOptions).
extern BYTE gbStartupOptions;
void AddStartupOptions(BYTE bits);
// A note for the user that start-up prints after the console is given back at quit (the exit
// batch file that could not be started in a terminal window); empty when there is none.
extern char gszQuitNote[1200];

void histLoadFile(int fFirstCall);
// Batch kind 0 writes QDRIN.BAT, nonzero QQ$$$.BAT (then started in a new terminal window). A
// save that fails is reported outside exit mode and leaves the old file as it was.
void histSaveFile(int fExit, const WCHAR* currentPath, int batchKind, int fNoClearScreen, int fLast);
// The exit batch file of histSaveFile's exit mode.
void histWriteExitBatch(const WCHAR* currentPath, int batchKind, int fNoClearScreen, int fDirLines);
