// Writing archives through the engine: the update callback and the temporary file.
#include "archive/szupdate.h"

#include <cstring>
#include <new>
#include <vector>

#include "archive/szcom.h"
#include "archive/szengine.h"
#include "archive/szprogress.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/screen.h"

namespace {

// The engine's escape of a byte that is no UTF-8: U+EF80..U+EFFF. Its tar and ZIP writers store
// the byte itself, its 7z writer the escape, which its own extraction turns into the byte again.
constexpr char16_t kEngineEscape = 0xEF00;

// One part of a name (no separators) as the engine takes it: the bytes the part names on disk,
// valid UTF-8 as UTF-16 and every other byte escaped. A character that is itself in the escapes'
// range goes as its three bytes, each escaped, so that it never reads as an escape.
void appendEnginePart(std::u16string_view part, std::u16string& out) {
  std::string host;
  if (!nameToHost(part, host)) {
    out += part;  // no name a disk could hold: as it is
    return;
  }
  const std::u16string units = lineFromHost(host);  // other bytes as U+DC80..U+DCFF
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
      out += c;
      out += units[++i];  // the low half of a pair
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out += char16_t(kEngineEscape + (c - 0xDC00));
    } else if (c >= kEngineEscape + 0x80 && c <= kEngineEscape + 0xFF) {
      out += char16_t(kEngineEscape + (0xE0 | (c >> 12)));
      out += char16_t(kEngineEscape + (0x80 | ((c >> 6) & 0x3F)));
      out += char16_t(kEngineEscape + (0x80 | (c & 0x3F)));
    } else {
      out += c;
    }
  }
}

// An item's name as the engine stores it: '/' between folders (a '\' would be a character of the
// name for the engine), each part as appendEnginePart gives it.
std::u16string engineName(const WCHAR* name) {
  std::u16string out;
  std::u16string_view rest = name ? name : u"";
  while (!rest.empty()) {
    const size_t cut = std::min(rest.find_first_of(u"\\/"), rest.size());
    if (!out.empty()) out += u'/';
    appendEnginePart(rest.substr(0, cut), out);
    rest = cut < rest.size() ? rest.substr(cut + 1) : std::u16string_view();
  }
  return out;
}

struct SZ_UPDATE_CALLBACK : SZOBJECT {
  SZ_UPDATE_PASSWORD password;
  const ARCADDITEM* items;
  std::vector<WIN32_FILE_ATTRIBUTE_DATA> data;
  std::vector<uint32_t> modes;  // each item's Unix mode (type and permission bits), 0 unknown
  std::vector<uint32_t> map;  // the engine's item -> the caller's item
  SZPROGRESS progress;
  std::atomic<uint32_t> unreadable{0};
};

