// The shell's known folders, answered from the XDG base directories of the user.
#pragma once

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

// Writes the folder as a drive path into `path` (MAX_PATH characters). Documents and Desktop
// come from ~/.config/user-dirs.dirs; application data is $XDG_CONFIG_HOME, local application
// data $XDG_DATA_HOME, the cache $XDG_CACHE_HOME, the start menu ~/.local/share/applications and
// the program folder the install prefix. Folders Linux has no equivalent for fail with E_FAIL.
HRESULT SHGetFolderPathW(HANDLE owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);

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
