// Services of the archive, operation, viewer and launching layers that the model and the settings
// readers use.
#pragma once

#include "platform/wintypes.h"
#include "ui/hooks.h"

#include <cstddef>

// "X:" and an output of 256 characters: the network name behind a mapped or substituted letter;
// 1 for a network letter, else 0.
[[nodiscard]] int GetDriveUncName(const WCHAR* drive, WCHAR* out);
// The commit total (returned) and peak (out), in units of 1,024,000 bytes; 0 when unknown.
[[nodiscard]] DWORD GetMemoryFigures(DWORD* peak);
// Maps `remote` ("\\server\share[\path]") on `letter` with the credentials (both null for the
// user's own): the Windows result; on an error the provider's text, else none, in `errorText`
// (300 characters). A mapped letter is cancelled when the program ends.
[[nodiscard]]
DWORD MapNetworkDrive(WCHAR letter, const WCHAR* remote, const WCHAR* user, const WCHAR* password, WCHAR* errorText);
// A drive ("X:") whose remembered network connection is not available is connected again
// (interactive: the user may be asked for credentials); with probeOnly only tells whether it is
// such a drive. 1 when it is (probing) or was reconnected, else 0. Connections are not remembered
// here, so every drive answers 0.
[[nodiscard]] int ReconnectNetworkDrive(const WCHAR* drive, int interactive, int probeOnly);
// Cancels a network connection that the program itself mapped on a letter.
void UnmapNetworkDrive(WCHAR letter);
// The same for every letter the program mapped (an exit routine).
void UnmapAllNetworkDrives();

struct SUBDIRINFO;

// What the model and the settings readers call in the views, launching, viewer and commands
// layers above them (the viewer program apart: gpfnRunExternalViewer below). Installed whole by
// InstallCommandHooks (commands/commandhooks.h) at start, before the option files are read; each
// entry is null until then, with the answer given with it.
struct COREUPHOOKS {
  // The row where the tree ends (tree rows run from row 2 to that row - 2), as the views layer
  // lays it out (gyTreeEnd, views/filelayout.h). Unset: 0.
  WORD (*treeEnd)() = nullptr;
  // Normalises a configured tool command (editor, viewer, compare program, archiver) in place
  // within `capacity` bytes; the resolved program, or null. Unset: commands stay as written.
  const char* (*normalizeToolCommand)(char* command, size_t capacity) = nullptr;
  // The path of the file the viewer shows (viewer/session.h), empty when none. Unset: empty.
  const WCHAR* (*viewedPath)() = nullptr;
  // The tree browse dialog for a prompt of a kind (9: the line editor's F2) from a start path: the
  // chosen directory node, or null. Unset: nothing is chosen.
  SUBDIRINFO* (*browseTreeForDir)(int kind, const WCHAR* startPath) = nullptr;
  // Runs a command file (logging and tagging commands) with the tree's bar row and first line
  // shown (null outside the tree window): the key for the calling loop. Unset: nothing runs (0).
  KEYCODE (*runQlistFile)(WORD* pyBar, int, int, LONG* pOffset, const WCHAR* path) = nullptr;
  // Whether Find and Log is storing its results (no recount, no rethreading). Unset: no.
  int (*findLogStoring)() = nullptr;
  // The directory bookmarks (DirHistory, commands/dirhistory.h). Unset: every operation answers 0.
  LONG_PTR (*dirHistory)(int op, LONG_PTR arg, const WCHAR* text) = nullptr;
};
extern COREUPHOOKS gCoreUpHooks;

inline const WCHAR* ViewedPath() { return gCoreUpHooks.viewedPath ? gCoreUpHooks.viewedPath() : u""; }
// Shows a file (path, or with a null path entry listIndex of the file list) with the configured
// viewer program of the kind (1 Viewer, 2 Alt-Viewer), else in the built-in viewer; an End key
// pushed before makes that start at the end. Always 0. Goes through gpfnRunExternalViewer, which
// the viewer installs with its other services (InstallViewerHooks, which the windows layer's
// installer runs); unset, nothing is shown.
int RunExternalViewer(int kind, int noRememberedMode, const WCHAR* path, LONG listIndex, int returnKeys);
extern int (*gpfnRunExternalViewer)(int kind, int noRememberedMode, const WCHAR* path, LONG listIndex, int returnKeys);
// The tree browse dialog (gCoreUpHooks.browseTreeForDir); null while unset.
inline SUBDIRINFO* BrowseTreeForDirHook(int kind, const WCHAR* startPath) {
  return gCoreUpHooks.browseTreeForDir ? gCoreUpHooks.browseTreeForDir(kind, startPath) : nullptr;
}
// Runs a command file (gCoreUpHooks.runQlistFile); 0 while unset.
inline KEYCODE RunQlistFileHook(WORD* pyBar, int a, int b, LONG* pOffset, const WCHAR* path) {
  return gCoreUpHooks.runQlistFile ? gCoreUpHooks.runQlistFile(pyBar, a, b, pOffset, path) : 0;
}
