/*
 * Turns what an FTP server sends into values: replies into a code and text, answers into ports,
 * folders, features and sizes, and listings into arrays of entries. The reply reader is fed bytes
 * as they arrive and keeps its state between calls; the other functions work on complete text.
 * ftpParseListing splits a listing into lines and hands each one to the MLSD, DOS or Unix parser,
 * which all build their entry through setEntry. A line that yields no entry is skipped and does
 * not fail the listing.
 */
#include "fs/ftpparse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pathmap.h"
#include "platform/wstr.h"

// ---- Replies ----

void ftpReplyBegin(FTPREPLYREADER* r, char* pszText) {
  // The reader keeps this pointer and writes up to 4096 bytes through it, so the buffer must
  // outlast the reply. Call this before each reply: a code left from the last one would make its
  // first line look like a continuation.
  r->pszText = pszText;
  r->pszText[0] = 0;
  r->cbText = 0;
  r->cbLine = 0;
  r->nCode = 0;
  r->nLines = 0;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool startsNoCase(const char* p, size_t cb, const char* word) {
  // The text need not be terminated, so its length is checked before any byte is compared.
  size_t n = strlen(word);
  if (cb < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(p[i]) != lower(word[i])) return false;
  return true;
}

// One complete line: kept in the text while it fits; true when it ends the reply.
bool replyLine(FTPREPLYREADER* r) {
  const char* line = r->achLine;
  size_t n = r->cbLine;
  size_t sep = r->cbText ? 1 : 0;
  // The 2 leaves room for the terminator. A line that does not fit is dropped from the text, but
  // its code is still examined below, so the end of a long reply is found.
  if (r->cbText + sep + n + 2 < 4096) {
    if (sep) r->pszText[r->cbText++] = '\n';
    memcpy(r->pszText + r->cbText, line, n);
    r->cbText += n;
    r->pszText[r->cbText] = 0;
  }
  if (r->nCode == 0) {
    // The first line with a code sets it: "220 Ready" or a bare "220" is a whole reply,
    // "220-Welcome" opens one of several lines. Lines before it are kept as text only.
    if (n >= 3 && line[0] >= '1' && line[0] <= '5' && isDigit(line[1]) && isDigit(line[2])) {
      r->nCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
      return n < 4 || line[3] != '-';
    }
    return false;
  }
  // Within a longer reply only the same code followed by a space ends it; after "220-", neither
  // "220-more" nor "230 x" does.
  return n >= 4 && line[3] == ' ' && line[0] - '0' == r->nCode / 100 && line[1] - '0' == r->nCode / 10 % 10 &&
         line[2] - '0' == r->nCode % 10;
}

}  // namespace

// Returns the code once a reply is complete, 0 when more bytes are needed, and -1 after too many
// lines. *pcbUsed tells how far it read; bytes after that belong to the next reply and must be fed
// again.
int ftpReplyFeed(FTPREPLYREADER* r, const char* p, size_t cb, size_t* pcbUsed) {
  for (size_t i = 0; i < cb; ++i) {
    char c = p[i];
    if (c == '\r') continue;
    if (c != '\n') {
      // The excess of an overlong line is dropped; the code at its start is what matters for
      // finding the end.
      if (r->cbLine < sizeof r->achLine - 1) r->achLine[r->cbLine++] = c;
      continue;
    }
    r->achLine[r->cbLine] = 0;
    bool done = replyLine(r);
    r->cbLine = 0;
    if (done) {
      *pcbUsed = i + 1;
      return r->nCode;
    }
    // Bounds a reply whose closing line does not come.
    if (++r->nLines >= FTP_REPLY_MAX_LINES) {
      *pcbUsed = i + 1;
      return -1;
    }
  }
  *pcbUsed = cb;
  return 0;
}

// ---- Answers ----

