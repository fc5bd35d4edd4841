// Code-page conversions of the Windows calls: the OEM code page is 437, the ANSI code page UTF-8.
#pragma once

#include "platform/wintypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;

// Results and errors as the Windows calls give them: the count written (or needed with a size of
// 0), 0 with ERROR_INSUFFICIENT_BUFFER when the output is too small.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int count, LPWSTR out, int size);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int count, LPSTR out, int size,
                        LPCSTR defaultChar, BOOL* usedDefault);
