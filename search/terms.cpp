// Search terms: the forms of one term, hex strings, the And/or expression and the matchers.
#include "search/terms.h"

#include <cstdio>
#include <cstring>

#include "core/bytepairs.h"
#include "platform/charcase.h"
#include "platform/codepage.h"
#include "platform/wstr.h"

// Decides which byte forms are built, so the kind and the case flag must be set before
// PrepareSearch, PrepareSearchTerm or InitTermMatcher runs. Changing them later leaves matchers
// already built as they are.
BYTE gSearchKind = SEARCH_TEXT;
int gfSearchCase = 0;
int gfSearchPlainPath = 0;

void SetSearchKind(BYTE kind) { gSearchKind = kind; }
void SetSearchCase(int caseSensitive) { gfSearchCase = caseSensitive; }
// A work area for one term at a time: PrepareSearch fills it anew for each term and form. Matchers
// copy what they need out of it, so they outlive the next filling.
SEARCHTERM gSearchTerm;
SEARCHEXPR gSearchExpr;
// Holds one run of all terms for each form. With 3 terms and 2 forms, entry 4 is term 1 in the
// second form; iTerm gives the term's number. A regular expression uses one entry for each
// code-unit kind instead.
TERMMATCHER gaTermMatchers[SEARCH_MAX_MATCHERS];
int gnTermMatchers = 0;

namespace {

WCHAR gszSearchText[SEARCH_TERM_CHARS];  // kept for the viewer
// The last regular expression that was set up completely, with its kind. gfLastWasRegex tells
// whether it or the term expression is the latest search, and SaveSearchTerms and
// GetLastRegexSearch answer by it.
WCHAR gszLastRegex[SEARCH_TERM_CHARS];
BYTE gbLastRegexKind = 0;
int gfLastWasRegex = 0;

}  // namespace

// Indexed by the OEM byte; PrepareSearchTerm builds the EBCDIC forms of a term through it.
const BYTE gabEbcdic[256] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x15, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B,
    0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08, 0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xE1,
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
    0x58, 0x59, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x80, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E,
    0x9F, 0xA0, 0xAA, 0xAB, 0xAC, 0x4A, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
    0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0x6A, 0xBE, 0xBF, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xDA, 0xDB,
    0xDC, 0xDD, 0xDE, 0xDF, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

