// The drive letters the program itself mapped to network shares (core/netmap.cpp); the mapping
// services are declared with the other system services in core/neighbours.h.
#pragma once

#include "platform/wintypes.h"

// The letters the program mapped to network shares (bit n for letter A + n).
extern DWORD gdwMappedDrives;
