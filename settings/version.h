// The version text both programs show: QDR64 in its title and caption, QDR_CFG in its frame.
#pragma once

#include "platform/wintypes.h"

#define QDR_VERSION_TEXT "2.9.12"

inline constexpr WCHAR kProgramVersion[] = u"" QDR_VERSION_TEXT;
// The same text for the narrow drawing calls.
inline constexpr char kProgramVersionNarrow[] = QDR_VERSION_TEXT;
