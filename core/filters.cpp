// Filters: validating and parsing terms, evaluating a list on an entry, and recounting a
// directory by the pane's filter.
#include "core/filters.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "core/colorrules.h"
#include "core/filespec.h"
#include "core/options.h"
#include "core/regex.h"
#include "core/treelines.h"
#include "core/wildcard.h"
#include "fs/packdate.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "platform/wstr.h"

namespace {

using View = std::u16string_view;

bool isOperator(WCHAR c) { return c == u'<' || c == u'=' || c == u'>'; }
bool isDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool isDateSeparator(WCHAR c) { return c == u'-' || c == u'.' || c == u'/'; }
WCHAR upperAscii(WCHAR c) { return (c >= u'a' && c <= u'z') ? WCHAR(c - 32) : c; }

bool startsWithNoCase(View text, View prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (upperAscii(text[i]) != upperAscii(prefix[i])) return false;
  return true;
}

// Skips leading spaces and stops at the first other character, so "12x" gives 12 and an empty text
// 0. Digits are taken only while the value is below 100,000,000, which keeps the result under a
// billion and inside a 32-bit long.
long number(View digits) {
  while (!digits.empty() && digits.front() == u' ') digits.remove_prefix(1);
  long v = 0;
  for (WCHAR c : digits) {
    if (!isDigit(c)) break;
    if (v < 100000000) v = v * 10 + (c - u'0');
  }
  return v;
}

// Short years are completed: 24 becomes 2024, 79 becomes 2079, 85 becomes 1985. A year above 1600
// stays as typed.
long adjustYear(long year) { return year <= 1600 ? year + (year < 80 ? 2000 : 1900) : year; }

struct Date {
  long year, month, day;
};

// Three numbers taken in the order of the date format.
Date inDateOrder(const long n[3]) {
  // The same text "03-04-24" is 3 April 2024 for formats 0 and 3, 4 March 2024 for 1 and 4, and 24
  // April 2003 for the others.
  switch (gwDateFormat) {
    case 0:
    case 3: return {adjustYear(n[2]), n[1], n[0]};
    case 1:
    case 4: return {adjustYear(n[2]), n[0], n[1]};
    default: return {adjustYear(n[0]), n[1], n[2]};
  }
}

// A date of bare digits: two-digit groups, the year first in four digits for date format 5.
Date digitDate(View digits) {
  // The caller must have checked the length (CheckFilterTerm asks for 6 or 8 characters), because
  // substr throws when its start lies beyond the end of the text.
  long n[3];
  if (gwDateFormat == 5) {
    n[0] = number(digits.substr(0, 4));
    n[1] = number(digits.substr(4, 2));
    n[2] = number(digits.substr(6, 2));
  } else {
    for (int i = 0; i < 3; ++i) n[i] = number(digits.substr(size_t(i) * 2, 2));
  }
  return inDateOrder(n);
}

// A date with separators: split at the first two of '-', '.', '/'.
Date separatedDate(View text) {
  long n[3] = {0, 0, 0};
  int part = 0;
  size_t from = 0;
  // The loop runs one step past the last character so that the end of the text closes the last
  // part. Parts not found stay 0, and the third part runs to the end, whatever separators it
  // holds.
  for (size_t i = 0; i <= text.size() && part < 3; ++i)
    if (i == text.size() || (part < 2 && isDateSeparator(text[i]))) {
      n[part++] = number(text.substr(from, i - from));
      from = i + 1;
    }
  return inDateOrder(n);
}

bool validDate(const Date& d) {
  return d.year >= 1601 && d.year <= 2079 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31;
}

// "TODAY" or "TODAY-n": true with the days to subtract.
bool todayTerm(View rest, long* pDays) {
  if (!startsWithNoCase(rest, u"TODAY")) return false;
  View tail = rest.substr(5);
  if (tail.empty()) {
    *pDays = 0;
    return true;
  }
  // After TODAY only '-' and digits are accepted, and the count must be above 0: "TODAY-0" is no
  // TODAY term.
  if (tail[0] != u'-' || tail.size() < 2) return false;
  for (WCHAR c : tail.substr(1))
    if (!isDigit(c)) return false;
  *pDays = number(tail.substr(1));
  return *pDays > 0;
}

// Two characters only when the second is an operator as well: 2 for ">=S5", 1 for ">S5". Callers
// have already checked that the first one is an operator.
size_t operatorLength(View body) { return (body.size() > 1 && isOperator(body[1])) ? 2 : 1; }

// The operator code of a comparison; the exclusion turns '<' into '>=' and so on.
WCHAR operatorCode(View op, bool exclude) {
  // With the inclusive option a bare '<' reads as "<=", and its exclusion becomes '>' instead of
  // ">=". An operator typed with '=' means the same under either setting.
  bool inclusive = gConfig.fInclusiveCompare != 0;
  bool less = op.find(u'<') != View::npos, greater = op.find(u'>') != View::npos;
  bool orEqual = op.size() == 2 && op.find(u'=') != View::npos;
  if (less) {
    if (orEqual) return exclude ? FO_GREATER : FO_LESS_EQUAL;
    if (exclude) return inclusive ? FO_GREATER : FO_GREATER_EQUAL;
    return inclusive ? FO_LESS_EQUAL : FO_LESS;
  }
  if (greater) {
    if (orEqual) return exclude ? FO_LESS : FO_GREATER_EQUAL;
    if (exclude) return inclusive ? FO_LESS : FO_LESS_EQUAL;
    return inclusive ? FO_GREATER_EQUAL : FO_GREATER;
  }
  // Equality has no opposite code, so an excluded '=' comes back unchanged and ParseFilterTerm
  // marks the record with fExclude instead.
  return FO_EQUAL;
}

void copyField(WCHAR (&field)[256], View text) {
  size_t n = std::min<size_t>(text.size(), 255);
  std::memcpy(field, text.data(), n * sizeof(WCHAR));
  field[n] = 0;
}

PACKEDDATE pack(const Date& d) { return PackDate(unsigned(d.year), unsigned(d.month), unsigned(d.day)); }

long dayNumberOf(PACKEDDATE date) {
  LOCALDATETIME t{};
  t.wYear = WORD(DateYear(date));
  t.bMonth = BYTE(DateMonth(date));
  t.bDay = BYTE(DateDay(date));
  return qioDayNumber(&t);
}

long todayDayNumber() {
  LOCALDATETIME now;
  qioGetLocalDateTime(&now);
  return qioDayNumber(&now);
}

bool holds(WCHAR op, LONGLONG value, LONGLONG limit) {
  switch (op) {
    case FO_LESS: return value < limit;
    case FO_LESS_EQUAL: return value <= limit;
    case FO_GREATER: return value > limit;
    case FO_GREATER_EQUAL: return value >= limit;
    default: return value == limit;
  }
}

bool isComparison(INT kind) {
  return kind == FK_DATE || kind == FK_SIZE || kind == FK_PATH_LENGTH || kind == FK_NAME_LENGTH ||
         kind == FK_RELATIVE_LENGTH;
}

// The three classes of terms: dates; sizes and lengths; names and regular expressions.
int classOf(INT kind) { return kind == FK_DATE ? 0 : (isComparison(kind) ? 1 : 2); }

LONGLONG entrySize(const ENTRYHEAD* e) {
  if (!e->isDirectory()) return LONGLONG(e->qwSize);
  auto* node = static_cast<const SUBDIRINFO*>(e);
  // An unread directory has no size yet and answers -1. ParseFilterTerm stores "S?" as -1 too, so
  // "=S?" holds for such directories.
  if (node->bFilesRead != FILES_READ) return -1;
  return LONGLONG(TreeSizeFigure(node, gHistToggles.bTreeSizeColumn, gUi.pane));
}

bool termHolds(const FILTERREC& r, const ENTRYHEAD* e, View name) {
  // A comparison keeps its operator code in the first character of szExtPattern. For a name that
  // field holds the extension pattern, and `op` is not used.
  WCHAR op = r.szExtPattern[0];
  switch (r.nKind) {
    case FK_DATE: return holds(op, LONGLONG(e->stWritten.dwDate), LONGLONG(r.dwDate));
    case FK_SIZE: return holds(op, entrySize(e), r.qwValue);
    case FK_NAME_LENGTH: return holds(op, LONGLONG(name.size()), r.qwValue);
    case FK_PATH_LENGTH: return holds(op, LONGLONG(GetEntryPathLength(e)), r.qwValue);
    case FK_RELATIVE_LENGTH: {
      // The length is measured from the current directory: with a current path of 20 characters
      // and an entry path of 32, the term compares 12. Without a current directory the full length
      // counts.
      LONGLONG current = gView.psi && gView.psi->pszFullName ? LONGLONG(wcslen(gView.psi->pszFullName)) : 0;
      return holds(op, LONGLONG(GetEntryPathLength(e)) - current, r.qwValue);
    }
    case FK_REGEX: return MatchFilterRegex(r.szPattern, name.data()) != 0;
    default: return MatchFilterName(r.szPattern, name.data()) != 0;
  }
}

// An empty szPattern marks a free entry. The entry owns its matcher; a pattern with a null matcher
// is one that could not be created, and MatchFilterRegex tries it again at the next call.
struct RegexCacheEntry {
  WCHAR szPattern[256];
  REGEXMATCHER* pMatcher;
  bool fLimitTold;  // the user was told that the pattern stopped at the library's limit
};
RegexCacheEntry regexCache[4];  // main thread only
// Entries are replaced in turn, not by last use: with four patterns cached, a fifth takes the
// place of the oldest one.
int nextRegexEntry = 0;

std::atomic<bool> todayCheckPending{false};  // set by the clock thread, taken by the main thread
long filtersToday = 0;                        // main thread: the day TODAY terms refer to

// A TODAY term is a date term with -1 in qwValue. It moves by the days passed, which keeps its
// distance: with today at 10 March, "TODAY-3" stands at 7 March and goes to 8 March a day later.
void moveTodayTerms(FILTERREC* records, int count, long days) {
  for (int i = 0; i < count; ++i)
    if (records[i].nKind == FK_DATE && records[i].qwValue == -1) records[i].dwDate = AddDaysToDate(records[i].dwDate, days);
}

// Sets PF_MATCH of one entry for a pane and says whether it passes.
bool decideMatch(ENTRYHEAD* e, WORD pane) {
  bool pass = PassesPaneFilter(e, pane) != 0;
  if (pass)
    e->abPaneFlags[pane] |= PF_MATCH;
  else
    e->abPaneFlags[pane] &= BYTE(~PF_MATCH);
  return pass;
}

// Subtracts without going below zero, which would wrap an unsigned figure: 5 less 8 gives the
// floor. A caller that passes the figure itself as the floor leaves it unchanged in that case.
template <class T>
void lowerFigure(T& figure, T by, T floor) {
  figure = figure >= by ? T(figure - by) : floor;
}

}  // namespace

