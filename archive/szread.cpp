// The engine's reader row, the one-file tar test and the listing text.
#include "archive/openarchive.h"
#include "archive/szread.h"

#include <cstdio>
#include <cstring>

#include "archive/password.h"
#include "archive/szengine.h"
#include "fs/qio.h"
#include "platform/pathmap.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/formats.h"
#include "ui/hooks.h"

WCHAR gszSzArchivePath[ARC_NAME_LIMIT + 1];
void* gpSzInArchive;
SZ_IN_FILE* gpSzInStream;

namespace {

bool extensionIn(std::u16string_view ext, std::initializer_list<const WCHAR*> list) {
  const std::u16string e(ext);
  for (const WCHAR* w : list)
    if (!_wcsicmp(e.c_str(), w)) return true;
  return false;
}

// The file name of a path: the part behind its last '\' or '/'.
std::u16string_view fileNameOf(std::u16string_view path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

uint64_t sizeValue(const SZPROPVARIANT& v) {
  return v.vt == VT_UI2 ? v.uiVal : v.vt == VT_UI4 ? v.ulVal : v.vt == VT_UI8 ? v.uhVal : 0;
}

bool isTrue(const SZPROPVARIANT& v) { return v.vt == VT_BOOL && v.boolVal != 0; }

void setPath(std::u16string& out, std::u16string_view from) {
  out.assign(from.substr(0, std::min(from.size(), ARC_NAME_LIMIT)));
}

// The modification time as the entry's packed date and time (both 0 before 1900 or when it does
// not convert).
void packTime(const SZPROPVARIANT& v, ARCITEM* item) {
  item->date = item->time = 0;
  if (v.vt != VT_FILETIME || (v.filetime.dwLowDateTime == 0 && v.filetime.dwHighDateTime == 0)) return;
  arcPackUtcTime(v.filetime, v.wReserved1 == SZ_PREC_DOS, item);
}

}  // namespace

bool szUtf8Path(const WCHAR* path, std::string& out) { return path && wideToUtf8Checked(path, out); }

std::u16string szItemName(const char32_t* text) {
  // The engine's characters back to the name's bytes: a byte that was no UTF-8 comes as
  // U+EF80..U+EFFF (the engine's escape) or a lone U+DC80..U+DCFF; a character beyond U+FFFF
  // as a surrogate pair (or whole).
  std::string bytes;
  for (; text && *text; ++text) {
    char32_t c = *text;
    if (isHighSurrogate(c) && isLowSurrogate(text[1])) {
      c = joinSurrogates(c, text[1]);
      ++text;
    }
    if (c >= 0xDC80 && c <= 0xDCFF) {
      bytes += char(c - 0xDC00);
    } else if (c >= 0xEF80 && c <= 0xEFFF) {
      bytes += char(c - 0xEF00);
    } else if (c < 0x80) {
      bytes += char(c);
    } else if (c < 0x800) {
      bytes += char(0xC0 | (c >> 6));
      bytes += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes += char(0xE0 | (c >> 12));
      bytes += char(0x80 | ((c >> 6) & 0x3F));
      bytes += char(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
      bytes += char(0xF0 | (c >> 18));
      bytes += char(0x80 | ((c >> 12) & 0x3F));
      bytes += char(0x80 | ((c >> 6) & 0x3F));
      bytes += char(0x80 | (c & 0x3F));
    }
  }
  // A "." part names the folder it stands in: a tar made of "." names every entry "./...".
  std::string kept;
  for (size_t start = 0; start <= bytes.size();) {
    size_t end = bytes.find_first_of("/\\", start);
    if (end == std::string::npos) end = bytes.size();
    if (bytes.compare(start, end - start, ".") != 0) kept.append(bytes, start, end < bytes.size() ? end - start + 1 : end - start);
    start = end + 1;
  }
  return arcNameFromBytes(kept.data(), kept.size(), true);
}

uint32_t szItemMode(void* handler, uint32_t index) {
  SZPROPVARIANT posix{}, attrib{};
  szInGetProperty(handler, index, kpidPosixAttrib, &posix);
  szInGetProperty(handler, index, kpidAttrib, &attrib);
  uint32_t mode = posix.vt == VT_UI4 ? posix.ulVal : 0;
  if (!mode && attrib.vt == VT_UI4 && (attrib.ulVal & SZ_ATTRIB_UNIX_EXTENSION)) mode = attrib.ulVal >> 16;
  PropVariantClear(&posix);
  PropVariantClear(&attrib);
  return mode;
}

bool szIsFileMode(uint32_t mode) {
  constexpr uint32_t kTypeBits = 0170000, kRegularFile = 0100000;
  return (mode & kTypeBits) == 0 || (mode & kTypeBits) == kRegularFile;
}

void szDefaultItemPath(SZPROPVARIANT* value) {
  if (!value || (value->vt == VT_BSTR && value->bstrVal && *value->bstrVal) || !gszSzArchivePath[0]) return;
  std::u16string name(fileNameOf(gszSzArchivePath).substr(0, 1020));
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) {
    const std::u16string_view ext = std::u16string_view(name).substr(dot + 1);
    const bool tarLike = extensionIn(ext, {u"tgz", u"taz", u"tbz", u"tbz2", u"tb2", u"txz", u"tzst"});
    name.resize(dot);
    if (tarLike) name += u".tar";
  } else {
    name += u"~";
  }
  PropVariantClear(value);
  value->bstrVal = szAllocString(name);
  if (value->bstrVal) value->vt = VT_BSTR;
}

namespace {

// ZIP names without the UTF-8 flag are read as the host's bytes, as a name on disk is: valid
// UTF-8 as characters, every other byte as the engine's escape, which szItemName turns into the
// byte again (the engine's own reading takes each byte for the character of that number, which
// gives neither the UTF-8 names of Unix hosts nor the bytes back).
void readZipNamesAsHostBytes(void* handler) {
  void* setter = nullptr;
  if (szQueryInterface(handler, IID_SZ_ISetProperties, &setter) != SZ_S_OK || !setter) return;
  const char32_t* names[] = {U"cp"};
  SZPROPVARIANT utf8{};
  utf8.vt = VT_UI4;
  utf8.ulVal = 65001;
  (void)szSetProperties(setter, names, &utf8, 1);
  szRelease(setter);
}

template <class STREAM>
void* openWithAnyFormat(STREAM* stream, BYTE first, const WCHAR* password, const char* utf8Path, bool* asked);

// The archive that the volumes of a split archive (name.001, name.002, ...) hold together: the
// split handler joins them into one stream, which is opened as an archive of its own (never as
// another split). The joined stream keeps the volumes open; the caller lets the split handler go.
void* openJoinedVolumes(void* split, const WCHAR* password, bool* asked) {
  void* getter = nullptr;
  if (szQueryInterface(split, IID_SZ_IInArchiveGetStream, &getter) != SZ_S_OK || !getter) return nullptr;
  void* sequential = nullptr;
  const HRESULT got = szInGetItemStream(getter, 0, &sequential);
  szRelease(getter);
  if (got != SZ_S_OK || !sequential) return nullptr;
  void* joined = nullptr;
  const HRESULT seekable = szQueryInterface(sequential, IID_SZ_IInStream, &joined);
  szRelease(sequential);
  if (seekable != SZ_S_OK || !joined) return nullptr;
  void* inner = openWithAnyFormat(static_cast<SZENGINEOBJECT*>(joined), 0, password, nullptr, asked);
  szRelease(joined);  // the inner handler holds its own reference
  return inner;
}

// The stream's own Seek is called through its exact type.
template <class STREAM>
void* openWithAnyFormat(STREAM* stream, BYTE first, const WCHAR* password, const char* utf8Path, bool* asked) {
  if (first == 255) return nullptr;
  for (unsigned f = first; f <= 254; ++f) {
    // Volumes are joined only from the file's own path (a joined stream holds no split).
    if (f == SZ_FORMAT_SPLIT && !utf8Path) continue;
    void* handler = nullptr;
    if (szCreateHandler(&handler, BYTE(f), 0, 0) != 0) continue;
    if (f == SZ_FORMAT_ZIP) readZipNamesAsHostBytes(handler);
    uint64_t at = 0;
    reinterpret_cast<HRESULT (*)(STREAM*, int64_t, uint32_t, uint64_t*)>(stream->table[4])(stream, 0, 0, &at);
    SZ_OPEN_CALLBACK callback;
    if (!szOpenCbInit(&callback, password && *password ? password : nullptr, utf8Path)) {
      szRelease(handler);
      return nullptr;
    }
    const uint64_t maxStart = 0;
    const HRESULT opened = szInOpen(handler, stream, &maxStart, &callback);
    if (callback.password.asked && asked) *asked = true;
    szObjectRelease(&callback);
    if (opened == SZ_S_OK && f == SZ_FORMAT_SPLIT) {
      // Volumes of something that is no archive stay one item: the joined file.
      if (void* inner = openJoinedVolumes(handler, password, asked)) {
        szRelease(handler);
        return inner;
      }
    }
    if (opened == SZ_S_OK) return handler;
    szRelease(handler);
  }
  return nullptr;
}

}  // namespace

void* szOpenWithAnyFormat(SZ_IN_FILE* stream, BYTE first, const WCHAR* password, const char* utf8Path, bool* asked) {
  return openWithAnyFormat(stream, first, password, utf8Path, asked);
}
void* szOpenWithAnyFormat(SZ_IN_MEM* stream, BYTE first, const WCHAR* password, const char* utf8Path, bool* asked) {
  return openWithAnyFormat(stream, first, password, utf8Path, asked);
}

void szCloseArchive() {
  if (gpSzInArchive && szIsEngineLoaded()) szRelease(gpSzInArchive);
  gpSzInArchive = nullptr;
  if (gpSzInStream) {
    if (gpSzInStream->table) szObjectRelease(gpSzInStream);
    delete gpSzInStream;
  }
  gpSzInStream = nullptr;
}

int szOpenArchive(const WCHAR* path, ARCOPENINFO* info) {
  szCloseArchive();
  wcsncpy(gszSzArchivePath, path, ARC_NAME_LIMIT);
  gszSzArchivePath[ARC_NAME_LIMIT] = 0;
  if (szLoadEngine() != 0) return 1;
  std::string utf8;
  if (!szUtf8Path(path, utf8)) return 1;
  gpSzInStream = new (std::nothrow) SZ_IN_FILE;
  if (!gpSzInStream) return SZ_E_FAIL;
  if (!szInFileOpen(gpSzInStream, utf8.c_str())) {
    delete gpSzInStream;
    gpSzInStream = nullptr;
    return 1;
  }
  bool asked = false;
  gpSzInArchive = szOpenWithAnyFormat(gpSzInStream, info->formatHint, gszArchivePassword, utf8.c_str(), &asked);
  if (!gpSzInArchive) {
    if (asked) info->flags |= ARCOPEN_PASSWORD;
    szCloseArchive();
    return 1;
  }
  uint32_t count = 0;
  if (szInGetNumberOfItems(gpSzInArchive, &count) != SZ_S_OK) {
    szCloseArchive();
    return -1;
  }
  info->itemCount = count;
  info->flags &= ~ARCOPEN_PASSWORD;
  return 0;
}

int szReadItem(ARCITEM* item, ARCSCRATCH* scratch, DWORD index) {
  uint32_t count = 0;
  if (!gpSzInArchive || szInGetNumberOfItems(gpSzInArchive, &count) != SZ_S_OK || index >= count) return -1;
  SZPROPVARIANT path{}, isDir{}, size{}, packed{}, attrib{}, mtime{}, encrypted{};
  szInGetProperty(gpSzInArchive, index, kpidPath, &path);
  szDefaultItemPath(&path);
  const PROPID ids[] = {kpidIsDir, kpidSize, kpidPackSize, kpidAttrib, kpidMTime, kpidEncrypted};
  SZPROPVARIANT* values[] = {&isDir, &size, &packed, &attrib, &mtime, &encrypted};
  for (size_t i = 0; i < 6; ++i) szInGetProperty(gpSzInArchive, index, ids[i], values[i]);
  int result = -1;
  if (path.vt == VT_BSTR && path.bstrVal) {
    setPath(item->name, szItemName(path.bstrVal));
    item->size = sizeValue(size);
    item->packedSize = sizeValue(packed);
    item->attributes = attrib.vt == VT_UI4 ? attrib.ulVal : 0;
    if (isTrue(isDir)) item->attributes |= ARC_ATTR_FOLDER;
    // A file whose Unix mode denies its owner writing is read-only, also where the format keeps
    // no attributes of its own (tar) or the Unix host left the bit out (ZIP).
    const uint32_t mode = szItemMode(gpSzInArchive, index);
    if (mode && szIsFileMode(mode) && !(mode & 0200) && !isTrue(isDir)) item->attributes |= ARC_ATTR_READONLY;
    const bool locked = isTrue(encrypted);
    if (scratch) scratch->fEncrypted = locked ? 1 : 0;
    item->attributes = locked ? item->attributes | ARC_ATTR_ENCRYPTED : item->attributes & ~ARC_ATTR_ENCRYPTED;
    packTime(mtime, item);
    result = 0;
  }
  PropVariantClear(&path);
  for (SZPROPVARIANT* v : values) PropVariantClear(v);
  return result;
}

int szReaderClose(ARCOPENINFO*) {
  szCloseArchive();
  return 1;
}

int szSingleTarName(const WCHAR* path, std::u16string& name) {
  const std::u16string_view file = fileNameOf(path ? path : u"");
  const size_t dot = file.rfind(u'.');
  if (dot == std::u16string_view::npos ||
      !extensionIn(file.substr(dot + 1), {u"gz", u"bz2", u"xz", u"zst", u"lzma", u"lz", u"z", u"tgz", u"taz",
                                          u"tbz", u"tbz2", u"tb2", u"txz", u"tzst"}))
    return 0;
  ARCOPENINFO info;
  if (szOpenArchive(path, &info) != 0) return 0;
  int result = 0;
  if (info.itemCount == 1) {
    SZPROPVARIANT itemPath{}, isDir{};
    szInGetProperty(gpSzInArchive, 0, kpidPath, &itemPath);
    szDefaultItemPath(&itemPath);
    szInGetProperty(gpSzInArchive, 0, kpidIsDir, &isDir);
    if (itemPath.vt == VT_BSTR && itemPath.bstrVal && !isTrue(isDir)) {
      const std::u16string inner = szFromEngine(itemPath.bstrVal);
      if (inner.size() > 4 && inner.size() < 260 && !_wcsicmp(inner.c_str() + inner.size() - 4, u".tar") &&
          inner.find_first_of(u"\\/") == std::u16string::npos) {
        name = inner;
        result = 1;
      }
    }
    PropVariantClear(&itemPath);
    PropVariantClear(&isDir);
  }
  szCloseArchive();
  return result;
}

// ---- The listing text ----

int WriteArchiveListing(const WCHAR* listing) {
  if (!szIsEngineLoaded() && szLoadEngine() != 0) return 0;
  ARCOPENINFO info;
  if (szOpenArchive(gOpenArchive.szPath, &info) != 0) {
    const bool password = info.flags & ARCOPEN_PASSWORD;
    szCloseArchive();
    return password ? 2 : 0;
  }
  FILE* out = qioFopen(listing, u"wb");
  if (!out) {
    szCloseArchive();
    return 0;
  }
  const std::string name = wideToUtf8(fileNameOf(gOpenArchive.szPath));
  const char* rule = "------------------- ----- ------------ ------------  ------------------------\r\n";
  std::fprintf(out, "\xEF\xBB\xBF" "Archive: %s  (listed by 7-Zip)\r\n\r\n", name.c_str());
  std::fputs("   Date      Time    Attr         Size   Compressed  Name\r\n", out);
  std::fputs(rule, out);
  unsigned long long totalSize = 0, totalPacked = 0;
  unsigned files = 0, folders = 0;
  for (DWORD i = 0; i < info.itemCount; ++i) {
    ARCITEM item;
    ARCSCRATCH scratch{};
    if (szReadItem(&item, &scratch, i) != 0) break;
    const DWORD day = item.date & 0x1F;
    if (day)
      std::fprintf(out, "%04u-%02u-%02u %02u:%02u:%02u ", (item.date >> 9) + 1900, (item.date >> 5) & 0xF, day,
                   item.time >> 27, (item.time >> 21) & 0x3F, (item.time >> 15) & 0x3F);
    else
      std::fprintf(out, "%19s ", "");
    const DWORD a = item.attributes;
    std::fprintf(out, "%c%c%c%c%c ", a & ARC_ATTR_FOLDER ? 'D' : '.', a & ARC_ATTR_READONLY ? 'R' : '.',
                 a & ARC_ATTR_HIDDEN ? 'H' : '.', a & ARC_ATTR_SYSTEM ? 'S' : '.', a & ARC_ATTR_ARCHIVE ? 'A' : '.');
    if (a & ARC_ATTR_FOLDER) {
      std::fprintf(out, "%12s %12s  ", "", "");
      ++folders;
    } else {
      std::fprintf(out, "%12llu %12llu  ", (unsigned long long)item.size, (unsigned long long)item.packedSize);
      totalSize += item.size;
      totalPacked += item.packedSize;
      ++files;
    }
    // The name as the archive names it: the stand-ins a Windows name needs are the characters.
    std::u16string shown = item.name;
    for (char16_t& c : shown) c = nameShownChar(c);
    std::string utf8 = wideToUtf8(shown);
    if (utf8.size() > 3074) utf8.resize(3074);
    std::fprintf(out, "%s%s\r\n", utf8.c_str(), a & ARC_ATTR_ENCRYPTED ? " *" : "");
  }
  std::fputs(rule, out);
  std::fprintf(out, "%25s %12llu %12llu  %u file%s, %u folder%s\r\n", "", totalSize, totalPacked, files,
               files == 1 ? "" : "s", folders, folders == 1 ? "" : "s");
  const bool written = std::fclose(out) == 0;
  szCloseArchive();
  return written ? 1 : 0;
}
