// What the key readers, the key bars and the error box need of the archive, viewer, launching and
// macro layers above them: the state those layers own and publish here, and hooks they install
// when they start (each null until then: the key reader then records nothing, a bar draws nothing,
// a drive is not reconnected). Defined in ui/neighbours.cpp.
#pragma once

#include "platform/wintypes.h"
#include "ui/keys.h"

// ---- The companion program's status exchange (QAAP) ----

// Set by the start-up options "/QB" and "/QB1" and by the exchange itself: hand-overs happen only
// while it is set.
extern int QaapActive();
// "/QB": the current form of the record (UTF-8 texts, the extension, the other pane's path);
// "/QB1" leaves it clear (the first form).
extern int gfQaapUtf8;
// Mode 1 writes the state record and takes the partner's reply, mode 2 writes and closes.
extern int (*gpfnQaapExchange)(int mode, char modeLetter, char stateLetter, BYTE command, int fileIndex,
                               const WCHAR* text);
// While the exchange is on: tells the companion the state letter of a command that names no file
// (mode 1, '-' for mode and command, no file index, no text).
void QaapTellState(char stateLetter);
// Whether the companion asks for every wheel notch: its flag file cannot be removed and its first
// character is '0'.
extern int (*gpfnQaapWantsWheel)();

// ---- Keystroke log and macro recording ----

extern int KeysRecording();  // keys are being recorded as a macro
extern int KeyLogOpen();    // the keystroke log (qkeys.log) is open
// "/KBRZ": the keystroke log also records the current directory with each key.
extern int gfKeyTrace;
// 0 opens the log, 1 starts recording, 2 logs and records one key read from the keyboard (`state`
// its control-key state; a character the reader marked in gnLastTypedChar counts as typed text),
// 3 logs a text the line editor accepted (UTF-8), 4 ends the log, 5 ends recording.
extern int (*gpfnKeyLogRecorder)(int operation, KEYCODE key, DWORD state, const char* text);
// Starts a macro: the command line's "/K" text, a .qtm file opened ("@" and its path): keys, or
// "@file.qtm". The number of keys queued, -1 when the file cannot be opened.
extern int (*gpfnLoadMacro)(const WCHAR* text);
// The "MACRO:" prompt (Alt+F12); starts a macro by filling the queue.
extern int (*gpfnMacroPrompt)(int mode);

// ---- Network drives ----

// Re-establishes a remembered but disconnected network connection of a drive ("X:"), asking the
// user for credentials when `interactive` is set; with `probeOnly` only tells whether the letter
// has such a connection. 1 when reconnected (or, probing, when it could be), else 0.
extern int (*gpfnReconnectNetworkDrive)(const WCHAR* drive, int interactive, int probeOnly);

// ---- Viewer and compare ----

extern WORD ViewerMarkingRows();  // nonzero while the viewer marks lines with the mouse
extern int ViewerHexEditing();   // the hex editor runs
extern int ViewerShowing();    // the viewer shows a file
// The viewer's key bars by modifier (0 plain, 1 Ctrl, 2 Alt, 3 Shift), drawn by ShowKeyBar in the
// viewer's screen states; the compare's bars for a modifier (0 plain, 1 Ctrl, 2 Alt).
extern void (*gapfnViewerKeyBars[4])();
extern void (*gpfnCompareKeyBar)(int modifier);

// ---- Archives ----

struct ARCHIVERDEF;
// The definition of the open archive.
extern ARCHIVERDEF* gpArchiverCurrent;
// The open archive's full path, and whether it holds directories.
extern WCHAR OpenArchivePath()[1025];
extern int ArchiveHasPaths();
// Whether extraction from the open archive goes through the engine, and whether an entry name of
// it held '\' (the window sets both when it reads the archive).
extern int gfEngineExtracts;
extern int gfArchiveBackslashPaths;
// 1 while an archive window runs (raised by the window's builder for its whole run); read through
// InArchiveWindow().
extern int gfArchiveWindow;
// Whether the current pane shows an archive: its tree, the file window of one of its folders, or
// its branch and showall lists. Every entry listed there is an entry of the archive's own volume,
// not a file on a disk, so the disk commands (copy, move, rename, re-read, an editor or a viewer
// on the entry's name) have nothing to act on: each command asks this, never the view mode. Path
// lookups then compare whole node paths, and the viewer neither edits nor reloads.
inline bool InArchiveWindow() { return gfArchiveWindow != 0; }
// The archive line of the statistics panel: the open archive's name laid out in 20 columns by the
// archive window, shown on the panel's row 5 in place of "Available" while the window runs.
extern WCHAR gszArchivePanelName[21];
// Whether the open archive's definition has a delete command (unset: it has).
extern int (*gpfnArcCanDelete)(const ARCHIVERDEF* def);
// The key bar of an archive's tree window for a modifier (0 plain, 1 Ctrl, 2 Alt), drawn from that
// window's key table; installed by the windows layer.
extern void (*gpfnArchiveTreeKeyBar)(int modifier);
// The name of the library that reads the current pane's archive, or null.
extern const WCHAR* (*gpfnArcReaderLibraryName)();
