// Known folders from the XDG base directories.
#include "platform/shellfolders.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/pathmap.h"
#include "platform/wstr.h"

namespace {

// Maps folder numbers to the user's XDG directories and tells whether a file is a runnable
// program. SHGetFolderPathW picks a host path, from user-dirs.dirs through XdgUserDir or from an
// environment variable through envOr, and then turns it into a drive path. envOr accepts a
// variable only when its value starts with '/', so an unset, empty or relative one gives the
// fallback. SHGetFileInfoW stands apart and looks at a file's first bytes.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v == '/') ? std::string(v) : fallback;
}

}  // namespace

// A user directory from user-dirs.dirs ("XDG_DESKTOP_DIR="$HOME/Desktop""), else the default.
std::string XdgUserDir(const std::string& home, const std::string& key, const std::string& fallback) {
  std::ifstream in(envOr("XDG_CONFIG_HOME", home + "/.config") + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // The length test needs both quotes: without it the opening quote of a line ending in =" would
    // also pass as the closing one.
    if (line.rfind(key + "=\"", 0) != 0 || line.size() < key.size() + 3 || line.back() != '"') continue;
    std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // A value that is not absolute is passed over and the search goes on, so a later line with the
    // same key can still answer.
    if (!value.empty() && value[0] == '/') return value;
  }
  return fallback;
}

HRESULT SHGetFolderPathW(HANDLE, int csidl, HANDLE, DWORD, LPWSTR path) {
  const char* homeEnv = std::getenv("HOME");
  std::string home = homeEnv && *homeEnv ? homeEnv : "/root";
  std::string host;
  switch (csidl) {
    case CSIDL_PERSONAL: host = XdgUserDir(home, "XDG_DOCUMENTS_DIR", home + "/Documents"); break;
    case CSIDL_DESKTOPDIRECTORY: host = XdgUserDir(home, "XDG_DESKTOP_DIR", home + "/Desktop"); break;
    case CSIDL_APPDATA: host = envOr("XDG_CONFIG_HOME", home + "/.config"); break;
    case CSIDL_LOCAL_APPDATA: host = envOr("XDG_DATA_HOME", home + "/.local/share"); break;
    case CSIDL_INTERNET_CACHE: host = envOr("XDG_CACHE_HOME", home + "/.cache"); break;
    case CSIDL_STARTMENU: host = envOr("XDG_DATA_HOME", home + "/.local/share") + "/applications"; break;
    case CSIDL_PROGRAM_FILES: host = "/usr"; break;
    default: return E_FAIL;
  }
  std::u16string drive = hostToDrivePath(host);
  // MAX_PATH counts the terminator, so the length must stay below it for the unbounded wcscpy to
  // fit the caller's buffer.
  if (drive.empty() || drive.size() >= MAX_PATH) return E_FAIL;
  wcscpy(path, drive.c_str());
  return S_OK;
}

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD, SHFILEINFOW*, UINT, UINT flags) {
  if (!(flags & SHGFI_EXETYPE) || !path) return 0;
  HostPath host;
  if (pathToHost(path, host) != 0) return 0;
  std::ifstream in(host.path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  // A short file sets the stream's fail state, but gcount still tells how many bytes arrived; a
  // script needs two, an ELF image four.
  std::streamsize got = in.gcount();
  if ((got == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') ||
      (got >= 2 && magic[0] == '#' && magic[1] == '!'))
    return 0x5A4D;
  return 0;
}
