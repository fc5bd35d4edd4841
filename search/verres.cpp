// The version resource of a Windows program file, read by our own reader: the PE headers, the
// resource tree (type 16, first name, first language) and the VS_VERSIONINFO blocks in it. Every
// offset is checked against the bytes the source holds.
#include <cstring>
#include <vector>

#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"
#include "search/describe.h"

namespace {

// Gets a program file's version and description text without loading the program.
// GetVersionResourceText opens the file and wraps it as a BYTESOURCE; VersionTextFromImage does
// the rest on such a source. Image::open has to succeed first, because it fills the section list
// and resource address that the other Image methods use. versionBlock then copies the resource
// into a vector, and parseBlock and child walk that copy through raw pointers, so a Block is good
// only while the vector lives unchanged.
constexpr DWORD kRtVersion = 16;
// Bounds the allocation in versionBlock, whose size comes from the file itself.
constexpr size_t kMaxVersionBlock = 256 * 1024;
constexpr DWORD kFixedSignature = 0xFEEF04BD;

// Put together byte by byte, so p needs no alignment and the host's byte order does not matter.
DWORD le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD le16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

struct Section {
  DWORD va, virtualSize, rawSize, rawOffset;
};

// The PE image's sections and its resource directory; false when the headers are not whole.
struct Image {
  const BYTESOURCE& src;
  std::vector<Section> sections;
  DWORD resourceRva = 0, resourceSize = 0;