namespace {

// ASCII letters to lower case, every other byte to itself: the folding of the UTF-8 and UTF-16
// forms and of literal strings, whose bytes of 128 and more are not OEM characters.
const BYTE* asciiFoldTable() {
  static BYTE table[256];
  static bool built = [] {
    for (int b = 0; b < 256; ++b) table[b] = (b >= 'A' && b <= 'Z') ? BYTE(b + 32) : BYTE(b);
    return true;
  }();
  (void)built;
  return table;
}

// 0 when the byte has no character, which makes OemFoldTable leave that byte as it is.
WCHAR oemToWide(BYTE b) {
  WCHAR w = 0;
  char c = char(b);
  return MultiByteToWideChar(437, 0, &c, 1, &w, 1) == 1 ? w : 0;
}

// -1 when the page lacks the character. usedDefault is needed to see this, because the replacement
// byte 0xFA is a character of the page itself.
int wideToOem(WCHAR w) {
  char c = 0;
  BOOL usedDefault = FALSE;
  if (WideCharToMultiByte(437, 0, &w, 1, &c, 1, "\xFA", &usedDefault) != 1 || usedDefault) return -1;
  return BYTE(c);
}

bool isAsciiOnly(const BYTE* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

}  // namespace

// Below 128 an upper-case letter maps to its lower case; from 128 a byte maps to the OEM byte of
// its lower-case character only when that lower case comes back to the byte when upper-cased.
const BYTE* OemFoldTable() {
  static BYTE table[256];
  static bool built = [] {
    for (int b = 0; b < 256; ++b) {
      table[b] = BYTE(b);
      if (b < 128) {
        if (b >= 'A' && b <= 'Z') table[b] = BYTE(b + 32);
        continue;
      }
      WCHAR w = oemToWide(BYTE(b));
      if (!w) continue;
      WCHAR lower = towlower(w);
      // É is 0x90 and é is 0x82 in the OEM page: É lowers to é and é raises to É again, so entry
      // 0x90 becomes 0x82. Without the way back, two characters that are not a case pair could be
      // taken as equal.
      if (lower == w || towupper(lower) != w) continue;
      int back = wideToOem(lower);
      if (back >= 0) table[b] = BYTE(back);
    }
    return true;
  }();
  (void)built;
  return table;
}

namespace {

// The other case of an OEM byte: another byte that folds to the same one (the byte itself when
// there is none).
BYTE oemOtherCase(BYTE b) {
  const BYTE* fold = OemFoldTable();
  for (int x = 0; x < 256; ++x)
    if (x != b && fold[x] == fold[b]) return BYTE(x);
  return b;
}

// Splits at stars inside the term; a star at either end makes the whole term literal. "ab**cd*e"
// gives the pieces (0,2), (4,2) and (7,1), a run of stars counting as one gap. nPieces stays 0
// when there is nothing to split, and other code takes that as a plain term.
void computePieces(SEARCHTERM* t, const BYTE* text, int n) {
  t->nPieces = 0;
  bool hasInnerStar = false;
  for (int i = 1; i + 1 < n; ++i)
    if (text[i] == '*') hasInnerStar = true;
  if (!hasInnerStar || text[0] == '*' || text[n - 1] == '*') return;
  int start = 0;
  for (int i = 0; i < n; ++i) {
    // Once only one place is left no further split is made, so the last piece takes the rest of
    // the text, stars included.
    if (text[i] != '*' || t->nPieces == SEARCH_MAX_PIECES - 1) continue;
    int runEnd = i;
    while (runEnd < n && text[runEnd] == '*') ++runEnd;
    t->aPieces[t->nPieces++] = {WORD(start), WORD(i - start)};
    start = runEnd;
    i = runEnd - 1;
  }
  t->aPieces[t->nPieces++] = {WORD(start), WORD(n - start)};
}

}  // namespace

// Offsets differ between forms: "é*x" splits into (0,1) and (2,1) in OEM bytes but (0,2) and (3,1)
// in UTF-8. It acts only on a term that already has pieces, so it must follow PrepareSearchTerm.
void ComputeWildcardPieces(const BYTE* text, int length) {
  if (gSearchTerm.nPieces) computePieces(&gSearchTerm, text, length);
}

// Takes pairs of digits with exactly one blank between them and returns the count of bytes, or 0
// for bad text. "41 42" gives two bytes, while "4142" and "4 1" are refused. out must hold
// SEARCH_TERM_CHARS bytes.
int ParseHexString(const char* text, BYTE* out) {
  int n = int(strlen(text));
  while (n > 0 && text[n - 1] == ' ') --n;
  if (n < 2) return 0;
  for (int i = 0; i < n; ++i) {
    bool hex = (text[i] >= '0' && text[i] <= '9') || ((text[i] | 0x20) >= 'a' && (text[i] | 0x20) <= 'f');
    // Positions 2, 5, 8 and so on must be blanks and the others digits.
    if ((i % 3 == 2) ? text[i] != ' ' : !hex) return 0;
  }
  int count = 0;
  for (int i = 0; i < n && count < SEARCH_TERM_CHARS; i += 3) {
    // The last pair may be a single digit: "41 4" gives 0x41 and 0x04. A lone digit as the whole
    // text was refused above.
    char pair[3] = {text[i], i + 1 < n ? text[i + 1] : '\0', '\0'};
    unsigned char value = 0;
    if (sscanf(pair, "%2hhx", &value) != 1) return 0;
    out[count++] = value;
  }
  return count;
}

int HexTextToBytes(const WCHAR* text, BYTE* out) {
  char narrow[SEARCH_TERM_CHARS * 2] = {};
  // Characters outside the page become 0xFA, which is no hex digit, so ParseHexString refuses
  // them. The array starts zeroed and its last byte is never written, which keeps the text
  // terminated.
  WideCharToMultiByte(437, 0, text, -1, narrow, sizeof narrow - 1, "\xFA", nullptr);
  return ParseHexString(narrow, out);
}

void SetSearchTerm(const SEARCHTERM& term) { gSearchTerm = term; }

void ClearSearchTerm() { memset(&gSearchTerm, 0, sizeof gSearchTerm); }

// Builds the byte forms of one term, cut at SEARCH_TERM_CHARS - 1 units, and returns the number of
// wildcard pieces. 0 is no error: it stands for an empty term, a hex term and a term without an
// inner star.
int PrepareSearchTerm(const WCHAR* text) {
  SEARCHTERM* t = &gSearchTerm;
  memset(t, 0, sizeof *t);
  int n = int(wcsnlen(text, SEARCH_TERM_CHARS - 1));
  t->cchWide = n;
  memcpy(t->szUtf16Le, text, n * sizeof(WCHAR));
  // Swaps the two bytes of each unit: 'A' goes from 0x0041 to 0x4100.
  for (int i = 0; i < n; ++i) t->szUtf16Be[i] = WCHAR((text[i] >> 8) | (text[i] << 8));
  if (n == 0) return 0;
  t->cbOem = WideCharToMultiByte(437, 0, text, n, reinterpret_cast<char*>(t->abOem), SEARCH_TERM_CHARS - 1, "\xFA",
                                 nullptr);
  t->cbUtf8 = WideCharToMultiByte(CP_UTF8, 0, text, n, reinterpret_cast<char*>(t->abUtf8), sizeof t->abUtf8 - 1,
                                  nullptr, nullptr);
  // The ANSI page is UTF-8: its form is the UTF-8 form as far as it fits.
  t->cbAnsi = t->cbUtf8 < SEARCH_TERM_CHARS - 1 ? t->cbUtf8 : SEARCH_TERM_CHARS - 1;
  memcpy(t->abAnsi, t->abUtf8, t->cbAnsi);
  for (int i = 0; i < t->cbOem; ++i) {
    BYTE b = t->abOem[i];
    if (b >= 0x80) t->fOemHigh = 1;
    t->abEbcdic[i] = gabEbcdic[b];
    // Only ASCII letters are swapped; high bytes stay as they are.
    BYTE swapped = (b >= 'A' && b <= 'Z') ? BYTE(b + 32) : (b >= 'a' && b <= 'z') ? BYTE(b - 32) : b;
    t->abOemSwapped[i] = swapped;
    BYTE upper = (b >= 'a' && b <= 'z') ? BYTE(b - 32) : b;
    t->abEbcdicUpper[i] = gabEbcdic[upper];
  }
  memcpy(t->abAnsiUpper, t->abAnsi, t->cbAnsi);
  CharUpperBuffA(reinterpret_cast<LPSTR>(t->abAnsiUpper), t->cbAnsi);

  WCHAR first = text[0];
  WCHAR other = towupper(first);
  // A capital is its own upper case, so its other form is found by lowering it. A character
  // without case ends up equal to itself.
  if (other == first) other = towlower(first);
  t->wOther = other;
  t->bOemOther = oemOtherCase(t->abOem[0]);
  t->bEbcdicOther = gabEbcdic[t->bOemOther];
  char otherUtf8[4] = {};
  WideCharToMultiByte(CP_UTF8, 0, &other, 1, otherUtf8, sizeof otherUtf8, nullptr, nullptr);
  // Only the first byte is kept, since the scan looks at one byte. For é and É it is C3 both
  // times, and the rest is left to the compare.
  t->bUtf8Other = BYTE(otherUtf8[0]);
  t->bAnsiOther = t->bUtf8Other;

  if (gSearchKind == SEARCH_HEX) {
    // A hex term reuses the swapped form's buffer for its parsed bytes, and FORM_HEX matchers read
    // them from there. It is cleared first so that no swapped letters remain behind the bytes.
    memset(t->abOemSwapped, 0, sizeof t->abOemSwapped);
    t->nHexBytes = HexTextToBytes(text, t->abOemSwapped);
    return 0;
  }
  computePieces(t, t->abOem, t->cbOem);
  return t->nPieces;
}

// ---- The expression ----

namespace {

// word must be in capitals, as only the text is raised. The end of the text differs from every
// character of word, so nothing is read beyond it.
bool startsWithNoCase(const WCHAR* s, const char* word) {
  for (; *word; ++s, ++word)
    if (towupper(*s) != WCHAR(*word)) return false;
  return true;
}

// The length of the operator at s (a blank and "AND ", "OR ", "& " or "| "), 0 when none; op gets
// SEARCH_AND or SEARCH_OR.
int operatorAt(const WCHAR* s, int* op) {
  // The blanks on both sides are part of the operator, so "SAND" or "R&D" stays inside a term.
  if (s[0] != ' ') return 0;
  if (startsWithNoCase(s + 1, "AND ")) return *op = SEARCH_AND, 5;
  if (startsWithNoCase(s + 1, "OR ")) return *op = SEARCH_OR, 4;
  if (startsWithNoCase(s + 1, "& ")) return *op = SEARCH_AND, 3;
  if (startsWithNoCase(s + 1, "| ")) return *op = SEARCH_OR, 3;
  return 0;
}

// Must differ from SEARCH_AND and SEARCH_OR, which share the stack with it. It never reaches the
// postfix list.
constexpr int kGroup = -3;  // a '(' on the operator stack

}  // namespace

// Turns the text into terms and a postfix list of term numbers and operators, with AND binding
// tighter than OR. "a OR b AND c" becomes 0 1 2 AND OR, and "(a OR b) AND c" becomes 0 1 OR 2 AND.
// It returns 0 for an unclosed quote or group, an empty term or too many entries.
int ParseSearchExpression(const WCHAR* text) {
  // Built in a local copy, so a text that fails leaves gSearchExpr unchanged.
  SEARCHEXPR e{};
  int n = int(wcsnlen(text, SEARCH_TERM_CHARS));
  if (n < 1 || n > SEARCH_TERM_CHARS - 1) return 0;
  int stack[SEARCH_MAX_POSTFIX];
  int depth = 0;
  auto emit = [&](int v) {
    if (e.nPostfix == SEARCH_MAX_POSTFIX) return false;
    e.anPostfix[e.nPostfix++] = v;
    return true;
  };
  int i = 0;
  for (;;) {
    // Only a '(' before a term opens a group; one inside a term belongs to the term.
    while (i < n && (text[i] == ' ' || text[i] == '(')) {
      if (text[i] == '(') {
        if (depth == SEARCH_MAX_POSTFIX) return 0;
        stack[depth++] = kGroup;
      }
      ++i;
    }
    // The term runs to the next operator outside double quotes.
    int start = i, op = 0, opLength = 0;
    bool quoted = false;
    for (; i < n; ++i) {
      if (text[i] == '"') quoted = !quoted;
      if (!quoted && (opLength = operatorAt(text + i, &op))) break;
    }
    // A double quote without its partner refuses the whole expression.
    if (quoted) return 0;
    int end = i;
    while (end > start && text[end - 1] == ' ') --end;
    int opens = 0, closes = 0, toClose = 0;
    for (int k = start; k < end; ++k) opens += text[k] == '(', closes += text[k] == ')';
    // A ')' at the end closes a group only when the term has more of them than '('. In "(f(x))"
    // the first '(' opened a group and left "f(x))": one ')' is taken off, and the term is f(x).
    while (end > start && text[end - 1] == ')' && closes > opens) {
      --end, --closes, ++toClose;
      while (end > start && text[end - 1] == ' ') --end;
    }
    // Quotes are removed only when they enclose the whole term, which allows a term such as "a AND
    // b" to hold an operator.
    if (end - start >= 2 && text[start] == '"' && text[end - 1] == '"') ++start, --end;
    if (end <= start || e.nTerms == SEARCH_MAX_TERMS) return 0;
    memcpy(e.aszTerms[e.nTerms], text + start, (end - start) * sizeof(WCHAR));
    e.aszTerms[e.nTerms][end - start] = 0;
    if (!emit(e.nTerms)) return 0;
    for (; toClose; --toClose) {  // each ')' closes one group: its operators go out
      while (depth && stack[depth - 1] != kGroup)
        if (!emit(stack[--depth])) return 0;
      // A ')' without an open group refuses the text.
      if (!depth) return 0;
      --depth;
    }
    ++e.nTerms;
    if (!opLength) break;
    i += opLength;
    // Operators that bind at least as tightly go out before the new one is stacked, which makes
    // equal ones work from left to right. In "a AND b OR c" the AND goes out first, giving 0 1 AND
    // 2 OR. A waiting OR stays below a new AND.
    while (depth && stack[depth - 1] != kGroup && (stack[depth - 1] == SEARCH_AND || op == SEARCH_OR))
      if (!emit(stack[--depth])) return 0;
    if (depth == SEARCH_MAX_POSTFIX) return 0;
    stack[depth++] = op;
  }
  while (depth) {
    // A group still open at the end is an error.
    if (stack[depth - 1] == kGroup) return 0;
    if (!emit(stack[--depth])) return 0;
  }
  gSearchExpr = e;
  return 1;
}

int CheckHexSearchTerms(const WCHAR* text) {
  // The parser writes to the global expression, so the current one is kept and put back whatever
  // the result. This makes the check usable while a search is set up.
  SEARCHEXPR saved = gSearchExpr;
  int ok = ParseSearchExpression(text);
  for (int i = 0; ok && i < gSearchExpr.nTerms; ++i) {
    BYTE bytes[SEARCH_TERM_CHARS];
    if (!HexTextToBytes(gSearchExpr.aszTerms[i], bytes)) ok = 0;
  }
  gSearchExpr = saved;
  return ok;
}

// ---- Matchers ----

namespace {

bool hasHighChar(const WCHAR* text) {
  for (; *text; ++text)
    if (*text >= 0x80) return true;
  return false;
}

// The code-unit kinds a regular expression is compiled for; their count.
int regexKinds(const WCHAR* pattern, BYTE kind, BYTE* kinds) {
  int n = 0;
  if (kind == SEARCH_TEXT || kind == SEARCH_TEXTUNICODE) {
    kinds[n++] = RX_OEM;
    if (hasHighChar(pattern)) kinds[n++] = RX_UTF8;
  }
  if (kind == SEARCH_UNICODE || kind == SEARCH_TEXTUNICODE) kinds[n++] = RX_UTF16;
  return n;
}

int compareExact(const TERMMATCHER* m, const BYTE* data, int offset, int length) {
  return memcmp(data, m->ab + offset, length);
}

int compareFolded(const TERMMATCHER* m, const BYTE* data, int offset, int length) {
  const BYTE* fold = m->pFold;
  // The term's side was folded beforehand in finishMatcher, so only the data is looked up here.
  for (int k = 0; k < length; ++k)
    if (fold[data[k]] != m->abFold[offset + k]) return 1;
  return 0;
}

// offset and length count bytes, and length must be even. Units are put together low byte first,
// matching szUtf16Le.
int compareUtf16(const TERMMATCHER* m, const BYTE* data, int offset, int length) {
  for (int k = 0; k < length; k += 2) {
    WCHAR a = WCHAR(data[k] | (data[k + 1] << 8));
    WCHAR b = WCHAR(m->ab[offset + k] | (m->ab[offset + k + 1] << 8));
    if (a != b && towupper(a) != towupper(b)) return 1;
  }
  return 0;
}

// UTF-8 without case: ASCII bytes fold; other characters are compared upper-cased when both
// sides decode to the same number of units, else as bytes.
int compareUtf8(const TERMMATCHER* m, const BYTE* data, int offset, int length) {
  if (isAsciiOnly(m->ab + offset, length)) return compareFolded(m, data, offset, length);
  WCHAR a[3 * SEARCH_TERM_CHARS], b[3 * SEARCH_TERM_CHARS];
  // For é against É, C3 A9 and C3 89 both decode to one unit and are equal in upper case. Folding
  // the bytes one by one would miss this.
  int na = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(data), length, a, 3 * SEARCH_TERM_CHARS);
  int nb = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(m->ab + offset), length, b,
                               3 * SEARCH_TERM_CHARS);
  if (na != nb || na <= 0) return memcmp(data, m->ab + offset, length);
  for (int k = 0; k < na; ++k)
    if (a[k] != b[k] && towupper(a[k]) != towupper(b[k])) return 1;
  return 0;
}

