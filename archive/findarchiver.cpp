// Which definition serves an archive file, and the check of an archiver's program.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/arcfile.h"
#include "archive/archiver.h"
#include "archive/arctype.h"
#include "archive/arjread.h"
#include "archive/zipread.h"
#include "core/neighbours.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/pathmap.h"
#include "platform/shellfolders.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/errors.h"

// Set by FindArchiverForFile and never cleared there, so it outlasts the search until
// ForgetArchiveMultiVolume is called. While it is set, arcReaderLibraryName names no library.
int gfArchiveMultiVolume = 0;

void ForgetArchiveMultiVolume() { gfArchiveMultiVolume = 0; }

namespace {

// Callers must pass message buffers of at least this size; longer texts are cut to fit with their
// terminator.
constexpr size_t kMessageBytes = 72;
constexpr DWORD kSignatureLimit = 79;
constexpr DWORD kStubBytes = 65535;
constexpr int kRarBlocks = 4;
constexpr DWORD_PTR kExeTypeMz = 0x5A4D;

void setMessage(char* message, const char* text) { std::snprintf(message, kMessageBytes, "%s", text); }

bool sameNoCase(const std::u16string& a, const WCHAR* b) { return !_wcsicmp(a.c_str(), b); }

// Searches the half-open range from `from` to `to`, with `to` clamped to the bytes present, so a
// short file needs no check by the caller.
bool contains(const std::string& bytes, size_t from, size_t to, std::string_view what) {
  to = std::min(to, bytes.size());
  if (from >= to || to - from < what.size()) return false;
  return std::search(bytes.begin() + long(from), bytes.begin() + long(to), what.begin(), what.end()) !=
         bytes.begin() + long(to);
}

// The program word of a command: a quoted word, or the text up to the first blank.
std::u16string firstWord(const std::u16string& command) {
  size_t b = command.find_first_not_of(u" \t");
  if (b == std::u16string::npos) return {};
  // A quoted program may contain blanks: "C:\\my tools\\x.exe" l gives C:\\my tools\\x.exe.
  // Without a closing quote the rest of the command is taken.
  if (command[b] == u'\'' || command[b] == u'"') {
    size_t close = command.find(command[b], b + 1);
    return command.substr(b + 1, close == std::u16string::npos ? std::u16string::npos : close - b - 1);
  }
  size_t e = command.find_first_of(u" \t", b);
  return command.substr(b, e == std::u16string::npos ? std::u16string::npos : e - b);
}

// The list command rewritten once so that it names its program by full path.
void normalizeListCommand(ARCHIVERDEF* d) {
  // A command that starts with a drive letter and colon already names its program in full. The
  // flag is set before the hook is looked at, so a definition gets one attempt even when no hook
  // is installed.
  if (d->fListNormalized || d->pszList.empty() || (d->pszList.size() > 1 && d->pszList[1] == u':')) return;
  d->fListNormalized = true;
  if (!gCoreUpHooks.normalizeToolCommand) return;
  std::string command = wideToUtf8(d->pszList);
  // The hook rewrites the text in place, so the buffer gets at least 1,024 bytes for the longer
  // path. Reading back through c_str() drops the unused rest.
  command.resize(std::max<size_t>(command.size() + 1, 1024), '\0');
  gCoreUpHooks.normalizeToolCommand(command.data(), command.size());
  d->pszList = utf8ToWide(command.c_str());
}

// The list command must pass in every case. With extractAlone an empty pszExtract is tested as it
// is and fails as an invalid archiver; otherwise pszExtractPaths stands in for it.
bool programsPass(ARCHIVERDEF* d, char* message, bool checkExtract, bool extractAlone) {
  if (arcArchiverError(d->pszList.c_str(), message) == -1) return false;
  if (!checkExtract) return true;
  const std::u16string& extract = extractAlone || !d->pszExtract.empty() ? d->pszExtract : d->pszExtractPaths;
  return arcArchiverError(extract.c_str(), message) != -1;
}

// Where the image of an ELF program ends (its section table is its last part), or 0.
ULONGLONG elfImageEnd(const std::string& head) {
  if (head.size() < 64 || head.compare(0, 4, "\x7F" "ELF") != 0) return 0;
  const BYTE* p = reinterpret_cast<const BYTE*>(head.data());
  // Table offset plus entry size times entry count: a table at 70,000 with 30 entries of 64 bytes
  // ends at 71,920. The 32-bit form below does the same with its own field positions.
  if (p[4] == 2) return arcGet64(p + 0x28) + ULONGLONG(arcGet16(p + 0x3A)) * arcGet16(p + 0x3C);
  if (p[4] == 1) return arcGet32(p + 0x20) + ULONGLONG(arcGet16(p + 0x2E)) * arcGet16(p + 0x30);
  return 0;
}

// A read that fails (not one that ends early at the end of the file) is a fault of the medium,
// such as a removable disk taken out: it is reported for the archive's drive, the file is closed
// and the search ends without a definition.
ARCHIVERDEF* readFault(ArcFile& file, const WCHAR* path, char* message) {
  // Taken before the close, which could replace the error code.
  DWORD error = GetLastError();
  file.close();
  message[0] = 0;
  (void)ReportError(WORD(path[0]), int(error ? error : ERROR_IO_DEVICE), nullptr);
  return nullptr;
}

// Looks at the type alone; whether the definition's programs exist is not tested.
ARCHIVERDEF* firstOfType(ARCHIVERDEF* first, const WCHAR* type) {
  for (ARCHIVERDEF* d = first; d; d = d->pNext)
    if (sameNoCase(d->pszType, type)) return d;
  return nullptr;
}

}  // namespace

