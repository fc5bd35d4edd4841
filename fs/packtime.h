// Packed local dates and times: the two 32-bit words in which every entry of the model keeps
// its times. A date word is year << 9 | month << 5 | day (below 512: no date); a time word is
// hour << 27 | minute << 21 | second << 15 | milliseconds.
#pragma once

#include "platform/wintypes.h"

using PACKEDDATE = DWORD;
using PACKEDTIME = DWORD;

// Packs a FILETIME (UTC) as a local date and time.
void qioPackFileTime(FILETIME ft, PACKEDDATE* pDate, PACKEDTIME* pTime);
