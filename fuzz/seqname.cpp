// The sequence name given to a target whose name is taken ("report.txt" -> "report(2).txt"), on
// names as they come from disk: the step ends, keeps within the longest name a mask may give and
// never gives back its input (the caller repeats it until a name is free).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "ops/copymove.h"
#include "ops/masks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string name = fuzzing::upToNul(fuzzing::wideText(data, size));
  const std::u16string next = NextSequenceTarget(name);
  if (next.size() > size_t(kMaskNameChars) || next == name) abort();
  // A second step from the first result moves on again.
  if (NextSequenceTarget(next) == next) abort();
  return 0;
}