  bool read(ULONGLONG offset, void* buffer, size_t n) const {
    // The offset is tested first so that the subtraction cannot wrap, as offset + n could.
    return offset <= src.qwSize && n <= src.qwSize - offset && src.read(src.context, offset, buffer, n);
  }
  bool open() {
    BYTE dos[64];
    if (!read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    DWORD pe = le32(dos + 0x3C);
    BYTE head[24];
    if (!read(pe, head, sizeof head) || memcmp(head, "PE\0\0", 4) != 0) return false;
    // The 24 bytes are the 4-byte signature and the 20-byte file header, so these fields lie at 2
    // and 16 within that header.
    WORD nSections = le16(head + 6), optSize = le16(head + 20);
    if (optSize < 96 || optSize > 4096) return false;
    std::vector<BYTE> opt(optSize);
    if (!read(ULONGLONG(pe) + 24, opt.data(), optSize)) return false;
    WORD magic = le16(opt.data());
    // The directory count lies at 108 in a 64-bit (PE32+) optional header and at 92 in a 32-bit
    // one; 0 stands for another magic and is refused.
    size_t countAt = magic == 0x20B ? 108 : magic == 0x10B ? 92 : 0;
    if (!countAt || countAt + 4 > optSize) return false;
    DWORD nDirs = le32(opt.data() + countAt);
    // The resource directory is the third one, so two entries of 8 bytes are passed over: 92 + 4 +
    // 16 = 112 for a 32-bit image, 128 for a 64-bit one.
    size_t resourceAt = countAt + 4 + 2 * 8;
    if (nDirs < 3 || resourceAt + 8 > optSize) return false;
    resourceRva = le32(opt.data() + resourceAt);
    resourceSize = le32(opt.data() + resourceAt + 4);
    if (!resourceRva || !resourceSize || nSections > 96) return false;
    ULONGLONG at = ULONGLONG(pe) + 24 + optSize;
    for (WORD i = 0; i < nSections; ++i, at += 40) {
      BYTE s[40];
      if (!read(at, s, sizeof s)) return false;
      sections.push_back({le32(s + 12), le32(s + 8), le32(s + 16), le32(s + 20)});
    }
    return true;
  }
  // The file offset of n bytes at an RVA, when a section holds them all.
  bool offsetOf(DWORD rva, size_t n, ULONGLONG* offset) const {
    for (const Section& s : sections) {
      // Only the raw size counts: the part of a section that exists in memory alone has no bytes
      // in the file. The sum below is done in 64 bits, so a large n cannot wrap it.
      ULONGLONG extent = s.rawSize;
      if (rva < s.va || ULONGLONG(rva) - s.va + n > extent) continue;
      *offset = ULONGLONG(s.rawOffset) + (rva - s.va);
      return true;
    }
    return false;
  }
  bool readRva(DWORD rva, void* buffer, size_t n) const {
    ULONGLONG offset = 0;
    return offsetOf(rva, n, &offset) && read(offset, buffer, n);
  }
  // A directory entry of the resource tree: the first one with the id (any id when -1); its
  // offset within the resource section and whether it is a subdirectory.
  bool entry(DWORD dirOffset, long id, DWORD* target, bool* isDir) const {
    BYTE dir[16];
    if (dirOffset > resourceSize || !readRva(resourceRva + dirOffset, dir, sizeof dir)) return false;
    // Named entries come first, then those with ids; the two counts together cover both kinds.
    DWORD n = DWORD(le16(dir + 12)) + le16(dir + 14);
    // The two counts can add up to 131070, so the loop has a limit of its own.
    for (DWORD i = 0; i < n && i < 4096; ++i) {
      BYTE e[8];
      if (!readRva(resourceRva + dirOffset + 16 + i * 8, e, sizeof e)) return false;
      DWORD name = le32(e), data = le32(e + 4);
      // The high bit of the name field marks a string name, which cannot match a number. With id
      // -1 the first entry is taken, whatever its kind.
      if (id >= 0 && ((name & 0x80000000) || name != DWORD(id))) continue;
      *isDir = (data & 0x80000000) != 0;
      *target = data & 0x7FFFFFFF;
      return true;
    }
    return false;
  }
  // The bytes of the version resource.
  bool versionBlock(std::vector<BYTE>* out) const {
    DWORD at = 0;
    bool isDir = true;
    // The tree has three levels: type, name and language. The first two must lead to
    // subdirectories and the last to a data entry; each call reads the directory at `at` and then
    // replaces it with the target.
    if (!entry(0, long(kRtVersion), &at, &isDir) || !isDir) return false;
    if (!entry(at, -1, &at, &isDir) || !isDir) return false;
    if (!entry(at, -1, &at, &isDir) || isDir) return false;
    BYTE data[16];
    if (!readRva(resourceRva + at, data, sizeof data)) return false;
    // Offsets within the tree count from the start of the resources, but the data entry holds a
    // full RVA, so resourceRva is not added here.
    DWORD rva = le32(data), size = le32(data + 4);
    if (size < 6 || size > kMaxVersionBlock) return false;
    out->resize(size);
    return readRva(rva, out->data(), size);
  }
};

// One block of VS_VERSIONINFO: wLength, wValueLength, wType, key, padding, value, children.
struct Block {
  const BYTE* p = nullptr;
  size_t length = 0;
  std::u16string key;
  const BYTE* value = nullptr;
  size_t valueBytes = 0;
  size_t childrenAt = 0;  // offset of the first child within the block
};

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. Offsets count from the block's own
// start, which works because child starts each block on such a multiple.
size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

// Reads the block at p, with avail the bytes its container has left. A bad length or a key without
// its terminator fails; a value running past the block is cut to fit instead.
bool parseBlock(const BYTE* p, size_t avail, Block* b) {
  if (avail < 6) return false;
  size_t length = le16(p);
  if (length < 6 || length > avail) return false;
  size_t valueLength = le16(p + 2);
  bool text = le16(p + 4) == 1;
  size_t at = 6;
  b->key.clear();
  for (;; at += 2) {
    if (at + 2 > length) return false;
    WCHAR c = le16(p + at);
    if (!c) break;
    b->key += c;
  }
  at = align4(at + 2);
  // A text value gives its length in 16-bit characters, a binary one in bytes.
  size_t valueBytes = text ? valueLength * 2 : valueLength;
  // A block may end with its key, and then the padding reaches past its end; the value becomes
  // empty and the subtraction below cannot wrap.
  if (at > length) at = length;
  if (valueBytes > length - at) valueBytes = length - at;
  b->p = p;
  b->length = length;
  b->value = p + at;
  b->valueBytes = valueBytes;
  b->childrenAt = align4(at + valueBytes);
  return true;
}

// The child of `parent` with the key (ASCII letters compared without case).
bool child(const Block& parent, const std::u16string& key, Block* out) {
  // Each pass moves on by at least 8 bytes, as parseBlock refuses lengths under 6, so the walk
  // ends. A malformed child ends the search, since the next one's place is then unknown.
  for (size_t at = parent.childrenAt; at + 6 <= parent.length;) {
    Block b;
    if (!parseBlock(parent.p + at, parent.length - at, &b)) return false;
    if (b.key.size() == key.size() && _wcsnicmp(b.key.c_str(), key.c_str(), key.size()) == 0) {
      *out = b;
      return true;
    }
    at += align4(b.length);
  }
  return false;
}

// The text value of StringFileInfo\<table>\<name>, at most cap - 1 characters.
bool stringValue(const Block& root, const std::u16string& table, const char16_t* name, WCHAR* out, size_t cap) {
  Block info, tab, str;
  // When a key is missing, out is left untouched; callers depend on what they put there before.
  if (!child(root, u"StringFileInfo", &info) || !child(info, table, &tab) || !child(tab, name, &str)) return false;
  size_t n = 0;
  // 2 * n + 1 is the second byte of character n, so an odd last byte is not used.
  for (; n + 1 < cap && 2 * n + 1 < str.valueBytes; ++n) {
    WCHAR c = le16(str.value + 2 * n);
    if (!c) break;
    out[n] = c;
  }
  out[n] = 0;
  return true;
}

}  // namespace

// Returns 0 when a FileVersion string was found, else 3. version is taken to hold 80 characters
// and description, which may be null, 257.
int VersionTextFromImage(const BYTESOURCE& source, WCHAR* version, WCHAR* description) {
  version[0] = 0;
  if (description) description[0] = 0;
  Image image{source};
  std::vector<BYTE> data;
  Block root;
  if (!image.open() || !image.versionBlock(&data) || !parseBlock(data.data(), data.size(), &root)) return 3;

  // Translation pairs, then the default pair.
  std::vector<std::u16string> tables;
  Block var, translation;
  if (child(root, u"VarFileInfo", &var) && child(var, u"Translation", &translation)) {
    // Each pair is a language and a code page: the bytes 09 04 B0 04 give the table name
    // "040904b0".
    for (size_t i = 0; i + 4 <= translation.valueBytes; i += 4) {
      WCHAR name[9];
      qswprintf(name, 9, u"%04x%04x", unsigned(le16(translation.value + i)), unsigned(le16(translation.value + i + 2)));
      tables.push_back(name);
    }
  }
  tables.push_back(u"040904e4");
  int result = 3;
  // When no table has a FileVersion, the description is still looked for in the default table.
  std::u16string table = tables.back();
  WCHAR text[57] = {};
  for (const std::u16string& t : tables) {
    if (stringValue(root, t, u"FileVersion", text, 57)) {
      table = t;
      result = 0;
      break;
    }
  }
  wcscpy(version, text);
  // The fixed part takes 52 bytes. High and low words make the four numbers: ms 0x000A0000 and ls
  // 0x4A610001 give 10.0.19041.1. Filling version from here does not change result, which stays 3
  // without a FileVersion string.
  if (root.valueBytes >= 52 && le32(root.value) == kFixedSignature) {
    DWORD ms = le32(root.value + 8), ls = le32(root.value + 12);
    WCHAR fixed[24];
    qswprintf(fixed, 24, u"%u.%u.%u.%u", unsigned(ms >> 16), unsigned(ms & 0xFFFF), unsigned(ls >> 16),
              unsigned(ls & 0xFFFF));
    size_t n = wcslen(fixed);
    if (!version[0])
      wcscpy(version, fixed);
    else if (wcsncmp(version, fixed, n) != 0)
      qswprintf(version + wcslen(version), 80 - wcslen(version), u" [%s]", fixed);
  }
  if (description) {
    // An empty FileDescription counts as missing; ProductName is next, then a single blank, so
    // from here on the description is not empty.
    if (!stringValue(root, table, u"FileDescription", description, 257) || !description[0])
      if (!stringValue(root, table, u"ProductName", description, 257) || !description[0]) wcscpy(description, u" ");
    size_t n = wcslen(description);
    while (n > 1 && description[n - 1] == ' ') description[--n] = 0;
  }
  return result;
}

int GetVersionResourceText(const WCHAR* fileName, WCHAR* version, WCHAR* description) {
  version[0] = 0;
  if (description) description[0] = 0;
  const WCHAR* path = fileName;
  // A name with neither a backslash nor a colon is a bare program name and has to be located
  // first.
  if (!wcschr(fileName, '\\') && !wcschr(fileName, ':')) path = qioLocateProgram(fileName);
  if (!path || wcslen(path) > 1025) return 2;
  HANDLE h = qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return 2;
  // Reading a program's resources leaves its access time as it was.
  const FILETIME keepAccess{0xFFFFFFFF, 0xFFFFFFFF};
  (void)SetFileTime(h, nullptr, &keepAccess, nullptr);
  LARGE_INTEGER size{};
  (void)GetFileSizeEx(h, &size);
  // The lambda captures nothing, so the handle travels as the context. A short read counts as a
  // failure. With a size of zero the very first read is refused and the result is 3.
  BYTESOURCE source{ULONGLONG(size.QuadPart),
                    [](void* context, ULONGLONG offset, void* buffer, size_t n) {
                      HANDLE file = static_cast<HANDLE>(context);
                      LARGE_INTEGER to;
                      to.QuadPart = LONGLONG(offset);
                      DWORD got = 0;
                      return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) &&
                             ReadFile(file, buffer, DWORD(n), &got, nullptr) && got == n;
                    },
                    h};
  int result = VersionTextFromImage(source, version, description);
  (void)qioCloseHandle(h);
  return result;
}