HRESULT cbQueryInterface(SZ_UPDATE_CALLBACK* self, const SZGUID* iid, void** out) {
  if (*iid == IID_SZ_IUnknown || *iid == IID_SZ_IArchiveUpdateCallback) {
    *out = self;
    ++self->refs;
    return SZ_S_OK;
  }
  if (*iid == IID_SZ_ICryptoGetTextPassword2 && self->password.password) {
    *out = &self->password;
    return SZ_S_OK;
  }
  *out = nullptr;
  return SZ_E_NOINTERFACE;
}
uint32_t cbAddRef(SZ_UPDATE_CALLBACK* self) { return uint32_t(++self->refs); }
uint32_t cbRelease(SZ_UPDATE_CALLBACK* self) { return uint32_t(--self->refs); }
HRESULT cbSetTotal(SZ_UPDATE_CALLBACK* self, uint64_t total) { return self->progress.setTotal(total); }
HRESULT cbSetCompleted(SZ_UPDATE_CALLBACK* self, const uint64_t* value) { return self->progress.setCompleted(value); }
HRESULT cbGetUpdateItemInfo(SZ_UPDATE_CALLBACK*, uint32_t, int32_t* newData, int32_t* newProps, uint32_t* indexInArchive) {
  if (newData) *newData = 1;
  if (newProps) *newProps = 1;
  if (indexInArchive) *indexInArchive = uint32_t(-1);
  return SZ_S_OK;
}
HRESULT cbGetProperty(SZ_UPDATE_CALLBACK* self, uint32_t index, PROPID id, SZPROPVARIANT* value) {
  *value = SZPROPVARIANT{};
  if (index >= self->map.size()) return SZ_E_FAIL;
  const uint32_t i = self->map[index];
  const WIN32_FILE_ATTRIBUTE_DATA& d = self->data[i];
  switch (id) {
    case kpidPath:
      value->bstrVal = szAllocString(engineName(self->items[i].name));
      if (!value->bstrVal) return SZ_E_OUTOFMEMORY;
      value->vt = VT_BSTR;
      break;
    case kpidIsDir:
    case kpidIsAnti:
      value->vt = VT_BOOL;
      value->boolVal = 0;
      break;
    case kpidSize:
      value->vt = VT_UI8;
      value->uhVal = uint64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
      break;
    case kpidAttrib:
      // Windows readers take the attributes, Unix ones the mode behind the extension flag (ZIP's
      // external attributes with the Unix host, 7z's attributes); tar takes the POSIX property.
      value->vt = VT_UI4;
      value->ulVal = d.dwFileAttributes;
      if (self->modes[i]) value->ulVal |= SZ_ATTRIB_UNIX_EXTENSION | self->modes[i] << 16;
      break;
    case kpidPosixAttrib:
      if (self->modes[i]) {
        value->vt = VT_UI4;
        value->ulVal = self->modes[i];
      }
      break;
    case kpidCTime: value->vt = VT_FILETIME; value->filetime = d.ftCreationTime; break;
    case kpidATime: value->vt = VT_FILETIME; value->filetime = d.ftLastAccessTime; break;
    case kpidMTime: value->vt = VT_FILETIME; value->filetime = d.ftLastWriteTime; break;
    default: break;
  }
  return SZ_S_OK;
}
HRESULT cbGetStream(SZ_UPDATE_CALLBACK* self, uint32_t index, void** stream) {
  *stream = nullptr;
  if (self->progress.isCancelled()) return SZ_E_ABORT;
  if (index >= self->map.size()) return SZ_E_FAIL;
  const ARCADDITEM& item = self->items[self->map[index]];
  self->progress.showItem(item.name ? item.name : u"");
  HANDLE h = qioCreateFileW(item.source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN);
  SZ_HANDLE_INSTREAM* in = h != INVALID_HANDLE_VALUE ? szHandleInStreamNew(h) : nullptr;
  if (!in) {
    if (h != INVALID_HANDLE_VALUE) (void)qioCloseHandle(h);
    ++self->unreadable;
    return SZ_S_FALSE;
  }
  *stream = in;
  return SZ_S_OK;
}
HRESULT cbSetOperationResult(SZ_UPDATE_CALLBACK*, int32_t) { return SZ_S_OK; }

SZSLOT kUpdateTable[] = {szSlot(cbQueryInterface), szSlot(cbAddRef), szSlot(cbRelease),
                         szSlot(cbSetTotal), szSlot(cbSetCompleted), szSlot(cbGetUpdateItemInfo),
                         szSlot(cbGetProperty), szSlot(cbGetStream), szSlot(cbSetOperationResult)};

