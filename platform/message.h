// The system's message texts for error codes.
//
// FormatMessageW and FormatMessageA answer FORMAT_MESSAGE_FROM_SYSTEM from an own table of the
// English system texts for every code in platform/winerror.h, each ending in "\r\n" as Windows
// writes them. An HRESULT of the Win32 facility (0x8007xxxx) is looked up by its low 16 bits. A
// code without a text fails with ERROR_MR_MID_NOT_FOUND (317), so that the caller's own text
// applies. The texts hold no inserts, so FORMAT_MESSAGE_IGNORE_INSERTS changes nothing and no
// arguments are read. The language is always English. Of the width options only
// FORMAT_MESSAGE_MAX_WIDTH_MASK (drop the line break) is honoured; other messages sources than
// the system fail with ERROR_INVALID_PARAMETER.
#pragma once

#include <cstdarg>

#include "platform/wintypes.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;  // the buffer is allocated with LocalAlloc
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// Returns the number of characters stored without the terminator, or 0 with the last error set
// (ERROR_INSUFFICIENT_BUFFER when `size` cannot hold the text and its terminator). With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` points to the pointer that receives the text.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments);
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     va_list* arguments);
