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
[[nodiscard]] HMODULE LoadLibraryW(LPCWSTR name);
// The entry point, or null with ERROR_PROC_NOT_FOUND (ERROR_INVALID_HANDLE for a null module).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// The host path a loaded library was loaded by (a link not resolved), or "" (GetModuleFileNameW
// of platform/process.h answers with it for a library's module).
std::string dynlibHostPath(HMODULE module);

// A table of a library's entry points bound by name, for libraries loaded when first used rather
// than linked. The table is a struct with one member per entry point, declared through an X-macro
// list of the names:
//   #define FOO_ENTRIES(X) X(fooOpen) X(fooClose)
//   struct FooApi { FOO_ENTRIES(QDR_ENTRY_MEMBER) };
//   const FooApi* api = BindLibrary<FooApi>(u"libfoo.so.1",
//       [](HMODULE module, FooApi& api) { return true FOO_ENTRIES(QDR_ENTRY_BIND); });
// The table, or null (the library unloaded again) when the library or one entry point is missing.
// Each table type is bound once per run: callers keep the answer in a function-local static.
#define QDR_ENTRY_MEMBER(name) decltype(&::name) name;
#define QDR_ENTRY_BIND(name) \
  &&(api.name = reinterpret_cast<decltype(&::name)>(GetProcAddress(module, #name))) != nullptr
template <class Api>
const Api* BindLibrary(LPCWSTR soname, bool (*bindAll)(HMODULE module, Api& api)) {
  HMODULE module = LoadLibraryW(soname);
  if (!module) return nullptr;
  static Api api;
  if (bindAll(module, api)) return &api;
  FreeLibrary(module);
  return nullptr;
}

// Tests simulate a machine without some libraries: every shared object named here (for example
// "libpcre2-16.so.0") fails to load as if it were not installed. An empty list lifts the refusal.
void dynlibRefuseForTesting(std::vector<std::string> sonames);
