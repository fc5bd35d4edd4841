// A codec plug-in for the engine client's tests: FAKE_METHODS methods whose id (property 0, a
// 64-bit value) is FAKE_BASE + the method's index, so a test can tell which plug-in a call
// reached; every other property is empty, which the engine takes as a method it cannot use.
#include <cstdint>
#include <cstring>

namespace {
struct Value {
  uint16_t vt, r1, r2, r3;
  uint64_t value;
};
}  // namespace

extern "C" {
int32_t GetModuleProp(uint32_t id, Value* value) {
  std::memset(value, 0, sizeof *value);
  if (id == 0) value->vt = 19;  // interface type 0: the Windows slot order
  return 0;
}
int32_t GetNumberOfMethods(uint32_t* count) {
  *count = FAKE_METHODS;
  return 0;
}
int32_t GetMethodProperty(uint32_t index, uint32_t id, Value* value) {
  if (index >= FAKE_METHODS) return int32_t(0x80004005);
  std::memset(value, 0, sizeof *value);
  if (id == 0) {
    value->vt = 21;
    value->value = FAKE_BASE + index;
  }
  return 0;
}
int32_t CreateDecoder(uint32_t, const void*, void** out) {
  *out = nullptr;
  return int32_t(0x80004001);
}
int32_t CreateEncoder(uint32_t, const void*, void** out) {
  *out = nullptr;
  return int32_t(0x80004001);
}
}
