// Wildcard matching.
#include "core/wildcard.h"

#include <vector>

#include "core/options.h"
#include "platform/wstr.h"

namespace {

WCHAR foldWildChar(WCHAR c) { return towlower(c); }

// A star tries the rest of the pattern at every later name position, and the rest may hold more
// stars: the outcome of each (pattern position after a star, name position) pair is remembered,
// so a match takes time in proportion to the name's length times the pattern's, not exponential
// in the number of stars.
struct Match {
  const WCHAR* name;
  const WCHAR* end;  // the end of the part of the name that is matched
  DWORD flags;
  bool exactTrailingQuestion;
  size_t nameLength;
  // One row per pattern position a star continues at: 0 unknown, 1 no match, 2 match.
  struct Row {
    const WCHAR* pattern;
    std::vector<signed char> outcome;
  };
  mutable std::vector<Row> rows;

  bool has(DWORD bit) const { return (flags & bit) != 0; }
  bool run(const WCHAR* p, const WCHAR* n) const;
  bool runAfterStar(const WCHAR* p, const WCHAR* n) const;
  bool star(const WCHAR* p, const WCHAR* n) const;
  bool set(const WCHAR*& p, WCHAR c) const;
};

bool Match::runAfterStar(const WCHAR* p, const WCHAR* n) const {
  size_t row = 0;
  while (row < rows.size() && rows[row].pattern != p) ++row;
  if (row == rows.size()) rows.push_back(Row{p, std::vector<signed char>(nameLength + 1, 0)});
  size_t at = size_t(n - name);
  if (rows[row].outcome[at]) return rows[row].outcome[at] == 2;
  bool matched = run(p, n);
  rows[row].outcome[at] = matched ? 2 : 1;
  return matched;
}

// One set against a name character; p points behind the opening mark and is left behind the
// closing one.
bool Match::set(const WCHAR*& p, WCHAR c) const {
  bool negate = *p == u'!' || *p == u'^';
  if (negate) ++p;
  WCHAR folded = foldWildChar(c);
  bool first = true;
  for (;;) {
    WCHAR lo = *p;
    if (!lo) return false;  // unterminated
    if (lo == SET_CLOSE && !first) {
      ++p;
      return negate;
    }
    first = false;
    ++p;
    if (lo == u'\\' && !has(WM_NOESCAPE) && *p) lo = *p++;
    WCHAR hi = lo;
    if (*p == u'-' && p[1] && p[1] != SET_CLOSE) {
      hi = p[1];
      p += 2;
      if (hi == u'\\' && !has(WM_NOESCAPE) && *p) hi = *p++;
    }
    if (has(WM_NOSLASH) && *p == u'/') return false;
    if (foldWildChar(lo) <= folded && folded <= foldWildChar(hi)) {
      while (*p && *p != SET_CLOSE) ++p;
      if (!*p) return false;
      ++p;
      return !negate;
    }
  }
}

bool Match::star(const WCHAR* p, const WCHAR* n) const {
  bool deep = *p == u'*';
  if (deep) {
    ++p;
    if (has(WM_PATHSEP) && has(WM_DEEPSTAR) && *p == u'\\' && wcschr(p + 1, u'\\')) ++p;
  }
  for (; *p == u'?' || *p == u'*'; ++p, ++n) {
    if (n >= end) return true;
    if (has(WM_NOSLASH) && *n == u'/') return false;
    if (*p == u'?' && !*n) return false;
  }
  if (!*p) return true;
  bool anyPosition = *p == SET_OPEN;
  WCHAR literal = foldWildChar((*p == u'\\' && !has(WM_NOESCAPE) && p[1]) ? p[1] : *p);
  bool stopsAtBackslash = has(WM_PATHSEP) && !(deep && has(WM_DEEPSTAR));
  const WCHAR* s = n;
  for (; s < end; ++s) {
    if (stopsAtBackslash && *s == u'\\') return runAfterStar(p, s);
    if ((anyPosition || foldWildChar(*s) == literal) && runAfterStar(p, s)) return true;
  }
  return false;
}

bool Match::run(const WCHAR* p, const WCHAR* n) const {
  for (;;) {
    WCHAR c = *p++;
    bool usedUp = n >= end;
    switch (c) {
      case 0:
        return !*n || usedUp;
      case u'?':
        if (usedUp) {
          if (exactTrailingQuestion) return false;
          for (const WCHAR* q = p; *q; ++q)
            if (*q != u'?') return false;
          return true;
        }
        if (has(WM_NOSLASH) && *n == u'/') return false;
        if (*n) ++n;
        break;
      case u'*':
        return star(p, n);
      case SET_OPEN:
        if (!*n || usedUp) return false;
        if (has(WM_NOSLASH) && *n == u'/') return false;
        if (!set(p, *n)) return false;
        ++n;
        break;
      case u'\\': {
        WCHAR literal = (!has(WM_NOESCAPE) && *p) ? *p++ : c;
        if (foldWildChar(literal) != foldWildChar(*n)) return false;
        if (*n) ++n;
        break;
      }
      default:
        if (!usedUp && foldWildChar(c) == foldWildChar(*n)) {
          ++n;
          break;
        }
        return has(WM_PREFIX) && !*n;
    }
  }
}

// The last dot of a name when it is not the first character, else null.
const WCHAR* extensionDot(const WCHAR* name) {
  const WCHAR* dot = wcsrchr(name, u'.');
  return (dot && dot != name) ? dot : nullptr;
}

// 1 when a name part holds a '*' anywhere but at its start, or a leading '*' followed by more.
bool complexStar(const WCHAR* begin, const WCHAR* end) {
  for (const WCHAR* p = begin; p < end; ++p)
    if (*p == u'*' && (p != begin || end - begin > 1)) return true;
  return false;
}

}  // namespace

int MatchWildcard(const WCHAR* pattern, const WCHAR* name, DWORD flags) {
  const WCHAR* end = nullptr;
  if (flags & WM_STOPATDOT) end = extensionDot(name);
  if (!end) end = name + wcslen(name);
  Match m{name, end, flags, gConfig.fTrailingQuestionExact != 0, wcslen(name), {}};
  return m.run(pattern, name) ? 1 : 0;
}

int MatchFilterName(const WCHAR* pair, const WCHAR* name) {
  const WCHAR* extPattern = pair + 256;
  if (!MatchWildcard(pair, name, WILD_NAMEEXT)) return 0;
  const WCHAR* dot = extensionDot(name);
  if (!dot) return (!extPattern[0] || (extPattern[0] == u'*' && !extPattern[1])) ? 1 : 0;
  return MatchWildcard(extPattern, dot + 1, WILD_NAMEEXT);
}

int IsComplexMask(const WCHAR* text) {
  if (text[0] == u'"' || wcspbrk(text, u"</:?|")) return 1;
  const WCHAR* dot = extensionDot(text);
  const WCHAR* end = text + wcslen(text);
  if (complexStar(text, dot ? dot : end)) return 1;
  return dot && complexStar(dot + 1, end) ? 1 : 0;
}
