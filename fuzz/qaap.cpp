// The walk of a companion's reply record in qbar.dat, in both forms, over any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/qaap.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view record(reinterpret_cast<const char*>(data), size);
  for (bool current : {false, true}) {
    const QAAPREPLY reply = QaapWalkReply(record, current);
    // The text lies inside the record after its header, with its zero and the checksum after it.
    const size_t header = current ? kQaapHeaderCurrent : kQaapHeaderFirst;
    if (reply.textFound && reply.text.size() + header + 3 > size) __builtin_trap();
    if (!reply.textFound && (reply.checksumOk || !reply.text.empty())) __builtin_trap();
    if (size >= 7 && reply.letter != data[6]) __builtin_trap();
  }
  return 0;
}
