/*
 * Checks that a handle answers only for its own kind and is dead after its first close. The probe
 * counts its onClose calls through a pointer to a local of the test, so the count can be read
 * without touching the closed object.
 */
#include "platform/handles.h"

#include <gtest/gtest.h>

#include "platform/winerror.h"

namespace {

struct Probe : HandleObject {
  explicit Probe(int* closed) : HandleObject(HandleKind::Other), closed_(closed) {}
  void onClose() override { ++*closed_; }
  int* closed_;
};

TEST(HandleTable, RefusesStaleAndForeignHandles) {
  int closed = 0;
  HANDLE h = handleInsert(std::make_shared<Probe>(&closed));
  ASSERT_NE(nullptr, h);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_NE(nullptr, handleLookup(h, HandleKind::Other));
  EXPECT_EQ(nullptr, handleLookup(h, HandleKind::File)) << "a handle of another kind is refused";
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(1, closed);
  EXPECT_FALSE(CloseHandle(h)) << "a handle is closed once";
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(h, 0));
}

}  // namespace
