// IsTextUnicode: whether a byte buffer looks like UTF-16 little-endian text. Two of the Windows
// tests are offered: ASCII16 (every unit is a character below 0x100: the high bytes are all 0)
// and STATISTICS (the high bytes are far more uniform than the low bytes, as in text of one
// script, and no unit is NUL). A test that passes sets its bit in *result when result is given;
// the answer is whether any asked test passed.
#pragma once

#include "platform/wintypes.h"

constexpr int IS_TEXT_UNICODE_ASCII16 = 0x0001;
constexpr int IS_TEXT_UNICODE_STATISTICS = 0x0002;

BOOL IsTextUnicode(const void* buffer, int size, int* result);
