// File-layer services the start-up code calls before the file layer is built, declared with the
// signatures the program uses; their placeholder bodies live in pending.cpp.
#pragma once

#include "platform/wintypes.h"

// Creates a folder; an existing folder fails with ERROR_ALREADY_EXISTS.
// Placeholder: local paths on drive C: ("/") only.
BOOL qioCreateDirectoryW(LPCWSTR path);