void setEncoderProperties(void* handler, BYTE format, int level, const WCHAR* password, const WCHAR* method) {
  if (format == SZ_FORMAT_TAR) return;
  void* setter = nullptr;
  if (szQueryInterface(handler, IID_SZ_ISetProperties, &setter) != SZ_S_OK || !setter) return;
  const bool hasPassword = password && *password;
  std::vector<const char32_t*> names;
  std::vector<SZPROPVARIANT> values;
  SZPROPVARIANT v{};
  v.vt = VT_UI4;
  v.ulVal = uint32_t(level < 0 ? 5 : level > 9 ? 9 : level);
  names.push_back(U"x");
  values.push_back(v);
  v = SZPROPVARIANT{};
  v.vt = VT_BOOL;
  v.boolVal = VARIANT_TRUE;
  if (format == SZ_FORMAT_7Z && hasPassword) {
    names.push_back(U"he");
    values.push_back(v);
  }
  if (format == SZ_FORMAT_ZIP) {
    names.push_back(U"cu");
    values.push_back(v);
    if (hasPassword) {
      SZPROPVARIANT m{};
      m.bstrVal = szAllocString(method && *method ? method : u"AES256");
      m.vt = m.bstrVal ? VT_BSTR : VT_EMPTY;
      names.push_back(U"em");
      values.push_back(m);
    }
  }
  (void)szSetProperties(setter, names.data(), values.data(), uint32_t(names.size()));
  for (SZPROPVARIANT& value : values) PropVariantClear(&value);
  szRelease(setter);
}

}  // namespace

BYTE szFormatIdOfType(const WCHAR* word) {
  static const struct {
    const WCHAR* word;
    BYTE id;
  } kFormats[] = {{u"7Z", SZ_FORMAT_7Z},  {u"ZIP", SZ_FORMAT_ZIP}, {u"TAR", SZ_FORMAT_TAR},
                  {u"GZIP", SZ_FORMAT_GZIP}, {u"XZ", SZ_FORMAT_XZ},   {u"BZIP2", SZ_FORMAT_BZIP2}};
  for (const auto& f : kFormats)
    if (word && !_wcsicmp(word, f.word)) return f.id;
  return 0;
}

std::u16string szInnerTarName(const WCHAR* archive) {
  std::u16string_view path = archive;
  const size_t cut = path.find_last_of(u"\\/");
  std::u16string name(path.substr(cut == std::u16string_view::npos ? 0 : cut + 1).substr(0, 1020));
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return name + u".tar";
  const std::u16string ext = name.substr(dot);
  name.resize(dot);
  for (const WCHAR* tarLike : {u".tgz", u".txz", u".tbz2", u".tbz"})
    if (!_wcsicmp(ext.c_str(), tarLike)) return name + u".tar";
  if (name.size() >= 4 && !_wcsicmp(name.c_str() + name.size() - 4, u".tar")) return name;
  return name + u".tar";
}