// Turns ';' and spaces outside quotes into commas and counts the terms: "*.c;*.h *.txt" becomes
// "*.c,*.h,*.txt" with 3 terms. A space right after a separator is kept and adds no term;
// NextFilterTerm steps over it.
std::u16string NormalizeFilterSeparators(std::u16string_view text, int* pTerms) {
  std::u16string out;
  bool inQuotes = false;
  int terms = 1;
  for (WCHAR c : text) {
    if (c == u'"') inQuotes = !inQuotes;
    if (!inQuotes) {
      WCHAR before = out.empty() ? 0 : out.back();
      if (c == u';' || (c == u' ' && before != u',' && before != u';' && before != 0)) c = u',';
      if (c == u',') ++terms;
    }
    out += c;
  }
  // A quote left open is closed at the end, since ValidateFilterSpec refuses a quoted term without
  // its closing quote.
  if (inQuotes) out += u'"';
  if (pTerms) *pTerms = terms;
  return out;
}

int CheckFilterTerm(std::u16string_view term, int* pfDate) {
  *pfDate = 0;
  if (!term.empty() && term[0] == u'-') term.remove_prefix(1);
  if (!term.empty() && term[0] == u'"') {
    term.remove_prefix(1);
    if (term.empty() || term.back() != u'"') return 0;
    term.remove_suffix(1);
  }
  // A term without an operator is a name pattern and passes here; ValidateFilterSpec tests its
  // characters.
  if (term.empty() || !isOperator(term[0])) return 1;
  View rest = term.substr(operatorLength(term));
  if (!rest.empty() && (upperAscii(rest[0]) == u'S' || upperAscii(rest[0]) == u'F' || upperAscii(rest[0]) == u'L' ||
                        upperAscii(rest[0]) == u'R')) {
    for (WCHAR c : rest.substr(1))
      if (!isDigit(c) && c != u',' && c != u'?') return 0;
    return 1;
  }
  *pfDate = 1;
  long days;
  if (todayTerm(rest, &days)) return 1;
  // The date ends at the first space or comma, the same cut that ParseFilterTerm makes, so both
  // judge the same text.
  size_t cut = rest.find_first_of(u" ,");
  if (cut != View::npos) rest = rest.substr(0, cut);
  // Bare digits need 4+2+2 characters for format 5 and 2+2+2 otherwise. A date with separators
  // must be as long, so "1-2-24" just passes with 6.
  size_t need = gwDateFormat == 5 ? 8 : 6;
  if (rest.size() < need) return 0;
  bool separated = rest.find_first_of(u"-./") != View::npos;
  if (!separated)
    for (WCHAR c : rest)
      if (!isDigit(c)) return 0;
  return validDate(separated ? separatedDate(rest) : digitDate(rest)) ? 1 : 0;
}

