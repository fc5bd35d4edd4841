// One handle table for every kind of object the Windows calls hand out: files, find handles,
// threads, events, processes, mappings and the console's pseudo-handles. A HANDLE is an index
// into the table (never a pointer), so a stale or foreign handle is recognised and refused with
// ERROR_INVALID_HANDLE instead of being dereferenced.
//
// Thread safety: the table has its own lock (`tableLock` in handles.cpp); objects are shared
// pointers, so an object stays alive for a caller that looked it up even while another thread
// closes its handle.
#pragma once

#include <memory>

#include "platform/wintypes.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

enum class HandleKind { File, Find, Thread, Event, Process, Mapping, ConsoleInput, ConsoleOutput, Printer, Other };

// Base of every object behind a handle. Modules derive their own records from it.
class HandleObject {
 public:
  explicit HandleObject(HandleKind kind) : kind_(kind) {}
  virtual ~HandleObject() = default;
  HandleKind kind() const { return kind_; }
  // Waits until the object is signalled: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with the
  // last error set. Objects that cannot be waited on fail with ERROR_INVALID_HANDLE.
  [[nodiscard]] virtual DWORD wait(DWORD milliseconds);
  // Called once when the last handle to the object is closed (the object may live on while a
  // caller still holds a looked-up pointer).
  virtual void onClose() {}

 private:
  HandleKind kind_;
};

// Enters an object into the table and returns its handle (never NULL, never INVALID_HANDLE_VALUE).
[[nodiscard]] HANDLE handleInsert(std::shared_ptr<HandleObject> object);
// The object behind a handle, or null with ERROR_INVALID_HANDLE set when the handle is unknown or
// of another kind. `HandleKind::Other` accepts any kind.
std::shared_ptr<HandleObject> handleLookup(HANDLE h, HandleKind kind);
template <class T>
std::shared_ptr<T> handleLookupAs(HANDLE h, HandleKind kind) {
  return std::static_pointer_cast<T>(handleLookup(h, kind));
}

[[nodiscard]] BOOL CloseHandle(HANDLE h);
[[nodiscard]] DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
