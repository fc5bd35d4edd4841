// QDR.INI's codec: reading the record and its strings, defaults, upgrades of older versions,
// clamps, and writing the file back.
#include "settings/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/savefile.h"

// Keeps the option record in gConfig and converts it to and from the file's bytes. The file is the
// raw record followed by strings, each led by a length byte, so the layout of CONFIGREC is the
// file format. DecodeIniBytes copies the bytes into gConfig, judges them, reads the strings or
// sets defaults, and lets upgradeAndClamp finish. EncodeIniBytes does the reverse from the record
// it is given and leaves gConfig alone.
CONFIGREC gConfig;

namespace {

constexpr size_t kRecordBytes = sizeof(CONFIGREC);
constexpr WORD kDefaultRows = 43;
constexpr WORD kDefaultCols = 96;

bool below(BYTE version, char limit) { return IniVersionBelow(version, limit); }

// The fields a missing or foreign file gets.
void setFieldDefaults(CONFIGREC& c) {
  c.cThousands = ',';
  c.bOverrideAttribs = 0;
  c.bDateProtection = 1;
  c.bNoArchiveOnRename = 0;
  c.bUnused2C = 0;
  c.fHistoryWraps = 0;
  c.bTabCaseMode = 0;
  c.fRestoreAfterCtrl = 0;
  c.fKeepFilePosition = 0;
  c.fKeepLastView = 0;
  c.bArchiveListOutput = 1;
  c.bRecycleBin = 3;
  c.fConfirmQuit = 1;
  c.fHighlightDefault = 1;
  c.bHideDirs = 2;
}

// The record a program without an option file runs with; a short file is read over it.
CONFIGREC defaultRecord() {
  // Starts from all zeros, so a field not named in either function is 0.
  CONFIGREC c{};
  setFieldDefaults(c);
  c.wRows = kDefaultRows;
  c.wCols = kDefaultCols;
  c.bAttrNormal = 0x1E;
  c.bAttrFrames = 0x1B;
  c.bAttrBar = 0x70;
  c.bAttrGlobal = 0x1A;
  c.bAttrTagN = c.bAttrTagG = 0x1F;
  c.bAttrMenu = c.bAttrHistory = 0x3E;
  c.bAttrDirectory = 0x1E;
  c.bAttrVHitO = c.bAttrBrowse = 0x70;
  c.bAttrVHitC = 0x3F;
  return c;
}

// Upgrades of older records (a foreign record counts as the oldest) and clamps.
void upgradeAndClamp(CONFIGREC& c, BYTE version) {
  // The limits are characters, and ':', '<', '>' and '?' come after '9' in ASCII, so version
  // numbering runs on past the digits.
  if (below(version, '4')) c.bCopyAttribModes = 2;
  if (below(version, '9')) {
    c.bErrorTimeout = 0;
    c.cErrorDefault = c.cSearchErrorDefault = 0;
  }
  if (below(version, '<')) {
    c.fTreespecTabNavigates = c.fSwapTab = 0;
    c.bCmpIdentical = 0;
    c.fCmpUnique = c.fCmpNewer = 1;
    c.fCmpOlder = c.bCmpBinary = 0;
    c.bCmpCaseInsensitive = 1;
    c.bCmpRemembered = c.bCmpSize = 0;
  }
  if (below(version, '>') || c.bSearchHitOffset > 100) c.bSearchHitOffset = 0;
  // An out-of-range value goes back to 0, not to the nearest limit: a bCmpSize of 4 becomes 0, not
  // 3.
  if (c.bCmpSize > 3) c.bCmpSize = 0;
  if (c.bDateProtection > 3) c.bDateProtection = 0;
  if (c.bDefaultPathMode > 2) c.bDefaultPathMode = 0;
  if (!c.bAttrHistory) c.bAttrHistory = 0x3E;
}

}  // namespace

int IniStringCount(BYTE version) {
  // Version '4' gives 4 strings, '9' gives 6 and ':' gives 7.
  if (below(version, '2')) return 0;
  if (below(version, '5')) return 4;
  if (below(version, ':')) return 6;
  return 7;
}

// out must have room for count strings. On false, the strings before the cut are already stored
// and the rest are untouched.
bool DecodeIniStrings(std::span<const BYTE> fileBytes, int count, std::string* out) {
  size_t at = kRecordBytes;
  for (int i = 0; i < count; ++i) {
    if (at >= fileBytes.size()) return false;
    // The bytes 03 44 49 52 give "DIR" and move on by 4; a length of 0 is a valid empty string.
    size_t n = fileBytes[at++];
    if (at + n > fileBytes.size()) return false;
    out[i].assign(reinterpret_cast<const char*>(fileBytes.data()) + at, n);
    at += n;
  }
  return true;
}