// Returns the start of the next term, or null after the last one. The search for the comma begins
// at the closing quote, so commas inside quotes do not split a term: from "a,b", *.c with its
// first term quoted it goes to *.c.
const WCHAR* NextFilterTerm(const WCHAR* term) {
  const WCHAR* p = term;
  if (*p == u'-') ++p;
  if (*p == u'"')
    if (const WCHAR* close = wcschr(p + 1, u'"')) p = close;
  const WCHAR* comma = wcschr(p, u',');
  if (!comma) return nullptr;
  return comma[1] == u' ' ? comma + 2 : comma + 1;
}

int ValidateFilterSpec(const WCHAR* text, int terms, WCHAR* error) {
  if (error) error[0] = 0;
  const WCHAR* p = text;
  // Ends at the given count or at the last term, whichever comes first; a count larger than the
  // text holds does no harm.
  for (int t = 0; t < terms && p; ++t) {
    const WCHAR* start = p;
    if (*p == u'-') ++p;
    const WCHAR* end;
    bool quoted = *p == u'"';
    if (quoted) {
      const WCHAR* close = wcschr(p + 1, u'"');
      // Only a comma or the end of the text may follow a closing quote.
      if (!close || (close[1] && close[1] != u',')) return 0;
      end = close + 1;
    } else {
      end = wcschr(p, u',');
      if (!end) end = p + wcslen(p);
    }
    View term(p, size_t(end - p));
    View body = quoted ? term.substr(1, term.size() - 2) : term;
    if (!quoted && term.find(u'"') != View::npos) return 0;
    if (term.find(u"**") != View::npos || term.find_first_of(u"\\:") != View::npos) return 0;
    if (body.size() > 255) return 0;  // a term must fit its pattern field whole
    int isDate;
    // The check gets the term from `start`, with its '-' and quotes, because CheckFilterTerm
    // strips those itself.
    if (!CheckFilterTerm(View(start, size_t(end - start)), &isDate)) return 0;
    // A slash is allowed only as a date separator; in a name, size or length term it fails the
    // whole specification.
    if (!isDate && term.find(u'/') != View::npos) return 0;
    p = NextFilterTerm(start);
  }
  return 1;
}

