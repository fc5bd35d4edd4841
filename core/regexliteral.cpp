// Reading a pattern for what the block search can use before the library runs: the longest run
// of plain characters every match must hold, and whether a match stays within one line.
//
// The reader knows a plain subset of the syntax (literal characters, escaped punctuation, the
// classes \d \w \h \S, character classes, groups and lookarounds, the i option, back references
// by one digit, counted and open repeats). Anything else (\s, \R, \x.., \p.., \Q, the s, m and x
// options, verbs, conditionals, \z, \G, a newline written in the pattern) gives nothing, so the
// search falls back to matching whole blocks.
#include <algorithm>
#include <string>
#include <vector>

#include "core/regex.h"

namespace {

bool isNewline(WCHAR c) { return c == '\n' || c == '\r'; }
bool isDigit(WCHAR c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(WCHAR c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

enum class Atom { Char, Other, Newlines, Unknown };

struct Escape {
  Atom atom;
  WCHAR ch;  // the character of Atom::Char
};

// The escape after a backslash at p (one character long in every form this reader accepts).
Escape readEscape(const WCHAR* p, bool inClass) {
  WCHAR c = p[0];
  if (c == 0) return {Atom::Unknown, 0};
  if (c >= 128 || (!isDigit(c) && !isAsciiLetter(c))) return {Atom::Char, c};
  switch (c) {
    case 'd': case 'w': case 'S': case 'h': return {Atom::Other, 0};
    case 't': return {Atom::Char, 9};
    case 'n': return {Atom::Char, 10};
    case 'f': return {Atom::Char, 12};
    case 'r': return {Atom::Char, 13};
    case 'e': return {Atom::Char, 27};
    case 'a': return {Atom::Char, 7};
    case 's': case 'v': return {Atom::Newlines, 0};
    case 'b': return inClass ? Escape{Atom::Char, 8} : Escape{Atom::Other, 0};
    case 'B': case 'A': case 'K': return {inClass ? Atom::Unknown : Atom::Other, 0};
    default: break;
  }
  // \1 to \9 alone are back references: they repeat what a group of this pattern matched.
  if (!inClass && c >= '1' && c <= '9' && !isDigit(p[1])) return {Atom::Other, 0};
  return {Atom::Unknown, 0};
}

// A character class from just after its '['; p is left after its ']'. Unknown when the class may
// hold CR or LF (or the reader cannot tell).
Atom readClass(const WCHAR*& p) {
  bool negated = *p == '^';
  if (negated) ++p;
  bool cr = false, lf = false;
  auto take = [&](WCHAR low, WCHAR high) {
    lf |= low <= '\n' && '\n' <= high;
    cr |= low <= '\r' && '\r' <= high;
  };
  for (bool first = true;; first = false) {
    WCHAR c = *p;
    if (c == 0) return Atom::Unknown;
    if (c == ']' && !first) {
      ++p;
      break;
    }
    if (c == '[' && p[1] == ':') {
      const WCHAR* end = p + 2;
      while (*end && !(end[0] == ':' && end[1] == ']')) ++end;
      if (!*end) return Atom::Unknown;
      std::u16string name(p + 2, end);
      p = end + 2;
      static const char16_t* const kNoNewline[] = {u"alpha", u"digit", u"alnum", u"upper", u"lower", u"punct",
                                                   u"xdigit", u"word", u"blank", u"graph", u"print"};
      bool known = false;
      for (const char16_t* n : kNoNewline) known |= name == n;
      if (name == u"space" || name == u"cntrl" || name == u"ascii")
        cr = lf = true;
      else if (!known)
        return Atom::Unknown;
      continue;
    }
    WCHAR low;
    if (c == '\\') {
      Escape e = readEscape(p + 1, true);
      if (e.atom == Atom::Unknown) return Atom::Unknown;
      p += 2;
      if (e.atom == Atom::Newlines) cr = lf = true;
      if (e.atom != Atom::Char) continue;
      low = e.ch;
    } else {
      low = c;
      ++p;
    }
    WCHAR high = low;
    if (p[0] == '-' && p[1] != ']' && p[1] != 0) {
      if (p[1] == '\\') {
        Escape e = readEscape(p + 2, true);
        if (e.atom != Atom::Char) return Atom::Unknown;
        high = e.ch;
        p += 3;
      } else if (p[1] == '[') {
        return Atom::Unknown;
      } else {
        high = p[1];
        p += 2;
      }
    }
    take(low, high);
  }
  if (negated) return cr && lf ? Atom::Other : Atom::Unknown;
  return cr || lf ? Atom::Unknown : Atom::Other;
}

// A repeat after an atom at p: its least count (-1 when there is none); p is left after it.
// A brace that is not a plain count gives -2 (versions of the library read such braces apart).
int readRepeat(const WCHAR*& p) {
  int least;
  if (*p == '*' || *p == '?') {
    least = 0;
    ++p;
  } else if (*p == '+') {
    least = 1;
    ++p;
  } else if (*p == '{') {
    const WCHAR* q = p + 1;
    if (!isDigit(*q)) return -2;
    least = 0;
    while (isDigit(*q)) least = std::min(least * 10 + (*q++ - '0'), 65535);
    if (*q == ',') {
      ++q;
      while (isDigit(*q)) ++q;
    }
    if (*q != '}') return -2;
    p = q + 1;
  } else {
    return -1;
  }
  if (*p == '+' || *p == '?') ++p;  // possessive or lazy
  return least;
}

}  // namespace

REGEXLITERAL ReadRegexLiteral(const WCHAR* pattern, int caseSensitive, BYTE kind) {
  REGEXLITERAL none{};
  // The library gets an OEM pattern through the code page, which may give a character outside
  // ASCII another meaning: such a pattern is not read.
  if (kind == RX_OEM)
    for (const WCHAR* p = pattern; *p; ++p)
      if (*p >= 128) return none;
  std::vector<std::u16string> runs(1);
  int depth = 0;
  bool alternatives = false, options = false;
  for (const WCHAR* p = pattern; *p;) {
    WCHAR c = *p;
    Atom atom = Atom::Other;
    WCHAR ch = 0;
    if (c == '\\') {
      Escape e = readEscape(p + 1, false);
      atom = e.atom;
      ch = e.ch;
      p += 2;
    } else if (c == '[') {
      ++p;
      atom = readClass(p);
    } else if (c == '(') {
      const WCHAR* q = p + 1;
      if (*q == '*') return none;
      if (*q == '?') {
        ++q;
        if (*q == ':' || *q == '=' || *q == '!' || *q == '>' || *q == '|') {
          ++q;
        } else if (*q == '<' && (q[1] == '=' || q[1] == '!')) {
          q += 2;
        } else if (*q == '<' || *q == '\'' || (*q == 'P' && q[1] == '<')) {
          WCHAR close = *q == '\'' ? '\'' : '>';
          ++q;
          while (*q && *q != close) ++q;
          if (!*q) return none;
          ++q;
        } else {
          while (*q == 'i' || *q == '-') ++q;
          if (*q != ')' && *q != ':') return none;
          options = true;
          if (*q == ')') {  // a setting for the rest of the group, not a group
            p = q + 1;
            runs.emplace_back();
            continue;
          }
          ++q;
        }
      }
      ++depth;
      p = q;
      runs.emplace_back();
      continue;
    } else if (c == ')') {
      if (--depth < 0) return none;
      ++p;
    } else if (c == '|') {
      alternatives |= depth == 0;
      ++p;
      runs.emplace_back();
      continue;
    } else if (c == '*' || c == '+' || c == '?' || c == '{') {
      return none;  // a repeat of nothing, or a brace the library may read either way
    } else if (c == '^' || c == '$' || c == '.') {
      ++p;
    } else {
      atom = Atom::Char;
      ch = c;
      ++p;
    }
    if (atom == Atom::Unknown || atom == Atom::Newlines || (atom == Atom::Char && isNewline(ch))) return none;
    bool inRun = atom == Atom::Char && depth == 0;
    if (inRun) runs.back() += ch;
    int least = readRepeat(p);
    if (least == -2) return none;
    if (least == -1 && inRun) continue;
    if (least == 0 && inRun) runs.back().pop_back();
    runs.emplace_back();
  }
  REGEXLITERAL r{};
  r.fOneLine = 1;
  if (alternatives || depth != 0) return r;
  r.fFold = !caseSensitive || options;
  // Without case, UTF kinds match some ASCII letters to other characters too (k to the Kelvin
  // sign): their runs are cut at letters.
  bool lettersCut = r.fFold && (kind == RX_UTF8 || kind == RX_UTF16);
  std::u16string best;
  for (const std::u16string& run : runs) {
    std::u16string piece;
    for (size_t i = 0; i <= run.size(); ++i) {
      WCHAR c = i < run.size() ? run[i] : 0;
      if (c && c < 128 && !(lettersCut && isAsciiLetter(c))) {
        piece += c;
        continue;
      }
      if (piece.size() > best.size()) best = piece;
      piece.clear();
    }
  }
  r.cb = BYTE(std::min(best.size(), sizeof(r.ab)));
  for (size_t i = 0; i < r.cb; ++i) r.ab[i] = BYTE(best[i]);
  return r;
}