INIDECODED DecodeIniBytes(std::span<const BYTE> bytes, bool present, int startUp, const WCHAR* fileName,
                          SettingsProblems* problems) {
  auto problem = [&](const char16_t* text) {
    if (problems) problems->push_back({fileName, 0, text});
  };
  INIDECODED d{};
  d.present = present;
  if (present) {
    // At start-up a short file is completed from the defaults; on a later read the values already
    // in gConfig show through instead.
    if (startUp) gConfig = defaultRecord();
    size_t n = std::min(bytes.size(), kRecordBytes);
    std::memcpy(&gConfig, bytes.data(), n);
    // The letters are checked after the copy, so without the length test a one-byte file could
    // pass on letters left from the earlier contents.
    d.good = n >= 3 && gConfig.achMagic[0] == 'Q' && gConfig.achMagic[1] == 'T';
    if (!d.good) {
      gConfig = CONFIGREC{};
      problem(u"not an option file (it does not begin with \"QT\"); the default options are used");
    } else if (n < kRecordBytes) {
      problem(u"the option record is cut short; options it lacks keep their previous values");
    }
    d.whole = n == kRecordBytes;
  }
  d.version = gConfig.bVersion;
  if (below(d.version, '?')) gConfig.wSyntaxLimit = 0;
  if (d.good) {
    // strchr also finds the string's own terminator, so a zero separator needs the second test.
    if (!std::strchr(" .',", gConfig.cThousands) || !gConfig.cThousands) gConfig.cThousands = ',';
    d.nStrings = IniStringCount(d.version);
    // Strings start right after a complete record, so a short one has none to read.
    if (d.nStrings > 0 && d.whole && !DecodeIniStrings(bytes, d.nStrings, d.strings))
      problem(u"the command strings are cut short; the missing ones are empty");
    if (below(d.version, '2')) gConfig.bOverrideAttribs = 0;
  } else {
    setFieldDefaults(gConfig);
  }
  // Runs last and on every path, so defaults and foreign records get the upgrades and limits as
  // well.
  upgradeAndClamp(gConfig, d.version);
  return d;
}

void SetConfigRecord(const CONFIGREC& record) { gConfig = record; }

void RememberCopyAttribModes(BYTE modes) { gConfig.bCopyAttribModes = modes; }

RootFilesScope::RootFilesScope(BYTE noRootFiles) : saved_(gConfig.bNoRootFiles) { gConfig.bNoRootFiles = noRootFiles; }

// Puts back the value found by the constructor, whatever was set in gConfig meanwhile.
RootFilesScope::~RootFilesScope() { gConfig.bNoRootFiles = saved_; }

std::vector<BYTE> EncodeIniBytes(const CONFIGREC& record, std::span<const std::string> strings) {
  const BYTE* raw = reinterpret_cast<const BYTE*>(&record);
  std::vector<BYTE> bytes(raw, raw + kRecordBytes);
  for (size_t i = 0; i < strings.size() && i < size_t(INI_STRINGS); ++i) {
    // The length has to fit in one byte, so a longer string is cut at 255 bytes.
    size_t n = std::min<size_t>(strings[i].size(), 255);
    bytes.push_back(BYTE(n));
    bytes.insert(bytes.end(), strings[i].begin(), strings[i].begin() + std::ptrdiff_t(n));
  }
  return bytes;
}

DWORD WriteIniFile(const WCHAR* path, const CONFIGREC& record, std::span<const std::string> strings) {
  return ReplaceFileBytes(path, EncodeIniBytes(record, strings));
}

// Appends to bytes, and limit counts what is already there. Longer files are cut without notice:
// with a limit of 5000 and an empty vector, 4096 bytes are added and then 904. A read error ends
// the loop like the end of the file and still returns true.
bool ReadSettingsFile(const WCHAR* path, std::vector<BYTE>* bytes, size_t limit) {
  FILE* f = _wfopen(path, u"rb");
  if (!f) return false;
  BYTE block[4096];
  for (size_t n; bytes->size() < limit && (n = std::fread(block, 1, sizeof(block), f)) > 0;)
    bytes->insert(bytes->end(), block, block + std::min(n, limit - bytes->size()));
  std::fclose(f);
  return true;
}
