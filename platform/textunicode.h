// IsTextUnicode: whether a byte buffer looks like UTF-16 little-endian text. Two of the Windows
// tests are offered: ASCII16 (every unit is a character below 0x100: the high bytes are all 0)
// and STATISTICS (three units in four share one high byte of an alphabetic block below U+2000
// that is no tab, line feed or carriage return, the low bytes vary, and no unit is NUL; text in
// the scripts above U+2000 needs its byte-order mark). A test that passes sets its bit in *result when result is given;
// the answer is whether any asked test passed.
#pragma once

#include "platform/wintypes.h"

constexpr int IS_TEXT_UNICODE_ASCII16 = 0x0001;
constexpr int IS_TEXT_UNICODE_STATISTICS = 0x0002;

BOOL IsTextUnicode(const void* buffer, int size, int* result);
