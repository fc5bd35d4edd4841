#include "core/wildcard.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/options.h"
#include "platform/wstr.h"

namespace {

class Wildcards : public ::testing::Test {
 protected:
  void SetUp() override { gConfig = CONFIGREC{}; }
  void TearDown() override { gConfig = CONFIGREC{}; }
};

TEST_F(Wildcards, MatchNamesPartsAndPaths) {
  const struct {
    DWORD flags;
    const char16_t* pattern;
    const char16_t* name;
    int expected;
  } cases[] = {
      {WILD_NAMEEXT, u"rep*", u"report.txt", 1},  // the extension is never looked at
      {WILD_NAMEEXT, u"REPORT", u"report.txt", 1},
      {WILD_NAMEEXT, u"report", u"report", 1},
      {WILD_NAMEEXT, u"rep", u"report.txt", 0},
      {WILD_NAMEEXT, u"data??", u"data1", 1},  // a trailing '?' may match nothing
      {WILD_NAMEEXT, u"data??", u"data12", 1},
      {WILD_NAMEEXT, u"data??", u"data123", 0},
      {WILD_NAMEEXT, u"a*?", u"a", 1},  // the name part is used up during the run after the star
      {WILD_NAMEEXT, u"*??", u"a", 1},
      {WILD_NAMEEXT, u"a?c", u"abc.x", 1},
      {WILD_NAMEEXT, u"a?c", u"ac", 0},
      {WILD_NAMEEXT, u"*", u".profile", 1},
      {WILD_NAMEEXT, u".pro*", u".profile", 1},  // a leading dot is part of the name
      {WILD_NAMEEXT, u"*a*b", u"xaxxb.txt", 1},
      {WILD_NAMEEXT, u"*a*b", u"xaxx.b", 0},
      {WILD_NAMEEXT, u"[a]*", u"[a]bc", 1},  // square brackets are ordinary characters
      {WILD_NAMEEXT, u"\u25C4a-c\u25BA*", u"Box", 1},
      {WILD_NAMEEXT, u"\u25C4a-c\u25BA", u"B", 1},
      {WILD_NAMEEXT, u"\u25C4!a-c\u25BA", u"B", 0},
      {WILD_NAMEEXT, u"\u25C4^a-c\u25BA", u"d", 1},
      {WILD_NAMEEXT, u"\u25C4a-c", u"b", 0},       // an unterminated set never matches
      {WILD_NAMEEXT, u"\u25C4\u25BAx\u25BA", u"\u25BA", 1},  // the first member is always a member
      {WILD_NAMEEXT, u"\u25C4ab-\u25BA", u"-", 1},            // '-' before the closing mark is a member
      {WILD_NAMEEXT, u"*\u25C4xy\u25BA", u"abcy", 1},
      // An escaped closing mark is a member wherever the character was found in the set.
      {0, u"\u25C4a\\\u25BAb\u25BAz", u"az", 1},
      {0, u"\u25C4a\\\u25BAb\u25BAz", u"\u25BAz", 1},
      {0, u"\u25C4a\\\u25BAb\u25BAz", u"ab\u25BAz", 0},
      {WILD_NAMEEXT, u"a?b", u"a/b", 0},  // '/' never matches under WM_NOSLASH
      {WILD_NAMEEXT, u"\u00C4*", u"\u00E4rger", 1},  // folding beyond ASCII
      {WILD_LEVEL, u"C:\\*\\x", u"C:\\dir\\x", 1},
      {WILD_LEVEL, u"C:\\*\\x", u"C:\\a\\b\\x", 0},
      {WILD_DEEP, u"C:\\**\\x", u"C:\\a\\b\\x", 1},
      {WILD_DEEP, u"C:\\**\\x", u"C:\\x", 0},
      {WILD_DEEP, u"C:\\**\\x\\*", u"C:\\a\\b\\x\\f", 1},
      {WILD_DEEP, u"C:\\**\\x\\*", u"C:\\x\\f", 1},  // "**\" followed by another backslash may stand for none
      {WILD_DEEP, u"*:\\$RECYCLE.BIN", u"D:\\$Recycle.Bin", 1},
      {WILD_DEEPPREFIX, u"C:\\a\\b\\*", u"C:\\a\\", 1},
      {WILD_DEEPPREFIX, u"C:\\a\\b\\*", u"C:\\a", 0},
      {0, u"a\\*b", u"a*b", 1},  // without WM_NOESCAPE a backslash takes the next character literally
      {0, u"a\\*b", u"axb", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, MatchWildcard(c.pattern, c.name, c.flags))
        << wideToUtf8(c.pattern) << " against " << wideToUtf8(c.name);
}

TEST_F(Wildcards, TrailingQuestionMarksCanBeMadeExact) {
  gConfig.fTrailingQuestionExact = 1;
  EXPECT_EQ(0, MatchWildcard(u"data??", u"data1", WILD_NAMEEXT));
  EXPECT_EQ(1, MatchWildcard(u"data??", u"data12", WILD_NAMEEXT));
  EXPECT_EQ(1, MatchWildcard(u"a*?", u"a", WILD_NAMEEXT)) << "a '?' after a star follows the star's rule";
}

// A name pattern and an extension pattern, laid out as a filter record begins.
struct Pair {
  WCHAR name[256] = {};
  WCHAR ext[256] = {};
  Pair(const char16_t* n, const char16_t* e) {
    wcscpy(name, n);
    wcscpy(ext, e);
  }
};

TEST_F(Wildcards, MatchNameAndExtensionPairs) {
  const struct {
    const char16_t* name;
    const char16_t* ext;
    const char16_t* file;
    int expected;
  } cases[] = {
      {u"*", u"doc", u"a.b.doc", 1},   {u"*", u"doc", u"a.doc.bak", 0}, {u"readme", u"*", u"README", 1},
      {u"readme", u"txt", u"README", 0}, {u"readme", u"", u"readme", 1}, {u"readme", u"", u"readme.txt", 0},
      {u".profile", u"", u".profile", 1}, {u"*", u"*", u"anything.at.all", 1}, {u"t*", u"c?", u"tool.cc", 1},
  };
  for (const auto& c : cases) {
    Pair pair(c.name, c.ext);
    EXPECT_EQ(c.expected, MatchFilterName(pair.name, c.file)) << wideToUtf8(c.file);
  }
}

TEST_F(Wildcards, TellComplexMasks) {
  const struct {
    const char16_t* text;
    int expected;
  } cases[] = {{u"*", 0},        {u"*.*", 0},     {u"*.txt", 0},  {u"name.*", 0}, {u"name.txt", 0},
               {u"a*.txt", 1},   {u"*a", 1},      {u"x.t*", 1},   {u"a?.txt", 1}, {u"\"quoted\"", 1},
               {u"a|b", 1},      {u"*abc", 1},    {u"C:x", 1},    {u"a<b", 1},    {u".profile", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.expected, IsComplexMask(c.text)) << wideToUtf8(c.text);
}

// The first matcher, kept as the reference of the results: it tries every star position again and
// again, so its time grows exponentially with the stars, which is why it is only used on short
// inputs here.
struct ReferenceMatch {
  const WCHAR* end;
  DWORD flags;
  bool exactTrailingQuestion;

  bool has(DWORD bit) const { return (flags & bit) != 0; }
  static WCHAR fold(WCHAR c) { return towlower(c); }

  bool set(const WCHAR*& p, WCHAR c) const {
    bool negate = *p == u'!' || *p == u'^';
    if (negate) ++p;
    WCHAR folded = fold(c);
    for (bool first = true;; first = false) {
      WCHAR lo = *p;
      if (!lo) return false;
      if (lo == SET_CLOSE && !first) {
        ++p;
        return negate;
      }
      ++p;
      if (lo == u'\\' && !has(WM_NOESCAPE) && *p) lo = *p++;
      WCHAR hi = lo;
      if (*p == u'-' && p[1] && p[1] != SET_CLOSE) {
        hi = p[1];
        p += 2;
        if (hi == u'\\' && !has(WM_NOESCAPE) && *p) hi = *p++;
      }
      if (has(WM_NOSLASH) && *p == u'/') return false;
      if (fold(lo) <= folded && folded <= fold(hi)) {
        while (*p && *p != SET_CLOSE) p += (*p == u'\\' && !has(WM_NOESCAPE) && p[1]) ? 2 : 1;
        if (!*p) return false;
        ++p;
        return !negate;
      }
    }
  }

  bool star(const WCHAR* p, const WCHAR* n) const {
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
    WCHAR literal = fold((*p == u'\\' && !has(WM_NOESCAPE) && p[1]) ? p[1] : *p);
    bool stopsAtBackslash = has(WM_PATHSEP) && !(deep && has(WM_DEEPSTAR));
    for (const WCHAR* s = n; s < end; ++s) {
      if (stopsAtBackslash && *s == u'\\') return run(p, s);
      if ((anyPosition || fold(*s) == literal) && run(p, s)) return true;
    }
    return false;
  }

  bool run(const WCHAR* p, const WCHAR* n) const {
    for (;;) {
      WCHAR c = *p++;
      bool usedUp = n >= end;
      switch (c) {
        case 0: return !*n || usedUp;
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
        case u'*': return star(p, n);
        case SET_OPEN:
          if (!*n || usedUp) return false;
          if (has(WM_NOSLASH) && *n == u'/') return false;
          if (!set(p, *n)) return false;
          ++n;
          break;
        case u'\\': {
          WCHAR literal = (!has(WM_NOESCAPE) && *p) ? *p++ : c;
          if (fold(literal) != fold(*n)) return false;
          if (*n) ++n;
          break;
        }
        default:
          if (!usedUp && fold(c) == fold(*n)) {
            ++n;
            break;
          }
          return has(WM_PREFIX) && !*n;
      }
    }
  }

  static int match(const WCHAR* pattern, const WCHAR* name, DWORD flags, bool exact) {
    const WCHAR* end = nullptr;
    if (flags & WM_STOPATDOT) {
      end = wcsrchr(name, u'.');
      if (end == name) end = nullptr;
    }
    if (!end) end = name + wcslen(name);
    return ReferenceMatch{end, flags, exact}.run(pattern, name) ? 1 : 0;
  }
};

TEST_F(Wildcards, GiveTheReferenceResultsOnRandomShortInputs) {
  // Few distinct characters, so that stars, sets and escapes meet matching names often.
  const char16_t patternChars[] = u"ab.*?*\\/-!\u25C4\u25BA\u25C4\u25BAA";
  const char16_t nameChars[] = u"abAB./\\-";
  const DWORD flagSets[] = {0, WILD_NAMEEXT, WILD_LEVEL, WILD_DEEP, WILD_DEEPPREFIX, WM_NOESCAPE, WM_PREFIX};
  std::mt19937 random(2718);
  auto text = [&](const char16_t* alphabet, size_t alphabetSize, size_t maxLength) {
    std::u16string s(random() % (maxLength + 1), u' ');
    for (auto& c : s) c = alphabet[random() % alphabetSize];
    return s;
  };
  for (int i = 0; i < 40000; ++i) {
    std::u16string pattern = text(patternChars, std::size(patternChars) - 1, 9);
    std::u16string name = text(nameChars, std::size(nameChars) - 1, 10);
    DWORD flags = flagSets[random() % std::size(flagSets)];
    bool exact = random() % 4 == 0;
    gConfig.fTrailingQuestionExact = exact;
    ASSERT_EQ(ReferenceMatch::match(pattern.c_str(), name.c_str(), flags, exact),
              MatchWildcard(pattern.c_str(), name.c_str(), flags))
        << wideToUtf8(pattern) << " against " << wideToUtf8(name) << " flags " << flags << " exact " << exact;
  }
}

TEST_F(Wildcards, ManyStarsAgainstALongNameFinishAtOnce) {
  // Every star can start at almost every position: without remembering what a position gave,
  // these take longer than the suite may run.
  std::u16string name(400, u'-');
  name += u".txt";
  EXPECT_EQ(0, MatchWildcard(u"*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*.log", name.c_str(), WILD_DEEP));
  EXPECT_EQ(1, MatchWildcard(u"*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*.txt", name.c_str(), WILD_DEEP));
  EXPECT_EQ(0, MatchWildcard(u"*a*a*a*a*a*a*a*a*a*a*a*a*b", std::u16string(300, u'a').c_str(), 0));
  std::u16string path = u"C:";
  for (int i = 0; i < 60; ++i) path += u"\\d";
  EXPECT_EQ(0, MatchWildcard(u"C:\\**\\d\\**\\d\\**\\d\\**\\d\\**\\x", path.c_str(), WILD_DEEP));
  // A hundred "a**" after a deep star against a path of 2,002 units: every star reaches almost
  // every position of the path.
  std::u16string stars = u"C:\\**";
  for (int i = 0; i < 100; ++i) stars += u"a**";
  stars += u"b";
  std::u16string longPath = u"C:\\" + std::u16string(1999, u'a');
  for (DWORD flags : {WILD_DEEP, WILD_LEVEL, WILD_NAMEEXT}) {
    EXPECT_EQ(0, MatchWildcard(stars.c_str(), longPath.c_str(), flags)) << flags;
    EXPECT_EQ(1, MatchWildcard(stars.c_str(), (longPath + u"b").c_str(), flags)) << flags;
  }
}

}  // namespace