// Checks that a command's program can be found and is an executable. Returns -1 with a message on
// failure, otherwise 0 for a plain MZ program or the low word of the executable type. Callers here
// compare with -1 only, and the message is empty on success.
SHORT arcArchiverError(const WCHAR* command, char* message) {
  message[0] = 0;
  std::u16string text = command ? command : u"";
  std::u16string word = firstWord(text);
  if (word.empty()) return setMessage(message, "Archiver error: [3] - Invalid archiver in ARCHIVER.RO2"), -1;
  // The program is the command's first sh word: a host path (as normalised commands name it) is
  // looked up in drive form, a name along the search path.
  const WCHAR* found = qioLocateProgram(word[0] == u'/' ? hostToDrivePath(wideToUtf8(word)).c_str() : word.c_str());
  if (!found) return setMessage(message, "Archiver error: [1] - Archiver not found - Check PATH"), -1;
  SHFILEINFOW info{};
  DWORD_PTR type = SHGetFileInfoW(found, 0, &info, sizeof info, SHGFI_EXETYPE);
  if (!type) {
    std::snprintf(message, kMessageBytes, "Archiver error: [-1] - Archiver [%s] invalid", wideToUtf8(word).c_str());
    return -1;
  }
  return type == kExeTypeMz ? 0 : SHORT(type & 0xFFFF);
}

