// An archive engine of another interface type (its tables would carry a virtual destructor):
// every entry point is there, but the client must refuse it.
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
  if (id == 0) {
    value->vt = 19;
    value->value = 1;
  }
  return 0;
}
int32_t CreateObject(const void*, const void*, void** out) {
  *out = nullptr;
  return int32_t(0x80004005);
}
int32_t SetCodecs(void*) { return 0; }
int32_t GetNumberOfFormats(uint32_t* n) {
  *n = 0;
  return 0;
}
int32_t GetNumberOfMethods(uint32_t* n) {
  *n = 0;
  return 0;
}
int32_t GetHandlerProperty2(uint32_t, uint32_t, Value*) { return int32_t(0x80004005); }
int32_t GetMethodProperty(uint32_t, uint32_t, Value*) { return int32_t(0x80004005); }
char32_t* SysAllocStringLen(const char32_t*, uint32_t) { return nullptr; }
void SysFreeString(char32_t*) {}
}
