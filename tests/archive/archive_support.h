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
  // The folder stands in single quotes so that blanks in it survive, and && keeps the command from
  // running in another folder when the cd fails.
  std::string full = "cd '" + dir + "' && " + command + " 2>/dev/null";
  FILE* p = popen(full.c_str(), "r");
  std::string out;
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // This is the wait status, not the exit code: on Linux a command that exits with 1 gives 256.
  // When the pipe cannot be opened, `status` is left as it was.
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// Asks the shell, so the program is looked up along the same PATH that run() uses.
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
  // After a failed open nothing is closed and `last` keeps its old value, so a caller has to look
  // at `openResult` first.
  if (r != 0) return items;
  // One scratch area serves the whole walk, so a reader can carry state from one entry to the
  // next.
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

// A final newline does not add an empty line, but blank lines inside are kept: "a\n\nb\n" gives
// "a", "" and "b".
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

// Keeps ASCII and turns each other UTF-16 unit into '?', so it suits tests whose names are ASCII.
inline std::string utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

// Low byte first, as the archive headers need: 0x1234 becomes 34 12.
inline void put16(std::string& s, unsigned v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); }
inline void put32(std::string& s, unsigned v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

// The usual reflected CRC-32, one bit at a time; slow, but it needs no table and the test data are
// small.
inline unsigned crc32(const std::string& data) {
  unsigned c = 0xFFFFFFFF;
  for (unsigned char b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// 28 February 2011, 13:15:06 as a DOS date and time.
constexpr unsigned kDosDate = (2011 - 1980) << 9 | 2 << 5 | 28;
// DOS time counts seconds in steps of two, so the 6 seconds are stored as 3.
constexpr unsigned kDosTime = 13 << 11 | 15 << 5 | 3;

// Debian main has no program that writes RAR or LZH archives: these are the smallest the readers
// accept, two stored files ("a.txt" and "sub/b c.bin").
inline std::string storedRar() {
  // Builds one header block. The size field counts the 7 fixed bytes (checksum 2, type 1, flags 2,
  // size 2) as well as the body, and the checksum is the low half of the CRC-32 over all that
  // follows it.
  auto block = [](unsigned type, unsigned flags, const std::string& body) {
    std::string raw;
    raw += char(type);
    put16(raw, flags), put16(raw, unsigned(7 + body.size()));
    raw += body;
    std::string out;
    put16(out, crc32(raw) & 0xFFFF);
    return out + raw;
  };
  auto file = [&](const std::string& name, const std::string& data) {
    std::string body;
    // Packed and unpacked size are equal because the data are stored as they are.
    put32(body, unsigned(data.size())), put32(body, unsigned(data.size()));
    body += char(3);
    put32(body, crc32(data)), put32(body, kDosDate << 16 | kDosTime);
    body += char(20), body += char(0x30);
    put16(body, unsigned(name.size())), put32(body, 0x81A40020);
    // The data come after the block and are counted neither in its size nor in its checksum.
    return block(0x74, 0x8000, body + name) + data;
  };
  // The length is given because the signature ends in a zero byte, which a plain C string would
  // lose.
  return std::string("Rar!\x1A\x07\x00", 7) + block(0x73, 0, std::string(6, '\0')) + file("a.txt", "hello") +
         file("sub/b c.bin", "world!") + block(0x7B, 0x4000, "");
}

inline std::string storedLzh() {
  auto crc16 = [](const std::string& data) {
    unsigned c = 0;
    for (unsigned char b : data) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xA001 : c >> 1;
    }
    return c;
  };
  // The two bytes in front of the header are its length and the sum of its bytes modulo 256, so
  // both can be worked out only once the body is complete. For "a.txt" the length is 27: 5 for the
  // method, 8 for the sizes, 4 for time and date, 3 single bytes, 5 for the name and 2 for the
  // CRC.
  auto file = [&](const std::string& name, const std::string& data) {
    std::string body = "-lh0-";
    put32(body, unsigned(data.size())), put32(body, unsigned(data.size()));
    put16(body, kDosTime), put16(body, kDosDate);
    body += char(0x20), body += char(0), body += char(name.size());
    body += name;
    put16(body, crc16(data));
    unsigned sum = 0;
    for (unsigned char b : body) sum += b;
    return std::string(1, char(body.size())) + char(sum & 0xFF) + body + data;
  };
  // A zero where the next header's length would stand ends the archive.
  return file("a.txt", "hello") + file("sub/b c.bin", "world!") + std::string(1, '\0');
}

}  // namespace testing_arc
