// Compare fixtures: numbered lines and a file record over bytes of the test's own.
#pragma once

#include <string>

#include "viewer/lfc.h"

// "line <from>\n" .. "line <to>\n" (with another word before the number when asked).
inline std::string lfcNumbered(int from, int to, const char* prefix = "line ") {
  std::string s;
  for (int i = from; i <= to; ++i) s += prefix + std::to_string(i) + "\n";
  return s;
}

// The bytes as a loaded file, its encoding detected.
inline void lfcSetFile(LFCFILE& f, const std::string& bytes) {
  f = LFCFILE{};
  f.data.assign(bytes.begin(), bytes.end());
  f.data.insert(f.data.end(), 4, 0);
  f.size = bytes.size();
  lfcDetectEncoding(f);
}
