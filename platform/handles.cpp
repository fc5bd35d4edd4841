// The handle table.
#include "platform/handles.h"

#include <mutex>
#include <vector>

#include "platform/winerror.h"

namespace {

// Slot 0 is never used, so that no handle is NULL. A handle is its index shifted left by two, as
// Windows handles are multiples of four; it can never equal INVALID_HANDLE_VALUE.
std::mutex tableLock;  // guards `slots` and `freeSlots`
std::vector<std::shared_ptr<HandleObject>> slots(1);
std::vector<size_t> freeSlots;

HANDLE toHandle(size_t index) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(index << 2)); }
size_t toIndex(HANDLE h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  if (h == INVALID_HANDLE_VALUE || (v & 3) != 0) return 0;
  return static_cast<size_t>(v >> 2);
}

}  // namespace

DWORD HandleObject::wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE handleInsert(std::shared_ptr<HandleObject> object) {
  std::lock_guard lock(tableLock);
  size_t index;
  if (!freeSlots.empty()) {
    index = freeSlots.back();
    freeSlots.pop_back();
    slots[index] = std::move(object);
  } else {
    index = slots.size();
    slots.push_back(std::move(object));
  }
  return toHandle(index);
}

std::shared_ptr<HandleObject> handleLookup(HANDLE h, HandleKind kind) {
  size_t index = toIndex(h);
  {
    std::lock_guard lock(tableLock);
    if (index > 0 && index < slots.size() && slots[index] &&
        (kind == HandleKind::Other || slots[index]->kind() == kind))
      return slots[index];
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL CloseHandle(HANDLE h) {
  size_t index = toIndex(h);
  std::shared_ptr<HandleObject> object;
  {
    std::lock_guard lock(tableLock);
    if (index == 0 || index >= slots.size() || !slots[index]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(slots[index]);
    freeSlots.push_back(index);
  }
  object->onClose();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
  auto object = handleLookup(h, HandleKind::Other);
  if (!object) return WAIT_FAILED;
  return object->wait(milliseconds);
}
