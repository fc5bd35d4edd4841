// Hooks that the commands, archive, viewer and windows layers above the key readers, the key bars
// and the error box install. The commands layer's are one record, set whole at start. Of the
// others, those that answer a question about their state ("does an archive window run") are
// installed by the definition of that state, so they are set whenever the state exists; the
// others when the layer starts. Each is null until then: the questions answer no (or an empty
// text), the key reader records nothing, a bar draws nothing, a drive is not reconnected. Defined
// in ui/hooks.cpp.
#pragma once

#include "platform/wintypes.h"
#include "ui/keys.h"

// ---- What the key readers, the key bars and the error box call in the commands layer ----

// Installed whole by InstallCommandHooks (commands/commandhooks.h) at start; each entry is null
// until then.
struct COMMANDHOOKS {
  // Whether the companion program's status exchange is on (the start-up options "/QB" and "/QB1",
  // and the exchange itself): hand-overs happen only while it is.
  int (*qaapActive)() = nullptr;
  // Mode 1 writes the state record and takes the partner's reply, mode 2 writes and closes.
  int (*qaapExchange)(int mode, char modeLetter, char stateLetter, BYTE command, int fileIndex,
                      const WCHAR* text) = nullptr;
  // Whether the companion asks for every wheel notch: its flag file cannot be removed and its first
  // character is '0'.
  int (*qaapWantsWheel)() = nullptr;
  // Whether keys are being recorded as a macro, and whether the keystroke log (qkeys.log) is open.
  int (*keysRecording)() = nullptr;
  int (*keyLogOpen)() = nullptr;
  // 0 opens the log, 1 starts recording, 2 logs and records one key read from the keyboard
  // (`state` its control-key state; a character the reader marked in gnLastTypedChar counts as
  // typed text), 3 logs a text the line editor accepted (UTF-8), 4 ends the log, 5 ends recording.
  int (*keyLogRecorder)(int operation, KEYCODE key, DWORD state, const char* text) = nullptr;
  // Starts a macro: the command line's "/K" text, a .qtm file opened ("@" and its path): keys, or
  // "@file.qtm". The number of keys queued, -1 when the file cannot be opened.
  int (*loadMacro)(const WCHAR* text) = nullptr;
  // The "MACRO:" prompt (Alt+F12); starts a macro by filling the queue.
  int (*macroPrompt)(int mode) = nullptr;
  // Re-establishes a remembered but disconnected network connection of a drive ("X:"), asking the
  // user for credentials when `interactive` is set; with `probeOnly` only tells whether the letter
  // has such a connection. 1 when reconnected (or, probing, when it could be), else 0.
  int (*reconnectNetworkDrive)(const WCHAR* drive, int interactive, int probeOnly) = nullptr;
  // Work that other threads handed to the main thread (a background archiver run that ended): the
  // key reader calls it before it waits for a key and when a wake-up event (kWakeCommandId) comes
  // in while it waits. Null: nothing is handed over.
  void (*mainThreadPosts)() = nullptr;
};
extern COMMANDHOOKS gCommandHooks;

inline bool QaapActive() { return gCommandHooks.qaapActive && gCommandHooks.qaapActive(); }
// While the exchange is on: tells the companion the state letter of a command that names no file
// (mode 1, '-' for mode and command, no file index, no text).
void QaapTellState(char stateLetter);
inline bool KeysRecording() { return gCommandHooks.keysRecording && gCommandHooks.keysRecording(); }
inline bool KeyLogOpen() { return gCommandHooks.keyLogOpen && gCommandHooks.keyLogOpen(); }

// ---- Viewer and compare ----

// Whether the viewer marks lines with the mouse, whether its hex editor runs, and whether it
// shows a file.
extern int (*gpfnViewerMarkingRows)();
extern int (*gpfnViewerHexEditing)();
extern int (*gpfnViewerShowing)();
inline bool ViewerMarkingRows() { return gpfnViewerMarkingRows && gpfnViewerMarkingRows(); }
inline bool ViewerHexEditing() { return gpfnViewerHexEditing && gpfnViewerHexEditing(); }
inline bool ViewerShowing() { return gpfnViewerShowing && gpfnViewerShowing(); }
// The viewer's key bars by modifier (0 plain, 1 Ctrl, 2 Alt, 3 Shift), drawn by ShowKeyBar in the
// viewer's screen states; the compare's bars for a modifier (0 plain, 1 Ctrl, 2 Alt).
extern void (*gapfnViewerKeyBars[4])();
extern void (*gpfnCompareKeyBar)(int modifier);

// ---- Volumes ----

// How many volumes are logged; installed with the model's ring of volumes. Unset: none.
extern WORD (*gpfnLoggedVolumes)();
inline WORD LoggedVolumes() { return gpfnLoggedVolumes ? gpfnLoggedVolumes() : 0; }

// ---- Tree window ----

// The tree window's branch-path marking option: in the branch view FitPathMiddle maps the
// remembered path column into the fitted path. Off while unset.
extern int (*gpfnMarkBranchPath)();
inline bool MarkBranchPath() { return gpfnMarkBranchPath && gpfnMarkBranchPath(); }

// ---- Archives ----

// Whether the current pane shows an archive: its tree, the file window of one of its folders, or
// its branch and showall lists (an archive window runs). Every entry listed there is an entry of
// the archive's own volume, not a file on a disk, so the disk commands (copy, move, rename,
// re-read, an editor or a viewer on the entry's name) have nothing to act on: each command asks
// this, never the view mode. Path lookups then compare whole node paths, and the viewer neither
// edits nor reloads.
extern int (*gpfnInArchiveWindow)();
inline bool InArchiveWindow() { return gpfnInArchiveWindow && gpfnInArchiveWindow(); }
// The open archive's full path (empty when none), and whether it holds directories.
extern const WCHAR* (*gpfnOpenArchivePath)();
extern int (*gpfnArchiveHasPaths)();
inline const WCHAR* OpenArchivePath() { return gpfnOpenArchivePath ? gpfnOpenArchivePath() : u""; }
inline bool ArchiveHasPaths() { return gpfnArchiveHasPaths && gpfnArchiveHasPaths(); }
// Whether the open archive's definition has a delete command (unset: it has).
extern int (*gpfnArcCanDelete)();
// The key bar of a window that the windows layer draws from its key table (the tree, file,
// archive-file, Autoview and archive-tree windows) for its screen state and a modifier (0 plain,
// 1 Ctrl, 2 Alt); installed by the windows layer.
extern void (*gpfnWindowKeyBar)(ScreenState state, int modifier);
// The name of the library that reads the current pane's archive, or null.
extern const WCHAR* (*gpfnArcReaderLibraryName)();
