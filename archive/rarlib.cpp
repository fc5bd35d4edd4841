// The RAR extraction library: binding, listing through it, its callback and the extraction of one
// entry.
#include "archive/openarchive.h"
#include "archive/rarlib.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "archive/password.h"
#include "archive/szcom.h"
#include "archive/szextract.h"
#include "archive/szread.h"
#include "platform/dynlib.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/hooks.h"
#include "ui/questions.h"

namespace {

struct RarLibrary {
  HMODULE module = nullptr;
  RARGetDllVersionFn getDllVersion = nullptr;
  RAROpenArchiveExFn openArchiveEx = nullptr;
  RARReadHeaderExFn readHeaderEx = nullptr;
  RARProcessFileWFn processFileW = nullptr;
  RARCloseArchiveFn closeArchive = nullptr;
  RARSetCallbackFn setCallback = nullptr;
  RARSetPasswordFn setPassword = nullptr;
};
RarLibrary gRar;

// The archive open for listing, the header record the library fills and the comment buffer it is
// handed (all main thread).
void* gRarListing = nullptr;
RARHeaderDataEx gRarHeader;
char gRarComment[16384];

constexpr size_t kPasswordChars = 255;
constexpr unsigned kHostUnix = 3;

template <class F>
bool lookUp(HMODULE module, const char* name, F& out) {
  out = reinterpret_cast<F>(GetProcAddress(module, name));
  return out != nullptr;
}

// The password as the library's 8-bit text (the ANSI page), at most 255 characters.
std::string ansiPassword() {
  return wideToUtf8(std::u16string_view(gszArchivePassword, wcsnlen(gszArchivePassword, kPasswordChars)));
}

// Copies the password into the library's buffer of `size` characters, its zero included; the
// copy is wiped.
template <class C>
void handOver(C* buffer, RARLPARAM size, std::basic_string<C> password) {
  if (buffer && size > 0) {
    const size_t n = std::min(password.size(), size_t(size) - 1);
    std::memcpy(buffer, password.data(), n * sizeof(C));
    buffer[n] = 0;
  }
  std::fill(password.begin(), password.end(), C(0));
}

// Opens `path` (a program path) in `mode` with the comment buffer and the callback: the handle, or
// null with the library's open result in `result` (ERAR_EOPEN when the path has no host form).
void* openArchive(const WCHAR* path, unsigned mode, unsigned& flags, int& result) {
  HostPath host;
  if (!path || pathToHost(path, host) != 0) {
    result = ERAR_EOPEN;
    return nullptr;
  }
  RAROpenArchiveDataEx data{};
  data.ArcName = host.path.data();  // host bytes as they are (the wide name left empty)
  data.OpenMode = mode;
  data.CmtBuf = gRarComment;
  data.CmtBufSize = sizeof gRarComment;
  data.Callback = arcRarCallback;  // libraries that read encrypted headers at open ask through it
  void* archive = gRar.openArchiveEx(&data);
  result = int(data.OpenResult);
  flags = data.Flags;
  if (archive && result != ERAR_SUCCESS) {
    gRar.closeArchive(archive);
    archive = nullptr;
  }
  if (!archive && result == ERAR_SUCCESS) result = ERAR_EOPEN;
  if (archive) gRar.setCallback(archive, arcRarCallback, 0);
  return archive;
}

// The host form of a program path as the library's wide text; false when it has none.
bool hostWide(const WCHAR* path, std::u32string& out) {
  HostPath host;
  std::u16string wide;
  if (pathToHost(path, host) != 0 || !utf8ToWideChecked(host.path, wide)) return false;
  out = szToEngine(wide);
  return true;
}

}  // namespace

HMODULE arcUnrarModule() { return gRar.module; }

int arcLoadUnrar() {
  if (gRar.module) return 0;
  RarLibrary lib;
  lib.module = LoadLibraryW(u"unrar64.dll");
  if (!lib.module) return 2;
  const bool complete = lookUp(lib.module, "RARGetDllVersion", lib.getDllVersion) &&
                        lookUp(lib.module, "RAROpenArchiveEx", lib.openArchiveEx) &&
                        lookUp(lib.module, "RARReadHeaderEx", lib.readHeaderEx) &&
                        lookUp(lib.module, "RARProcessFileW", lib.processFileW) &&
                        lookUp(lib.module, "RARCloseArchive", lib.closeArchive) &&
                        lookUp(lib.module, "RARSetCallback", lib.setCallback) &&
                        lookUp(lib.module, "RARSetPassword", lib.setPassword);
  const int status = !complete ? 3 : lib.getDllVersion() < 4 ? 4 : 0;
  if (status != 0) {
    FreeLibrary(lib.module);
    return status;
  }
  gRar = lib;
  return 0;
}

int arcRarOpen(const WCHAR* path, ARCOPENINFO* info) {
  if (!gRar.module) return 1;
  (void)arcRarClose(info);
  unsigned flags = 0;
  int result = 0;
  gRarListing = openArchive(path, RAR_OM_LIST, flags, result);
  if (!gRarListing) {
    if (result == ERAR_MISSING_PASSWORD || result == ERAR_BAD_PASSWORD) info->flags |= ARCOPEN_PASSWORD;
    return 1;
  }
  info->flags = flags;
  return 0;
}

