#include "platform/heap.h"

#include <gtest/gtest.h>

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
  p = static_cast<unsigned char*>(HeapReAlloc(heap, 0, p, 10));
  ASSERT_NE(nullptr, p);
  p = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 20));
  EXPECT_EQ(0xAB, p[9]);
  EXPECT_TRUE(allZero(p + 10, 10)) << "bytes cut off by a shrink do not come back";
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
  EXPECT_FALSE(HeapFree(&other, 0, nullptr));
}

TEST(LocalMemory, ZeroInitAndFree) {
  auto* p = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, 64));
  ASSERT_NE(nullptr, p);
  EXPECT_TRUE(allZero(p, 64));
  EXPECT_EQ(nullptr, LocalFree(p));
}

}  // namespace