void ParseDateString(WORD* pYear, BYTE* pMonth, BYTE* pDay, WCHAR* text) {
  Date d = separatedDate(View(text));
  *pYear = WORD(d.year);
  *pMonth = BYTE(d.month);
  *pDay = BYTE(d.day);
}

// Fills `rec` from one term and returns the term's normalised text in a static buffer, which the
// next call overwrites. *pfNotAll is only ever set to TRUE, so the caller clears it once and can
// then parse several terms into the same flag.
const WCHAR* ParseFilterTerm(const WCHAR* term, FILTERREC* rec, BOOL* pfNotAll) {
  static WCHAR normalised[1100];
  const WCHAR* p = term;
  bool exclude = *p == u'-';
  if (exclude) ++p;
  bool quoted = *p == u'"';
  std::u16string body;
  const WCHAR* end;
  const WCHAR* close = quoted ? wcschr(p + 1, u'"') : nullptr;
  if (close) {
    body.assign(p + 1, close);
    end = wcschr(close, u',');
  } else {
    end = wcschr(p, u',');
    body.assign(p + (quoted ? 1 : 0), end ? end : p + wcslen(p));
  }
  if (!end) end = term + wcslen(term);
  // "<>" and "><" are read as an excluded '=': "<>S100" is handled as "-=S100". A '-' in front of
  // them changes nothing more.
  if (body.rfind(u"<>", 0) == 0 || body.rfind(u"><", 0) == 0) {
    exclude = true;
    body = std::u16string(u"=").append(body, 2);
  }
  std::u16string text;
  if (body.empty() || !isOperator(body[0])) {
    if (gConfig.fLeadingDotStar && !body.empty() && body[0] == u'.') body = std::u16string(u"*").append(body);
    // A leading dot is not counted as a separator. "readme" becomes "readme.", "read*" becomes
    // "read*." or, with the trailing-star option, "read*.*", and "a.b." loses its last dot.
    size_t dots = body.empty() ? 0 : size_t(std::count(body.begin() + 1, body.end(), u'.'));
    if (dots == 0) {
      bool star = !body.empty() && body.back() == u'*';
      body += u'.';
      if (star && gConfig.fTrailingStarAll) body += u'*';
    } else if (dots >= 2 && body.back() == u'.') {
      body.pop_back();
    }
    if (exclude) text += u'-';
    if (quoted) text += u'"';
    text += body;
    if (quoted) text += u'"';
    rec->nKind = body.find(u'*') != std::u16string::npos ? FK_NAME_STAR : FK_NAME;
    rec->fExclude = exclude;
    // The comparison is with the text including '-' and quotes, so an excluded or quoted *.* also
    // counts as a filter.
    if (pfNotAll && text != u"*.*") *pfNotAll = TRUE;
    // The split is at the last dot: "a.b.c" gives "a.b" and "c".
    size_t dot = body.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0) {
      copyField(rec->szPattern, body);
      rec->szExtPattern[0] = 0;
    } else {
      copyField(rec->szPattern, View(body).substr(0, dot));
      copyField(rec->szExtPattern, View(body).substr(dot + 1));
    }
  } else {
    View b(body);
    size_t opLength = operatorLength(b);
    WCHAR op = operatorCode(b.substr(0, opLength), exclude);
    // For '<' and '>' the exclusion is already in the reversed operator. Setting fExclude too
    // would reverse it twice.
    rec->fExclude = exclude && op == FO_EQUAL;
    View rest = b.substr(opLength);
    WCHAR letter = rest.empty() ? 0 : upperAscii(rest[0]);
    if (letter == u'S' || letter == u'F' || letter == u'L' || letter == u'R') {
      rec->nKind = letter == u'S' ? FK_SIZE : INT(letter);
      View value = rest.substr(1);
      LONGLONG v = 0;
      if (!value.empty() && value[0] == u'?') {
        v = -1;
      } else {
        // Other characters are skipped, so a quoted ">S1,000" gives 1000. The limit keeps the
        // value below 10^18, inside 64 bits.
        for (WCHAR c : value)
          if (isDigit(c) && v < 100000000000000000LL) v = v * 10 + (c - u'0');
      }
      rec->qwValue = v;
    } else {
      rec->nKind = FK_DATE;
      long days;
      if (todayTerm(rest, &days)) {
        // Terms already in force are moved to today first. Otherwise the new term would start from
        // today while filtersToday still named an earlier day, and the next advance would move it
        // too far.
        RealignTodayTerms();
        LOCALDATETIME now;
        qioGetLocalDateTime(&now);
        rec->qwValue = -1;
        rec->dwDate = AddDaysToDate(PackDate(now.wYear, now.bMonth, now.bDay), -days);
      } else {
        size_t cut = rest.find_first_of(u" ,");
        View date = cut == View::npos ? rest : rest.substr(0, cut);
        bool separated = date.find_first_of(u"-./") != View::npos;
        rec->dwDate = pack(separated ? separatedDate(date) : digitDate(date));
      }
    }
    copyField(rec->szPattern, body);
    rec->szExtPattern[0] = op;
    rec->szExtPattern[1] = 0;
    // A comparison is returned as typed, with its '-', quotes and "<>"; only name patterns are
    // rewritten.
    text.assign(term, end);
    if (pfNotAll) *pfNotAll = TRUE;
  }
  size_t n = std::min(text.size(), std::size(normalised) - 1);
  std::memcpy(normalised, text.data(), n * sizeof(WCHAR));
  normalised[n] = 0;
  return normalised;
}