namespace {

// A decimal number as the C library's scanner reads "%d": blanks, a sign, digits (held at a bound
// far above any port). False without digits.
bool scanNumber(const char*& p, long* out) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  if (!isDigit(*p)) return false;
  long v = 0;
  while (isDigit(*p)) {
    // Further digits are read but no longer added, so the value stays below 1000000000, which fits
    // a 32-bit long, and p still ends up behind the number.
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  *out = neg ? -v : v;
  return true;
}

}  // namespace

long ftpEpsvPort(const char* pszText) {
  // Expects the form "(|||50123|)", which gives 50123. -1 means that the marker or the digits are
  // missing.
  const char* p = strstr(pszText, "(|||");
  if (!p) return -1;
  p += 4;
  if (!isDigit(*p)) return -1;
  long v = 0;
  while (isDigit(*p)) {
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  return v;
}

// The answer holds six numbers, four for the address and two for the port; only the port is
// returned. An ending of "195,80" gives 195 * 256 + 80 = 50000.
long ftpPasvPort(const char* pszText) {
  const char* p = strchr(pszText, '(');
  if (p) {
    ++p;
  } else {
    // Without a parenthesis the reply code and its space are skipped first, or its digits would be
    // taken for the first number.
    p = strlen(pszText) >= 4 ? pszText + 4 : pszText + strlen(pszText);
  }
  while (*p && !isDigit(*p)) ++p;
  long n[6];
  for (int i = 0; i < 6; ++i) {
    // The comma must follow the number directly; blanks after it are accepted by scanNumber.
    if (i && *p++ != ',') return -1;
    if (!scanNumber(p, &n[i])) return -1;
  }
  return n[4] * 256 + n[5];
}

bool ftpPwdFolder(const char* pszText, WCHAR* pszOut, size_t cchOut) {
  pszOut[0] = 0;
  const char* p = strchr(pszText, '"');
  if (!p) return false;
  std::string folder;
  for (++p; *p && folder.size() < 1023; ++p) {
    if (*p == '"') {
      // A doubled quote stands for one quote in the name, and a single one ends it: "/a""b" gives
      // /a"b.
      if (p[1] != '"') break;
      ++p;
    }
    folder += *p;
  }
  std::u16string wide = nameFromHost(folder);
  // Cut to leave room for the terminator, so cchOut must be at least 1.
  size_t n = wide.size() < cchOut - 1 ? wide.size() : cchOut - 1;
  wide.copy(pszOut, n);
  pszOut[n] = 0;
  return true;
}

void ftpReadFeatures(const char* pszText, int* pfMlst, int* pfMfmt, int* pfUtf8) {
  *pfMlst = *pfMfmt = *pfUtf8 = 0;
  for (const char* line = pszText; *line;) {
    const char* end = strchr(line, '\n');
    size_t n = end ? static_cast<size_t>(end - line) : strlen(line);
    // Features stand on lines that begin with a space, which leaves out the opening and closing
    // lines with their code. Only the start of the name is compared, so MLST followed by its list
    // of facts counts too.
    if (n >= 2 && n <= 1023 && line[0] == ' ') {
      if (startsNoCase(line + 1, n - 1, "MLST")) *pfMlst = 1;
      if (startsNoCase(line + 1, n - 1, "MFMT")) *pfMfmt = 1;
      if (startsNoCase(line + 1, n - 1, "UTF8")) *pfUtf8 = 1;
    }
    if (!end) break;
    line = end + 1;
  }
}

namespace {

// A size of digits alone, below 2^63 (so that it compares with the signed byte counts of a
// transfer).
bool sizeDigits(const char* p, size_t cb, ULONGLONG* out) {
  // Nineteen digits cannot overflow an unsigned 64-bit value, so one range test after the loop is
  // enough.
  if (cb == 0 || cb > 19) return false;
  ULONGLONG v = 0;
  for (size_t i = 0; i < cb; ++i) {
    if (!isDigit(p[i])) return false;
    v = v * 10 + static_cast<ULONGLONG>(p[i] - '0');
  }
  if (v > 0x7FFFFFFFFFFFFFFFULL) return false;
  *out = v;
  return true;
}

}  // namespace

// Reads both forms of answer: "213 1234", and a fact line that begins with a space and holds
// "size=1234;". *pqwSize is written only on success.
bool ftpReplySize(const char* pszText, ULONGLONG* pqwSize) {
  if (strncmp(pszText, "213 ", 4) == 0) {
    const char* p = pszText + 4;
    while (isBlank(*p)) ++p;
    size_t n = 0;
    while (isDigit(p[n])) ++n;
    const char* rest = p + n;
    while (isBlank(*rest)) ++rest;
    // Nothing but blanks may follow the digits, so "213 12x" gives no size rather than 12.
    return (*rest == 0 || *rest == '\n') && sizeDigits(p, n, pqwSize);
  }
  for (const char* line = pszText; *line;) {
    const char* end = strchr(line, '\n');
    size_t n = end ? static_cast<size_t>(end - line) : strlen(line);
    if (n >= 2 && line[0] == ' ') {
      const char* facts = line + 1;
      // The facts end at the first blank and the name follows, so a file name containing "size="
      // is not mistaken for the fact.
      const char* blank = static_cast<const char*>(memchr(facts, ' ', n - 1));
      const char* stop = blank ? blank : line + n;
      for (const char* f = facts; f < stop;) {
        const char* semi = static_cast<const char*>(memchr(f, ';', static_cast<size_t>(stop - f)));
        if (!semi) semi = stop;
        size_t fn = static_cast<size_t>(semi - f);
        if (startsNoCase(f, fn, "size=")) return sizeDigits(f + 5, fn - 5, pqwSize);
        f = semi + 1;
      }
      // The first fact line decides; later lines are not searched.
      return false;
    }
    if (!end) break;
    line = end + 1;
  }
  return false;
}

// ---- Listing lines ----

namespace {

// The entry's name from listed bytes, or null for a name that is no plain name.
WCHAR* listedName(const char* p, size_t cb) {
  // The folder itself, its parent and any name with a slash are refused, since an entry must name
  // something directly inside the listed folder.
  if (cb == 0 || (cb == 1 && p[0] == '.') || (cb == 2 && p[0] == '.' && p[1] == '.')) return nullptr;
  for (size_t i = 0; i < cb; ++i)
    if (p[i] == '/' || p[i] == '\r' || p[i] == '\n' || p[i] == 0) return nullptr;
  return rdrvDupName(nameFromHost(std::string_view(p, cb)).c_str());
}

// The name is settled first: when it is refused, the other fields are not written and the line is
// dropped.
bool setEntry(RDRVENTRY* out, const char* name, size_t cbName, DWORD attributes, ULONGLONG size, FILETIME ft) {
  out->pszName = listedName(name, cbName);
  if (!out->pszName) return false;
  out->dwAttributes = attributes;
  out->qwSize = size;
  out->ftModified = ft;
  return true;
}

ULONGLONG decimal64(const char* p, size_t cb) {
  ULONGLONG v = 0;
  for (size_t i = 0; i < cb && isDigit(p[i]); ++i) {
    ULONGLONG d = static_cast<ULONGLONG>(p[i] - '0');
    // A number too large for 64 bits gives the largest value instead of wrapping round. Reading
    // stops at the first character that is no digit, and no digits give 0.
    if (v > (~0ULL - d) / 10) return ~0ULL;
    v = v * 10 + d;
  }
  return v;
}

FILETIME utcTime(int year, int month, int day, int hour, int minute, int second) {
  FILETIME ft{};
  // A zero FILETIME stands for "no time". FILETIME counts from 1601, so earlier years cannot be
  // held.
  if (year < 1601 || year > 30827 || month < 1 || month > 12) return ft;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  // The ints are tested, not the WORDs, because a negative or oversized value could have been cast
  // into a valid one. Days that the month lacks, such as the 31st of April, are left to
  // SystemTimeToFileTime.
  if (day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      !SystemTimeToFileTime(&st, &ft))
    return FILETIME{};
  return ft;
}

// A local time as UTC (the local value when the zone cannot convert it).
FILETIME localTime(int year, int month, int day, int hour, int minute) {
  // utcTime serves here only to check and pack the fields; the shift from this system's time zone
  // to UTC follows.
  FILETIME local = utcTime(year, month, day, hour, minute, 0);
  if (local.dwLowDateTime == 0 && local.dwHighDateTime == 0) return local;
  SYSTEMTIME st, utc;
  FILETIME ft;
  if (FileTimeToSystemTime(&local, &st) && TzSpecificLocalTimeToSystemTime(nullptr, &st, &utc) &&
      SystemTimeToFileTime(&utc, &ft))
    return ft;
  return local;
}

// Exactly `width` digits.
bool digits(const char* p, int width, int* out) {
  int v = 0;
  for (int i = 0; i < width; ++i) {
    if (!isDigit(p[i])) return false;
    v = v * 10 + (p[i] - '0');
  }
  *out = v;
  return true;
}

}  // namespace

bool ftpParseMlsdLine(const char* pLine, size_t cb, RDRVENTRY* out) {
  const char* blank = static_cast<const char*>(memchr(pLine, ' ', cb));
  // The first blank ends the facts and everything after it is the name, further blanks included. A
  // line without a name is no entry.
  if (!blank || blank + 1 == pLine + cb) return false;
  // Without a type fact, or with an unknown type, the entry counts as a file.
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  ULONGLONG size = 0;
  FILETIME ft{};
  for (const char* f = pLine; f < blank;) {
    const char* end = static_cast<const char*>(memchr(f, ';', static_cast<size_t>(blank - f)));
    if (!end) end = blank;
    size_t n = static_cast<size_t>(end - f);
    if (startsNoCase(f, n, "type=")) {
      const char* v = f + 5;
      size_t vn = n - 5;
      // These are the listed folder itself and its parent, not entries in it.
      if ((vn == 4 && (startsNoCase(v, vn, "cdir") || startsNoCase(v, vn, "pdir")))) return false;
      if (vn == 3 && startsNoCase(v, vn, "dir")) attributes = FILE_ATTRIBUTE_DIRECTORY;
      else if (startsNoCase(v, vn, "OS.unix=sl") || startsNoCase(v, vn, "OS.unix=symlink"))
        attributes = FILE_ATTRIBUTE_ARCHIVE | FTP_ENTRY_LINK;
    } else if (startsNoCase(f, n, "size=")) {
      size = decimal64(f + 5, n - 5);
    } else if (startsNoCase(f, n, "modify=") && n - 7 >= 14) {
      // The fact is already in UTC, so no zone is applied. Fourteen digits are read, and a
      // fraction of a second after them is ignored.
      const char* v = f + 7;
      int y, mo, d, h, mi, s;
      if (digits(v, 4, &y) && digits(v + 4, 2, &mo) && digits(v + 6, 2, &d) && digits(v + 8, 2, &h) &&
          digits(v + 10, 2, &mi) && digits(v + 12, 2, &s))
        ft = utcTime(y, mo, d, h, mi, s);
    }
    f = end + 1;
  }
  return setEntry(out, blank + 1, static_cast<size_t>(pLine + cb - blank - 1), attributes, size, ft);
}

bool ftpParseUnixLine(const char* pLine, size_t cb, RDRVENTRY* out, const SYSTEMTIME* pNow) {
  // strchr also finds the terminator of its string, so a zero byte needs its own test.
  if (cb < 11 || !strchr("-dlbcps", pLine[0]) || pLine[0] == 0) return false;
  struct Token {
    size_t start, len;
  } tok[16];
  int count = 0;
  for (size_t i = 0; i < cb && count < 16;) {
    while (i < cb && isBlank(pLine[i])) ++i;
    if (i >= cb) break;
    size_t start = i;
    while (i < cb && !isBlank(pLine[i])) ++i;
    tok[count++] = {start, i - start};
  }
  // A match needs the type word, the size, month, day and time, and a name: six words at least.
  if (count < 6) return false;
  SYSTEMTIME now;
  // A caller can pass a fixed time to make the guess of the year repeatable.
  if (pNow) now = *pNow;
  else GetLocalTime(&now);
  static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
  // Servers differ in the columns before the size, so the group of size, month, day and time is
  // searched for. With the words "-rw-r--r-- 1 u g 512", then month, day, time and "a b", it
  // matches at w = 4 and the name starts at word 8.
  for (int w = 1; w + 4 < count; ++w) {
    const char* size = pLine + tok[w].start;
    const char* mon = pLine + tok[w + 1].start;
    const char* day = pLine + tok[w + 2].start;
    const char* when = pLine + tok[w + 3].start;
    size_t whenLen = tok[w + 3].len;
    int month = 0;
    for (int m = 0; m < 12 && tok[w + 1].len >= 3; ++m)
      if (startsNoCase(mon, 3, months[m])) month = m + 1;
    if (!month || !isDigit(size[0]) || tok[w + 2].len > 2 || !isDigit(day[0])) continue;
    int dayNum = 0;
    if (!digits(day, static_cast<int>(tok[w + 2].len), &dayNum) || dayNum < 1 || dayNum > 31) continue;
    if (!isDigit(when[0])) continue;
    int year, hour = 0, minute = 0;
    // Looking at three characters allows an hour of one or two digits; without a colon there the
    // word is read as a year.
    const char* colon = static_cast<const char*>(memchr(when, ':', whenLen < 3 ? whenLen : 3));
    if (colon && colon > when) {
      int h = 0, m = 0;
      size_t hl = static_cast<size_t>(colon - when), ml = 0;
      while (hl + 1 + ml < whenLen && isDigit(colon[1 + ml]) && ml < 4) ++ml;
      if (!digits(when, static_cast<int>(hl), &h) || ml == 0) continue;
      digits(colon + 1, static_cast<int>(ml), &m);
      hour = h;
      minute = m;
      year = now.wYear;
      // A listing with a time names no year. The current one is taken unless the month lies more
      // than one ahead: in March, April is still this year and May is last year.
      if (month > now.wMonth + 1) --year;
    } else {
      ULONGLONG y = decimal64(when, whenLen);
      if (y <= 1900 || y > 30827) continue;
      year = static_cast<int>(y);
    }
    const char* name = pLine + tok[w + 4].start;
    // The name runs to the end of the line, not of the word, so blanks inside it are kept.
    size_t nameLen = cb - tok[w + 4].start;
    DWORD attributes = pLine[0] == 'd' ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // A link is listed as "name -> target"; only the part before the first arrow is the name.
    if (pLine[0] == 'l') {
      for (size_t i = 0; i + 4 <= nameLen; ++i)
        if (memcmp(name + i, " -> ", 4) == 0) {
          nameLen = i;
          break;
        }
      attributes |= FTP_ENTRY_LINK;
    }
    return setEntry(out, name, nameLen, attributes, decimal64(size, tok[w].len),
                    localTime(year, month, dayNum, hour, minute));
  }
  return false;
}

namespace {

// The scanner of the DOS form: "%d-%d-%d %d:%d" and the rest, as the C library reads them.
struct DosScan {
  // Every read is checked against `end`, since a listing line has no terminator of its own. A
  // failed read may have moved p, so the caller gives up or goes back by itself.
  const char* p;
  const char* end;
  void blanks() {
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  }
  bool number(long* out) {
    blanks();
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    if (p >= end || !isDigit(*p)) return false;
    long v = 0;
    while (p < end && isDigit(*p)) {
      if (v < 100000000) v = v * 10 + (*p - '0');
      ++p;
    }
    *out = neg ? -v : v;
    return true;
  }
  bool literal(char c) {
    if (p >= end || *p != c) return false;
    ++p;
    return true;
  }
  // Up to `max` characters that are not blanks, after blanks.
  bool word(size_t max, std::string* out) {
    blanks();
    out->clear();
    while (p < end && out->size() < max && !(*p == ' ' || (*p >= '\t' && *p <= '\r'))) *out += *p++;
    return !out->empty();
  }
};

}  // namespace

bool ftpParseDosLine(const char* pLine, size_t cb, RDRVENTRY* out) {
  long month, day, year, hour, minute;
  std::string ampm, size;
  DosScan s{pLine, pLine + cb};
  // Month, day, year, then hour and minute; the first part that does not fit ends the attempt.
  if (!(s.number(&month) && s.literal('-') && s.number(&day) && s.literal('-') && s.number(&year) &&
        s.number(&hour) && s.literal(':') && s.number(&minute)))
    return false;
  const char* afterTime = s.p;
  while (s.p < s.end && ampm.size() < 2 && strchr("APMapm", *s.p) && *s.p) ampm += *s.p++;
  if (ampm.empty()) s.p = afterTime;
  if (!s.word(31, &size)) return false;
  s.blanks();
  // Two-digit years: 69 becomes 2069, 70 becomes 1970. From 100 on the year is taken as written.
  if (year < 70) year += 2000;
  else if (year < 100) year += 1900;
  if (!ampm.empty()) {
    bool pm = lower(ampm[0]) == 'p';
    bool am = lower(ampm[0]) == 'a';
    // 2 PM becomes 14 and 12 PM stays 12, while 12 AM becomes 0.
    if (pm && hour < 12) hour += 12;
    if (am && hour == 12) hour = 0;
  }
  bool dir = size.size() == 5 && startsNoCase(size.data(), 5, "<dir>");
  FILETIME ft{};
  // A date out of range leaves the time at zero, but the entry itself is kept.
  if (year >= 1601 && year <= 30827 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
      hour <= 23 && minute >= 0 && minute <= 59)
    ft = localTime(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
                   static_cast<int>(minute));
  return setEntry(out, s.p, static_cast<size_t>(s.end - s.p), dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE,
                  dir ? 0 : decimal64(size.data(), size.size()), ft);
}

// fMlsd tells that the text came from MLSD; otherwise the form is chosen line by line. The caller
// receives the array and releases it with ftpFreeListing, as ftpConnectDrive does.
DWORD ftpParseListing(const char* pText, size_t cb, bool fMlsd, RDRVENTRY** ppEntries, DWORD* pnCount) {
  RDRVENTRY* entries = nullptr;
  DWORD count = 0, room = 0;
  const char* end = pText + cb;
  for (const char* line = pText; line < end;) {
    const char* nl = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
    const char* lineEnd = nl ? nl : end;
    size_t n = static_cast<size_t>(lineEnd - line);
    if (n && line[n - 1] == '\r') --n;
    if (n) {
      // The room goes 0, 64, 128, 192, 288 and so on.
      if (count == room) {
        // Room grows by half again: a listing of a million names is copied a few dozen times,
        // not once every 64 names.
        const DWORD more = std::max<DWORD>(64, room / 2);
        auto* grown = static_cast<RDRVENTRY*>(realloc(entries, size_t(room + more) * sizeof(RDRVENTRY)));
        if (!grown) break;
        entries = grown;
        room += more;
      }
      RDRVENTRY e{};
      // A line that starts with a digit is read as the DOS form, as a Unix line starts with a type
      // letter or a dash. Lines such as "total 12" fit neither and are passed over.
      bool ok = fMlsd ? ftpParseMlsdLine(line, n, &e)
                      : isDigit(line[0]) ? ftpParseDosLine(line, n, &e) : ftpParseUnixLine(line, n, &e);
      if (ok) entries[count++] = e;
    }
    line = lineEnd + 1;
  }
  // An empty listing is reported as null with a count of 0.
  if (count == 0) {
    free(entries);
    entries = nullptr;
  }
  *ppEntries = entries;
  *pnCount = count;
  return 0;
}
