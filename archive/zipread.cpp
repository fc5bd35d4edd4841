#include "archive/zipread.h"

#include <cstring>
#include <vector>

#include "archive/arcfile.h"

namespace {

constexpr BYTE kEndSig[4] = {'P', 'K', 5, 6};
constexpr BYTE kLocatorSig[4] = {'P', 'K', 6, 7};
constexpr BYTE kZip64EndSig[4] = {'P', 'K', 6, 6};
constexpr BYTE kCentralSig[4] = {'P', 'K', 1, 2};
constexpr BYTE kLocalSig[4] = {'P', 'K', 3, 4};
// Hosts of the "version made by" field whose names are the file system's bytes.
constexpr BYTE kHostUnix = 3;
constexpr BYTE kHostOsx = 19;

constexpr DWORD kWindow = 1024;
constexpr DWORD kWindowStep = 1020;
constexpr DWORD kFirstWindowBack = 1006;
constexpr int kWindows = 64;
constexpr DWORD kEndRecord = 22;
constexpr DWORD kLocator = 20;
constexpr DWORD kZip64End = 56;
constexpr DWORD kCentralHeader = 46;
constexpr DWORD kLocalHeader = 30;
constexpr DWORD kNameBytesLimit = 1024;

bool is(const BYTE* p, const BYTE (&sig)[4]) { return std::memcmp(p, sig, 4) == 0; }

// Where the entries are: the first header's position, the count, whether the headers are local
// ones (no end record was found).
struct ZipDirectory {
  ULONGLONG first = 0;
  ULONGLONG count = 0;
  bool localMode = false;
};

// The Zip64 end record behind the locator at `locatorAt`: the directory's start (found back
// from the record's own position, so that data in front of the archive does not matter) and the
// entry count. False when the locator or the record does not hold together.
bool readZip64End(ArcFile& file, ULONGLONG locatorAt, ZipDirectory& dir) {
  BYTE loc[kLocator];
  if (locatorAt < kZip64End || !file.readExact(locatorAt, loc, kLocator) || !is(loc, kLocatorSig)) return false;
  // The record normally lies right before the locator; its stored position counts from the
  // archive's own start, which is the file's start unless something is in front.
  BYTE rec[kZip64End];
  ULONGLONG at = arcGet64(loc + 8);
  if (at >= locatorAt || !file.readExact(at, rec, kZip64End) || !is(rec, kZip64EndSig)) {
    at = locatorAt - kZip64End;
    if (!file.readExact(at, rec, kZip64End) || !is(rec, kZip64EndSig)) return false;
  }
  ULONGLONG cdSize = arcGet64(rec + 40);
  if (cdSize > at) return false;
  dir.first = at - cdSize;
  dir.count = arcGet64(rec + 32);
  return true;
}

// Searches the last 64 KiB for an end record, backwards.
void locateDirectory(ArcFile& file, ZipDirectory& dir) {
  const ULONGLONG size = file.size();
  ULONGLONG start = size > kFirstWindowBack ? size - kFirstWindowBack : 0;
  BYTE buf[kWindow];
  for (int w = 0; w < kWindows; ++w) {
    long long got = file.readAt(start, buf, kWindow);
    if (got < 0) break;
    for (long long i = got - 4; i >= 0; --i) {
      if (!is(buf + i, kEndSig)) continue;
      ULONGLONG at = start + ULONGLONG(i);
      BYTE end[kEndRecord];
      if (!file.readExact(at, end, kEndRecord)) continue;
      WORD count = arcGet16(end + 10);
      DWORD cdSize = arcGet32(end + 12);
      DWORD cdOffset = arcGet32(end + 16);
      if (cdOffset != 0xFFFFFFFF && count != 0xFFFF) {
        // The directory ends where the end record begins.
        if (cdSize > at) continue;
        dir.first = at - cdSize;
        dir.count = count;
        return;
      }
      if (at >= kLocator && readZip64End(file, at - kLocator, dir)) return;
      // Not a Zip64 archive after all: an earlier end record may be the real one.
    }
    if (start == 0) break;
    start = start > kWindowStep ? start - kWindowStep : 0;
  }
  // No end record (a cut or unfinished archive): the local headers are walked from the start
  // until they end.
  dir = ZipDirectory{};
  dir.localMode = true;
}

const char* hostName(BYTE host) {
  static const char* const names[] = {"MS-DOS", "Amiga",  "OpenVMS", "Unix",    "VM/CMS",    "Atari ST",
                                      "OS/2",   "Macintosh", "Z-System", "CP/M", "Windows NTFS", "MVS",
                                      "VSE",    "Acorn",  "VFAT",    "MVS",     "BeOS",      "Tandem",
                                      "OS/400", "OS X"};
  return host < std::size(names) ? names[host] : "unknown";
}

struct ZipState {
  ArcFile file;
  ULONGLONG next = 0;
  bool localMode = false;
};
ZipState gZip;

}  // namespace