// The bytes folding to the same byte as b under the table; false when there are more than two.
bool caseSet(const BYTE* fold, BYTE b, BYTE set[2]) {
  // The block scan takes two values for each anchor. A byte without a partner fills both places,
  // and a fold with three or more members makes finishMatcher leave the fast scan off.
  set[0] = set[1] = b;
  if (!fold) return true;
  int count = 0;
  for (int x = 0; x < 256; ++x) {
    if (fold[x] != fold[b]) continue;
    if (count == 2) return false;
    set[count++] = BYTE(x);
  }
  if (count == 1) set[1] = set[0];
  return true;
}

// Sets up the compare routine and the scan of many bytes at a time once the bytes are in place.
void finishMatcher(TERMMATCHER* m) {
  int unit = m->bForm == FORM_UTF16 ? 2 : 1;
  bool ascii = isAsciiOnly(m->ab, m->cb);
  if (m->fCase || m->bForm == FORM_HEX) {
    m->pFold = nullptr;
  } else if (m->bForm == FORM_OEM) {
    m->pFold = OemFoldTable();
  } else {
    m->pFold = asciiFoldTable();
  }
  // Filled even without a table, so abFold always holds what a folded compare expects.
  for (int k = 0; k < m->cb; ++k) m->abFold[k] = m->pFold ? m->pFold[m->ab[k]] : m->ab[k];
  if (!m->pFold) {
    m->pfnCompare = compareExact;
  } else if (m->bForm == FORM_UTF16) {
    m->pfnCompare = ascii ? compareFolded : compareUtf16;
  } else if (m->bForm == FORM_UTF8) {
    m->pfnCompare = compareUtf8;
  } else {
    m->pfnCompare = compareFolded;
  }
  m->bFirst = m->ab[0];
  // With exact compare the other first byte must equal the first, or the scan would stop at places
  // that cannot match.
  m->bFirstOther = m->pFold ? m->bFirstOther : m->bFirst;
  if (unit == 2) {
    m->wFirst = WCHAR(m->ab[0] | (m->ab[1] << 8));
    if (m->fCase) m->wFirstOther = m->wFirst;
  }
  // The scan of two anchors applies to one piece whose folding is exact byte by byte.
  m->fFast = 0;
  // Terms with pieces have no fixed distance between first and last byte, so two anchors cannot be
  // used for them.
  if (m->nPieces || m->cb < 1 || m->bForm == FORM_REGEX) return;
  // Outside the OEM form, bytes of 128 and more are parts of characters whose case cannot be
  // folded byte by byte. Such terms go through findByFirstChar and pfnCompare.
  if (m->pFold && m->bForm != FORM_OEM && !ascii) return;
  m->iLast = m->cb - 1;
  while (m->iLast > 0 && m->ab[m->iLast] == 0) --m->iLast;  // UTF-16 high bytes of ASCII are zero
  if (!caseSet(m->pFold, m->ab[0], m->abFirstSet) || !caseSet(m->pFold, m->ab[m->iLast], m->abLastSet)) return;
  m->fFast = 1;
  m->cbFast = m->cb;
}

