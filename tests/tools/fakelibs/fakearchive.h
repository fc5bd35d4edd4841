// The archive format the stand-in extraction libraries read: a text file whose first line is
// "FAKEARC <archive flags, hex> <password or ->" and whose other lines are entries, fields
// separated by tabs: name (UTF-8), host system, attributes (hex), entry flags (hex: 0x04
// encrypted), MS-DOS date and time (hex), size (decimal, empty: the content's), the volume the
// entry continues into (or -), content.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fakearc {

struct Entry {
  std::string name;
  unsigned host = 0, attributes = 0, flags = 0, dosTime = 0;
  uint64_t size = 0;
  std::string volume, content;
};

struct Archive {
  unsigned flags = 0;
  std::string password;
  std::vector<Entry> entries;
};

inline std::vector<std::string> split(const std::string& line, char by) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, by)) out.push_back(field);
  return out;
}

// False when the file does not open or is no such archive.
inline bool read(const std::string& path, Archive& out) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  const auto head = split(line, ' ');
  if (head.size() != 3 || head[0] != "FAKEARC") return false;
  out.flags = unsigned(std::strtoul(head[1].c_str(), nullptr, 16));
  out.password = head[2] == "-" ? "" : head[2];
  while (std::getline(in, line)) {
    const auto f = split(line, '\t');
    if (f.size() < 7) continue;
    Entry e;
    e.name = f[0];
    e.host = unsigned(std::strtoul(f[1].c_str(), nullptr, 10));
    e.attributes = unsigned(std::strtoul(f[2].c_str(), nullptr, 16));
    e.flags = unsigned(std::strtoul(f[3].c_str(), nullptr, 16));
    e.dosTime = unsigned(std::strtoul(f[4].c_str(), nullptr, 16));
    e.volume = f[6];
    e.content = f.size() > 7 ? f[7] : "";
    e.size = f[5].empty() ? e.content.size() : std::strtoull(f[5].c_str(), nullptr, 10);
    out.entries.push_back(e);
  }
  return true;
}

// Writes `content` to `path`, making the folders above it; false when that fails.
inline bool writeFile(const std::string& path, const std::string& content) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    if (mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  return std::fclose(f) == 0 && ok;
}

inline std::string baseName(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace fakearc