// Picks the definition for a file in stages: signatures and extensions, then archives behind a
// program stub, then the engine's built-in definitions, and last a matched definition whose
// programs are missing but which the engine or a library can read. Null with an empty message
// means that nothing recognised the file, that it did not open, or that a read fault was already
// reported; null with a text means it was recognised but cannot be served.
ARCHIVERDEF* FindArchiverForFile(const WCHAR* path, ARCHIVERDEF* first, char* message, int fZipLibrary,
                                 int fRarLibrary, int fEngine, int fListOnly) {
  message[0] = 0;
  ArcFile file;
  if (!file.open(path)) return nullptr;
  const ULONGLONG size = file.size();
  std::u16string ext;
  // Only three-character extensions are kept; with any other, `ext` stays empty and the extension
  // tests below fail.
  if (const WCHAR* dot = wcsrchr(path, u'.'); dot && !wcspbrk(dot, u"\\/") && wcslen(dot + 1) == 3) ext = dot + 1;

  ARCHIVERDEF* result = nullptr;
  ARCHIVERDEF* engineDef = nullptr;
  ARCHIVERDEF* rarDef = nullptr;
  ARCHIVERDEF* zipDef = nullptr;
  bool matched = false, zipMatched = false;
  for (ARCHIVERDEF* d = first; d && !result; d = d->pNext) {
    DWORD n = std::min<DWORD>(d->cbSignature, kSignatureLimit);
    // A negative offset counts from the end: -22 in a file of 1,000 bytes gives 978. If it reaches
    // before the start of the file, the definition is skipped.
    LONGLONG at = d->nSigOffset >= 0 ? d->nSigOffset : LONGLONG(size) + d->nSigOffset;
    BYTE bytes[kSignatureLimit + 2];
    if (at < 0) continue;
    // The two extra bytes keep the "MZ" comparison below within read data even for an empty
    // signature. The six-byte comparisons check n + 2 first, since the rest of the buffer is not
    // filled.
    long long got = file.readAt(ULONGLONG(at), bytes, n + 2);
    if (got < 0) return readFault(file, path, message);
    if (got != (long long)(n + 2)) continue;
    // An empty signature never matches here, which leaves such a definition only the ZIP and TAR
    // extension test.
    bool bySignature = n && std::memcmp(bytes, d->pbSignature.data(), n) == 0;
    bool byExtension = !bySignature && !d->pszType.empty() && ext.size() == 3 &&
                       ((sameNoCase(d->pszType, u"ZIP") && sameNoCase(ext, u"ZIP")) ||
                        (sameNoCase(d->pszType, u"TAR") && sameNoCase(ext, u"TAR")));
    if (!bySignature && !byExtension) continue;
    // For this type the signature is not enough; the extension has to agree.
    if (sameNoCase(d->pszType, u"ARC") && !sameNoCase(ext, u"ARC")) continue;
    matched = true;
    if (sameNoCase(d->pszType, u"ZIP")) {
      zipMatched = true;
      if (!zipDef) zipDef = d;
      // A part of a spanned archive on a removable medium.
      bool split = n + 2 >= 6 && std::memcmp(bytes, "PK\x07\x08PK", 6) == 0;
      bool plain = bySignature || (n + 2 >= 6 && std::memcmp(bytes, "PK00PK", 6) == 0) ||
                   std::memcmp(bytes, "MZ", 2) == 0;
      // A ZIP that is split, or matched by extension only without a known start, is taken for one
      // volume of several, but only on a removable or CD drive; on a fixed disk the flag stays as
      // it was.
      if (split || !plain) {
        char root[4] = {char(path[0]), ':', '\\', 0};
        UINT type = qioGetDriveTypeA(root);
        if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM) gfArchiveMultiVolume = 1;
      }
    }
    if (sameNoCase(d->pszType, u"RAR")) rarDef = d;
    normalizeListCommand(d);
    // A match whose programs fail does not end the loop: a later definition with working programs
    // still wins. The first failed one of a type the engine reads is remembered as a fallback.
    if (programsPass(d, message, !fListOnly, false))
      result = d;
    else if (fEngine && !engineDef && arcIsTypeName(d->pszType.c_str()))
      engineDef = d;
  }

  // Self-extracting programs: an archive behind a program stub.
  if (!result && !engineDef) {
    std::string head(kStubBytes, '\0');
    long long got = file.readAt(0, head.data(), kStubBytes);
    if (got < 0) return readFault(file, path, message);
    head.resize(size_t(std::max<long long>(got, 0)));
    // Any one sign is enough: the .EXE extension or the first bytes of a DOS/Windows or ELF
    // program.
    bool program = (wcslen(path) >= 4 && !_wcsicmp(path + wcslen(path) - 4, u".EXE")) || head.starts_with("MZ") ||
                   head.starts_with("\x7F" "ELF");
    if (program) {
      bool asked = false;
      for (ARCHIVERDEF* d = first; d && !result; d = d->pNext) {
        if (!sameNoCase(d->pszType, u"ZIP")) continue;
        // The central directory depends on the file and not on the definition, so it is looked up
        // once, for the first ZIP definition. When found, that definition is taken without testing
        // its programs.
        if (!asked) {
          asked = true;
          if (arcZipCentralDirOffset(path) != 0) {
            result = d;
            zipMatched = true;
            break;
          }
        }
        // Without a central directory, the names of known stubs near the start are tried, then the
        // end record's signature in the last 2,048 bytes.
        bool marker = contains(head, 0, 1024, "unzipsfx") || contains(head, 0, 1024, "PKSFX CLI") ||
                      contains(head, 0, 1024, "winzip");
        if (!marker && size >= 4) {
          std::string tail(2048, '\0');
          ULONGLONG from = size > tail.size() ? size - tail.size() : 0;
          long long t = file.readAt(from, tail.data(), DWORD(tail.size()));
          if (t < 0) return readFault(file, path, message);
          tail.resize(size_t(std::max<long long>(t, 0)));
          marker = contains(tail, 0, tail.size(), std::string_view("PK\x05\x06", 4));
        }
        if (marker) matched = true;
        // `matched` may already be true from the signature pass or an earlier ZIP definition, so a
        // definition can be tried without a marker of its own. Its programs must pass, including
        // pszExtract itself.
        if ((matched || marker) && programsPass(d, message, true, true)) result = d;
      }
      // An ARJ archive behind its stub: the DOS stub's mark, or a main header that holds.
      if (!result && (contains(head, 0, head.size(), "aRJsfX") ||
                      arcArjFindHeader(reinterpret_cast<const BYTE*>(head.data()), head.size()) >= 0))
        result = firstOfType(first, u"ARJ");
      if (!result) {
        // Covers at most the first 4 * 65,535 = 262,140 bytes and stops early at the end of the
        // file.
        for (int block = 0; block < kRarBlocks && !result; ++block) {
          std::string bytes(kStubBytes, '\0');
          long long b = file.readAt(ULONGLONG(block) * kStubBytes, bytes.data(), kStubBytes);
          if (b < 0) return readFault(file, path, message);
          if (b == 0) break;
          bytes.resize(size_t(b));
          if (contains(bytes, 0, bytes.size(), "Rar!\x1A")) result = firstOfType(first, u"RAR");
        }
      }
      // A 7z archive right behind an ELF image (the console self-extractor).
      if (!result) {
        BYTE sig[6];
        ULONGLONG end = elfImageEnd(head);
        // Without an ELF image, or with nothing behind it, `got` stays 0 and `sig` is not looked
        // at.
        long long got = end && end < size ? file.readAt(end, sig, 6) : 0;
        if (got < 0) return readFault(file, path, message);
        if (got == 6 && std::memcmp(sig, "\x37\x7A\xBC\xAF\x27\x1C", 6) == 0)
          result = firstOfType(first, u"7Z");
      }
      // Definitions tried before the successful one may have left their error text.
      if (result) message[0] = 0;
    }
  }

  // Only for a file that no definition matched. The file is closed first because arcTypeOfFile
  // opens the path itself.
  if (!result && !matched && !engineDef && fEngine) {
    file.close();
    if (const WCHAR* type = arcTypeOfFile(path)) result = arcBuiltInArchiver(type);
  }
  // Reached when the matching programs failed their check but the engine reads the type. The
  // delete command is cleared in the caller's definition, not in a copy, so the change outlasts
  // this call.
  if (!result && engineDef) {
    result = engineDef;
    message[0] = 0;
    result->pszDelete.clear();  // deleting would need the missing program
  } else if (!result && matched) {
    // The libraries can read the archive without the missing programs, so the matched definition
    // is still returned, a RAR one before a ZIP one, with its delete command cleared.
    if ((zipMatched && fZipLibrary) || (rarDef && fRarLibrary)) {
      result = rarDef ? rarDef : zipDef;
      message[0] = 0;
      if (result) result->pszDelete.clear();
    } else {
      setMessage(message, "Archiver error: [5] - Cannot find any supporting archiver for this file");
    }
  }
  return result;
}
