// The never-log list.
#include "core/nolog.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/wildcard.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "fs/qio.h"
#include "platform/codepage.h"
#include "platform/wstr.h"

// Turns the lines of a settings file into a flat array of wildcard patterns and tests directories
// against it. Loading hands the file's bytes to ApplyNoLogBytes, which frees the old list, splits
// and decodes the lines and has applyLine normalise each usable one into one or two entries.
// IsNoLogPath stops at the first match. The count doubles as a switch: at -1 loading returns at
// once and lookups find nothing, so freeing leaves that value in place.
NOLOGENTRY* gaNoLog = nullptr;
int gnNoLogEntries = 0;

namespace {

constexpr size_t kMaxNoLogFileBytes = 16 << 20;  // a settings file larger than this is not one

constexpr size_t kMaxNarrowLine = 1024;
constexpr size_t kMaxWideLine = 2049;

struct NoLogLine {
  std::u16string text;
  bool tooLong;
};

// Growing may move the array, so no pointer to an entry may be held across a call. The pattern's
// copy belongs to the entry until FreeNoLogList.
void addEntry(const std::u16string& pattern, bool deep, bool nameOnly, WORD level) {
  gaNoLog = static_cast<NOLOGENTRY*>(ModelRealloc(gaNoLog, size_t(gnNoLogEntries + 1) * sizeof(NOLOGENTRY)));
  gaNoLog[gnNoLogEntries++] = NOLOGENTRY{ModelStrDup(pattern), BYTE(deep), BYTE(nameOnly), level};
}

WORD backslashes(const std::u16string& s) {
  WORD n = 0;
  for (WCHAR c : s) n += c == u'\\';
  return n;
}

// The lines of the file as UTF-16, by its byte-order mark; each marked when it was longer than a
// line may be.
std::vector<NoLogLine> splitLines(std::span<const BYTE> bytes) {
  std::vector<NoLogLine> lines;
  bool wide = bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
  if (wide) {
    bool little = bytes[0] == 0xFF;
    std::u16string current;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      // 5C 00 in little-endian order and 00 5C in big-endian both give 0x005C, a backslash. The
      // loop bound drops an odd last byte.
      char16_t c = char16_t(little ? bytes[i] | bytes[i + 1] << 8 : bytes[i] << 8 | bytes[i + 1]);
      if (c == u'\n') {
        // Empty lines are kept as well, so that positions in the result match the line numbers
        // reported.
        lines.push_back({current, current.size() > kMaxWideLine});
        current.clear();
      } else {
        current += c;
      }
    }
    if (!current.empty()) lines.push_back({current, current.size() > kMaxWideLine});
    return lines;
  }
  bool utf8 = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
  size_t start = utf8 ? 3 : 0;
  while (start < bytes.size()) {
    size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()) + start, end - start);
    std::u16string text;
    if (utf8) {
      text = utf8ToWide(raw);
    } else if (!raw.empty()) {
      text.resize(raw.size());
      int n = MultiByteToWideChar(CP_OEMCP, 0, raw.data(), int(raw.size()), text.data(), int(text.size()));
      // A failed conversion leaves an empty line, which applyLine skips.
      text.resize(size_t(n > 0 ? n : 0));
    }
    // The limit counts bytes as stored, a carriage return included, not decoded characters.
    lines.push_back({text, raw.size() > kMaxNarrowLine});
    start = end + 1;
  }
  return lines;
}

