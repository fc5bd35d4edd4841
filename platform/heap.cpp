// The process heap is the C library's; compaction trims its free memory.
#include "platform/heap.h"

#include <malloc.h>

HANDLE GetProcessHeap() {
  static int processHeap;
  return &processHeap;
}

SIZE_T HeapCompact(HANDLE, DWORD) {
  malloc_trim(0);
  return 0;
}
