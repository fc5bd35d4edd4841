// A small compound-file writer for tests: a root storage holding streams (each below 4,096
// bytes, so all in the mini stream), 512-byte sectors, one allocation-table sector. Mail
// messages (.msg) are such files with property streams named "__substg1.0_<number><type>".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_cfb {

inline void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}
inline void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v);
  s[at + 1] = char(v >> 8);
}

// UTF-16LE bytes of ASCII or UTF-8-free text (each char one unit), with a terminating zero unit
// when asked.
inline std::string utf16(const std::u16string& text, bool zero = false) {
  std::string out;
  for (char16_t c : text) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  if (zero) out += std::string(2, '\0');
  return out;
}

inline std::string makeCompoundFile(const std::vector<std::pair<std::u16string, std::string>>& streams) {
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
  // The mini stream: each stream in whole 64-byte mini sectors.
  std::string mini;
  std::vector<uint32_t> miniFat, miniStart;
  for (const auto& [name, data] : streams) {
    const uint32_t first = uint32_t(mini.size() / 64);
    const uint32_t count = uint32_t((data.size() + 63) / 64);
    miniStart.push_back(count ? first : kEnd);
    for (uint32_t i = 0; i < count; ++i) miniFat.push_back(i + 1 < count ? first + i + 1 : kEnd);
    mini += data;
    mini.resize((mini.size() + 63) / 64 * 64, '\0');
  }
  // The directory: the root, then the streams as a chain of right links.
  std::string dir;
  auto entry = [&](const std::u16string& name, uint8_t type, uint32_t child, uint32_t right, uint32_t start,
                   uint32_t size) {
    std::string e(128, '\0');
    for (size_t i = 0; i < name.size() && i < 31; ++i) put16(e, 2 * i, name[i]);
    put16(e, 64, uint16_t(2 * (name.size() + 1)));
    e[66] = char(type);
    e[67] = 1;  // black
    put32(e, 68, kFree);
    put32(e, 72, right);
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    dir += e;
  };
  const uint32_t n = uint32_t(streams.size());
  const uint32_t dirSectors = (n + 1 + 3) / 4;
  const uint32_t miniFatSectors = uint32_t((miniFat.size() * 4 + 511) / 512);
  const uint32_t miniSectors = uint32_t((mini.size() + 511) / 512);
  const uint32_t dirStart = 1, miniFatStart = dirStart + dirSectors, miniStreamStart = miniFatStart + miniFatSectors;
  entry(u"Root Entry", 5, n ? 1 : kFree, kFree, miniSectors ? miniStreamStart : kEnd, uint32_t(mini.size()));
  for (uint32_t i = 0; i < n; ++i)
    entry(streams[i].first, 2, kFree, i + 1 < n ? i + 2 : kFree, miniStart[i], uint32_t(streams[i].second.size()));
  dir.resize(size_t(dirSectors) * 512, '\0');
  for (size_t at = (n + 1) * 128; at < dir.size(); at += 128) {
    put32(dir, at + 68, kFree);
    put32(dir, at + 72, kFree);
    put32(dir, at + 76, kFree);
  }
  // The allocation table.
  std::vector<uint32_t> fat{kFatSector};
  auto run = [&fat](uint32_t count) {
    const uint32_t first = uint32_t(fat.size());
    for (uint32_t i = 0; i < count; ++i) fat.push_back(i + 1 < count ? first + i + 1 : kEnd);
  };
  run(dirSectors);
  run(miniFatSectors);
  run(miniSectors);
  std::string fatBytes(512, '\xFF');
  for (size_t i = 0; i < fat.size(); ++i) put32(fatBytes, 4 * i, fat[i]);
  std::string miniFatBytes(size_t(miniFatSectors) * 512, '\xFF');
  for (size_t i = 0; i < miniFat.size(); ++i) put32(miniFatBytes, 4 * i, miniFat[i]);
  mini.resize(size_t(miniSectors) * 512, '\0');
  // The header.
  std::string file(512, '\0');
  file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  put16(file, 24, 0x3E);
  put16(file, 26, 3);
  put16(file, 28, 0xFFFE);
  put16(file, 30, 9);
  put16(file, 32, 6);
  put32(file, 44, 1);
  put32(file, 48, dirStart);
  put32(file, 56, 4096);
  put32(file, 60, miniFatSectors ? miniFatStart : kEnd);
  put32(file, 64, miniFatSectors);
  put32(file, 68, kEnd);
  for (int i = 0; i < 109; ++i) put32(file, 76 + 4 * i, i == 0 ? 0 : kFree);
  return file + fatBytes + dir + miniFatBytes + mini;
}

}  // namespace testing_cfb
