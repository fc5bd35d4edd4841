// The read-ahead settings the tests of listings run under: few and many workers, with and
// without the buffer cap holding them back.
#pragma once

#include "fs/readdir.h"

namespace testing_fs {

struct ReadAheadCase {
  int workers;
  QWORD cap;
};
inline constexpr ReadAheadCase kReadAheadCases[] = {{2, PF_BUFFER_CAP}, {8, PF_BUFFER_CAP}, {2, 4096}, {8, 4096}};

}  // namespace testing_fs