// Copies one form of gSearchTerm, which must have been prepared for this term just before, and for
// hex also under the hex kind.
void matcherFromTerm(TERMMATCHER* m, BYTE form, int caseSensitive) {
  *m = TERMMATCHER{};
  const SEARCHTERM* t = &gSearchTerm;
  m->bForm = form;
  m->fCase = caseSensitive;
  switch (form) {
    case FORM_UTF16:
      m->cb = 2 * t->cchWide;
      memcpy(m->ab, t->szUtf16Le, m->cb);
      m->wFirstOther = t->wOther;
      break;
    case FORM_UTF8:
      m->cb = t->cbUtf8;
      memcpy(m->ab, t->abUtf8, m->cb);
      m->bFirstOther = t->bUtf8Other;
      break;
    case FORM_HEX:
      m->cb = t->nHexBytes;
      memcpy(m->ab, t->abOemSwapped, m->cb);
      // Hex bytes are compared exactly whatever the caller asked for.
      m->fCase = 1;
      break;
    default:
      m->cb = t->cbOem;
      memcpy(m->ab, t->abOem, m->cb);
      m->bFirstOther = t->bOemOther;
      break;
  }
  if (form != FORM_HEX && t->nPieces) {
    int unit = form == FORM_UTF16 ? 2 : 1;
    m->nPieces = t->nPieces;
    for (int i = 0; i < t->nPieces; ++i)
      m->aPieces[i] = {WORD(t->aPieces[i].wOffset * unit), WORD(t->aPieces[i].wLength * unit)};
  }
  finishMatcher(m);
}

}  // namespace