int szUpdateArchive(const WCHAR* archive, BYTE format, int level, const WCHAR* password, const WCHAR* method,
                    const ARCADDITEM* items, DWORD count, DWORD* unreadable, const char* banner,
                    bool everyItem) {
  if (unreadable) *unreadable = 0;
  if (format == 0 || szLoadEngine() != 0) return 6;
  SZ_UPDATE_CALLBACK* cb = new (std::nothrow) SZ_UPDATE_CALLBACK;
  if (!cb) return 7;
  cb->table = kUpdateTable;
  cb->refs = 1;
  szUpdatePasswordInit(&cb->password, password);
  cb->items = items;
  cb->data.resize(count);
  cb->modes.resize(count);
  for (DWORD i = 0; i < count; ++i) {
    if (!qioGetFileAttributesExW(items[i].source, GetFileExInfoStandard, &cb->data[i]) ||
        (cb->data[i].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ++cb->unreadable;
      continue;
    }
    cb->map.push_back(i);
    // The item holds what the path leads to: for a link, the file's data, size, mode and
    // read-only bit, never the link's own facts (the 7z writer stores no data for an item whose
    // size it was told is 0). A file the stat does not answer, or that is no regular file, goes
    // without a mode.
    struct _stat64 st;
    if (qioStat(items[i].source, &st) != 0 || !(st.st_mode & _S_IFREG)) continue;
    cb->modes[i] = st.st_mode;
    WIN32_FILE_ATTRIBUTE_DATA& d = cb->data[i];
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      DWORD attributes = d.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT;
      if (!(st.st_mode & _S_IWRITE)) attributes |= FILE_ATTRIBUTE_READONLY;
      d.dwFileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
      d.nFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
      d.nFileSizeLow = DWORD(st.st_size);
    }
  }
  auto done = [&](int result) {
    if (unreadable) *unreadable = cb->unreadable;
    delete cb;
    return result;
  };
  (void)szLoadCodecs();
  void* handler = nullptr;
  if (szCreateHandler(&handler, format, 1, -1) != 0) {
    (void)szReleaseCodecs();
    return done(6);
  }
  setEncoderProperties(handler, format, level, password, method);
  // The new archive is written beside the old one under a name of its own (never one that stood).
  std::u16string temporary;
  HANDLE file = qioCreateNewBeside(archive, u".qtmp", temporary);
  SZ_OUT_FILE* out = file != INVALID_HANDLE_VALUE ? szOutFileNewOver(file) : nullptr;
  if (!out) {
    if (file != INVALID_HANDLE_VALUE) {
      (void)qioCloseHandle(file);
      (void)qioDeleteFileW(temporary.c_str());
    }
    szRelease(handler);
    (void)szReleaseCodecs();
    return done(7);
  }
  conClearBox(gyCmd1, 0, gyCmd1, gxLast, gAttrFrames);
  conPutText(gyCmd1, 0, banner ? banner : "", gAttrFrames);
  const int column = int(banner ? strlen(banner) : 0) + 2;
  const HRESULT updated = szRunEngineCall(cb->progress, column, [&] {
    return szOutUpdateItems(handler, out, uint32_t(cb->map.size()), cb);
  });
  const bool flushed = updated == SZ_S_OK && FlushFileBuffers(out->file);
  const bool writeFailed = out->error != 0;  // a full volume, for one
  szObjectRelease(out);
  szRelease(handler);
  (void)szReleaseCodecs();
  if (cb->progress.cancelled) {
    (void)qioDeleteFileW(temporary.c_str());
    return done(5);
  }
  if (updated != SZ_S_OK) {
    (void)qioDeleteFileW(temporary.c_str());
    return done(writeFailed ? 7 : 8);
  }
  // An archive that must hold every item is not put in place without one of them: the old
  // archive stays as it was.
  if (everyItem && cb->unreadable != 0) {
    (void)qioDeleteFileW(temporary.c_str());
    return done(7);
  }
  if (!flushed || !qioMoveFileExW(temporary.c_str(), archive, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    (void)qioDeleteFileW(temporary.c_str());
    return done(7);
  }
  return done(0);
}

int szArchiveFiles(const WCHAR* archive, const WCHAR* word, int level, const WCHAR* password, const WCHAR* method,
                   const ARCADDITEM* items, DWORD count, DWORD* unreadable) {
  const BYTE format = szFormatIdOfType(word);
  if (format != SZ_FORMAT_GZIP && format != SZ_FORMAT_XZ && format != SZ_FORMAT_BZIP2)
    return szUpdateArchive(archive, format, level, password, method, items, count, unreadable, "ARCHIVING:");
  // The tar goes under a name this run took beside the archive, so that its removal takes
  // nothing that stood there.
  std::u16string tar;
  HANDLE reserved = qioCreateNewBeside(archive, u".qtar", tar);
  if (reserved == INVALID_HANDLE_VALUE) return 7;
  (void)qioCloseHandle(reserved);
  int r = szUpdateArchive(tar.c_str(), SZ_FORMAT_TAR, 0, nullptr, nullptr, items, count, unreadable, "ARCHIVING:");
  if (r != 0) {
    (void)qioDeleteFileW(tar.c_str());
    return r;
  }
  const std::u16string inner = szInnerTarName(archive);
  const ARCADDITEM one = {tar.c_str(), inner.c_str()};
  DWORD own = 0;
  // A tar that cannot be read back leaves the old archive in place (7).
  r = szUpdateArchive(archive, format, level, nullptr, nullptr, &one, 1, &own, "COMPRESSING:", true);
  (void)qioDeleteFileW(tar.c_str());
  return r;
}
