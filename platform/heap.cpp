// The process heap on malloc, with a size header per block.
#include "platform/heap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/winerror.h"

namespace {

// Keeps the block behind it aligned as malloc aligns.
struct alignas(alignof(std::max_align_t)) BlockHeader {
  SIZE_T size;
};

int heapToken;  // its address is the process heap's handle

BlockHeader* headerOf(LPVOID block) { return static_cast<BlockHeader*>(block) - 1; }

bool isProcessHeap(HANDLE heap) {
  if (heap == &heapToken) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

}  // namespace

HANDLE GetProcessHeap() { return &heapToken; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (!isProcessHeap(heap) || bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  void* raw = (flags & HEAP_ZERO_MEMORY) ? calloc(1, sizeof(BlockHeader) + bytes) : malloc(sizeof(BlockHeader) + bytes);
  if (!raw) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = bytes;
  return header + 1;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
  if (!isProcessHeap(heap) || !block || bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  BlockHeader* header = headerOf(block);
  SIZE_T old = header->size;
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
    if (malloc_usable_size(header) < sizeof(BlockHeader) + bytes) return nullptr;
  } else {
    header = static_cast<BlockHeader*>(realloc(header, sizeof(BlockHeader) + bytes));
    if (!header) return nullptr;
  }
  header->size = bytes;
  if ((flags & HEAP_ZERO_MEMORY) && bytes > old) memset(reinterpret_cast<char*>(header + 1) + old, 0, bytes - old);
  return header + 1;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
  if (!isProcessHeap(heap)) return FALSE;
  if (block) free(headerOf(block));
  return TRUE;
}

SIZE_T HeapCompact(HANDLE heap, DWORD) {
  if (!isProcessHeap(heap)) return 0;
  malloc_trim(0);
  return std::max<SIZE_T>(mallinfo2().fordblks, 1);
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  bytes = std::max<SIZE_T>(bytes, 1);
  return (flags & LMEM_ZEROINIT) ? calloc(1, bytes) : malloc(bytes);
}

HLOCAL LocalFree(HLOCAL block) {
  free(block);
  return nullptr;
}

// A global block carries its size in front of its bytes; the handle is the block itself.
namespace {
struct GlobalBlock {
  SIZE_T size;
  alignas(std::max_align_t) unsigned char bytes[1];
};
GlobalBlock* globalBlock(HGLOBAL h) { return static_cast<GlobalBlock*>(h); }
}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  size_t total = offsetof(GlobalBlock, bytes) + std::max<SIZE_T>(bytes, 1);
  auto* block = static_cast<GlobalBlock*>((flags & GMEM_ZEROINIT) ? calloc(1, total) : malloc(total));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->size = bytes;
  return block;
}

LPVOID GlobalLock(HGLOBAL block) { return block ? globalBlock(block)->bytes : nullptr; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }  // no lock count is kept: FALSE means unlocked
SIZE_T GlobalSize(HGLOBAL block) { return block ? globalBlock(block)->size : 0; }

HGLOBAL GlobalFree(HGLOBAL block) {
  free(block);
  return nullptr;
}

void HeapPreferLargePages(void* block, SIZE_T bytes) {
  constexpr SIZE_T kLargePage = SIZE_T(2) << 20;
  if (!block || bytes < kLargePage) return;
  // madvise takes whole pages: those lying wholly inside the block.
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (uintptr_t(block) + page - 1) & ~(page - 1);
  const uintptr_t last = (uintptr_t(block) + bytes) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void SecureZeroMemory(void* block, SIZE_T bytes) {
  if (block && bytes) explicit_bzero(block, bytes);
}