// An exclusion that holds rejects the entry at once. Of the other terms, one must hold in each
// class that has any: "*.c,*.h,>S100" passes a.c with 200 bytes but not with 50. With no terms at
// all the entry passes, before inversion.
int MatchFilter(const FILTERREC* records, int count, const ENTRYHEAD* entry, int invert) {
  EntryNameBuf scratch;
  View name = EntryNameView(entry, scratch);
  bool needed[3] = {false, false, false}, held[3] = {false, false, false};
  bool pass = true;
  for (int i = 0; i < count && pass; ++i) {
    const FILTERREC& r = records[i];
    bool ok = termHolds(r, entry, name);
    if (r.fExclude) {
      if (ok) pass = false;
      continue;
    }
    WCHAR op = r.szExtPattern[0];
    // A lower bound followed directly by an upper bound of the same kind forms a range, and both
    // must hold: ">S100,<S200" takes 150 but not 300. In the order "<S200,>S100" the two are
    // alternatives, and 300 passes.
    if (isComparison(r.nKind) && (op == FO_GREATER || op == FO_GREATER_EQUAL) && i + 1 < count) {
      const FILTERREC& upper = records[i + 1];
      WCHAR op2 = upper.szExtPattern[0];
      if (upper.nKind == r.nKind && !upper.fExclude && (op2 == FO_LESS || op2 == FO_LESS_EQUAL)) {
        ok = ok && termHolds(upper, entry, name);
        // The upper bound is used up with its partner; tested again alone, it would let through
        // everything below it.
        ++i;
      }
    }
    needed[classOf(r.nKind)] = true;
    held[classOf(r.nKind)] = held[classOf(r.nKind)] || ok;
  }
  for (int c = 0; c < 3; ++c)
    if (needed[c] && !held[c]) pass = false;
  // Inversion turns the final result, so an entry rejected by an exclusion passes an inverted
  // filter.
  return (pass != (invert != 0)) ? 1 : 0;
}

