// Wildcard matching.
#include "core/wildcard.h"

#include <vector>

#include "core/options.h"
#include "platform/wstr.h"

namespace {

WCHAR foldWildChar(WCHAR c) { return towlower(c); }

// The pattern is read in steps between stars. A step from one name position is a straight walk
// (it never branches): it fails, matches, or reaches a star, whose own start (the '?' and '*'
// that follow it) is walked as well; the star then offers the rest of the pattern at a run of
// later name positions. A match is therefore a walk through the pattern's steps, each step taken
// from a set of name positions: the positions a step is taken from are kept as one flag per name
// position, and the positions the next step is offered are found in one sweep over the name. Time
// grows with the pattern's length times the name's, memory with the name's length alone.
enum class Reach { Fail, Match, Star };

// What a star offers the rest of the pattern: the name positions from the first candidate on
// (up to the end of the matched part) where the character is the literal that follows, or any
// position before a set; a single star under WM_PATHSEP stops at the first backslash, which is
// offered whatever it is.
struct StarScan {
  bool anyPosition = false;
  bool stopsAtBackslash = false;
  WCHAR literal = 0;
};

struct Step {
  Reach reach;
  const WCHAR* p;  // at Star: the pattern behind the star (walk) or where the rest begins (enter)
  const WCHAR* n;  // at Star: the name position reached
};

struct Match {
  const WCHAR* name;
  const WCHAR* end;  // the end of the part of the name that is matched
  DWORD flags;
  bool exactTrailingQuestion;

  bool has(DWORD bit) const { return (flags & bit) != 0; }
  Step walk(const WCHAR* p, const WCHAR* n) const;
  Step enterStar(const WCHAR* p, const WCHAR* n, StarScan& scan) const;
  bool set(const WCHAR*& p, WCHAR c) const;
  bool offered(const StarScan& scan, const WCHAR* s) const {
    return scan.anyPosition || foldWildChar(*s) == scan.literal;
  }
};

// One set against a name character; p points behind the opening mark and is left behind the
// closing one, wherever the character was found, so the rest of the pattern does not depend on
// the name.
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
      // The rest of the members are passed over as they are read, an escaped closing mark
      // included.
      while (*p && *p != SET_CLOSE) p += (*p == u'\\' && !has(WM_NOESCAPE) && p[1]) ? 2 : 1;
      if (!*p) return false;
      ++p;
      return !negate;
    }
  }
}

Step Match::enterStar(const WCHAR* p, const WCHAR* n, StarScan& scan) const {
  bool deep = *p == u'*';
  if (deep) {
    ++p;
    if (has(WM_PATHSEP) && has(WM_DEEPSTAR) && *p == u'\\' && wcschr(p + 1, u'\\')) ++p;
  }
  for (; *p == u'?' || *p == u'*'; ++p, ++n) {
    if (n >= end) return {Reach::Match, p, n};
    if (has(WM_NOSLASH) && *n == u'/') return {Reach::Fail, p, n};
    if (*p == u'?' && !*n) return {Reach::Fail, p, n};
  }
  if (!*p) return {Reach::Match, p, n};
  scan.anyPosition = *p == SET_OPEN;
  scan.literal = foldWildChar((*p == u'\\' && !has(WM_NOESCAPE) && p[1]) ? p[1] : *p);
  scan.stopsAtBackslash = has(WM_PATHSEP) && !(deep && has(WM_DEEPSTAR));
  return {Reach::Star, p, n};
}

Step Match::walk(const WCHAR* p, const WCHAR* n) const {
  for (;;) {
    WCHAR c = *p++;
    bool usedUp = n >= end;
    switch (c) {
      case 0:
        return {!*n || usedUp ? Reach::Match : Reach::Fail, p, n};
      case u'?':
        if (usedUp) {
          if (exactTrailingQuestion) return {Reach::Fail, p, n};
          for (const WCHAR* q = p; *q; ++q)
            if (*q != u'?') return {Reach::Fail, p, n};
          return {Reach::Match, p, n};
        }
        if (has(WM_NOSLASH) && *n == u'/') return {Reach::Fail, p, n};
        if (*n) ++n;
        break;
      case u'*':
        return {Reach::Star, p, n};
      case SET_OPEN:
        if (!*n || usedUp) return {Reach::Fail, p, n};
        if (has(WM_NOSLASH) && *n == u'/') return {Reach::Fail, p, n};
        if (!set(p, *n)) return {Reach::Fail, p, n};
        ++n;
        break;
      case u'\\': {
        WCHAR literal = (!has(WM_NOESCAPE) && *p) ? *p++ : c;
        if (foldWildChar(literal) != foldWildChar(*n)) return {Reach::Fail, p, n};
        if (*n) ++n;
        break;
      }
      default:
        if (!usedUp && foldWildChar(c) == foldWildChar(*n)) {
          ++n;
          break;
        }
        return {has(WM_PREFIX) && !*n ? Reach::Match : Reach::Fail, p, n};
    }
  }
}

// The whole match: the first step from the name's start, then one step per star from every
// position the star offers.
bool matchSteps(const Match& m, const WCHAR* pattern, size_t nameLength) {
  auto takeStep = [&](const WCHAR* p, const WCHAR* n, StarScan& scan) {
    Step step = m.walk(p, n);
    return step.reach == Reach::Star ? m.enterStar(step.p, step.n, scan) : step;
  };
  StarScan scan;
  Step first = takeStep(pattern, m.name, scan);
  if (first.reach != Reach::Star) return first.reach == Reach::Match;
  // from[i]: the step is taken from name position i; begins[i]: a star's offer begins at i. The
  // buffers are kept for the thread's next match.
  thread_local std::vector<unsigned char> from, begins;
  from.assign(nameLength + 1, 0);
  begins.assign(nameLength + 1, 0);
  const WCHAR* rest = first.p;
  begins[size_t(first.n - m.name)] = 1;
  const size_t endAt = size_t(m.end - m.name);
  for (;;) {
    // The positions offered: from each beginning up to the end of the matched part, or to the
    // first backslash when the star stops there.
    bool open = false;
    bool any = false;
    for (size_t i = 0; i <= nameLength; ++i) {
      open = open || begins[i];
      begins[i] = 0;
      from[i] = 0;
      if (!open || i >= endAt) continue;
      bool backslash = scan.stopsAtBackslash && m.name[i] == u'\\';
      if (backslash || m.offered(scan, m.name + i)) from[i] = 1, any = true;
      if (backslash) open = false;
    }
    if (!any) return false;
    // Every star reached from here is the same pattern position: a step's way through the
    // pattern does not depend on the name.
    StarScan next;
    const WCHAR* nextRest = nullptr;
    for (size_t i = 0; i <= nameLength; ++i) {
      if (!from[i]) continue;
      Step step = takeStep(rest, m.name + i, next);
      if (step.reach == Reach::Match) return true;
      if (step.reach == Reach::Fail) continue;
      nextRest = step.p;
      begins[size_t(step.n - m.name)] = 1;
    }
    if (!nextRest) return false;
    rest = nextRest;
    scan = next;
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
  Match m{name, end, flags, gConfig.fTrailingQuestionExact != 0};
  return matchSteps(m, pattern, wcslen(name)) ? 1 : 0;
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
