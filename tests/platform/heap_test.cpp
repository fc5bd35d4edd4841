/*
 * Exercises the heap, local memory and page calls through what a caller can see: the returned
 * pointer, the bytes behind it and the last error. Blocks are filled with a nonzero pattern before
 * they are resized or partly dropped, so that kept, zeroed and stale bytes can be told apart.
 */
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/winerror.h"

namespace {

bool allZero(const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(ProcessHeap, ZeroedBlocksStayZeroedWhenTheyGrow) {
  HANDLE heap = GetProcessHeap();
  auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(nullptr, p);
  EXPECT_TRUE(allZero(p, 100));
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t));
  memset(p, 0xAB, 100);
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 5000));
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0xAB, p[99]) << "the old bytes are kept";
  EXPECT_TRUE(allZero(p + 100, 4900)) << "exactly the added part is zeroed";
  // Bytes 10 to 19 still held 0xAB before this cut. The growth to 20 passes only if zeroing starts
  // at the block's current size of 10, not at the 5000 it once had.
  p = static_cast<unsigned char*>(HeapReAlloc(heap, 0, p, 10));
  ASSERT_NE(nullptr, p);
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 20));
  EXPECT_EQ(0xAB, p[9]);
  EXPECT_TRUE(allZero(p + 10, 10)) << "bytes cut off by a shrink do not come back";
  // A refused resize must leave the block as it was: p is used again on the next line.
  EXPECT_EQ(nullptr, HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 20)) << "cannot grow in place";
  EXPECT_EQ(p, HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 5));
  EXPECT_TRUE(HeapFree(heap, 0, p));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  void* empty = HeapAlloc(heap, 0, 0);
  EXPECT_NE(nullptr, empty) << "an empty block is still a block";
  EXPECT_TRUE(HeapFree(heap, 0, empty));
  EXPECT_GT(HeapCompact(heap, 0), 0u);
}

TEST(ProcessHeap, OtherHeapsAreRefused) {
  int other;
  EXPECT_EQ(nullptr, HeapAlloc(&other, 0, 8));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  // Freeing null succeeds on the process heap, so this failure shows that the heap handle is
  // checked even for a null block.
  EXPECT_FALSE(HeapFree(&other, 0, nullptr));
}

TEST(LocalMemory, ZeroInitAndFree) {
  auto* p = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, 64));
  ASSERT_NE(nullptr, p);
  EXPECT_TRUE(allZero(p, 64));
  EXPECT_EQ(nullptr, LocalFree(p));
}

// Pages outside the heap: zero-filled and writable, aligned to 2 MiB from that size up (the
// model's regions find themselves by it), their contents dropped to zeros by a decommit, released
// once by their address; the forms not offered are refused.
TEST(VirtualMemory, AlignedZeroedDecommittedAndReleasedOnce) {
  constexpr SIZE_T kLarge = SIZE_T(2) << 20;
  for (SIZE_T bytes : {SIZE_T(100), kLarge, 3 * kLarge}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, p);
    if (bytes >= kLarge) {
      EXPECT_EQ(0u, uintptr_t(p) % kLarge);
    }
    EXPECT_TRUE(allZero(p, bytes));
    std::memset(p, 0xA5, bytes);
    if (bytes >= kLarge) {
      // The whole pages from the middle on go; the part before them keeps what was written.
      EXPECT_TRUE(VirtualFree(p + bytes / 2 + 1, bytes / 2 - 1, MEM_DECOMMIT));
      // For 2 MiB the decommit starts at 1048577, one byte into a page. That page is kept, so
      // zeros are expected only from 1048576 + 4096 on, while the byte at 1048576 keeps its 0xA5.
      EXPECT_TRUE(allZero(p + bytes / 2 + 4096, bytes / 2 - 4096));
      EXPECT_EQ(0xA5, p[bytes / 2]);
      EXPECT_EQ(0xA5, p[0]);
    }
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE)) << "released twice";
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  }
  int spot = 0;
  EXPECT_EQ(nullptr, VirtualAlloc(&spot, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  EXPECT_EQ(nullptr, VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE));
  EXPECT_EQ(nullptr, VirtualAlloc(nullptr, 0, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace
