#include "viewer/lexers.h"
#include "viewer/syntaxchars.h"

#include <cstdlib>
#include <cstring>

#include "ui/busy.h"

namespace {

constexpr ULONGLONG kAbortCheckEvery = 65536;

bool isWordUnit(WCHAR u) { return isAsciiAlnum(u) || u == u'_' || u >= 128; }
bool isBreak(WCHAR u) { return u == u'\r' || u == u'\n'; }

// Steps over a blank or a line break at `i` (a break begins a new line): true when it did.
bool skipSpace(WCHAR u, ULONGLONG& i, bool& lineStart) {
  if (u != u' ' && u != u'\t' && !isBreak(u)) return false;
  lineStart = lineStart || isBreak(u);
  ++i;
  return true;
}

bool matchNoCase(const WCHAR* text, ULONGLONG n, ULONGLONG at, const WCHAR* s) {
  for (; *s; ++s, ++at)
    if (at >= n || asciiLower(text[at]) != asciiLower(*s)) return false;
  return true;
}
bool matchExact(const WCHAR* text, ULONGLONG n, ULONGLONG at, const char* s) {
  for (; *s; ++s, ++at)
    if (at >= n || text[at] != WCHAR(*s)) return false;
  return true;
}
ULONGLONG lineEnd(const WCHAR* text, ULONGLONG n, ULONGLONG i) {
  while (i < n && !isBreak(text[i])) ++i;
  return i;
}
void fill(BYTE* codes, ULONGLONG start, ULONGLONG end, BYTE code) { memset(codes + start, code, end - start); }

// An operator unit gets its code and the brace marks.
void operatorUnit(const WCHAR* text, ULONGLONG i, BYTE code, BYTE* codes, BYTE* marks) {
  if (!vwIsOperatorChar(text[i])) return;
  codes[i] = code;
  if (text[i] == u'{') marks[i] = 1;
  else if (text[i] == u'}') marks[i] = 2;
}

// Time to look at the abort flag (the load runs busy, so Esc raises it).
bool aborted(ULONGLONG i, ULONGLONG* nextCheck) {
  if (i < *nextCheck) return false;
  *nextCheck = i + kAbortCheckEvery;
  return gfAbort != 0;
}

// A quoted literal from the quote at `i` as C writes it: a backslash escapes the next unit (and a
// CR LF pair), an unescaped line break ends it unclosed. The index after it.
ULONGLONG cLiteralEnd(const WCHAR* text, ULONGLONG n, ULONGLONG i) {
  const WCHAR quote = text[i];
  for (ULONGLONG j = i + 1; j < n;) {
    if (text[j] == u'\\') {
      j += j + 2 < n && text[j + 1] == u'\r' && text[j + 2] == u'\n' ? 3 : 2;
      continue;
    }
    if (isBreak(text[j])) return j;
    if (text[j] == quote) return j + 1;
    ++j;
  }
  return n;
}

}  // namespace

int vwIsOperatorChar(WCHAR u) { return u >= 1 && u < 128 && strchr("%^&*()-+=|{}[]:;<>,/?!.~", char(u)) != nullptr; }

ULONGLONG vwScanNumber(const WCHAR* text, ULONGLONG end, ULONGLONG start) {
  ULONGLONG i = start;
  while (i < end) {
    const WCHAR u = text[i];
    if (isAsciiAlnum(u) || u == u'_') ++i;
    else if ((u == u'\'' || u == u'.') && i + 1 < end && isAsciiAlnum(text[i + 1])) ++i;
    else if ((u == u'+' || u == u'-') && i > start && strchr("eEpP", char(text[i - 1])) && i + 1 < end &&
             isAsciiDigit(text[i + 1]))
      ++i;
    else break;
  }
  return i;
}

void vwFillStyle(const WCHAR* text, ULONGLONG start, ULONGLONG end, BYTE code, BYTE* codes, BYTE* marks) {
  fill(codes, start, end, code);
  if (end <= start + 1) return;
  for (ULONGLONG i = start; i < end; ++i)
    if (text[i] == u'\n') {
      marks[start] = 1;
      marks[end - 1] = 2;
      return;
    }
}

BYTE vwKeywordCode(const STYLESET* set, const WCHAR* text, ULONGLONG start, ULONGLONG end) {
  if (end - start >= 128) return 0;
  for (int k = 0; k < kKeywordClasses; ++k)
    if (set->keywordStyle[k] != kNoStyle && vwIsKeyword(&set->keywords[k], text, start, end)) return BYTE(SC_KEYWORD + k);
  return 0;
}

void vwLexGeneric(const LANGDEF* lang, const STYLESET* set, const WCHAR* text, ULONGLONG n, BYTE* codes, BYTE* marks) {
  const WCHAR* cl = lang->commentLine;
  const WCHAR* cs = lang->commentStart;
  const WCHAR* ce = lang->commentEnd;
  const ULONGLONG clLength = std::char_traits<char16_t>::length(cl);
  const ULONGLONG csLength = std::char_traits<char16_t>::length(cs);
  const ULONGLONG ceLength = std::char_traits<char16_t>::length(ce);
  const bool lineStartOnly = isAsciiLetter(cl[0]) || (cl[0] == u'*' && !cl[1]);
  const bool needsBoundary = clLength && isAsciiLetter(cl[clLength - 1]);
  const bool singleQuotes = cl[0] != u'\'' && cs[0] != u'\'';
  // Where a failed string scan of each quote kind reached its line end: quotes of that kind before
  // it cannot close a string either, so they are not scanned again.
  ULONGLONG failedUpTo[2] = {0, 0};
  bool lineStart = true;
  ULONGLONG nextCheck = 0;
  for (ULONGLONG i = 0; i < n;) {
    if (aborted(i, &nextCheck)) return;
    const WCHAR u = text[i];
    if (skipSpace(u, i, lineStart)) continue;
    const bool wasLineStart = lineStart;
    lineStart = false;
    if (clLength && (wasLineStart || !lineStartOnly) && matchNoCase(text, n, i, cl)) {
      const ULONGLONG after = i + clLength;
      if (!needsBoundary || after == n || (text[after] < 128 && !isAsciiAlnum(text[after]) && text[after] != u'_')) {
        const ULONGLONG e = lineEnd(text, n, i);
        fill(codes, i, e, SC_LINE_COMMENT);
        i = e;
        continue;
      }
    }
    if (csLength && matchNoCase(text, n, i, cs)) {
      ULONGLONG e = n;
      for (ULONGLONG j = i + csLength; j < n; ++j)
        if (matchNoCase(text, n, j, ce)) {
          e = j + ceLength;
          break;
        }
      vwFillStyle(text, i, e, SC_COMMENT, codes, marks);
      i = e;
      continue;
    }
    if (u == u'"' || (u == u'\'' && singleQuotes)) {
      const int kind = u == u'"' ? 0 : 1;
      if (i >= failedUpTo[kind]) {
        ULONGLONG j = i + 1;
        while (j < n && !isBreak(text[j]) && text[j] != u) j += text[j] == u'\\' && j + 1 < n && !isBreak(text[j + 1]) ? 2 : 1;
        if (j < n && text[j] == u) {
          fill(codes, i, j + 1, kind == 0 ? SC_STRING : SC_CHARACTER);
          i = j + 1;
          continue;
        }
        failedUpTo[kind] = j;
      }
    }
    if (isAsciiDigit(u) && (i == 0 || !isWordUnit(text[i - 1]))) {
      const ULONGLONG e = vwScanNumber(text, n, i);
      fill(codes, i, e, SC_NUMBER);
      i = e;
      continue;
    }
    if (u < 128 && !isAsciiAlnum(u) && u != u'_') {
      operatorUnit(text, i, SC_OPERATOR, codes, marks);
      ++i;
      continue;
    }
    ULONGLONG e = i;
    while (e < n && isWordUnit(text[e])) ++e;
    fill(codes, i, e, vwKeywordCode(set, text, i, e));
    i = e;
  }
}

namespace {

// What the C-family lexer reads and writes, and the forms the language knows.
struct CLexer {
  const WCHAR* text;
  ULONGLONG n;
  BYTE* codes;
  BYTE* marks;
  const STYLESET* set;
  bool preprocessor;  // the style set colours directives
  bool templates;     // backquoted template strings (JavaScript, TypeScript, Go)
  bool csharp;        // verbatim, interpolated and raw strings of C#
  bool rawStrings;    // R"delimiter(...)delimiter" of C++
  bool goEscapes;     // Go's backquoted strings take no escapes
};

// The language's forms read from its name and style set.
CLexer cLexerFor(const LANGDEF* lang, const STYLESET* set, const WCHAR* text, ULONGLONG n, BYTE* codes, BYTE* marks) {
  const WCHAR* name = lang->name;
  return {text,
          n,
          codes,
          marks,
          set,
          set->categoryStyle[11] != kNoStyle,
          vwInNameList(u" javascript javascript.js typescript go ", name) != 0,
          asciiLower(name[0]) == u'c' && asciiLower(name[1]) == u's' && !name[2],
          vwInNameList(u" cpp objc ", name) != 0,
          asciiLower(name[0]) == u'g'};
}

bool isCWordUnit(WCHAR u) { return isWordUnit(u) || u == u'$'; }

// A directive from '#' to its line end (a backslash before the break continues it), or to a
// comment on its line.
ULONGLONG cDirective(const CLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  ULONGLONG e = i;
  while (e < n) {
    if (text[e] == u'\\' && e + 1 < n && isBreak(text[e + 1])) {
      e += text[e + 1] == u'\r' && e + 2 < n && text[e + 2] == u'\n' ? 3 : 2;
      continue;
    }
    if (isBreak(text[e]) || (text[e] == u'/' && e + 1 < n && (text[e + 1] == u'/' || text[e + 1] == u'*'))) break;
    ++e;
  }
  fill(x.codes, i, e, SC_PREPROCESSOR);
  return e;
}

// A line comment from "//": "///" and "//!" make a doc comment, "////" does not.
ULONGLONG cLineComment(const CLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  const ULONGLONG e = lineEnd(text, n, i);
  const WCHAR u2 = i + 2 < n ? text[i + 2] : 0, u3 = i + 3 < n ? text[i + 3] : 0;
  fill(x.codes, i, e, u2 == u'!' || (u2 == u'/' && u3 != u'/') ? SC_LINE_DOC_COMMENT : SC_LINE_COMMENT);
  return e;
}

// The doc keywords ('@' or a backslash before a letter, not inside a word) of the doc comment
// from `i` to `e`.
void cDocKeywords(const CLexer& x, ULONGLONG i, ULONGLONG e) {
  const WCHAR* text = x.text;
  for (ULONGLONG j = i + 3; j + 2 < e;) {
    if ((text[j] == u'@' || text[j] == u'\\') && !isAsciiAlnum(text[j - 1]) && isAsciiLetter(text[j + 1])) {
      ULONGLONG k = j + 1;
      while (k < e && isAsciiAlnum(text[k])) ++k;
      fill(x.codes, j, k, SC_DOC_KEYWORD);
      j = k;
    } else {
      ++j;
    }
  }
}

// A block comment from "/*" to "*/" (or the end): "/**" and "/*!" make a doc comment, whose
// keywords get their own style.
ULONGLONG cBlockComment(const CLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  ULONGLONG e = n;
  for (ULONGLONG j = i + 2; j + 1 < n; ++j)
    if (text[j] == u'*' && text[j + 1] == u'/') {
      e = j + 2;
      break;
    }
  const WCHAR u2 = i + 2 < n ? text[i + 2] : 0, u3 = i + 3 < n ? text[i + 3] : 0;
  const bool doc = u2 == u'!' || (u2 == u'*' && u3 != u'/');
  vwFillStyle(text, i, e, doc ? SC_DOC_COMMENT : SC_COMMENT, x.codes, x.marks);
  if (doc && e - i > 4) cDocKeywords(x, i, e);
  return e;
}

// The end of a C# verbatim string whose opening quote is at `q`: a doubled quote stays inside.
ULONGLONG csVerbatimEnd(const CLexer& x, ULONGLONG q) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  for (ULONGLONG j = q + 1; j < n; ++j) {
    if (text[j] != u'"') continue;
    if (j + 1 < n && text[j + 1] == u'"') {
      ++j;
      continue;
    }
    return j + 1;
  }
  return n;
}

// A C# string after '@' or '$' (or both): verbatim with '@', else an interpolated literal; `i`
// when no quote follows the prefix.
ULONGLONG csPrefixedString(const CLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  const WCHAR u = text[i], u1 = i + 1 < n ? text[i + 1] : 0;
  ULONGLONG q = i + 1;
  if ((u1 == u'@' || u1 == u'$') && u1 != u) ++q;
  if (q >= n || text[q] != u'"') return i;
  if (u == u'@' || (q == i + 2 && u1 == u'@')) {
    const ULONGLONG e = csVerbatimEnd(x, q);
    vwFillStyle(text, i, e, SC_VERBATIM, x.codes, x.marks);
    return e;
  }
  const ULONGLONG e = cLiteralEnd(text, n, q);
  fill(x.codes, i, e, SC_STRING);
  return e;
}

// A C# raw string from three quotes to the next three (or the end).
ULONGLONG csRawString(const CLexer& x, ULONGLONG i) {
  ULONGLONG e = x.n;
  for (ULONGLONG j = i + 3; j + 2 < x.n; ++j)
    if (matchExact(x.text, x.n, j, "\"\"\"")) {
      e = j + 3;
      break;
    }
  vwFillStyle(x.text, i, e, SC_VERBATIM, x.codes, x.marks);
  return e;
}

// A string or character literal from its quote.
ULONGLONG cQuoted(const CLexer& x, ULONGLONG i) {
  const ULONGLONG e = cLiteralEnd(x.text, x.n, i);
  fill(x.codes, i, e, x.text[i] == u'"' ? SC_STRING : SC_CHARACTER);
  return e;
}

// A backquoted template string (a backslash escapes the next unit, except in Go).
ULONGLONG cTemplate(const CLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  ULONGLONG e = n;
  for (ULONGLONG j = i + 1; j < n; ++j) {
    if (text[j] == u'\\' && !x.goEscapes) {
      ++j;
      continue;
    }
    if (text[j] == u'`') {
      e = j + 1;
      break;
    }
  }
  vwFillStyle(text, i, e, SC_RAW_STRING, x.codes, x.marks);
  return e;
}

// A C++ raw string R"delimiter(...)delimiter" whose quote is at `quote` (the word from `i` ends
// there in R); `i` when no '(' follows a delimiter of at most 16 units on the line.
ULONGLONG cRawString(const CLexer& x, ULONGLONG i, ULONGLONG quote) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  ULONGLONG k = quote + 1;
  while (k < n && text[k] != u'(' && text[k] != u'\n' && k - (quote + 1) < 16) ++k;
  if (k >= n || text[k] != u'(') return i;
  const ULONGLONG delimiter = quote + 1, delimiterLength = k - delimiter;
  ULONGLONG end = n;
  for (ULONGLONG j = k + 1; j + delimiterLength + 1 < n; ++j) {
    if (text[j] != u')' || text[j + delimiterLength + 1] != u'"') continue;
    if (memcmp(text + j + 1, text + delimiter, delimiterLength * sizeof(WCHAR)) == 0) {
      end = j + delimiterLength + 2;
      break;
    }
  }
  vwFillStyle(text, i, end, SC_RAW_STRING, x.codes, x.marks);
  return end;
}

// A literal whose word prefix (from `i` to the quote at `quote`) is a raw string's R or an
// encoding prefix (L, u, U, u8); `i` when the word is no such prefix.
ULONGLONG cPrefixedLiteral(const CLexer& x, ULONGLONG i, ULONGLONG quote) {
  const WCHAR* text = x.text;
  if (x.rawStrings && text[quote] == u'"' && text[quote - 1] == u'R' && quote - i <= 3) {
    const ULONGLONG end = cRawString(x, i, quote);
    if (end != i) return end;
  }
  if (quote - i > 2 || (text[i] != u'L' && text[i] != u'u' && text[i] != u'U' && text[i] != u'8')) return i;
  const ULONGLONG end = cLiteralEnd(text, x.n, quote);
  fill(x.codes, i, end, text[quote] == u'"' ? SC_STRING : SC_CHARACTER);
  return end;
}

// A word: a literal when it prefixes a quote, else a keyword or nothing.
ULONGLONG cWord(const CLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  ULONGLONG e = i;
  while (e < n && isCWordUnit(text[e])) ++e;
  if (e < n && (text[e] == u'"' || text[e] == u'\'')) {
    const ULONGLONG end = cPrefixedLiteral(x, i, e);
    if (end != i) return end;
  }
  fill(x.codes, i, e, vwKeywordCode(x.set, text, i, e));
  return e;
}

// The token at `i` (not a blank) styled; the index after it.
ULONGLONG cToken(const CLexer& x, ULONGLONG i, bool lineStart) {
  const WCHAR u = x.text[i];
  const WCHAR u1 = i + 1 < x.n ? x.text[i + 1] : 0;
  if (u == u'#' && lineStart && x.preprocessor) return cDirective(x, i);
  if (u == u'/' && u1 == u'/') return cLineComment(x, i);
  if (u == u'/' && u1 == u'*') return cBlockComment(x, i);
  if (x.csharp && (u == u'@' || u == u'$')) {
    const ULONGLONG e = csPrefixedString(x, i);
    if (e != i) return e;
  }
  if (x.csharp && matchExact(x.text, x.n, i, "\"\"\"")) return csRawString(x, i);
  if (u == u'"' || u == u'\'') return cQuoted(x, i);
  if (u == u'`' && x.templates) return cTemplate(x, i);
  if (isAsciiDigit(u) || (u == u'.' && isAsciiDigit(u1))) {
    const ULONGLONG e = vwScanNumber(x.text, x.n, i);
    fill(x.codes, i, e, SC_NUMBER);
    return e;
  }
  if (u < 128 && !isAsciiAlnum(u) && u != u'$' && u != u'_') {
    operatorUnit(x.text, i, SC_OPERATOR, x.codes, x.marks);
    return i + 1;
  }
  return cWord(x, i);
}

}  // namespace

void vwLexCFamily(const LANGDEF* lang, const STYLESET* set, const WCHAR* text, ULONGLONG n, BYTE* codes, BYTE* marks) {
  const CLexer x = cLexerFor(lang, set, text, n, codes, marks);
  bool lineStart = true;
  ULONGLONG nextCheck = 0;
  for (ULONGLONG i = 0; i < n;) {
    if (aborted(i, &nextCheck)) return;
    if (skipSpace(text[i], i, lineStart)) continue;
    const bool wasLineStart = lineStart;
    lineStart = false;
    i = cToken(x, i, wasLineStart);
  }
}

namespace {

// PowerShell's style ids of the styler file.
enum : BYTE {
  PS_COMMENT = 1, PS_STRING, PS_CHARACTER, PS_NUMBER, PS_VARIABLE, PS_OPERATOR, PS_IDENTIFIER, PS_KEYWORD,
  PS_CMDLET, PS_ALIAS, PS_FUNCTION, PS_USER, PS_BLOCK_COMMENT, PS_HERE_DOUBLE, PS_HERE_SINGLE, PS_HELP
};

// What the PowerShell lexer reads and writes.
struct PsLexer {
  const WCHAR* text;
  ULONGLONG n;
  BYTE* codes;
  BYTE* marks;
  const STYLESET* set;
};

bool isPsBlank(WCHAR u) { return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n'; }
bool isPsWordUnit(WCHAR u) { return isWordUnit(u) || u == u'-'; }
bool isPsSpace(WCHAR u) { return u == u' ' || u == u'\t'; }

// A block from `start` to `end` in `style`, marked as one fold whatever lines it spans.
void psBlock(const PsLexer& x, ULONGLONG start, ULONGLONG end, BYTE style) {
  fill(x.codes, start, end, style);
  x.marks[start] = 1;
  x.marks[end - 1] = 2;
}

// A double-quoted string (a backquote escapes the next unit); it may span lines.
ULONGLONG psDoubleQuoted(const PsLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  ULONGLONG e = n;
  for (ULONGLONG j = i + 1; j < n; ++j) {
    if (text[j] == u'`') {
      ++j;
      continue;
    }
    if (text[j] == u'"') {
      e = j + 1;
      break;
    }
  }
  fill(x.codes, i, e, PS_STRING);
  return e;
}

// A single-quoted string: a doubled quote stays inside.
ULONGLONG psSingleQuoted(const PsLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  ULONGLONG e = n;
  for (ULONGLONG j = i + 1; j < n; ++j) {
    if (text[j] != u'\'') continue;
    if (j + 1 < n && text[j + 1] == u'\'') {
      ++j;
      continue;
    }
    e = j + 1;
    break;
  }
  fill(x.codes, i, e, PS_CHARACTER);
  return e;
}

// A variable from '$': braced ${...} up to its line's end, an automatic one of one sign ($$, $?,
// $^), or a name that may hold a scope (a colon before a letter).
ULONGLONG psVariable(const PsLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  const WCHAR u1 = i + 1 < n ? text[i + 1] : 0;
  ULONGLONG e;
  if (u1 == u'{') {
    e = i + 2;
    while (e < n && text[e] != u'}' && text[e] != u'\n') ++e;
    if (e < n && text[e] == u'}') ++e;
  } else if (u1 == u'$' || u1 == u'?' || u1 == u'^') {
    e = i + 2;
  } else {
    e = i + 1;
    while (e < n && (isWordUnit(text[e]) || (text[e] == u':' && e + 1 < n && isAsciiLetter(text[e + 1])))) ++e;
  }
  fill(x.codes, i, e, PS_VARIABLE);
  return e;
}

// A block comment from "<#" to "#>" (or the end); its help keywords (.NAME at its start or after
// a blank, of keyword class 5) get their own style.
ULONGLONG psBlockComment(const PsLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  ULONGLONG e = n;
  for (ULONGLONG j = i + 2; j + 1 < n; ++j)
    if (text[j] == u'#' && text[j + 1] == u'>') {
      e = j + 2;
      break;
    }
  psBlock(x, i, e, PS_BLOCK_COMMENT);
  for (ULONGLONG j = i + 2; j + 1 < e; ++j) {
    if (text[j] != u'.' || !isAsciiLetter(text[j + 1]) || !(j == i + 2 || isPsBlank(text[j - 1]))) continue;
    ULONGLONG k = j + 1;
    while (k < e && isAsciiAlnum(text[k])) ++k;
    if (vwIsKeyword(&x.set->keywords[5], text, j + 1, k)) fill(x.codes, j, k, PS_HELP);
    j = k - 1;
  }
  return e;
}

// A here-string from @" or @' (nothing but blanks after it on its line) to the line that starts,
// after blanks, with the closing quote and '@' (or the end); `i` when text follows the opening.
ULONGLONG psHereString(const PsLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  const WCHAR quote = text[i + 1];
  ULONGLONG k = i + 2;
  while (k < n && isPsSpace(text[k])) ++k;
  if (k >= n || !isBreak(text[k])) return i;
  ULONGLONG e = n;
  for (ULONGLONG line = lineEnd(text, n, k); line < n;) {
    ULONGLONG s = line;
    while (s < n && isBreak(text[s])) ++s;
    ULONGLONG b = s;
    while (b < n && isPsSpace(text[b])) ++b;
    if (b + 1 < n && text[b] == quote && text[b + 1] == u'@') {
      e = b + 2;
      break;
    }
    line = lineEnd(text, n, b);
  }
  psBlock(x, i, e, quote == u'"' ? PS_HERE_DOUBLE : PS_HERE_SINGLE);
  return e;
}

// A number: digits, letters (hex, suffixes) and dots before digits.
ULONGLONG psNumber(const PsLexer& x, ULONGLONG i) {
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  ULONGLONG e = i + 1;
  while (e < n && (isAsciiAlnum(text[e]) || (text[e] == u'.' && e + 1 < n && isAsciiDigit(text[e + 1])))) ++e;
  fill(x.codes, i, e, PS_NUMBER);
  return e;
}

// A word (hyphens included): the style of the first keyword class that lists it, else an
// identifier.
ULONGLONG psWord(const PsLexer& x, ULONGLONG i) {
  static constexpr BYTE kClassStyle[5] = {PS_KEYWORD, PS_CMDLET, PS_ALIAS, PS_FUNCTION, PS_USER};
  const WCHAR* text = x.text;
  const ULONGLONG n = x.n;
  ULONGLONG e = i + 1;
  while (e < n && isPsWordUnit(text[e])) ++e;
  BYTE style = PS_IDENTIFIER;
  for (int k = 0; k < 5; ++k)
    if (vwIsKeyword(&x.set->keywords[k], text, i, e)) {
      style = kClassStyle[k];
      break;
    }
  fill(x.codes, i, e, style);
  return e;
}

// The token at `i` styled; the index after it.
ULONGLONG psToken(const PsLexer& x, ULONGLONG i) {
  const WCHAR u = x.text[i];
  const WCHAR u1 = i + 1 < x.n ? x.text[i + 1] : 0;
  if (u == u'"') return psDoubleQuoted(x, i);
  if (u == u'#') {
    const ULONGLONG e = lineEnd(x.text, x.n, i);
    fill(x.codes, i, e, PS_COMMENT);
    return e;
  }
  if (u == u'$') return psVariable(x, i);
  if (u == u'\'') return psSingleQuoted(x, i);
  if (u == u'<' && u1 == u'#') return psBlockComment(x, i);
  if (u == u'@' && (u1 == u'"' || u1 == u'\'')) {
    const ULONGLONG e = psHereString(x, i);
    if (e != i) return e;
  }
  if (isAsciiDigit(u) || (u == u'.' && isAsciiDigit(u1))) return psNumber(x, i);
  if (u < 128 && !isAsciiLetter(u) && u != u'_' && !(u == u'-' && isAsciiLetter(u1))) {
    operatorUnit(x.text, i, PS_OPERATOR, x.codes, x.marks);
    return i + 1;
  }
  return psWord(x, i);
}

}  // namespace

void vwLexPowerShell(const LANGDEF*, const STYLESET* set, const WCHAR* text, ULONGLONG n, BYTE* codes, BYTE* marks) {
  const PsLexer x{text, n, codes, marks, set};
  ULONGLONG nextCheck = 0;
  for (ULONGLONG i = 0; i < n;) {
    if (aborted(i, &nextCheck)) return;
    i = psToken(x, i);
  }
}

BYTE* vwColorCode(const WCHAR* text, ULONGLONG n, BYTE** marksOut) {
  *marksOut = nullptr;
  LANGDEF* lang = vwLanguageByExtension();
  if (!lang) return nullptr;
  const int kind = vwIsDarkBackground();
  if (!lang->styleSetTried[kind]) lang->styleSets[kind] = vwLoadStyleSet(lang, kind);
  const STYLESET* set = lang->styleSets[kind];
  if (!set) return nullptr;
  auto* codes = static_cast<BYTE*>(calloc(n + 1, 1));
  auto* marks = static_cast<BYTE*>(calloc(n + 1, 1));
  if (!codes || !marks) {
    free(codes);
    free(marks);
    return nullptr;
  }
  lang->lexer(lang, set, text, n, codes, marks);
  if (gfAbort) {
    free(codes);
    free(marks);
    return nullptr;
  }
  gSyntaxDefs.styleSet = const_cast<STYLESET*>(set);
  for (int& d : gSyntaxDefs.slotDefined) d = 0;
  BYTE slotOf[256];
  const STYLEDEF& def = set->styles[set->defaultStyle];
  for (int s = 0; s < 256; ++s) {
    const STYLEDEF& style = set->styles[s];
    slotOf[s] = 0;
    if (s == set->defaultStyle || !style.defined ||
        (def.defined && style.rgbFore == def.rgbFore && style.bold == def.bold))
      continue;
    auto holds = [&](int slot) {
      return gSyntaxDefs.slotDefined[slot] && gSyntaxDefs.slotRgb[slot] == style.rgbFore && gSyntaxDefs.slotBold[slot] == style.bold;
    };
    int found = holds(15) ? 15 : 0;
    for (int slot = 14; !found && slot >= 1; --slot)
      if (slot != 8 && holds(slot)) found = slot;
    for (int slot = 1; !found && slot <= 15; ++slot)
      if (slot != 8 && !gSyntaxDefs.slotDefined[slot]) {
        gSyntaxDefs.slotDefined[slot] = 1;
        gSyntaxDefs.slotRgb[slot] = style.rgbFore;
        gSyntaxDefs.slotBold[slot] = style.bold;
        found = slot;
      }
    slotOf[s] = BYTE(found);
  }
  for (ULONGLONG i = 0; i < n; ++i) {
    const BYTE code = codes[i];
    BYTE id;
    if (code < 200) id = code;
    else if (code <= 212) id = set->categoryStyle[code - 200];
    else if (code < 230) id = set->keywordStyle[code - 213];
    else id = kNoStyle;
    codes[i] = id == kNoStyle ? 0 : slotOf[id];
  }
  codes[n] = 0;
  *marksOut = marks;
  return codes;
}