int arcRarNext(ARCITEM* item, ARCSCRATCH* scratch, DWORD) {
  if (!gRarListing) return ERAR_BAD_ARCHIVE;
  std::memset(&gRarHeader, 0, sizeof gRarHeader);
  const int r = gRar.readHeaderEx(gRarListing, &gRarHeader);
  if (r != ERAR_SUCCESS) return r == ERAR_BAD_DATA ? 1 : r;
  const RARHeaderDataEx& h = gRarHeader;
  char32_t name[1025];
  std::memcpy(name, h.FileNameW, sizeof h.FileNameW);
  name[1024] = 0;
  item->name = szItemName(name);
  if (item->name.size() > ARC_NAME_LIMIT) item->name.resize(ARC_NAME_LIMIT);
  DWORD attributes = h.HostOS == kHostUnix ? ((h.FileAttr & 0xF000) == 0x4000 ? ARC_ATTR_FOLDER : 0) : h.FileAttr;
  const bool encrypted = h.Flags & RHDF_ENCRYPTED;
  attributes = encrypted ? attributes | ARC_ATTR_ENCRYPTED : attributes & ~ARC_ATTR_ENCRYPTED;
  item->attributes = attributes;
  item->size = ULONGLONG(h.UnpSizeHigh) << 32 | h.UnpSize;
  item->packedSize = ULONGLONG(h.PackSizeHigh) << 32 | h.PackSize;
  item->date = arcDateFromDos(WORD(h.FileTime >> 16));
  item->time = arcTimeFromDos(WORD(h.FileTime & 0xFFFF));
  if (scratch) {
    if (h.Flags & RHDF_COMMENT) scratch->fComment = 1;
    if (encrypted) scratch->fEncrypted = 1;
    scratch->dictionary = DWORD(64 * 1024) << ((h.Flags >> 5) & 7);
  }
  gRar.processFileW(gRarListing, RAR_SKIP, nullptr, nullptr);
  return 0;
}

int arcRarClose(ARCOPENINFO*) {
  if (gRarListing) gRar.closeArchive(gRarListing);
  gRarListing = nullptr;
  return 1;
}

int arcRarCallback(unsigned message, RARLPARAM, RARLPARAM p1, RARLPARAM p2) {
  switch (message) {
    case UCM_CHANGEVOLUME: {
      if (p2 != RAR_VOL_ASK) return 0;
      std::string_view volume = p1 ? reinterpret_cast<const char*>(p1) : "";
      const size_t cut = volume.find_last_of("\\/");
      if (cut != std::string_view::npos) volume.remove_prefix(cut + 1);
      ShowErrorTextW(0, qformat(u"Cannot find volume %s", lineFromHost(volume).c_str()).c_str());
      return -1;
    }
    case UCM_NEEDPASSWORD:
      handOver(reinterpret_cast<char*>(p1), p2, ansiPassword());
      return 0;
    case UCM_NEEDPASSWORDW:
      handOver(reinterpret_cast<char32_t*>(p1), p2, szToEngine(gszArchivePassword));
      return 0;
    default:
      return 0;
  }
}

int arcRarExtract(const WCHAR* target, int keepPaths, const WCHAR* name) {
  if (!gRar.module || !target || !name) return 1;
  std::string password = ansiPassword();
  unsigned flags = 0;
  int result = 0;
  void* archive = openArchive(gOpenArchive.szPath, RAR_OM_EXTRACT, flags, result);
  if (!archive) return 1;
  gRar.setPassword(archive, password.data());
  std::memset(password.data(), 0, password.size());
  std::u32string folder;
  const bool hostTarget = hostWide(target, folder);
  for (;;) {
    std::memset(&gRarHeader, 0, sizeof gRarHeader);
    result = gRar.readHeaderEx(archive, &gRarHeader);
    if (result != ERAR_SUCCESS) break;
    char32_t stored[1025];
    std::memcpy(stored, gRarHeader.FileNameW, sizeof gRarHeader.FileNameW);
    stored[1024] = 0;
    const std::u16string entry = szItemName(stored);
    if (entry != name) {
      result = gRar.processFileW(archive, RAR_SKIP, nullptr, nullptr);
      if (result != ERAR_SUCCESS) break;
      continue;
    }
    // The entry's name decides where it lands: one that would leave the folder is refused
    // before the library writes anything.
    std::u16string path, relative;
    if (!hostTarget || !szExtractTargetPath(path, relative, target, entry.c_str(), keepPaths)) {
      result = ERAR_ECREATE;
      break;
    }
    std::u32string within(stored);
    for (char32_t& c : within)
      if (c == U'\\') c = U'/';
    if (!keepPaths && within.find(U'/') == std::u32string::npos) {
      result = gRar.processFileW(archive, RAR_EXTRACT, folder.data(), nullptr);
    } else {
      if (!keepPaths) within.erase(0, within.rfind(U'/') + 1);
      std::u32string destination = folder + U'/' + within;
      result = gRar.processFileW(archive, RAR_EXTRACT, nullptr, destination.data());
    }
    break;
  }
  gRar.closeArchive(archive);
  return result;
}
