// The viewer's side of "view this file": RunExternalViewer (core/neighbours.h) starts the
// configured viewer program (QDR.INI's Viewer for kind 1, Alt-Viewer for kind 2) with the file as
// one argument in host form, else shows the file in the built-in viewer. ViewFileByName
// (viewer/load.h) is the "VIEW file:" prompt.
#pragma once

#include "platform/wintypes.h"

// RunExternalViewer's body, which InstallViewerHooks (viewer/viewerhooks.h) puts into core's hook.
[[nodiscard]] int vwRunExternalViewer(int kind, int noModeMemory, const WCHAR* path, LONG fileIndex, int returnKeys);
