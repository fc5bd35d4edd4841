// Test programs see only the drive letters they map themselves: the automatic letters of the
// machine's mounts are off unless a test turns them on, and nothing is remembered between runs.
#include <cstdlib>

#include "platform/pathmap.h"

namespace {

const bool gAutoLettersOff = [] {
  setenv("QDR_AUTODRIVES", "0", 1);
  drvSetLetterStore("");
  return true;
}();

}  // namespace
