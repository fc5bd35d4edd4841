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

// Normalises a configured tool command (editor, viewer, compare program, archiver) in place
// within `capacity` bytes; the resolved program, or null. Installed by the launching layer
// (InstallLaunchHooks) before the option files are read; unset, commands stay as written.
extern const char* (*gpfnNormalizeToolCommand)(char* command, size_t capacity);

// The path of the file the viewer shows, empty when none (and while the hook is unset). Installed
// with the viewer's record of what it shows (viewer/session.h).
extern const WCHAR* (*gpfnViewedPath)();
inline const WCHAR* ViewedPath() { return gpfnViewedPath ? gpfnViewedPath() : u""; }
// Shows a file (path, or with a null path entry listIndex of the file list) with the configured
// viewer program of the kind (1 Viewer, 2 Alt-Viewer), else in the built-in viewer; an End key
// pushed before makes that start at the end. Always 0. Goes through gpfnRunExternalViewer, which
// the viewer installs (InstallViewerHooks); unset, nothing is shown.
int RunExternalViewer(int kind, int noRememberedMode, const WCHAR* path, LONG listIndex, int returnKeys);
extern int (*gpfnRunExternalViewer)(int kind, int noRememberedMode, const WCHAR* path, LONG listIndex, int returnKeys);