int MatchFilterRegex(const WCHAR* pattern, const WCHAR* name) {
  RegexCacheEntry* entry = nullptr;
  for (RegexCacheEntry& e : regexCache)
    if (e.szPattern[0] && wcscmp(e.szPattern, pattern) == 0) entry = &e;
  if (!entry) {
    entry = &regexCache[nextRegexEntry];
    nextRegexEntry = (nextRegexEntry + 1) % 4;
    FreeRegexMatcher(entry->pMatcher);
    entry->pMatcher = nullptr;
    copyField(entry->szPattern, View(pattern));
  }
  // The matcher is created at the first use of the pattern. While creation fails, no name matches.
  if (!entry->pMatcher) entry->pMatcher = CreateRegexMatcher(entry->szPattern, 0, RX_UTF8);
  if (!entry->pMatcher) return 0;
  // The matcher works on UTF-8 because it was created with RX_UTF8, so the name is converted for
  // each match.
  std::string utf8 = wideToUtf8(name);
  size_t s, e;
  int rc = MatchRegex(entry->pMatcher, utf8.data(), utf8.size(), 0, &s, &e);
  if (rc == RX_LIMIT && !entry->fLimitTold) {
    // Such a name counts as not matching; the user learns why once for the pattern.
    entry->fLimitTold = true;
    std::u16string text = u"Regex filter stopped at its match limit, names such as this are not matched: ";
    ShowErrorTextW(0, (text + name).c_str());
  }
  return rc == 1 ? 1 : 0;
}

void FreeFilterRegexCache() {
  for (RegexCacheEntry& e : regexCache) {
    FreeRegexMatcher(e.pMatcher);
    // The fresh entry also clears fLimitTold, so the message about the match limit can appear
    // again.
    e = RegexCacheEntry{};
  }
  nextRegexEntry = 0;
}

int PassesPaneFilter(const ENTRYHEAD* entry, WORD pane) {
  // A plain *.* passes without reading the records. An inverted one must go on to MatchFilter,
  // where it rejects every entry when the slot has no terms.
  if (!gafSpecNotAll[pane] && !gafFilterInverted[pane]) return 1;
  return MatchFilter(gapSpecRecords[pane], gawSpecTerms[pane], entry, gafFilterInverted[pane]);
}

QWORD DirEntryBytes(const SUBDIRINFO* node) { return node->pFiles ? node->qwBytes : 0; }

