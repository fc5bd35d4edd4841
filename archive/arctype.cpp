/*
 * Tells an archive's type from fixed byte patterns in its first bytes, and recognises installers
 * by looking further into the compound file format. arcTypeOfFile tries the signature table first
 * and turns to IsMsiFile only for a file with the compound magic, since that magic alone does not
 * prove an installer. arcIsTypeName answers from a list of words, except for MSI, where the file
 * of the open archive decides. The functions that take no path depend on gOpenArchive.szPath being
 * set beforehand.
 */
#include "archive/arctype.h"

#include <cstring>
#include <string>

#include "archive/arcfile.h"
#include "archive/openarchive.h"
#include "fs/qio.h"
#include "platform/wstr.h"
#include "ui/hooks.h"

namespace {

struct Signature {
  DWORD offset;
  const char* magic;
  DWORD length;
  const WCHAR* type;
};
// The first matching row wins. Lengths are given explicitly because a magic may contain zero
// bytes, as the WIM one does.
const Signature kSignatures[] = {
    {0, "\x37\x7A\xBC\xAF\x27\x1C", 6, u"7Z"},
    {0, "PK\x03\x04", 4, u"ZIP"},
    {0, "PK\x05\x06", 4, u"ZIP"},
    {0, "PK00PK", 6, u"ZIP"},
    {0, "Rar!\x1A\x07", 6, u"RAR"},
    {0, "\x60\xEA", 2, u"ARJ"},
    {2, "-lh", 3, u"LZH"},
    {2, "-lz", 3, u"LZH"},
    {0, "MSCF", 4, u"CAB"},
    {0, "MSWIM\0\0\0", 8, u"WIM"},
    {0, "ITSF", 4, u"CHM"},
    {0, "\x1F\x8B", 2, u"TGZ"},
    {257, "ustar", 5, u"TAR"},
    {32769, "CD001", 5, u"ISO"},
    {34817, "CD001", 5, u"ISO"},
    {36865, "CD001", 5, u"ISO"},
};
// The end of the furthest signature: 36,865 + 5. A row that reaches further needs a larger value
// here, or it can never match.
constexpr DWORD kProbeBytes = 36870;

constexpr BYTE kCompoundMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

const WCHAR* const kEngineTypes[] = {u"7Z", u"ZIP", u"RAR", u"ARJ", u"LZH", u"CAB",
                                     u"TAR", u"TGZ", u"ISO", u"WIM", u"CHM"};

// The installer kind by the path's extension, for a compound file whose root says nothing.
int kindByExtension(const WCHAR* path) {
  if (!path) return MSI_NONE;
  const WCHAR* dot = wcsrchr(path, u'.');
  // A separator after the last dot means the dot belongs to a folder: "C:\\a.msi\\setup" has no
  // extension.
  if (!dot || wcspbrk(dot, u"\\/")) return MSI_NONE;
  if (!_wcsicmp(dot, u".msi") || !_wcsicmp(dot, u".msm")) return MSI_DATABASE;
  if (!_wcsicmp(dot, u".msp")) return MSI_PATCH;
  return MSI_NONE;
}

long long readHandleAt(HANDLE h, ULONGLONG offset, BYTE* buffer, DWORD count) {
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(offset);
  if (offset > 0x7FFFFFFFFFFFFFFFull || !SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) return -1;
  DWORD got = 0;
  // A read may deliver less than asked, so it is repeated until the count is reached or the file
  // ends. A short result therefore means end of file, and -1 a failure.
  while (got < count) {
    DWORD n = 0;
    if (!ReadFile(h, buffer + got, count - got, &n, nullptr)) return -1;
    if (!n) break;
    got += n;
  }
  return got;
}

int msiKind(HANDLE h, const WCHAR* path) {
  BYTE header[512];
  if (readHandleAt(h, 0, header, sizeof header) != sizeof header) return MSI_NONE;
  if (std::memcmp(header, kCompoundMagic, 8) != 0) return MSI_NONE;
  WORD shift = arcGet16(header + 30);
  DWORD dirSector = arcGet32(header + 48);
  // Sectors are 512 or 4,096 bytes, and the highest sector numbers are reserved marks. The header
  // takes the place of one sector, hence the + 1 below: directory sector 1 with shift 9 lies at
  // 1,024.
  if ((shift == 9 || shift == 12) && dirSector < 0xFFFFFFFA) {
    BYTE root[128];
    // 64-bit: the first directory sector may lie far into a large file.
    ULONGLONG at = (ULONGLONG(dirSector) + 1) << shift;
    if (readHandleAt(h, at, root, sizeof root) == sizeof root && root[66] == 5) {
      const BYTE* clsid = root + 80;
      static const BYTE tail[14] = {0x10, 0x0C, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0};
      // Both installer kinds share bytes 1 to 15 of the class id; byte 0 tells them apart.
      if (std::memcmp(clsid + 1, tail, sizeof tail) == 0 && clsid[15] == 0x46) {
        if (clsid[0] == 0x84) return MSI_DATABASE;
        if (clsid[0] == 0x86) return MSI_PATCH;
        return MSI_NONE;
      }
      // A class id that is set but not an installer's settles the matter. Only an all-zero one, or
      // a root entry that could not be read, leaves the decision to the extension.
      for (int i = 0; i < 16; ++i)
        if (clsid[i]) return MSI_NONE;
    }
  }
  return kindByExtension(path);
}

}  // namespace

int IsMsiFile(HANDLE file, const WCHAR* path) {
  if (file != INVALID_HANDLE_VALUE && file) {
    int kind = msiKind(file, path);
    // The caller's handle stays open and is rewound whatever the result, so any earlier position
    // is lost.
    LARGE_INTEGER zero{};
    (void)SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
    return kind;
  }
  if (!path) return MSI_NONE;
  HANDLE h = qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return MSI_NONE;
  int kind = msiKind(h, path);
  (void)qioCloseHandle(h);
  return kind;
}

const WCHAR* arcTypeOfFile(const WCHAR* path) {
  FILE* f = qioFopen(path, u"rb");
  if (!f) return nullptr;
  std::string bytes(kProbeBytes, '\0');
  size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Bytes beyond a short file's end are only the buffer's zero fill, so a signature counts only
  // when it lies wholly within what was read.
  for (const Signature& s : kSignatures)
    if (got >= s.offset + s.length && std::memcmp(bytes.data() + s.offset, s.magic, s.length) == 0) return s.type;
  if (got > 7 && std::memcmp(bytes.data(), kCompoundMagic, 8) == 0 && IsMsiFile(INVALID_HANDLE_VALUE, path))
    return u"MSI";
  return nullptr;
}

const WCHAR* arcTypeBySignature() { return arcTypeOfFile(gOpenArchive.szPath); }

int arcIsTypeName(const WCHAR* typeWord) {
  if (!typeWord) return 0;
  // The word alone is not enough here: the result also depends on the open archive's file being an
  // installer.
  if (!_wcsicmp(typeWord, u"MSI")) return IsMsiFile(INVALID_HANDLE_VALUE, gOpenArchive.szPath) != 0;
  for (const WCHAR* t : kEngineTypes)
    if (!_wcsicmp(typeWord, t)) return 1;
  return 0;
}
