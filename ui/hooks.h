// What the console layer asks of the layers above it: one record per layer and installer, each
// set whole in one place. The records of services are installed when their layer starts (the
// commands, the viewer's help, the archivers, the file windows, the windows, the model; the
// remote drives' at their first mount); those that answer a question about a layer's state
// ("does an archive window run") are installed by the definition of that state, so they are set
// whenever the state exists. Until a record is installed its entries are null: the questions
// answer no (or an empty text), the key reader records nothing, a bar draws nothing, a drive is
// not reconnected, the help file is QDR.HLP and is not shown. Defined in ui/hooks.cpp.
#pragma once

#include <string>

#include "platform/wintypes.h"
#include "ui/keys.h"
#include "ui/prompts.h"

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
  // The application menu's MENU (0) and ALT MENU (2) bars, drawn from its key table; the key bars
  // call it in the menu's screen state, and it draws nothing while no menu is open.
  void (*menuKeyBar)(int modifier) = nullptr;
};
extern COMMANDHOOKS gCommandHooks;

inline bool QaapActive() { return gCommandHooks.qaapActive && gCommandHooks.qaapActive(); }
// While the exchange is on: tells the companion the state letter of a command that names no file
// (mode 1, '-' for mode and command, no file index, no text).
void QaapTellState(char stateLetter);
inline bool KeysRecording() { return gCommandHooks.keysRecording && gCommandHooks.keysRecording(); }
inline bool KeyLogOpen() { return gCommandHooks.keyLogOpen && gCommandHooks.keyLogOpen(); }

// ---- The viewer ----

// Installed whole with the viewer's session record (viewer/session.cpp), so that it answers
// wherever the record exists.
struct VIEWERHOOKS {
  // Whether the viewer marks lines with the mouse, whether its hex editor runs, and whether it
  // shows a file.
  int (*markingRows)() = nullptr;
  int (*hexEditing)() = nullptr;
  int (*showing)() = nullptr;
  // The viewer's key bars by modifier (0 plain, 1 Ctrl, 2 Alt, 3 Shift), drawn by ShowKeyBar in
  // the viewer's screen states; the compare's bars for a modifier (0 plain, 1 Ctrl, 2 Alt).
  void (*keyBars[4])() = {};
  void (*compareKeyBar)(int modifier) = nullptr;
};
extern VIEWERHOOKS gViewerHooks;
inline bool ViewerMarkingRows() { return gViewerHooks.markingRows && gViewerHooks.markingRows(); }
inline bool ViewerHexEditing() { return gViewerHooks.hexEditing && gViewerHooks.hexEditing(); }
inline bool ViewerShowing() { return gViewerHooks.showing && gViewerHooks.showing(); }

// The help file's path (beside the program) and its view in the file viewer from a byte offset
// (ui/help.h); installed whole by the viewer at start (InstallViewerHooks). Until then the path is
// QDR.HLP in the current folder and nothing is shown.
struct HELPHOOKS {
  std::u16string (*filePath)() = [] { return std::u16string(u"QDR.HLP"); };
  void (*viewFile)(const WCHAR* path, DWORD offset) = [](const WCHAR*, DWORD) {};
};
extern HELPHOOKS gHelpHooks;

// ---- The model ----

// How many volumes are logged; installed whole with the model's ring of volumes (core/model.cpp).
// Unset: none.
struct VOLUMERINGHOOKS {
  WORD (*loggedVolumes)() = nullptr;
};
extern VOLUMERINGHOOKS gVolumeRingHooks;
inline WORD LoggedVolumes() { return gVolumeRingHooks.loggedVolumes ? gVolumeRingHooks.loggedVolumes() : 0; }

// Installed whole by the model at start (InstallCoreHooks, core/startup.h).
struct COREHOOKS {
  // The current tree directory's full path ("" without one), for the prompts that show it.
  const WCHAR* (*currentDirectory)() = nullptr;
  // The error log's entry writer (core/errorlog.h: `ErrorLog` with ERRLOG_ENTRY): the error box
  // writes an error answered during a run over tagged items to the log. Unset, nothing is logged.
  void (*logErrorEntry)(int code, int answer, const char* text, const WCHAR* path) = nullptr;
  // The close-time work of a console close (ui/closing.h: history, temporary folder, companion
  // program), and what the console's control handler runs for it (uiConsoleClosing).
  void (*closeWork)() = nullptr;
  void (*consoleClosing)() = nullptr;
  // What the log walks ask when an Esc interrupts them: uiAskLogInterrupted, unless a test puts an
  // answerer of its own in its place.
  KEYCODE (*askLogInterrupted)(int showDriveHint) = uiAskLogInterrupted;
};
extern COREHOOKS gCoreHooks;

