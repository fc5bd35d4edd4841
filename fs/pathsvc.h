// Path services of the file layer: true names on disk, the program and data-file locator and the
// resolution of typed paths.
#pragma once

#include "platform/wintypes.h"

// Rewrites the path with the names found on disk (long names with the flag), without a trailing
// backslash; returns the length, 0 when a component is missing.
// The full path of a program or data file in a static buffer, or null.
const WCHAR* qioLocateProgram(const WCHAR* text);
// The path under which a data file is found (a drive-absolute name unchanged), or null.
const WCHAR* qioLocateDataFile(const WCHAR* name);
// Expands, makes absolute and collapses a typed path into out; nonzero when it changed.
int ResolveTypedPath(WCHAR* out, const WCHAR* typed);
