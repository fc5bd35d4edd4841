// A stored (uncompressed) ZIP writer for tests and benchmarks: the items in order, each with its
// CRC, every entry a regular file of mode 0644 dated 1 January 1980; past 65,535 items the Zip64
// end record and its locator carry the counts and the central directory's place.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_zip {

inline uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Little-endian `bytes` bytes of v.
inline void put(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
}

inline std::string storedZip(const std::vector<std::pair<std::string, std::string>>& items) {
  constexpr uint32_t kDosDate = 0x0021;  // 1980-01-01, 00:00:00
  std::string out, central;
  for (const auto& [name, content] : items) {
    const uint64_t offset = out.size();
    const uint32_t crc = crc32(content);
    put(out, 0x04034B50, 4), put(out, 10, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2);
    put(out, kDosDate, 2), put(out, crc, 4), put(out, content.size(), 4), put(out, content.size(), 4);
    put(out, name.size(), 2), put(out, 0, 2);
    out += name + content;
    put(central, 0x02014B50, 4), put(central, 0x031E, 2), put(central, 10, 2), put(central, 0, 2);
    put(central, 0, 2), put(central, 0, 2), put(central, kDosDate, 2), put(central, crc, 4);
    put(central, content.size(), 4), put(central, content.size(), 4), put(central, name.size(), 2);
    put(central, 0, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2);
    put(central, 0x81A40000, 4), put(central, offset, 4);
    central += name;
  }
  const uint64_t count = items.size(), centralAt = out.size(), end64At = centralAt + central.size();
  out += central;
  const bool zip64 = count > 0xFFFF;
  if (zip64) {
    put(out, 0x06064B50, 4), put(out, 44, 8), put(out, 45, 2), put(out, 45, 2), put(out, 0, 4), put(out, 0, 4);
    put(out, count, 8), put(out, count, 8), put(out, central.size(), 8), put(out, centralAt, 8);
    put(out, 0x07064B50, 4), put(out, 0, 4), put(out, end64At, 8), put(out, 1, 4);
  }
  put(out, 0x06054B50, 4), put(out, 0, 2), put(out, 0, 2);
  put(out, zip64 ? 0xFFFF : count, 2), put(out, zip64 ? 0xFFFF : count, 2);
  put(out, central.size(), 4), put(out, zip64 ? 0xFFFFFFFF : centralAt, 4), put(out, 0, 2);
  return out;
}

}  // namespace testing_zip