// Without a literal the matcher comes from gSearchTerm in a single form, which is OEM for each
// kind other than Unicode and hex. A literal is cut to the size of the matcher's buffer, and its
// stars have no special meaning.
void InitTermMatcher(TERMMATCHER* m, const BYTE* literal, int length, int caseSensitive) {
  if (!literal) {
    BYTE form = gSearchKind == SEARCH_UNICODE ? FORM_UTF16 : gSearchKind == SEARCH_HEX ? FORM_HEX : FORM_OEM;
    matcherFromTerm(m, form, caseSensitive);
    return;
  }
  *m = TERMMATCHER{};
  m->bForm = FORM_LITERAL;
  m->fCase = caseSensitive;
  m->cb = length < int(sizeof m->ab) ? length : int(sizeof m->ab);
  memcpy(m->ab, literal, m->cb);
  BYTE b = m->ab[0];
  m->bFirstOther = (b >= 'A' && b <= 'Z') ? BYTE(b + 32) : (b >= 'a' && b <= 'z') ? BYTE(b - 32) : b;
  finishMatcher(m);
}

// PrepareSearch calls this first because it overwrites the matchers without freeing them. The
// pointers are set to null so that no expression is freed twice.
void ClearSearchMatchers() {
  for (int i = 0; i < gnTermMatchers; ++i) {
    FreeRegexMatcher(gaTermMatchers[i].pRegex);
    gaTermMatchers[i].pRegex = nullptr;
  }
  gnTermMatchers = 0;
}