namespace {

bool isRemoteMark(const SUBDIRINFO* n) { return n->pszName && n->pszName[0] == u'/'; }

// Null for a directory without a parent or entered as its own parent, so its figures are not added
// to itself.
SUBDIRINFO* parentOf(SUBDIRINFO* n) { return n->psiParent && n->psiParent != n ? n->psiParent : nullptr; }

// A directory's match as an entry of its parent's list comes off its parent's and its volume's
// figures: one entry and the bytes it counted with.
void takeOffOwnMatch(DISKINFO* pdi, SUBDIRINFO* n, WORD p) {
  // PF_MATCH tells whether the directory was counted. This must run before decideMatch sets the
  // flag anew.
  if (!(n->abPaneFlags[p] & PF_MATCH)) return;
  lowerFigure(pdi->anMatchFiles[p], LONG(1), LONG(0));
  lowerFigure(pdi->aqwMatchBytes[p], n->aqwMatchBytes[p], QWORD(0));
  if (SUBDIRINFO* parent = parentOf(n)) lowerFigure(parent->anMatchFiles[p], LONG(1), LONG(0));
}

// The reverse, matched again by the pane's filter; the directory keeps the bytes it counted with,
// to take them off again.
void addOwnMatch(DISKINFO* pdi, SUBDIRINFO* n, WORD p) {
  const QWORD bytes = DirEntryBytes(n);
  n->aqwMatchBytes[p] = 0;
  if (!decideMatch(n, p)) return;
  n->aqwMatchBytes[p] = bytes;
  pdi->anMatchFiles[p] += 1;
  pdi->aqwMatchBytes[p] += bytes;
  // Only the parent's count goes up. In this mode a directory's aqwMatchBytes holds the bytes it
  // counted with itself, not the total of its list.
  if (SUBDIRINFO* parent = parentOf(n)) parent->anMatchFiles[p] += 1;
}

// A directory as an entry of its parent's list: matched, and counted as tagged when it is.
void addDirEntry(DISKINFO* pdi, SUBDIRINFO* n, WORD p) {
  addOwnMatch(pdi, n, p);
  // Tags count whether or not the directory passes the filter.
  if (!IsTagged(n, p)) return;
  const QWORD bytes = DirEntryBytes(n);
  pdi->anTagFiles[p] += 1;
  pdi->aqwTagBytes[p] += bytes;
  if (SUBDIRINFO* parent = parentOf(n)) {
    parent->anTagFiles[p] += 1;
    parent->aqwTagBytes[p] += bytes;
  }
}

// Pane p lists directories as entries: every node below the directory is an entry of its
// parent's list and counts once on the volume. The directory itself is an entry of its own list
// in the current pane; elsewhere than at the root its parent's list already counts it, so there
// its match is taken off and put back rather than added a second time. What the branch's lists
// counted before comes off first, so a recount of any directory leaves the volume's figures as a
// walk from the root makes them.
void recountDirEntries(DISKINFO* pdi, SUBDIRINFO* node, WORD p) {
  const bool current = p == gUi.pane;
  const bool root = node == pdi->psiRoot;
  if (root) {
    pdi->anMatchFiles[p] = pdi->anTagFiles[p] = 0;
    pdi->aqwMatchBytes[p] = pdi->aqwTagBytes[p] = 0;
  } else {
    // A directory's counts cover the entries of its own list, so the sum over the branch takes off
    // each directory below `node` once. `node` itself is counted in its parent's list, and its
    // match bytes are therefore left out here.
    for (SUBDIRINFO* n = node; n; n = NextInBranch(n, node)) {
      lowerFigure(pdi->anMatchFiles[p], n->anMatchFiles[p], LONG(0));
      lowerFigure(pdi->anTagFiles[p], n->anTagFiles[p], LONG(0));
      lowerFigure(pdi->aqwTagBytes[p], n->aqwTagBytes[p], QWORD(0));
      if (n != node && !isRemoteMark(n)) lowerFigure(pdi->aqwMatchBytes[p], n->aqwMatchBytes[p], QWORD(0));
    }
    if (current) takeOffOwnMatch(pdi, node, p);
  }
  node->anMatchFiles[p] = node->anTagFiles[p] = 0;
  node->aqwTagBytes[p] = 0;
  if (current && root) {
    node->aqwMatchBytes[p] = 0;
    // No parent's list counts the root, so its match and tag go straight to the volume's figures.
    if (decideMatch(node, p)) {
      node->aqwMatchBytes[p] = DirEntryBytes(node);
      pdi->anMatchFiles[p] += 1;
      pdi->aqwMatchBytes[p] += DirEntryBytes(node);
    }
    if (IsTagged(node, p)) {
      pdi->anTagFiles[p] += 1;
      pdi->aqwTagBytes[p] += DirEntryBytes(node);
    }
  } else if (current) {
    addOwnMatch(pdi, node, p);
  } else if (root) {
    node->aqwMatchBytes[p] = 0;
  }
  for (SUBDIRINFO* n = NextInBranch(node, node); n; n = NextInBranch(n, node)) {
    // Clearing a directory here relies on NextInBranch giving it before its subdirectories, which
    // then add themselves to its figures through addDirEntry.
    n->anMatchFiles[p] = n->anTagFiles[p] = 0;
    n->aqwTagBytes[p] = 0;
    if (!isRemoteMark(n)) addDirEntry(pdi, n, p);
  }
}

// Pane p lists files: the directory's live file entries are its entries.
void recountFiles(DISKINFO* pdi, SUBDIRINFO* node, WORD p) {
  // The directory's old share comes off the volume before its figures are cleared, and the new
  // share is added at the end, so repeated recounts do not pile up.
  lowerFigure(pdi->anMatchFiles[p], node->anMatchFiles[p], pdi->anMatchFiles[p]);
  lowerFigure(pdi->aqwMatchBytes[p], node->aqwMatchBytes[p], QWORD(0));
  lowerFigure(pdi->anTagFiles[p], node->anTagFiles[p], pdi->anTagFiles[p]);
  lowerFigure(pdi->aqwTagBytes[p], node->aqwTagBytes[p], QWORD(0));
  node->anMatchFiles[p] = node->anTagFiles[p] = 0;
  node->aqwMatchBytes[p] = node->aqwTagBytes[p] = 0;
  LONG live = 0;
  // The array ends at the record with an empty short name. Deleted files keep their place in it
  // and are skipped.
  for (FILEINFO* f = node->pFiles; f && f->szShortName[0]; ++f) {
    if (IsEntryDeleted(f)) continue;
    ++live;
    if (decideMatch(f, p)) {
      node->anMatchFiles[p] += 1;
      node->aqwMatchBytes[p] += f->qwSize;
    }
    if (IsTagged(f, p)) {
      node->anTagFiles[p] += 1;
      node->aqwTagBytes[p] += f->qwSize;
    }
  }
  // nFiles is a single figure shared by both panes, so only the count for the current pane writes
  // it.
  if (p == gUi.pane) node->nFiles = live;
  pdi->anMatchFiles[p] += node->anMatchFiles[p];
  pdi->aqwMatchBytes[p] += node->aqwMatchBytes[p];
  pdi->anTagFiles[p] += node->anTagFiles[p];
  pdi->aqwTagBytes[p] += node->aqwTagBytes[p];
}

}  // namespace

