// Archives made by the machine's own archivers in a fresh folder per test.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/arcitem.h"
#include "common/temptree.h"
#include "platform/pathmap.h"

namespace testing_arc {

// Runs a shell command in `dir`; its standard output.
inline std::string run(const std::string& dir, const std::string& command, int* status = nullptr) {
  std::string full = "cd '" + dir + "' && " + command + " 2>/dev/null";
  FILE* p = popen(full.c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

inline bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::u16string drive(const std::string& host) { return hostToDrivePath(host); }

// The entries a reader delivers, until its first non-zero result (returned in `last`).
template <class Open, class Next, class Close>
std::vector<ARCITEM> readAll(const std::string& host, Open open, Next next, Close close, int* last = nullptr,
                             int* openResult = nullptr) {
  std::vector<ARCITEM> items;
  ARCOPENINFO info{};
  std::u16string path = drive(host);
  int r = open(path.c_str(), &info);
  if (openResult) *openResult = r;
  if (r != 0) return items;
  ARCSCRATCH scratch{};
  for (DWORD i = 0;; ++i) {
    ARCITEM item;
    r = next(&item, &scratch, i);
    if (r != 0) break;
    items.push_back(item);
  }
  if (last) *last = r;
  close(&info);
  return items;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

inline std::string utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

}  // namespace testing_arc
