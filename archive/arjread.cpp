#include "archive/arjread.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "archive/arcfile.h"
#include "platform/time.h"

namespace {

constexpr BYTE kId0 = 0x60, kId1 = 0xEA;
constexpr DWORD kMaxHeader = 2348;
constexpr size_t kNameLimit = 260;
constexpr size_t kCommentLimit = 2048;
constexpr BYTE kHostUnix = 2;
constexpr WORD kUnixTypeMask = 0170000;
constexpr WORD kUnixFolder = 0040000;
constexpr WORD kUnixOwnerWrite = 0200;

const std::array<DWORD, 256>& crcTable() {
  static const std::array<DWORD, 256> table = [] {
    std::array<DWORD, 256> t{};
    for (DWORD i = 0; i < 256; ++i) {
      DWORD c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

DWORD crc32(const BYTE* p, size_t n) {
  const auto& t = crcTable();
  DWORD c = 0xFFFFFFFF;
  while (n--) c = t[(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

struct ArjState {
  ArcFile file;
  ULONGLONG next = 0;
};
ArjState gArj;

// Steps over the extended headers that follow a basic header at `at`: each a 16-bit size, its
// data and a CRC, until a size of 0. False when the chain runs past the end of the file.
bool skipExtendedHeaders(ArcFile& file, ULONGLONG& at) {
  for (;;) {
    BYTE s[2];
    if (!file.readExact(at, s, 2)) return false;
    at += 2;
    WORD size = arcGet16(s);
    if (!size) return true;
    at += ULONGLONG(size) + 4;
    if (at > file.size()) return false;
  }
}

// A zero-ended text of the header at `from`, within the header's `end` and `limit` bytes.
std::string headerText(const BYTE* h, size_t from, size_t end, size_t limit) {
  std::string text;
  for (size_t i = from; i < end && h[i] && text.size() < limit; ++i) text += char(h[i]);
  return text;
}

bool equalNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(BYTE(x)) == std::tolower(BYTE(y)); });
}

}  // namespace

long long arcArjFindHeader(const BYTE* bytes, size_t length) {
  for (size_t i = 0; i + 4 <= length; ++i) {
    if (bytes[i] != kId0 || bytes[i + 1] != kId1) continue;
    DWORD size = arcGet16(bytes + i + 2);
    if (size == 0 || size > kMaxHeader || i + 4 + size + 4 > length) continue;
    if (crc32(bytes + i + 4, size) == arcGet32(bytes + i + 4 + size)) return (long long)i;
  }
  return -1;
}

int arcArjOpen(const WCHAR* path, ARCOPENINFO* info) {
  if (info) info->flags = 0;
  gArj.file.close();
  ArcFile& file = gArj.file;
  if (!file.open(path)) return 1;
  // The search goes block by block; a block overlaps the next by a whole header, so that a
  // header across a block boundary is found in the next block.
  constexpr size_t kOverlap = 4 + kMaxHeader + 4;
  std::string block(64 * 1024 + kOverlap, '\0');
  for (ULONGLONG at = 0; at + 2 <= file.size();) {
    long long got = file.readAt(at, block.data(), DWORD(block.size()));
    if (got <= 0) break;
    long long found = arcArjFindHeader(reinterpret_cast<const BYTE*>(block.data()), size_t(got));
    if (found >= 0) {
      ULONGLONG next = at + ULONGLONG(found) + 4 + arcGet16(reinterpret_cast<const BYTE*>(block.data()) + found + 2) + 4;
      if (skipExtendedHeaders(file, next)) {
        gArj.next = next;
        return 0;
      }
      break;
    }
    if (ULONGLONG(got) < block.size()) break;
    at += block.size() - kOverlap;
  }
  file.close();
  return 2;
}

int arcArjNext(ARCITEM* item, ARCSCRATCH* scratch, DWORD) {
  ArcFile& file = gArj.file;
  ULONGLONG at = gArj.next;
  BYTE head[4];
  if (!file.readExact(at, head, 4) || head[0] != kId0 || head[1] != kId1) return 1;
  DWORD size = arcGet16(head + 2);
  if (size == 0) return 2;
  if (size > kMaxHeader) return 3;
  BYTE h[kMaxHeader + 4] = {};
  long long got = file.readAt(at + 4, h, size + 4);
  if (got != (long long)(size + 4) || crc32(h, size) != arcGet32(h + size)) return 4;
  std::memset(h + size, 0, 4);  // fields past the header's own size read as 0
  DWORD packed = arcGet32(h + 12), original = arcGet32(h + 16);
  if ((packed | original) & 0x80000000u) return 5;

  // The name begins at the first header's size and the comment behind it, both inside the header.
  size_t nameAt = std::min<size_t>(h[0], size);
  std::string name = headerText(h, nameAt, size, kNameLimit);
  size_t commentAt = nameAt;
  while (commentAt < size && h[commentAt]) ++commentAt;
  std::string comment = commentAt < size ? headerText(h, commentAt + 1, size, kCommentLimit) : std::string();
  if (h[3] != kHostUnix) {
    for (char& c : name) c = char(c & 0x7F);
    for (char& c : comment) c = char(c & 0x7F);
  }
  // A long name is kept in the comment of an entry whose name is its short form.
  const std::string& shown =
      !comment.empty() && (name.find('~') != std::string::npos || equalNoCase(name, comment)) ? comment : name;
  // A Unix host keeps the file system's own bytes; the others an OEM code page.
  item->name = arcNameFromBytes(shown.data(), std::min(shown.size(), kNameLimit), h[3] == kHostUnix);
  const WORD accessMode = arcGet16(h + 26);
  if (h[3] == kHostUnix) {
    // A Unix host keeps the file's mode here: a folder by its type, read-only when the owner may
    // not write; the mode's other bits are no DOS attributes.
    if ((accessMode & kUnixTypeMask) == kUnixFolder) item->attributes = ARC_ATTR_FOLDER;
    else item->attributes = accessMode & kUnixOwnerWrite ? 0 : ARC_ATTR_READONLY;
  } else {
    item->attributes = accessMode & 0x3F;
  }
  if (h[4] & 0x01) item->attributes |= ARC_ATTR_ENCRYPTED;
  item->packedSize = packed;
  item->size = original;
  // A Unix host stamps the entry in seconds since 1970 (UTC), others with a DOS date and time.
  DWORD stamp = arcGet32(h + 8);
  if (h[3] == kHostUnix) {
    arcPackUtcTime(fileTimeFromUnix(stamp, 0), false, item);
  } else {
    item->date = arcDateFromDos(WORD(stamp >> 16));
    item->time = arcTimeFromDos(WORD(stamp & 0xFFFF));
  }
  if (scratch) {
    if (!comment.empty()) scratch->fComment = 1;
    if (h[4] & 0x01) scratch->fEncrypted = 1;
  }

  ULONGLONG next = at + 4 + size + 4;
  if (!skipExtendedHeaders(file, next)) next = file.size() + 1;
  gArj.next = next + packed;
  return 0;
}

int arcArjClose(ARCOPENINFO*) {
  gArj.file.close();
  return 1;
}
