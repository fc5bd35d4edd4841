// QDR.INI as the option editor reads it: defaults, upgrades of older versions, checks, strings.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cfg/options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CfgState state;
  cfgApplyIniBytes(std::span<const BYTE>(data, size), true, state);
  // What was read is written again: the strings must fit their length bytes.
  (void)EncodeIniBytes(cfgRecordToSave(state.edit), state.edit.strings);
  return 0;
}
