/*
 * Turns the text an archiver's list command printed into a linked list of entries. Lines before
 * the start marker are searched for encryption marks; the definition's marker text then serves as
 * a ruler that gives a character position for each column. Later lines are cut at these positions
 * until the end marker or the end of the file, and the date, time and size readers accept values
 * that sit slightly off. parseDate must run before parseTime, because it may move the time
 * position. Folder lines raise *hasPaths but yield no entry.
 */
#include "archive/listparse.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "archive/password.h"
#include "fs/qio.h"
#include "platform/wstr.h"
#include "settings/formats.h"
#include "ui/busy.h"
#include "ui/questions.h"
#include "ui/screen.h"

int gfArchiveEncrypted = 0;

void MarkArchiveEncrypted() { gfArchiveEncrypted = 1; }

namespace {

// Markers are compared by at most this many leading characters; a shorter marker is compared
// whole.
constexpr int kMarkerChars = 8;
constexpr int kListLineLimit = 1024;

struct ListFileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The archiver quirks decided before reading.
struct Quirks {
  // The number of ruler columns to skip to reach the attributes; -1 leaves the place to be found
  // from the first ".." in the entry lines.
  int attrColumn = -1;
  bool tenBlankLines = false;  // ARJ and J: an entry line of ten blanks is followed by the real one
  bool yearFirst = false;      // ARJ, J and LZH print the year first
  bool sevenZip = false;       // "7zAES" before the start marker marks encryption
  bool protectedMark = false;  // J: "PROTECTED" before the start marker
};

// The program of a list command by its base name: "7z", "7za", "7zr" (without case).
bool isSevenZip(const std::u16string& command) {
  // Leading blanks and quotes are dropped and the word ends at the next one, so "'/usr/bin/7za' l"
  // gives "7za".
  std::string c = wideToUtf8(command);
  size_t b = c.find_first_not_of(" \t'\"");
  if (b == std::string::npos) return false;
  size_t e = c.find_first_of(" \t'\"", b);
  std::string program = c.substr(b, e == std::string::npos ? std::string::npos : e - b);
  size_t slash = program.find_last_of("/\\");
  std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
  for (char& ch : base) ch = char(std::tolower(BYTE(ch)));
  return base == "7z" || base == "7za" || base == "7zr" || base.starts_with("7z.");
}

Quirks quirksOf(const ARCHIVERDEF& d) {
  Quirks q;
  // The program is tested before the type, so a 7z command gets these quirks whatever pszType
  // says.
  if (isSevenZip(d.pszList)) {
    q.attrColumn = 1;
    q.sevenZip = true;
  } else if (d.pszType == u"ARJ") {
    q.attrColumn = 6;
    q.tenBlankLines = q.yearFirst = true;
  } else if (d.pszType == u"CAB") {
    q.attrColumn = 3;
  } else if (d.pszType == u"J") {
    q.attrColumn = 1;
    q.tenBlankLines = q.yearFirst = q.protectedMark = true;
  } else if (d.pszType == u"LZH") {
    q.attrColumn = 6;
    q.yearFirst = true;
  } else if (d.pszType == u"UC2") {
    q.attrColumn = 3;
  } else if (d.pszType == u"UHA") {
    q.attrColumn = 4;
  }
  return q;
}

bool readLine(FILE* f, std::string& line, int limit) {
  // fgets stores at most `limit` characters, so a longer line comes back in pieces as separate
  // lines. At end of file `line` keeps its old value, which the two-line entries rely on.
  std::string buf(size_t(limit) + 1, '\0');
  if (!std::fgets(buf.data(), limit + 1, f)) return false;
  line.assign(buf.c_str());
  return true;
}

bool beginsWithMarker(const std::string& line, const std::string& marker) {
  // An empty marker gives n = 0 and matches any line.
  size_t n = std::min<size_t>(kMarkerChars, marker.size());
  return line.compare(0, n, marker, 0, n) == 0 && line.size() >= n;
}

// Any position outside the line reads as '\0', so the scans below may run past the end and stop
// there.
char at(const std::string& s, long i) { return i >= 0 && size_t(i) < s.size() ? s[size_t(i)] : '\0'; }
bool isBlank(char c) { return c == ' '; }
bool isGap(char c) { return c == ' ' || BYTE(c) == 0xB3; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number of up to `maxDigits` digits at `i` (blanks before it skipped); its digit
// count in `digits`.
long numberAt(const std::string& s, long i, int maxDigits, int* digits = nullptr) {
  while (at(s, i) == ' ') ++i;
  long value = 0;
  // With no digit at the place the value is 0 and the count 0; the count is what tells this from a
  // printed zero.
  int n = 0;
  while (n < maxDigits && isDigit(at(s, i))) value = value * 10 + (at(s, i++) - '0'), ++n;
  if (digits) *digits = n;
  return value;
}

// The start of the blank-separated group that holds position i.
long groupStart(const std::string& s, long i) {
  while (i > 0 && !isBlank(at(s, i - 1))) --i;
  return i;
}

int monthByName(const std::string& s, long i) {
  static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string m;
  for (int k = 0; k < 3; ++k) m += char(std::tolower(BYTE(at(s, i + k))));
  for (int k = 0; k < 12; ++k)
    if (m == names[k]) return k + 1;
  return 0;
}

// A year as printed: four digits stand for themselves; two digits 80 to 99 are 1980 to 1999, 00 to
// 79 are 2000 to 2079.
constexpr long kFirstFullYear = 1900;  // the first year an entry's date holds
int fullYear(long y) {
  if (y >= kFirstFullYear) return int(y);
  // Years below 1900 keep their last two digits: 99 becomes 1999, 24 becomes 2024.
  y %= 100;
  return int(y >= 80 ? 1900 + y : 2000 + y);
}

// The date at `pos` (Data model of the parser); sets the time position.
DWORD parseDate(const std::string& line, long pos, bool yearFirst, long* timePos) {
  long p = pos;
  // The ruler position may fall inside a value that starts further left, so step back to its first
  // character.
  if (p > 0 && !isBlank(at(line, p - 1))) p = groupStart(line, p);
  // Looks for the first separator: '-', then '/', both within five characters, then '.', and a
  // blank as the last resort.
  long sep = -1;
  for (char c : {'-', '/'}) {
    for (long k = 0; k <= 4 && sep < 0; ++k)
      if (at(line, p + k) == c) sep = p + k;
    if (sep >= 0) break;
  }
  for (long k = p; sep < 0 && k < long(line.size()) && k < p + 12; ++k)
    if (line[size_t(k)] == '.') sep = k;
  for (long k = p + 1; sep < 0 && k < long(line.size()); ++k)
    if (line[size_t(k)] == ' ') sep = k;
  if (sep < 0) sep = p;
  long off = sep - p;
  // Places `start` so that the fixed offsets below hold. "2024-05-17" has its separator at 4 and
  // starts there minus 4; in " 1-05-99" the one-digit day makes `start` the blank before it, so
  // the month is still at start + 3.
  long start = off > 3 ? sep - 4 : off == 2 ? p : sep - 2;
  if (start < 0) start = 0;

  long y, m, d;
  int digits = 0;
  long first = numberAt(line, start, 4, &digits);
  if (digits == 4 && first >= kFirstFullYear) {
    *timePos = pos + 11;
    y = first;
    m = numberAt(line, start + 5, 2);
    d = numberAt(line, start + 8, 2);
  } else if (first == 0 || yearFirst) {
    // *timePos is left as the caller set it, eight characters after the date column, which is the
    // width of "99-05-17".
    y = numberAt(line, start, 2);
    m = numberAt(line, start + 3, 2);
    d = numberAt(line, start + 6, 2);
  } else {
    // The printed order is ambiguous here, so the date format setting decides: 0 and 3 put the day
    // first, other values the month.
    WORD format = gwDateFormat.load();
    bool dayFirst = format == 0 || format == 3;
    long yearAt = 6;
    long a = numberAt(line, start, 2), b = numberAt(line, start + 3, 2);
    // A letter in the second field means a month name: "17-May-24" gives a = 17, b = 5 and the
    // year at offset 7, one further than with a two-digit month.
    if (std::isalpha(BYTE(at(line, start + 3)))) {
      // Day, three-letter month name, year.
      a = numberAt(line, start, 2);
      b = monthByName(line, start + 3);
      yearAt = 7;
      dayFirst = true;
    }
    int yearDigits = 0;
    y = numberAt(line, start + yearAt, 4, &yearDigits);
    *timePos = start + yearAt + yearDigits + 1;
    if (dayFirst) d = a, m = b;
    else m = a, d = b;
  }
  // A value above 31 in the month's place is taken for the year. With the month first, "99-05-17"
  // gives m = 99, d = 5, y = 17 and is rotated to y = 99, m = 5, d = 17.
  if (m > 31) {
    long oy = y;
    y = m;
    m = d;
    d = oy;
  }
  // A month above 12 must be the day: 17/05 read month first becomes month 5, day 17.
  if (m > 12) std::swap(m, d);
  int year = fullYear(y);
  // Packs years since 1900 from bit 9, the month in bits 5 to 8 and the day in bits 0 to 4: 17 May
  // 2024 is 124 * 512 + 5 * 32 + 17 = 63665.
  return DWORD((year - 1900) << 9) | DWORD((m & 0xF) << 5) | DWORD(d & 0x1F);
}

DWORD parseTime(const std::string& line, long pos) {
  long p = pos;
  while (p > 0 && !isGap(at(line, p))) --p;
  while (isGap(at(line, p))) ++p;
  // Starting one earlier puts a blank in the hour's tens place, so "9:05p" is read as " 9:05p"
  // with the minutes at offset 3.
  if (at(line, p + 1) == ':') --p;  // a one-digit hour
  std::string t;
  for (long k = 0; k < 10; ++k) t += at(line, p + k) ? at(line, p + k) : ' ';
  long h = numberAt(t, 0, 2), mi = numberAt(t, 3, 2), s = t[5] == ':' ? numberAt(t, 6, 2) : 0;
  // A 'p' anywhere in the ten characters means afternoon: 9 becomes 21, while 12 stays 12.
  if (t.find_first_of("pP") != std::string::npos && h < 12) h += 12;
  // Seconds are rounded down to an even number, 37 to 36.
  s &= ~1L;
  return DWORD(h & 0x1F) << 27 | DWORD(mi & 0x3F) << 21 | DWORD(s & 0x3F) << 15;
}

ULONGLONG parseSize(const std::string& line, long pos) {
  long p = pos;
  while (p > 0 && isDigit(at(line, p - 1))) --p;
  while (at(line, p) && !isDigit(at(line, p))) ++p;
  ULONGLONG v = 0;
  // Characters other than digits are passed over until a blank, so "1,234,567" gives 1234567.
  for (; at(line, p) && at(line, p) != ' '; ++p)
    if (isDigit(at(line, p))) v = v * 10 + ULONGLONG(at(line, p) - '0');
  return v;
}

void trimLineEnd(std::string& s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
}

}  // namespace

int ParseArchiverListing(ARCHIVERDEF* def, const WCHAR* path, ARCITEM** first, int* hasPaths) {
  *first = nullptr;
  std::unique_ptr<FILE, ListFileCloser> f(qioFopen(path, u"rt"));
  // Here, and when the start marker is missing, *first stays null; a listing that parsed without
  // entries gives an empty entry instead.
  if (!f) return 0;
  const Quirks q = quirksOf(*def);
  std::string line, last;
  bool found = false;
  while (readLine(f.get(), line, kListLineLimit)) {
    if (q.protectedMark && line.starts_with("PROTECTED")) gfArchiveEncrypted = 1;
    if (q.sevenZip && line.find("7zAES") != std::string::npos) gfArchiveEncrypted = 1;
    if (beginsWithMarker(line, def->pszStartMarker)) {
      found = true;
      break;
    }
    // After the loop this holds the final line printed, which the error message quotes.
    last = line;
  }
  if (!found) {
    if (!def->pbSignature.starts_with("ISc(")) {
      trimLineEnd(last);
      std::string text = "Archiver returned [" + last + "]";
      ShowErrorText(0, text.c_str());
      return 0;
    }
    // Definitions with this signature may lack the start marker; the whole output is then read
    // again as entry lines.
    std::rewind(f.get());
  }

  const char* ruler = def->pszStartMarker.c_str();
  long namePos = arcSkipColumns(ruler, def->nNameColumn);
  // With the name in column 0, the start of column 2 bounds the name and the column after it.
  long col2Pos = def->nNameColumn == 0 ? arcSkipColumns(ruler, 2) : -1;
  long datePos = def->nDateColumn == -1 ? -1 : arcSkipColumns(ruler, def->nDateColumn);
  long sizePos = def->nSizeColumn == -1 ? -1 : arcSkipColumns(ruler, def->nSizeColumn);
  long attrPos = q.attrColumn >= 0 ? arcSkipColumns(ruler, q.attrColumn) : -1;
  long baseTimePos = -1;
  bool numbered = false, firstLine = true;
  std::string upperSignature = def->pbSignature;
  for (char& c : upperSignature) c = char(std::toupper(BYTE(c)));
  const bool cabinet = upperSignature.find("MSCF") != std::string::npos;

  SetBusy(1);
  *hasPaths = 0;
  int count = 0;
  // The list always ends in one spare entry: each file fills the spare and appends a new one.
  ARCITEM* head = new ARCITEM;
  ARCITEM* tail = head;
  while (readLine(f.get(), line, kListLineLimit - 1)) {
    if (q.tenBlankLines && line.starts_with("          ") && !readLine(f.get(), line, kListLineLimit - 1)) break;
    trimLineEnd(line);
    if (line.empty()) continue;
    if (cabinet && line.find(": Starts in") != std::string::npos) continue;
    // Numbering is judged once, on the first line that isn't empty, and holds for the whole
    // listing.
    if (firstLine) {
      firstLine = false;
      numbered = line.starts_with("001)") || line.starts_with("1)");
      if (datePos >= 0) baseTimePos = datePos + 8;
    }
    // An empty end marker would match every line, so it is excluded and the listing runs to the
    // end of the file.
    if (!def->pszEndMarker.empty() && beginsWithMarker(line, def->pszEndMarker)) break;
    // Once found, the position is kept for all later lines.
    if (attrPos < 0)
      if (size_t dots = line.find(".."); dots != std::string::npos) attrPos = groupStart(line, long(dots));

    // The name.
    long p = namePos;
    if (numbered) while (at(line, p) && at(line, p) != ' ') ++p;
    while (at(line, p) == '/') ++p;
    while (at(line, p) == ' ') ++p;
    if (namePos > 0 && p > 0 && !isBlank(at(line, p - 1))) p = groupStart(line, p);
    while (at(line, p) == '\\' || at(line, p) == ' ') ++p;
    std::string name, data = line;
    if (def->nNameColumn == 0) {
      // A colon, as in a printed time, shows that name and data share the line; otherwise the data
      // is looked for in the next two lines.
      if (line.find(':', size_t(std::min<long>(p, long(line.size())))) != std::string::npos) {
        // Steps back from column 2 over blanks and one word. With column 2 at 15, "read me    123
        // " ends at 11, so the size is cut off and the blank inside the name survives.
        long e = std::min<long>(col2Pos, long(line.size()));
        while (e > p && at(line, e - 1) == ' ') --e;
        while (e > p && at(line, e - 1) != ' ') --e;
        // substr throws when its start lies beyond the string, so p is clamped for short lines.
        name = line.substr(size_t(std::min<long>(p, long(line.size()))), size_t(std::max<long>(e - p, 0)));
      } else {
        name = p < long(line.size()) ? line.substr(size_t(p)) : std::string();
        if (readLine(f.get(), data, kListLineLimit - 1)) {
          trimLineEnd(data);
          if (data.find(':') == std::string::npos && readLine(f.get(), data, kListLineLimit - 1)) trimLineEnd(data);
        }
      }
    } else {
      name = p < long(line.size()) ? line.substr(size_t(p)) : std::string();
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Also guards the name.back() calls below, which need at least one character.
    if (name.empty()) continue;

    DWORD attributes = 0;
    if (attrPos >= 0) {
      for (long k = 0; k < 7; ++k) {
        switch (std::toupper(BYTE(at(data, attrPos + k)))) {
          case 'D':
            // The added '\' makes the folder test below catch the entry.
            if (name.back() != '\\' && name.back() != '/') name += '\\';
            break;
          case 'R': case 'O': attributes |= ARC_ATTR_READONLY; break;
          case 'A': attributes |= ARC_ATTR_ARCHIVE; break;
          case 'S': attributes |= ARC_ATTR_SYSTEM; break;
          case 'H': attributes |= ARC_ATTR_HIDDEN; break;
          default: break;
        }
      }
    }
    // A folder line (Info-ZIP ends folder names with '/'); folders come from the file paths.
    if (name.back() == '\\' || name.back() == '/') {
      *hasPaths = 1;
      continue;
    }
    long timePos = baseTimePos;
    // 1 January 1980, used when the definition has no date column.
    DWORD date = (80u << 9) | (1u << 5) | 1u;
    if (datePos >= 0) date = parseDate(data, datePos, q.yearFirst, &timePos);
    DWORD time = timePos >= 0 ? parseTime(data, timePos) : 0;
    ULONGLONG size = sizePos >= 0 ? parseSize(data, sizePos) : 0;
    if (name.find_first_of("\\/") != std::string::npos) *hasPaths = 1;

    bool utf8 = DetectTextEncoding(reinterpret_cast<const BYTE*>(name.data()), DWORD(name.size())) == 1;
    tail->name = arcNameFromBytes(name.data(), name.size(), utf8);
    tail->attributes = attributes;
    tail->date = date;
    tail->time = time;
    tail->size = size;
    // Counts the kept files from 0; folder lines take no number.
    tail->index = DWORD(count++);
    tail->next = new ARCITEM;
    tail = tail->next;
  }
  SetBusy(0);
  // Closes the file before it is deleted by name.
  f.reset();
  *first = head;
  // A path that already starts with two backslashes is used as it is; others get the prefix for
  // long paths.
  std::u16string longForm = std::u16string(u"\\\\?\\") + path;
  (void)qioDeleteFileW(wcsncmp(path, u"\\\\", 2) == 0 ? path : longForm.c_str());
  return count;
}
