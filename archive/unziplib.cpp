// The ZIP extraction library: binding by its version, and the extraction of one entry.
#include "archive/openarchive.h"
#include "archive/unziplib.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/password.h"
#include "archive/unzipabi.h"
#include "platform/codepage.h"
#include "platform/dynlib.h"
#include "platform/heap.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/hooks.h"

namespace {

constexpr int ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr int UZ_PK_NOZIP = 9;
constexpr int UZ_PK_PARAM = 10;
// Must be no smaller than either struct laid over a block, since `as()` casts the bytes without
// comparing sizes.
constexpr SIZE_T kBlockBytes = 96;
constexpr int kUnzipPasswordChars = 60;
constexpr size_t kArchivePathBytes = 1024;

// Set together with the function pointer, and only after every check in `arcLoadUnzip` has passed,
// so a non-null module means the extraction call can be made.
HMODULE ghUnzip = nullptr;
WizSingleEntryUnzipFn gpfnSingleEntryUnzip = nullptr;
// The password for the library's password callback, in the OEM page.
char gszUnzipPassword[kUnzipPasswordChars * 2 + 1];

// Drops the text but reports its full length as taken.
int printNothing(char*, unsigned long size) { return int(size); }
int replaceAlways(char*, unsigned) { return 1; }
int serviceGoOn(const char*, uint64_t) { return 0; }

// Cancels once the library says the password was wrong; a wrong password is not asked again.
int answerPassword(char* buffer, int size, const char* prompt, const char*) {
  if (prompt && std::strstr(prompt, "incorrect")) return -1;
  if (!buffer || size <= 0) return 0;
  // Leaves one byte for the terminator: with a size of 8 at most 7 bytes are copied. The test
  // above keeps the subtraction from wrapping at size 0.
  const size_t n = std::min(std::strlen(gszUnzipPassword), size_t(size) - 1);
  std::memcpy(buffer, gszUnzipPassword, n);
  buffer[n] = 0;
  return 0;
}

// One line per extracted entry on standard output.
void listingLine(uint64_t size, uint64_t packedSize, unsigned ratio, unsigned month, unsigned day, unsigned year,
                 unsigned hour, unsigned minute, char mark, const char* name, const char*, unsigned long, char) {
  char factor[16];
  // The column is 4 wide, and the sign position of the other form would make this value 5
  // characters. An entry that grew gets the minus: size 10, packed 12 and ratio 20 give "-20%".
  if (ratio == 100) std::snprintf(factor, sizeof factor, "100%%");
  else std::snprintf(factor, sizeof factor, "%c%u%%", packedSize > size ? '-' : ' ', ratio);
  std::printf("%7lu  %7lu %4s  %02u-%02u-%02u  %02u:%02u  %c%s\n", static_cast<unsigned long>(size),
              static_cast<unsigned long>(packedSize), factor, month, day, year, hour, minute, mark, name ? name : "");
  std::fflush(stdout);
}

// A zero-filled global block, locked while the call uses it.
class GlobalBlock {
 public:
  // A movable block yields a handle, not an address, hence the lock. The zero fill leaves every
  // option and callback not set later at 0 or null.
  GlobalBlock() : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kBlockBytes)) {
    bytes_ = handle_ ? GlobalLock(handle_) : nullptr;
  }
  ~GlobalBlock() {
    if (bytes_) GlobalUnlock(handle_);
    if (handle_) GlobalFree(handle_);
  }
  // A copy would unlock and free the same handle a second time.
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  template <class T>
  T* as() {
    // Null when the allocation or the lock failed, so callers test the result before use.
    return static_cast<T*>(bytes_);
  }

 private:
  HGLOBAL handle_;
  void* bytes_;
};

}  // namespace

HMODULE arcUnzipModule() { return ghUnzip; }

int arcLoadUnzip() {
  if (ghUnzip) return 0;
  HMODULE module = LoadLibraryW(u"unzip64.dll");
  if (!module) return int(ERROR_FILE_NOT_FOUND);
  // A shared object carries no version resource: the library tells its own.
  auto version = reinterpret_cast<UzpVersion2Fn>(GetProcAddress(module, "UzpVersion2"));
  int status = 0;
  if (!version) {
    status = ERROR_RESOURCE_TYPE_NOT_FOUND;
  } else {
    UZVER2 v{};
    // Tells the library how large the caller's struct is before it fills it.
    v.structlen = sizeof v;
    version(&v);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u", v.windll.major, v.windll.minor);
    // The dot is part of the comparison: 6.0 passes, while 60.1 and 5.52 end with status 4.
    if (std::strncmp(text, "6.", 2) != 0) status = 4;
  }
  // Looked up only while no check has failed, so an earlier status is not replaced by 6.
  auto extract = status ? nullptr : reinterpret_cast<WizSingleEntryUnzipFn>(GetProcAddress(module, "Wiz_SingleEntryUnzip"));
  if (!status && !extract) status = 6;
  if (status) {
    // Both globals are still null here, so a later call starts again from the load.
    FreeLibrary(module);
    return status;
  }
  ghUnzip = module;
  gpfnSingleEntryUnzip = extract;
  return 0;
}

int arcUnzipExtract(const char* target, int pathMode, const char* name) {
  if (!ghUnzip || !target || !name) return UZ_PK_PARAM;
  GlobalBlock optionBlock, callbackBlock;
  UZDCL* options = optionBlock.as<UZDCL>();
  UZUSERFUNCTIONS* callbacks = callbackBlock.as<UZUSERFUNCTIONS>();
  if (!options || !callbacks) return 0;
  HostPath archive, folder;
  if (pathToHost(gOpenArchive.szPath, archive) != 0 || archive.path.size() > kArchivePathBytes) return UZ_PK_NOZIP;
  if (pathToHost(utf8ToWide(target).c_str(), folder) != 0) return UZ_PK_PARAM;
  // Converts at most 60 characters into 120 bytes, two for each. The length is passed explicitly,
  // so no terminator is written and the next line adds it; an empty or failed conversion leaves an
  // empty password.
  const int n = WideCharToMultiByte(CP_OEMCP, 0, gszArchivePassword,
                                    int(std::min<size_t>(wcslen(gszArchivePassword), kUnzipPasswordChars)),
                                    gszUnzipPassword, int(sizeof gszUnzipPassword) - 1, nullptr, nullptr);
  gszUnzipPassword[n > 0 ? n : 0] = 0;

  callbacks->print = printNothing;
  callbacks->replace = replaceAlways;
  callbacks->password = answerPassword;
  callbacks->SendApplicationMessage = listingLine;
  callbacks->ServCallBk = serviceGoOn;
  options->StructVersID = UZ_DCL_STRUCTVER;
  options->ndflag = pathMode;
  // The options only point into `archive` and `folder`, which must therefore outlive the library
  // call.
  options->lpszZipFN = archive.path.data();
  options->lpszExtractDir = folder.path.data();
  // The library takes mutable strings, so it gets a copy of the name.
  std::string include(name);
  char* includes[] = {include.data()};
  const int result = gpfnSingleEntryUnzip(1, includes, 0, nullptr, options, callbacks);
  // The buffer is static and would otherwise keep the password after the call.
  std::memset(gszUnzipPassword, 0, sizeof gszUnzipPassword);
  return result;
}