// Compiles the pattern once for each kind it would be searched in and throws the code away,
// leaving the current search untouched. errorText must hold 160 bytes and is empty on success.
int CheckRegexPattern(const WCHAR* pattern, BYTE kind, int caseSensitive, char* errorText) {
  errorText[0] = 0;
  if (kind == SEARCH_HEX) {
    strcpy(errorText, "A regular expression cannot be a hex search");
    return 0;
  }
  BYTE kinds[3];
  int n = regexKinds(pattern, kind, kinds);
  for (int i = 0; i < n; ++i) {
    PCRE2BINDING* binding = kinds[i] == RX_UTF16 ? &gPcre16 : &gPcre8;
    void* code = CompileRegex(binding, pattern, caseSensitive, kinds[i], errorText, 160);
    if (!code) {
      // A compile that fails without giving a message gets a general one, so the caller always has
      // something to show.
      if (!errorText[0]) strcpy(errorText, "Regular expressions are not available");
      return 0;
    }
    binding->code_free(code);
  }
  return 1;
}

// Mode 2 is a regular expression, mode 1 an And/or expression and mode 0 one plain term. The old
// search is gone even when this returns 0. In mode 0 a result of 0 is also given for a good term
// with one form; gnTermMatchers is then 1, whereas an empty or overlong text leaves it at 0.
int PrepareSearch(const WCHAR* text, int mode) {
  ClearSearchMatchers();
  memset(&gSearchExpr, 0, sizeof gSearchExpr);
  int length = int(wcsnlen(text, SEARCH_TERM_CHARS));
  if (length == 0 || length >= SEARCH_TERM_CHARS) return 0;
  wcscpy(gszSearchText, text);
  if (mode == 2) {
    BYTE kinds[3];
    int n = gSearchKind == SEARCH_HEX ? 0 : regexKinds(text, gSearchKind, kinds);
    if (n == 0) return 0;
    PrepareSearchTerm(text);
    for (int i = 0; i < n; ++i) {
      TERMMATCHER* m = &gaTermMatchers[i];
      *m = TERMMATCHER{};
      m->bForm = FORM_REGEX;
      m->pRegex = CreateRegexMatcher(text, gfSearchCase, kinds[i]);
      // Counted before the check, so that ClearSearchMatchers also frees those made in earlier
      // rounds.
      gnTermMatchers = i + 1;
      if (!m->pRegex) {
        ClearSearchMatchers();
        return 0;
      }
    }
    gSearchExpr.nTerms = 1;
    wcscpy(gSearchExpr.aszTerms[0], text);
    // The list was zeroed above, so its one entry is term 0.
    gSearchExpr.nPostfix = 1;
    wcscpy(gszLastRegex, text);
    gbLastRegexKind = gSearchKind;
    gfLastWasRegex = 1;
    return 1;
  }
  gfLastWasRegex = 0;
  if (gSearchKind == SEARCH_HEX) {
    // Hex terms are accepted only through mode 1, even when there is just one.
    if (mode != 1 || !ParseSearchExpression(text)) return 0;
    for (int j = 0; j < gSearchExpr.nTerms; ++j) {
      PrepareSearchTerm(gSearchExpr.aszTerms[j]);
      // One bad term refuses the whole search; the count is set to 0 so that no half-built set is
      // used.
      if (!gSearchTerm.nHexBytes) {
        gnTermMatchers = 0;
        return 0;
      }
      matcherFromTerm(&gaTermMatchers[j], FORM_HEX, 1);
      gaTermMatchers[j].iTerm = j;
    }
    gnTermMatchers = gSearchExpr.nTerms;
    return 1;
  }
  if (mode == 1) {
    if (!ParseSearchExpression(text)) return 0;
  } else {
    gSearchExpr.nTerms = 1;
    wcscpy(gSearchExpr.aszTerms[0], text);
    gSearchExpr.nPostfix = 1;
  }
  BYTE forms[3];
  int sets = 0;
  if (gSearchKind != SEARCH_UNICODE) forms[sets++] = FORM_OEM;
  if (gSearchKind != SEARCH_TEXT) forms[sets++] = FORM_UTF16;
  // Text may be stored in either page, so characters of 128 and more add the UTF-8 form. "é" in a
  // text search gives two sets, "e" only one.
  if (gSearchKind != SEARCH_UNICODE && hasHighChar(text)) forms[sets++] = FORM_UTF8;
  int nTerms = gSearchExpr.nTerms;
  for (int s = 0; s < sets; ++s) {
    for (int j = 0; j < nTerms; ++j) {
      PrepareSearchTerm(gSearchExpr.aszTerms[j]);
      // Must stand between preparing the term and copying it, since the pieces were just computed
      // from the OEM bytes.
      if (forms[s] == FORM_UTF8) ComputeWildcardPieces(gSearchTerm.abUtf8, gSearchTerm.cbUtf8);
      TERMMATCHER* m = &gaTermMatchers[s * nTerms + j];
      matcherFromTerm(m, forms[s], gfSearchCase);
      m->iTerm = j;
    }
  }
  gnTermMatchers = sets * nTerms;
  // A plain term in one form: the prepared term serves alone.
  if (mode == 0) {
    // The loop may have left the pieces of gSearchTerm at UTF-8 offsets; preparing the term again
    // brings back the OEM ones.
    PrepareSearchTerm(text);
    return sets > 1 ? 1 : 0;
  }
  return 1;
}

