// The process heap on malloc, with a size header per block.
#include "platform/heap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/winerror.h"

namespace {

// Keeps the block behind it aligned as malloc aligns.
struct alignas(alignof(std::max_align_t)) BlockHeader {
  // The byte count the caller asked for, which may be less than malloc really gave. HeapReAlloc
  // reads it to find where the added part begins.
  SIZE_T size;
};

int heapToken;  // its address is the process heap's handle

// Valid only for a non-null pointer that HeapAlloc or HeapReAlloc returned, as it steps back over
// the header in front.
BlockHeader* headerOf(LPVOID block) { return static_cast<BlockHeader*>(block) - 1; }

bool isProcessHeap(HANDLE heap) {
  if (heap == &heapToken) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

}  // namespace

HANDLE GetProcessHeap() { return &heapToken; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  // The bound keeps header plus bytes from wrapping round to a small total, which would yield a
  // block shorter than asked for.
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
  // Read before realloc, which may move the header, and before the new size overwrites it.
  SIZE_T old = header->size;
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
    // malloc may have rounded the block up, so growth can fit in the slack: with a 16-byte header
    // and 40 usable bytes, up to 24 bytes succeed.
    if (malloc_usable_size(header) < sizeof(BlockHeader) + bytes) return nullptr;
  } else {
    header = static_cast<BlockHeader*>(realloc(header, sizeof(BlockHeader) + bytes));
    // A failed realloc leaves the old block and its recorded size intact, so the caller still owns
    // it.
    if (!header) return nullptr;
  }
  header->size = bytes;
  // Growing from 10 to 25 bytes clears bytes 10 to 24. Leftovers from before an earlier shrink are
  // cleared too, since the count starts at the recorded size.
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
  // malloc(0) may return null, which a caller would take for failure.
  bytes = std::max<SIZE_T>(bytes, 1);
  return (flags & LMEM_ZEROINIT) ? calloc(1, bytes) : malloc(bytes);
}

// These blocks have no header, so the pointer goes to free unchanged; HeapFree would step back to
// an address malloc never gave.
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
  // A request for 0 bytes is recorded as 0, though one byte is allocated.
  block->size = bytes;
  return block;
}

// The address returned lies past the size field, so GlobalSize and GlobalFree need the handle, not
// this pointer.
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
  // Start rounds up and end rounds down: with 4 KiB pages, 2 MiB at 0x1010 gives 0x2000 to
  // 0x201000.
  const uintptr_t first = (uintptr_t(block) + page - 1) & ~(page - 1);
  const uintptr_t last = (uintptr_t(block) + bytes) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

namespace {

constexpr SIZE_T kLargePageBytes = SIZE_T(2) << 20;

// The sizes of the allocations VirtualAlloc made, by address (VirtualFree releases one by its
// address alone), under their lock. Never destroyed: a release may come while the program ends.
struct VirtualTable {
  std::mutex lock;
  std::map<uintptr_t, SIZE_T> sizes;
};
VirtualTable& virtualTable() {
  static auto* table = new VirtualTable;
  return *table;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD allocationType, DWORD protect) {
  if (address || bytes == 0 || allocationType != (MEM_RESERVE | MEM_COMMIT) || protect != PAGE_READWRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const SIZE_T page = SIZE_T(sysconf(_SC_PAGESIZE));
  bytes = (bytes + page - 1) & ~(page - 1);
  // A large allocation is mapped with room to spare and cut to an aligned start.
  const SIZE_T align = bytes >= kLargePageBytes ? kLargePageBytes : page;
  // mmap promises page alignment only, so the aligned start lies at most align - page further on.
  // Small requests have align equal to page and need no trimming.
  const SIZE_T mapped = bytes + align - page;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uintptr_t start = uintptr_t(p);
  const uintptr_t aligned = (start + align - 1) & ~uintptr_t(align - 1);
  if (aligned > start) munmap(p, aligned - start);
  const uintptr_t end = aligned + bytes;
  if (end < start + mapped) munmap(reinterpret_cast<void*>(end), start + mapped - end);
  VirtualTable& table = virtualTable();
  std::lock_guard guard(table.lock);
  // The rounded size is stored, so a release unmaps exactly what the trimming kept.
  table.sizes[aligned] = bytes;
  return reinterpret_cast<void*>(aligned);
}

BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD freeType) {
  const uintptr_t at = uintptr_t(address);
  if (freeType == MEM_RELEASE && bytes == 0) {
    SIZE_T size;
    {
      VirtualTable& table = virtualTable();
      std::lock_guard guard(table.lock);
      auto it = table.sizes.find(at);
      if (it == table.sizes.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      size = it->second;
      // Erased before munmap: once unmapped, the address may go to another thread's VirtualAlloc,
      // whose new entry a later erase would remove.
      table.sizes.erase(it);
    }
    munmap(address, size);
    return TRUE;
  }
  if (freeType == MEM_DECOMMIT && address) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // Rounding inwards spares neighbours sharing an edge page: 0x2000 bytes at 0x1800 drop only
    // the page at 0x2000. The table entry stays, so MEM_RELEASE still works afterwards.
    const uintptr_t first = (at + page - 1) & ~(page - 1);
    const uintptr_t last = (at + bytes) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

void SecureZeroMemory(void* block, SIZE_T bytes) {
  if (block && bytes) explicit_bzero(block, bytes);
}