// Installed whole by the remote-drive layer when it mounts its first drive (fs/remote.cpp): the
// provider's last message for a mounted letter (null when the letter is not a mounted remote drive
// or there is no message), and the file-system flags of a mounted remote letter (false when the
// letter is not a mounted remote drive).
struct REMOTEDRIVEHOOKS {
  const char* (*message)(WCHAR chLetter) = nullptr;
  bool (*flags)(WCHAR chLetter, DWORD* flags) = nullptr;
};
extern REMOTEDRIVEHOOKS gRemoteDriveHooks;

// ---- The file windows ----

// Installed whole by the file windows at start (InstallViewHooks, views/viewhooks.h).
struct VIEWHOOKS {
  // What the file windows tell about the current pane; while null the pane has no list and the
  // cursor is at 0.
  void (*paneFacts)(PANEFACTS* facts) = nullptr;
  // Recomputes the file window's layout (-1: for the current display mode and size).
  void (*layoutFileWindow)(int mode) = nullptr;
  // The display name of a file-list entry: the long name (`*isLong` set) or the inline name;
  // returns its length.
  int (*entryName)(int index, WCHAR* out, int* isLong) = nullptr;
};
extern VIEWHOOKS gViewHooks;

// ---- Archives ----

// Installed whole with the open archive's record (archive/openarchive.cpp), so that it answers
// wherever the record exists.
struct ARCHIVEHOOKS {
  // Whether the current pane shows an archive: its tree, the file window of one of its folders,
  // or its branch and showall lists (an archive window runs). Every entry listed there is an entry
  // of the archive's own volume, not a file on a disk, so the disk commands (copy, move, rename,
  // re-read, an editor or a viewer on the entry's name) have nothing to act on: each command asks
  // this, never the view mode. Path lookups then compare whole node paths, and the viewer neither
  // edits nor reloads.
  int (*inArchiveWindow)() = nullptr;
  // The open archive's full path (empty when none), and whether it holds directories.
  const WCHAR* (*openArchivePath)() = nullptr;
  int (*archiveHasPaths)() = nullptr;
};
extern ARCHIVEHOOKS gArchiveHooks;
inline bool InArchiveWindow() { return gArchiveHooks.inArchiveWindow && gArchiveHooks.inArchiveWindow(); }
inline const WCHAR* OpenArchivePath() {
  return gArchiveHooks.openArchivePath ? gArchiveHooks.openArchivePath() : u"";
}
inline bool ArchiveHasPaths() { return gArchiveHooks.archiveHasPaths && gArchiveHooks.archiveHasPaths(); }

// Installed whole by the archivers at start (InstallArchiveHooks, archive/archiver.h).
struct ARCHIVERHOOKS {
  // Whether the open archive's definition has a delete command (unset: it has).
  int (*canDelete)() = nullptr;
  // The name of the library that reads the current pane's archive, or null.
  const WCHAR* (*readerLibraryName)() = nullptr;
};
extern ARCHIVERHOOKS gArchiverHooks;

// ---- The windows ----

// Installed whole by the windows layer at start (InstallWindowHooks, windows/windowhooks.h).
struct WINDOWHOOKS {
  // The key bar of a window that the windows layer draws from its key table (the tree, file,
  // archive-file, Autoview and archive-tree windows) for its screen state and a modifier (0 plain,
  // 1 Ctrl, 2 Alt).
  void (*keyBar)(ScreenState state, int modifier) = nullptr;
  // Draws the windows behind a prompt again at the screen's new size, the key-bar rows left alone,
  // when the terminal's size changes while the prompt reads (outside a run over tagged items); the
  // prompt's rows then go to the new bottom. False when there was nothing it draws (another screen
  // stands behind the prompt). Null: the windows wait for their next read.
  bool (*redrawBehindPrompt)() = nullptr;
  // Called by the clock thread when the date changed; it only posts the change to the main thread
  // (the filters' AdvanceTodayFilters). Null: nothing is posted.
  void (*advanceTodayFilters)() = nullptr;
};
extern WINDOWHOOKS gWindowHooks;
