// The process heap: handing freed memory back after large trees are released.
#pragma once

#include "platform/wintypes.h"

HANDLE GetProcessHeap();
// Returns unused heap memory to the system; the result is the size of the largest free block,
// which this layer does not know and reports as 0.
SIZE_T HeapCompact(HANDLE heap, DWORD flags);