// ---- Finding a term in a block ----

namespace {

// Compares the whole term, as the anchors only showed that two of its bytes fit. It reads cb bytes
// from p, which the caller must have available.
inline bool verifyAt(const TERMMATCHER* m, const BYTE* p) {
  if (!m->pFold) return memcmp(p, m->ab, m->cb) == 0;
  const BYTE* fold = m->pFold;
  for (int k = 0; k < m->cb; ++k)
    if (fold[p[k]] != m->abFold[k]) return false;
  return true;
}

}  // namespace


namespace {

// The scan for the first and the anchor byte.
bool findBytesInBlock(const TERMMATCHER* m, const BYTE* p, size_t length) {
  // Without this the subtraction below would wrap around for a block shorter than the term.
  if (length < size_t(m->cb)) return false;
  BYTEPAIRS pairs{{m->abFirstSet[0], m->abFirstSet[1]}, {m->abLastSet[0], m->abLastSet[1]}, size_t(m->iLast)};
  return FindBytePairs(pairs, p, 0, length - m->cb, !gfSearchPlainPath,
                       [m](const BYTE* at) { return verifyAt(m, at); }) != BYTEPAIRS_NONE;
}

// The first-character scan of terms with pieces or without an exact byte folding.
int findByFirstChar(TERMMATCHER* m, const BYTE* p, size_t length, size_t* carry) {
  const int unit = m->bForm == FORM_UTF16 ? 2 : 1;
  // Only the first piece must be there to begin with; the others are looked for further on.
  const int need = m->nPieces ? m->aPieces[0].wLength : m->cb;
  // Moves on by one byte even for UTF-16, so text that starts at an odd offset is found too.
  for (size_t pos = 0; pos < length; ++pos) {
    if (unit == 2) {
      if (pos + 1 >= length) {
        // A lone last byte may begin the first unit.
        if (p[pos] == BYTE(m->wFirst) || p[pos] == BYTE(m->wFirstOther)) *carry = 1;
        return 0;
      }
      WCHAR u = WCHAR(p[pos] | (p[pos + 1] << 8));
      if (u != m->wFirst && u != m->wFirstOther) continue;
    } else if (p[pos] != m->bFirst && p[pos] != m->bFirstOther) {
      continue;
    }
    // A candidate cut off by the end of the block asks for its bytes to be kept. In a block of 100
    // bytes, a 5-byte term starting at 97 gives a carry of 3. Stopping here is enough, because
    // later candidates lie within those bytes.
    if (pos + need > length) {
      *carry = length - pos;
      return 0;
    }
    if (m->pfnCompare(m, p + pos, 0, need) != 0) continue;
    if (!m->nPieces) return 1;
    bool reachedEnd = false;
    if (MatchWildcardPieces(m, p + pos, p + length, &reachedEnd)) return 1;
    // The end came before a later piece was found, so the tail is kept from the first piece on and
    // tried again with more data.
    if (reachedEnd) {
      *carry = length - pos;
      return 0;
    }
  }
  return 0;
}

// Pieces of one term must lie on one line, and a zero ends a line just as CR and LF do.
bool isLineEnd(const BYTE* p, int unit) {
  unsigned c = unit == 2 ? unsigned(p[0] | (p[1] << 8)) : p[0];
  return c == 0 || c == '\r' || c == '\n';
}

}  // namespace

