// The shell's known folders, answered from the XDG base directories of the user.
#pragma once

#include <string>

#include "platform/wintypes.h"

constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_FAVORITES = 6;
constexpr int CSIDL_RECENT = 8;
constexpr int CSIDL_STARTMENU = 11;
constexpr int CSIDL_DESKTOPDIRECTORY = 16;
constexpr int CSIDL_NETHOOD = 19;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_INTERNET_CACHE = 32;
constexpr int CSIDL_COOKIES = 33;
constexpr int CSIDL_PROGRAM_FILES = 38;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);

// A user directory of ~/.config/user-dirs.dirs (`key` as "XDG_DESKTOP_DIR", "$HOME" standing for
// `home`) as a host path; `fallback` when the file names none.
std::string XdgUserDir(const std::string& home, const std::string& key, const std::string& fallback);

// Writes the folder as a drive path into `path` (MAX_PATH characters). Documents and Desktop
// come from ~/.config/user-dirs.dirs; application data is $XDG_CONFIG_HOME, local application
// data $XDG_DATA_HOME, the cache $XDG_CACHE_HOME, the start menu ~/.local/share/applications and
// the program folder the install prefix. Folders Linux has no equivalent for fail with E_FAIL.
[[nodiscard]] HRESULT SHGetFolderPathW(HANDLE owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);

// The shell's file facts; only the executable type is answered.
constexpr UINT SHGFI_EXETYPE = 0x2000;
struct SHFILEINFOW {
  HANDLE hIcon;
  int iIcon;
  DWORD dwAttributes;
  WCHAR szDisplayName[260];
  WCHAR szTypeName[80];
};
// With SHGFI_EXETYPE: 0x5A4D ("MZ") for a program the system runs (an ELF image or a "#!"
// script), 0 for any other file or a path that cannot be read.
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT cbInfo, UINT flags);

// Opening a file with the program the desktop associates with its type: xdg-open, in a session of
// its own on /dev/null. The default verb (null or "open") only: "openas" answers 1155 (there is
// no Open With dialog), "runas" 1314 (nothing is ever elevated). With SEE_MASK_NOASYNC the call
// waits for xdg-open: its exit 3 or 4 (no program for the type) is 1155, 2 (no such file) is 2,
// any other failure 1155; without it the call returns once xdg-open started. A missing xdg-open
// is 2. lpFile and lpDirectory are drive paths (lpFile may also be a URL); the other members
// are taken and ignored.
constexpr ULONG SEE_MASK_NOASYNC = 0x00000100;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;
constexpr ULONG SEE_MASK_INVOKEIDLIST = 0x0000000C;
struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HANDLE hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HANDLE hInstApp;
};
[[nodiscard]] BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
