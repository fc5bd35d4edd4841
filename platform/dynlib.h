// Libraries loaded by name at run time: the Windows loader calls for the optional engines the
// program binds when they are present (regular expressions and the like).
//
// A Windows library name maps by its base name (folder, ".dll" and letter case ignored) to the
// shared object that provides the same interface on Linux, loaded with RTLD_NOW | RTLD_LOCAL so
// that its symbols never bind to the program's own. A name that already names a shared object
// (".so" in it) is loaded as given (a Windows path from its host form). Anything else fails with
// ERROR_MOD_NOT_FOUND.
//
// Mapped names: the regular-expression engines; "7z64"/"7z" the archive engine
// /usr/lib/p7zip/7z.so (QDR_7Z_ENGINE names another); "unrar64"/"unrar" libunrar.so.5
// (QDR_UNRAR_LIBRARY); "unzip64"/"unzip32" libqdrunzip.so.6, a name no package provides, so the
// ZIP library binding stays inert unless QDR_UNZIP_LIBRARY names one.
//
// Thread safety: the table of refused names (for tests) is guarded by its own lock.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

using HMODULE = void*;
using FARPROC = void (*)();

// The module, or null with ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryW(LPCWSTR name);
// The entry point, or null with ERROR_PROC_NOT_FOUND (ERROR_INVALID_HANDLE for a null module).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// The host path a loaded library was loaded by (a link not resolved), or "" (GetModuleFileNameW
// of platform/process.h answers with it for a library's module).
std::string dynlibHostPath(HMODULE module);

// Tests simulate a machine without some libraries: every shared object named here (for example
// "libpcre2-16.so.0") fails to load as if it were not installed. An empty list lifts the refusal.
void dynlibRefuseForTesting(std::vector<std::string> sonames);