// The caller has already compared piece 0 at this place. Each further piece is taken where it
// first fits, which leaves the most room for the next. "ab*cd" matches "abxxcd" and also "abcd",
// as a gap may be empty, but not when a line end lies between. reachedEnd tells a lack of data
// from a real mismatch.
int MatchWildcardPieces(const TERMMATCHER* m, const BYTE* at, const BYTE* end, bool* reachedEnd) {
  const int unit = m->bForm == FORM_UTF16 ? 2 : 1;
  const BYTE* pos = at + m->aPieces[0].wLength;
  *reachedEnd = false;
  for (int i = 1; i < m->nPieces; ++i) {
    const SEARCHPIECE& piece = m->aPieces[i];
    for (;;) {
      if (pos + piece.wLength > end) {
        *reachedEnd = true;
        return 0;
      }
      if (m->pfnCompare(m, pos, piece.wOffset, piece.wLength) == 0) break;
      // Checked only after the compare fails, so a piece that starts right here still counts.
      if (isLineEnd(pos, unit)) return 0;
      pos += unit;
    }
    pos += piece.wLength;
  }
  return 1;
}

// Returns whether the term is in the block. carry is the number of bytes at the end that the
// caller must put before the next block so that a match across the border is found. The matcher is
// changed by a regular expression, so one matcher serves one stream of blocks at a time.
int FindTermInBlock(TERMMATCHER* m, const BYTE* block, size_t length, int caseSensitive, int last, size_t* carry) {
  *carry = 0;
  if (m->pRegex) {
    size_t offset = 0, matched = 0, restart = 0;
    // The restart offset left by the previous call says where to go on in this block; one beyond
    // the block counts as 0.
    size_t start = m->cbRestart < length ? m->cbRestart : 0;
    int found = SearchRegexInBuffer(m->pRegex, block, length, start, last, &offset, &matched, carry, &restart);
    if (found == 1) {
      m->cbRestart = 0;
      return 1;
    }
    m->cbRestart = restart;
    return found;
  }
  if (m->cb <= 0) return 0;
  if (m->fFast) {
    if (findBytesInBlock(m, block, length)) return 1;
    // One byte less than the term is enough: a 5-byte term that crosses the border has at most 4
    // bytes in this block. Keeping 5 would read a full candidate twice.
    size_t keep = size_t(m->cb - 1);
    *carry = keep < length ? keep : length;
    return 0;
  }
  // Carried bytes are kept at most up to half a block, so that every block reads new data.
  int found = findByFirstChar(m, block, length, carry);
  if (*carry > length / 2) *carry = length / 2;
  return found;
}

// After a regular expression it returns 0, empties searchText and leaves out untouched, as there
// are no terms to save. searchText may be null, else it needs SEARCH_TERM_CHARS units.
int SaveSearchTerms(SEARCHEXPR* out, WCHAR* searchText) {
  if (gfLastWasRegex) {
    if (searchText) searchText[0] = 0;
    return 0;
  }
  *out = gSearchExpr;
  if (searchText) wcscpy(searchText, gszSearchText);
  return gSearchExpr.nTerms;
}

// The counterpart of SaveSearchTerms: it answers only when the latest search was a regular
// expression, and otherwise returns 0 with both outputs untouched.
int GetLastRegexSearch(WCHAR* pattern, BYTE* kind) {
  if (!gfLastWasRegex) return 0;
  wcscpy(pattern, gszLastRegex);
  *kind = gbLastRegexKind;
  return 1;
}
