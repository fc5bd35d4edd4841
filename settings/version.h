// The version text both programs show: QDR64 in its title and caption, QDR_CFG in its frame.
#pragma once

#include "platform/wintypes.h"

inline constexpr WCHAR kProgramVersion[] = u"2.9.12";
