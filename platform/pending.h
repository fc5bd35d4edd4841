// Windows operations the console and start-up code call whose real forms are still being built
// elsewhere in the platform layer: the code pages and the clock (platform/codepage,
// platform/time), the current folder and the program's own path (the drive layer), and the
// shell's known folders. The bodies in pending.cpp are placeholders that serve drive C: and code
// page 437 only, until the real ones replace them.
#pragma once

#include "platform/wintypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;

// Code page conversions; the placeholder knows the OEM code page (437) only.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);

void GetLocalTime(SYSTEMTIME* time);
void Sleep(DWORD milliseconds);

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
DWORD GetModuleFileNameW(HANDLE module, LPWSTR filename, DWORD size);

constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_PROGRAM_FILES = 38;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
HRESULT SHGetFolderPathW(HANDLE owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