void ApplyFilterToPane(DISKINFO* pdi, SUBDIRINFO* node, WORD pane) {
  if (gafDirEntries[pane])
    recountDirEntries(pdi, node, pane);
  else
    recountFiles(pdi, node, pane);
}

void ApplyFilterToDir(DISKINFO* pdi, SUBDIRINFO* node) {
  ApplyFilterToPane(pdi, node, gUi.pane);
  if (gUi.split) ApplyFilterToPane(pdi, node, WORD(1 - gUi.pane));
}

// Goes through the day number, so 31 January plus 1 gives 1 February. The text in between is read
// by ParseDateString in the order of gwDateFormat, so qioFormatDayNumber has to write that order
// with separators.
PACKEDDATE AddDaysToDate(PACKEDDATE date, long days) {
  WCHAR text[32];
  qioFormatDayNumber(dayNumberOf(date) + days, text);
  WORD year;
  BYTE month, day;
  ParseDateString(&year, &month, &day, text);
  return PackDate(year, month, day);
}

PACKEDDATE NextDay(PACKEDDATE date) { return AddDaysToDate(date, 1); }

// Only raises the flag, because the filter records belong to the main thread, which moves them in
// ApplyTodayAdvance.
void AdvanceTodayFilters() { todayCheckPending.store(true, std::memory_order_release); }

long ApplyTodayAdvance() {
  // The exchange takes the flag and clears it in one step, so a request made meanwhile is kept for
  // the next call. While filtersToday is still 0 the call goes on without a request, to set the
  // first day.
  if (!todayCheckPending.exchange(false, std::memory_order_acq_rel) && filtersToday) return 0;
  return RealignTodayTerms();
}

long RealignTodayTerms() { return MoveTodayTermsTo(todayDayNumber()); }

// The first call only records the day and moves nothing. Later calls shift by the difference,
// which is negative when the clock was set back. Returns the days moved.
long MoveTodayTermsTo(long today) {
  long days = filtersToday ? today - filtersToday : 0;
  filtersToday = today;
  if (days == 0) return 0;
  // Only the current filters of the two panes and the colour rules move here; the other slots keep
  // their dates.
  for (int slot = 0; slot < 2; ++slot) moveTodayTerms(gapSpecRecords[slot], gawSpecTerms[slot], days);
  for (int r = 0; r < gnColorRules; ++r) moveTodayTerms(gaColorRules[r].pRecords, gaColorRules[r].nRecords, days);
  return days;
}
