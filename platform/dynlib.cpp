// Libraries loaded by name: Windows library names mapped to shared objects, through dlopen.
#include "platform/dynlib.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <dlfcn.h>
#include <link.h>

#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

struct EngineName {
  const char* windowsBase;  // lower case, without folder and ".dll"
  const char* soname;
};

const EngineName kEngines[] = {
    {"pcre2-8", "libpcre2-8.so.0"},   {"pcre2-8-64", "libpcre2-8.so.0"},
    {"pcre2-16", "libpcre2-16.so.0"}, {"pcre2-16-64", "libpcre2-16.so.0"},
    {"7z", "/usr/lib/p7zip/7z.so"},   {"7z64", "/usr/lib/p7zip/7z.so"},
    {"unrar64", "libunrar.so.5"},     {"unrar", "libunrar.so.5"},
    {"unzip64", "libqdrunzip.so.6"},  {"unzip32", "libqdrunzip.so.6"},
};

// The environment variable that names another shared object for a mapped one (tests point the
// engines at fakes or at a copy beside test plug-ins).
std::string overrideFor(const std::string& soname) {
  const char* variable = soname == "/usr/lib/p7zip/7z.so" ? "QDR_7Z_ENGINE"
                         : soname == "libunrar.so.5"      ? "QDR_UNRAR_LIBRARY"
                         : soname == "libqdrunzip.so.6"   ? "QDR_UNZIP_LIBRARY"
                                                          : nullptr;
  const char* value = variable ? std::getenv(variable) : nullptr;
  return value && *value ? value : soname;
}

std::mutex refusedLock;  // guards `refused`
std::vector<std::string> refused;

bool isRefused(const std::string& soname) {
  std::lock_guard<std::mutex> guard(refusedLock);
  return std::find(refused.begin(), refused.end(), soname) != refused.end();
}

// The shared object for a library name, or empty when none is known. A shared object named by a
// Windows path (a drive letter or '\\') is loaded from that path's host form.
std::string sharedObjectFor(const std::u16string& wide) {
  std::string name = wideToUtf8(wide);
  size_t slash = name.find_last_of("\\/");
  bool sharedObject = name.find(".so.") != std::string::npos ||
                      (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0);
  if (sharedObject && name[0] != '/' && (name.find('\\') != std::string::npos || name.find(':') != std::string::npos)) {
    HostPath host;
    return pathToHost(wide.c_str(), host) == 0 ? host.path : std::string();
  }
  if (sharedObject) return name;
  if (slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
  for (const EngineName& e : kEngines)
    if (name == e.windowsBase) return overrideFor(e.soname);
  return {};
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR name) {
  std::string soname = name ? sharedObjectFor(name) : std::string();
  if (soname.empty() || isRefused(soname)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* module = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) SetLastError(ERROR_MOD_NOT_FOUND);
  return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* entry = dlsym(module, name);
  if (!entry) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(entry);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

std::string dynlibHostPath(HMODULE module) {
  struct link_map* map = nullptr;
  if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return map->l_name;
}

void dynlibRefuseForTesting(std::vector<std::string> sonames) {
  std::lock_guard<std::mutex> guard(refusedLock);
  refused = std::move(sonames);
}
