/*
 * Turns the text file of archiver definitions into a linked list and keeps the built-in archiver's
 * record apart from it. The loader checks the version line, then reads record by record,
 * converting names and commands from the OEM page and decoding the signature into raw bytes. The
 * list ends in null going forward, but its head points back to the last record, which backward
 * walks rely on. Freeing it also clears the open archive's archiver unless that is the built-in
 * one.
 */
#include "archive/archiver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "archive/arcwindow.h"
#include "archive/openarchive.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/codepage.h"
#include "ui/hooks.h"
#include "ui/screen.h"

ARCHIVERDEF* gpArchiverFirst = nullptr;
ARCHIVERDEF* gpArchiverBuiltIn = nullptr;

namespace {

constexpr int kLineLimit = 255;
constexpr int kMinVersion = 21;
constexpr size_t kWideLimit = 511;

// One line of at most 255 characters (the rest of a longer line is the next line); false at the
// end of the file.
bool readLine(FILE* f, std::string& line) {
  char buf[kLineLimit + 1];
  if (!std::fgets(buf, sizeof buf, f)) return false;
  line = buf;
  return true;
}

void dropLineEnd(std::string& s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
}

// A ';' comment cut off, the line end and the surrounding blanks and tabs removed.
std::string cleaned(std::string s) {
  if (size_t semi = s.find(';'); semi != std::string::npos) s.erase(semi);
  dropLineEnd(s);
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// An empty or non-numeric line gives 0.
LONG number(const std::string& line) {
  std::string s = cleaned(line);
  return LONG(std::strtol(s.c_str(), nullptr, 10));
}

std::u16string fromOem(const std::string& s) {
  std::u16string out(std::min(s.size(), kWideLimit), u'\0');
  int n = out.empty() ? 0 : MultiByteToWideChar(CP_OEMCP, 0, s.data(), int(out.size()), out.data(), int(out.size()));
  out.resize(size_t(n > 0 ? n : 0));
  return out;
}

// The version line: a decimal number of at least 21.
bool versionAccepted(const std::string& line) {
  std::string s = cleaned(line);
  // Digits only: a sign or a point, as in "+21" or "2.1", makes the version invalid.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::strtol(s.c_str(), nullptr, 10) >= kMinVersion;
}

// Reads the 20 lines behind a record's first line; false when the file ends inside the record.
bool readRecord(FILE* f, ARCHIVERDEF& d) {
  // Element 0 stays unused because the caller has already read the name line.
  std::string lines[21];
  for (int i = 1; i < 21; ++i)
    if (!readLine(f, lines[i])) return false;
  d.pszType = fromOem(cleaned(lines[1]));
  d.nSigOffset = number(lines[2]);
  // The order is that of the file's lines, not of the struct's fields: add with paths comes before
  // the third add.
  std::u16string* commands[] = {&d.pszList,  &d.pszExtract,  &d.pszExtractPaths, &d.pszCommand7, &d.pszAdd,
                                &d.pszAddPaths, &d.pszAdd3, &d.pszCommand11,    &d.pszCommand12, &d.pszDelete};
  for (int i = 0; i < 10; ++i) *commands[i] = fromOem(cleaned(lines[3 + i]));
  // Only the line end is removed from the signature and the markers, since a ';' or a blank there
  // is part of the text to match.
  std::string signature = lines[13];
  dropLineEnd(signature);
  WORD length = 0;
  arcParseSignature(signature.data(), &length);
  // The length is passed explicitly because decoded bytes may include zeros.
  d.pbSignature.assign(signature.data(), length);
  d.cbSignature = length;
  d.pszStartMarker = lines[14];
  dropLineEnd(d.pszStartMarker);
  d.pszEndMarker = lines[15];
  dropLineEnd(d.pszEndMarker);
  d.nSizeColumn = number(lines[16]);
  d.nColumn18 = number(lines[17]);
  d.nDateColumn = number(lines[18]);
  d.nColumn20 = number(lines[19]);
  d.nNameColumn = number(lines[20]);
  return true;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ARCHIVERDEF* LoadArchiverDefinitionsFrom(const WCHAR* path, int* code) {
  std::unique_ptr<FILE, FileCloser> f(qioFopen(path, u"rt"));
  if (!f) return *code = ARCDEF_CANNOT_OPEN, nullptr;
  std::string line;
  // The version must be the file's very first line; a blank or a comment before it is refused.
  if (!readLine(f.get(), line) || !versionAccepted(line)) return *code = ARCDEF_BAD_VERSION, nullptr;
  ARCHIVERDEF* first = nullptr;
  ARCHIVERDEF* last = nullptr;
  while (readLine(f.get(), line)) {
    std::string name = cleaned(line);
    if (name.empty()) continue;
    auto d = std::make_unique<ARCHIVERDEF>();
    d->pszName = fromOem(name);
    // A record cut off by the end of the file is dropped; those read before it are kept.
    if (!readRecord(f.get(), *d)) break;
    ARCHIVERDEF* r = d.release();
    if (!first) {
      first = r;
    } else {
      last->pNext = r;
      r->pPrev = last;
      // Keeps the head's pPrev on the newest record; with one record it stays null.
      first->pPrev = r;
    }
    last = r;
    if (gConsoleOptions.fDebug) std::printf(".");
  }
  *code = first ? ARCDEF_LOADED : ARCDEF_NO_RECORDS;
  return first;
}

bool LoadArchiverDefinitions(int* code) {
  const WCHAR* path = qioLocateDataFile(u"ARCHIVER.RO2");
  if (!path) {
    *code = ARCDEF_NOT_FOUND;
    gpArchiverFirst = nullptr;
    return false;
  }
  if (gConsoleOptions.fDebug) std::printf(".");
  std::u16string located(path);
  gpArchiverFirst = LoadArchiverDefinitionsFrom(located.c_str(), code);
  return gpArchiverFirst != nullptr;
}

void FreeArchiverList(ARCHIVERDEF* first) {
  // Follows pNext only, as pPrev never reaches null once there are two records.
  while (first) {
    ARCHIVERDEF* next = first->pNext;
    delete first;
    first = next;
  }
}

void FreeArchiverDefinitions() {
  FreeArchiverList(gpArchiverFirst);
  gpArchiverFirst = nullptr;
  // The open archive may point into the list just freed; the built-in record is not part of that
  // list and stays valid.
  if (gOpenArchive.pArchiver != gpArchiverBuiltIn) gOpenArchive.pArchiver = nullptr;
}

// Decoding in place works because no escape yields more bytes than it takes up. "PK\x03\4" becomes
// the four bytes 50 4B 03 04 (hex). The result may hold zeros, so use `length`, not the
// terminator.
char* arcParseSignature(char* text, WORD* length) {
  if (!text) return nullptr;
  const char* in = text;
  char* out = text;
  int depth = 0;
  while (*in) {
    if (in[0] == '/' && in[1] == '*') {
      ++depth;
      in += 2;
    } else if (depth > 0) {
      if (in[0] == '*' && in[1] == '/') {
        --depth;
        in += 2;
      } else {
        ++in;
      }
    } else if (*in == '/') {
      // A single slash outside a comment is dropped; a literal one is written "\/".
      ++in;
    } else if (*in != '\\') {
      *out++ = *in++;
    } else {
      char c = in[1];
      in += c ? 2 : 1;  // a backslash that ends the line gives nothing
      switch (c) {
        case 0: break;
        case 'a': *out++ = 0x07; break;
        case 'b': *out++ = 0x08; break;
        case 'n': *out++ = 0x0A; break;
        case 'r': *out++ = 0x0D; break;
        case 't': *out++ = 0x09; break;
        case 'x':
          if (hexDigit(*in) < 0) {
            *out++ = 'x';
          } else {
            unsigned value = 0;
            // Takes every hex digit that follows and keeps the low byte: "\x41B" gives 1B, not 41
            // and a "B".
            for (; hexDigit(*in) >= 0; ++in) value = (value * 16 + unsigned(hexDigit(*in))) & 0xFF;
            *out++ = char(value);
          }
          break;
        default:
          if (c >= '0' && c <= '9') {
            unsigned value = unsigned(c - '0');
            // Decimal, not octal, and also cut to a byte: "\300" gives 300 - 256 = 44.
            for (; *in >= '0' && *in <= '9'; ++in) value = (value * 10 + unsigned(*in - '0')) & 0xFF;
            *out++ = char(value);
          } else {
            *out++ = c;  // '"', '\'', '\\' and any other character stand for themselves
          }
      }
    }
  }
  if (length) *length = WORD(out - text);
  *out = 0;
  return text;
}

ARCHIVERDEF* arcBuiltInArchiver(const WCHAR* typeWord) {
  if (!gpArchiverBuiltIn) {
    gpArchiverBuiltIn = new ARCHIVERDEF;
    gpArchiverBuiltIn->pszName = u"7-Zip built in [LFN,UNICODE]";
    gpArchiverBuiltIn->nSizeColumn = gpArchiverBuiltIn->nDateColumn = 0;
  }
  // The one record is shared, so each call changes the type for everyone holding it; "tar.gz" is
  // kept as "tar".
  gpArchiverBuiltIn->pszType = std::u16string(typeWord ? typeWord : u"").substr(0, 3);
  return gpArchiverBuiltIn;
}

namespace {
// The built-in record is made without a delete command, so it answers no here.
int canDelete() { return gOpenArchive.pArchiver && !gOpenArchive.pArchiver->pszDelete.empty(); }
}  // namespace

void InstallArchiveHooks() {
  gArchiverHooks = ARCHIVERHOOKS{.canDelete = canDelete, .readerLibraryName = arcReaderLibraryName};
}
