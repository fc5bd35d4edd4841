#include "core/wildcard.h"

#include <gtest/gtest.h>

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

}  // namespace