int arcZipOpen(const WCHAR* path, ARCOPENINFO* info) {
  if (info) info->flags = 0;
  gZip.file.close();
  if (!gZip.file.open(path)) return 1;
  ZipDirectory dir;
  locateDirectory(gZip.file, dir);
  if (!dir.localMode && dir.count == 0) {
    gZip.file.close();
    return 2;
  }
  gZip.next = dir.first;
  gZip.localMode = dir.localMode;
  return 0;
}

int arcZipNext(ARCITEM* item, ARCSCRATCH* scratch, DWORD) {
  ArcFile& file = gZip.file;
  if (!file.isOpen()) return 4;
  const ULONGLONG at = gZip.next;
  if (at > file.size()) return 3;
  const bool local = gZip.localMode;
  const DWORD headerSize = local ? kLocalHeader : kCentralHeader;
  BYTE h[kCentralHeader];
  long long got = file.readAt(at, h, headerSize);
  if (got < 0) return 4;
  if (got < 4) return 1;
  if (local ? !is(h, kLocalSig) : !is(h, kCentralSig)) {
    if (!local && is(h, kEndSig) && got >= 22 && arcGet16(h + 20) && scratch) scratch->fComment = 1;
    return 1;
  }
  if (got < headerSize) return 3;
  // The local header carries the central header's fields 2 bytes earlier, and no comment.
  const int d = local ? -2 : 0;
  WORD madeBy = local ? 0 : arcGet16(h + 4);
  WORD flags = arcGet16(h + 8 + d);
  WORD dosTime = arcGet16(h + 12 + d);
  WORD dosDate = arcGet16(h + 14 + d);
  ULONGLONG packed = arcGet32(h + 20 + d);
  ULONGLONG size = arcGet32(h + 24 + d);
  WORD nameLen = arcGet16(h + 28 + d);
  WORD extraLen = arcGet16(h + 30 + d);
  WORD commentLen = local ? 0 : arcGet16(h + 32);
  DWORD external = local ? 0 : arcGet32(h + 38);
  // A local header whose sizes follow its data cannot be stepped over.
  if (local && (flags & 0x08)) return 1;
  if (nameLen > kNameBytesLimit) return 4;

  std::vector<BYTE> tail(size_t(nameLen) + extraLen);
  if (!tail.empty()) {
    long long n = file.readAt(at + headerSize, tail.data(), DWORD(tail.size()));
    if (n < 0) return 4;
    if (ULONGLONG(n) < tail.size()) return 3;
  }
  // Zip64 extended information: the 64-bit values of the fields that hold all ones, in order.
  const BYTE* extra = tail.data() + nameLen;
  for (size_t pos = 0; pos + 4 <= extraLen;) {
    WORD id = arcGet16(extra + pos), len = arcGet16(extra + pos + 2);
    size_t end = pos + 4 + len;
    if (end > extraLen) break;
    if (id == 0x0001) {
      size_t p = pos + 4;
      if (size == 0xFFFFFFFF && p + 8 <= end) size = arcGet64(extra + p), p += 8;
      if (packed == 0xFFFFFFFF && p + 8 <= end) packed = arcGet64(extra + p);
    }
    pos = end;
  }

  ULONGLONG advance = ULONGLONG(headerSize) + nameLen + extraLen + (local ? packed : commentLen);
  gZip.next = at + advance;

  // A name flagged UTF-8, or written on Unix or OS X, is the file system's own bytes; the others
  // an OEM code page.
  const BYTE host = BYTE(madeBy >> 8);
  const bool hostBytes = (flags & 0x0800) != 0 || host == kHostUnix || host == kHostOsx;
  item->name = arcNameFromBytes(reinterpret_cast<const char*>(tail.data()), nameLen, hostBytes);
  item->attributes = external & 0x3F;
  if (size == 0 && nameLen && tail[nameLen - 1] == '/')
    item->attributes |= ARC_ATTR_FOLDER;
  item->size = size;
  item->packedSize = packed;
  item->date = arcDateFromDos(dosDate);
  item->time = arcTimeFromDos(dosTime);
  if (flags & 0x01) item->attributes |= ARC_ATTR_ENCRYPTED;
  if (scratch) {
    if (flags & 0x01) scratch->fEncrypted = 1;
    if (commentLen) scratch->fComment = 1;
    scratch->dictionary = 32;
    BYTE version = BYTE(madeBy & 0xFF);
    scratch->versionMadeBy = WORD((version / 10) << 8 | (version % 10));
    scratch->hostName = hostName(host);
  }
  return 0;
}

int arcZipClose(ARCOPENINFO*) {
  gZip.file.close();
  return 1;
}

ULONGLONG arcZipCentralDirOffset(const WCHAR* path) {
  ArcFile file;
  if (!file.open(path)) return 0;
  ZipDirectory dir;
  locateDirectory(file, dir);
  return dir.localMode || dir.count == 0 ? 0 : dir.first;
}