// One line; returns a problem text, or empty.
std::u16string applyLine(std::u16string line) {
  if (!line.empty() && line[0] == u';') return {};
  // The carriage return goes first, since it would hide trailing spaces from the trimming below.
  size_t cut = line.find_first_of(u"\r\n");
  if (cut != std::u16string::npos) line.resize(cut);
  while (!line.empty() && line.back() == u' ') line.pop_back();
  if (line.empty()) return {};
  // A folder as this system writes it ("/srv/cache", "~/build") stands for the drive path that
  // maps it, so that its rules below apply.
  // The folders up to the first wildcard are resolved; the rest keeps its wildcards.
  if (IsHostPathText(line)) {
    size_t wild = line.find_first_of(u"*?");
    size_t cut = wild == std::u16string::npos ? line.size() : line.find_last_of(u"/\\", wild) + 1;
    std::u16string drive = TypedHostPathToDrive(line.substr(0, cut));
    if (drive.empty()) return u"no drive maps this folder: " + line;
    std::u16string rest = line.substr(cut);
    for (char16_t& c : rest)
      if (c == u'/') c = u'\\';
    line = drive + rest;
  }
  // Must precede the level count: "C:\Temp\" would otherwise count two backslashes instead of one.
  if (line.back() == u'\\') line.pop_back();
  // The prefixes inserted below shift this position, so after the check only its presence is used.
  size_t deep = line.find(u"**");
  if (deep != std::u16string::npos && (deep + 2 >= line.size() || line[deep + 2] != u'\\'))
    return u"\"**\" must be followed by a backslash: " + line;
  if (line.find(u'\\') == std::u16string::npos) {
    addEntry(line, false, true, 0);
    return {};
  }
  // "\Temp" becomes "*:\Temp" and "*\Temp" becomes "*:\*\Temp", so that a pattern starts with a
  // drive part like the full paths it meets.
  if (line[0] == u'\\') {
    line.insert(0, u"*:");
  } else if (line.rfind(u"*:", 0) == 0) {
    if (line.size() < 3 || line[2] != u'\\') return u"a drive wildcard must be followed by a backslash: " + line;
  } else if (line[0] == u'*') {
    line.insert(0, u"*:\\");
  }
  if (deep != std::u16string::npos) {
    // The companion lets "**" stand for no folder at all: "C:\a\**\tmp" also adds "C:\a\tmp".
    std::u16string companion = line;
    companion.erase(companion.find(u"**\\"), 3);
    addEntry(line, true, false, 0);
    addEntry(companion, true, false, 0);
    return {};
  }
  // Counted after the prefixing, which can add a backslash: "*\Temp" gets level 2.
  addEntry(line, false, false, backslashes(line));
  return {};
}

}  // namespace

void SwitchOffNoLogList() { gnNoLogEntries = -1; }

void FreeNoLogList() {
  for (int i = 0; i < gnNoLogEntries; ++i) std::free(gaNoLog[i].pszPattern);
  std::free(gaNoLog);
  gaNoLog = nullptr;
  if (gnNoLogEntries > 0) gnNoLogEntries = 0;
}

void ApplyNoLogBytes(std::span<const BYTE> bytes, const WCHAR* fileName, SettingsProblems* problems) {
  FreeNoLogList();
  int number = 0;
  for (NoLogLine& line : splitLines(bytes)) {
    ++number;
    // An overlong line is reported and never parsed, so no cut-off pattern gets in.
    std::u16string problem = line.tooLong ? u"line too long, ignored" : applyLine(line.text);
    if (!problem.empty() && problems) problems->push_back({fileName, number, problem});
  }
}

void LoadNoLogList() {
  if (gnNoLogEntries == -1) return;
  FreeNoLogList();
  const WCHAR* path = qioLocateDataFile(u"QNOLOG.INI");
  if (!path) return;
  std::u16string name = path;
  std::vector<BYTE> bytes;
  if (!ReadSettingsFile(name.c_str(), &bytes, kMaxNoLogFileBytes)) return;
  SettingsProblems problems;
  ApplyNoLogBytes(bytes, name.c_str(), &problems);
  ReportSettingsProblems(problems);
}

int IsNoLogPath(int level, const WCHAR* path) {
  for (int i = 0; i < gnNoLogEntries; ++i) {
    const NOLOGENTRY& e = gaNoLog[i];
    const WCHAR* subject = path;
    if (e.fNameOnly) {
      const WCHAR* slash = wcsrchr(path, u'\\');
      // "C:\Work\tmp" is tested as "tmp"; a path ending in a backslash gives an empty subject.
      subject = slash ? slash + 1 : path;
    } else if (!e.fDeep && e.wLevel != 0 && e.wLevel != level) {
      continue;
    }
    if (MatchWildcard(e.pszPattern, subject, WILD_DEEP)) return 1;
  }
  return 0;
}
