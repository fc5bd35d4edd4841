// Archive types by content: the type word of the current archive from its first bytes, whether
// the engine reads a type, and the installer-file test the viewer shares.
#pragma once

#include "platform/wintypes.h"

// The type word of `gOpenArchive.szPath` by its magic bytes (a constant text), or null.
const WCHAR* arcTypeBySignature();
// The same for any file.
const WCHAR* arcTypeOfFile(const WCHAR* path);
// 1 when the engine reads archives of that type (compared without case), else 0; null gives 0.
int arcIsTypeName(const WCHAR* typeWord);

// Installer kinds.
constexpr int MSI_NONE = 0;
constexpr int MSI_DATABASE = 1;  // database or merge module
constexpr int MSI_PATCH = 2;
// Whether a compound file is an installer. With a handle, that file is read and its position set
// back to 0; else the path is opened and closed again; neither, or a path that does not open,
// gives 0.
int IsMsiFile(HANDLE file, const WCHAR* path);
