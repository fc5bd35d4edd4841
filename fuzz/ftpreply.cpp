// FTP replies: bytes of a control connection, in pieces of any size, assembled into replies; and
// the readers of the EPSV, PASV, PWD, FEAT, SIZE and MLST answers on each reply's text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fs/ftpparse.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the size of the pieces the bytes arrive in.
  size_t piece = data[0] % 64 + 1;
  const char* p = reinterpret_cast<const char*>(data + 1);
  size_t left = size - 1;
  char text[4096];
  FTPREPLYREADER r;
  ftpReplyBegin(&r, text);
  while (left > 0) {
    size_t n = left < piece ? left : piece;
    size_t used = 0;
    int code = ftpReplyFeed(&r, p, n, &used);
    if (used > n || strlen(text) >= 4096) __builtin_trap();
    if (code != 0) {
      if (code > 0 && (code < 100 || code > 599)) __builtin_trap();
      ftpEpsvPort(text);
      ftpPasvPort(text);
      WCHAR folder[1024];
      ftpPwdFolder(text, folder, 1024);
      int a, b, c;
      ftpReadFeatures(text, &a, &b, &c);
      ULONGLONG size = 0;
      if (ftpReplySize(text, &size) && size > 0x7FFFFFFFFFFFFFFFULL) __builtin_trap();
      ftpReplyBegin(&r, text);
    }
    p += used;
    left -= used;
  }
  return 0;
}
