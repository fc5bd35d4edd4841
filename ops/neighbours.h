// Services of the file and directory operations that other commands use before these operations
// are built (bodies in ops/pending.cpp until then).
#pragma once

#include "platform/wintypes.h"

// The destination prompt: path in/out (ends with a backslash when accepted), prompt kind 1-8
// (6: the folder of a new file). 0 accepted, 27 cancelled, 1 path missing or new path made.
int AskDestinationPath(WCHAR* path, int kind, BYTE* attributeToggle, BYTE* replacePolicy, BYTE* syncMode,
                       WORD column, int editorFlags);
// Whether an existing target is replaced: 'Y' replace, 'A' append (where the caller offers it);
// any other answer leaves the target as it is.
int AskReplaceExisting(int kind, const WCHAR* source, const WCHAR* target);
