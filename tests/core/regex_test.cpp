/*
 * Checks regular-expression search and replacement built on the PCRE2 libraries, which ProbePcre2
 * binds at run time. A matcher made by CreateRegexMatcher for one kind of text is run by
 * MatchRegex on a text, by SearchRegexInBuffer on a block of bytes and by RegexReplaceAll to build
 * a new text, and its maker frees it. A block search that finds nothing says how many bytes to
 * carry into the next block and where to restart there. ReadRegexLiteral looks for plain text that
 * every match must hold, so that a block can be searched by the lines holding it.
 */
#include "core/regex.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "platform/wstr.h"

namespace {

class Regex : public ::testing::Test {
 protected:
  // Without both libraries no matcher can be made. A fatal failure here keeps the test body from
  // running on null matchers.
  void SetUp() override { ASSERT_EQ(1, ProbePcre2()) << "scripts/deps.sh installs libpcre2-8-0 and libpcre2-16-0"; }
  void TearDown() override {
    // Freed here so that a test which stops at a failed assertion does not leak it. It is null in
    // tests that make no rename matcher, which FreeRegexMatcher accepts.
    FreeRegexMatcher(rename_);
    rename_ = nullptr;
    // An empty list refuses nothing, so the next test's probe can bind the libraries again.
    dynlibRefuseForTesting({});
  }

  REGEXMATCHER* rename_ = nullptr;
};

TEST_F(Regex, CompileErrorsNameTheColumn) {
  char error[200];
  EXPECT_EQ(nullptr, CompileRegex(&gPcre8, u"*a", 0, RX_UTF8, error, sizeof(error)));
  EXPECT_NE(nullptr, std::strstr(error, " at column 1")) << error;
  // Columns count from 1. The missing parenthesis is noticed at the end of the three characters,
  // hence column 4.
  EXPECT_EQ(nullptr, CompileRegex(&gPcre16, u"ab(", 0, RX_UTF16, error, sizeof(error)));
  EXPECT_NE(nullptr, std::strstr(error, "missing closing parenthesis at column 4")) << error;
  char tiny[12];
  EXPECT_EQ(nullptr, CompileRegex(&gPcre8, u"(", 0, RX_OEM, tiny, sizeof(tiny)));
  EXPECT_EQ(11u, std::strlen(tiny)) << "cut to the buffer";
  void* code = CompileRegex(&gPcre8, u"ok", 0, RX_ANSI, error, sizeof(error));
  ASSERT_NE(nullptr, code);
  EXPECT_STREQ("", error);
  // CompileRegex gives back the library's own code block and not a matcher, so it is freed by the
  // same library that compiled it.
  gPcre8.code_free(code);
}

TEST_F(Regex, MatchesFullyOrPartially) {
  REGEXMATCHER* m = CreateRegexMatcher(u"needle", 0, RX_UTF16);
  ASSERT_NE(nullptr, m);
  const std::u16string text = u"hay NEEDLE hay nee";
  size_t s, e;
  // The end is the position after the match: the six characters of NEEDLE run from 4 up to 10.
  EXPECT_EQ(1, MatchRegex(m, text.data(), text.size(), 0, &s, &e));
  EXPECT_EQ(4u, s);
  EXPECT_EQ(10u, e);
  // From 10 on, only "nee" at 15 fits the pattern's beginning. The answer -1 means such a partial
  // match, with its start in s.
  EXPECT_EQ(-1, MatchRegex(m, text.data(), text.size(), 10, &s, &e)) << "the end holds the start of a match";
  EXPECT_EQ(15u, s);
  EXPECT_EQ(0, MatchRegex(m, u"nothing", 7, 0, &s, &e));
  FreeRegexMatcher(m);
  REGEXMATCHER* exact = CreateRegexMatcher(u"needle", 1, RX_UTF8);
  EXPECT_EQ(0, MatchRegex(exact, "NEEDLE", 6, 0, &s, &e)) << "case-sensitive";
  FreeRegexMatcher(exact);
  FreeRegexMatcher(nullptr);
}

TEST_F(Regex, SearchesBlocksOfBytes) {
  // UTF-16 text that begins on an odd byte.
  std::u16string wide = u"hello world";
  // One byte in front puts every UTF-16 unit at an odd offset. "world" is the sixth unit counted
  // from 0, so it begins at 1 + 6 * 2 = 13 and takes 10 bytes.
  std::vector<BYTE> buffer = {0x00};
  for (char16_t c : wide) {
    buffer.push_back(BYTE(c & 0xFF));
    buffer.push_back(BYTE(c >> 8));
  }
  REGEXMATCHER* m = CreateRegexMatcher(u"world", 0, RX_UTF16);
  size_t offset = 0, length = 0, carry = 0, restart = 0;
  EXPECT_EQ(1, SearchRegexInBuffer(m, buffer.data(), buffer.size(), 0, 1, &offset, &length, &carry, &restart));
  EXPECT_EQ(13u, offset);
  EXPECT_EQ(10u, length);
  FreeRegexMatcher(m);

  // An 8-bit block that ends inside a match carries the beginning over.
  const std::string block = "0123456789 some text and then nee";
  m = CreateRegexMatcher(u"needle", 0, RX_UTF8);
  // The block is 33 bytes long and "nee" begins at 30. The carry runs from 29, which makes 4
  // bytes, and the restart of 1 skips the extra one, which is there so that a test such as \b can
  // still see what stands before the match.
  EXPECT_EQ(0, SearchRegexInBuffer(m, reinterpret_cast<const BYTE*>(block.data()), block.size(), 0, 0, &offset, &length,
                                   &carry, &restart));
  EXPECT_EQ(4u, carry) << "from one byte before the partial match";
  EXPECT_EQ(1u, restart);
  const std::string plain = "0123456789 nothing here";
  EXPECT_EQ(0, SearchRegexInBuffer(m, reinterpret_cast<const BYTE*>(plain.data()), plain.size(), 0, 0, &offset, &length,
                                   &carry, &restart));
  // With no partial match just the last byte goes over, as what stands before the next block.
  EXPECT_EQ(1u, carry);
  FreeRegexMatcher(m);
}

// A block that ends inside a character of a match, at every point of the match: the first block
// finds nothing and carries the match's beginning, and the next block (the carried bytes, then
// the rest of the text, as the content search reads a file) finds it where one search of the
// whole text does.
TEST_F(Regex, AMatchCutInsideACharacterIsCarriedIntoTheNextBlock) {
  const std::string prefix(100, 'x');
  std::u16string wide(100, u'x');
  wide += u"n\U0001D11Ez";
  const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  // The prefix is 100 bytes in UTF-8 and 200 in UTF-16. U+4C27 takes three UTF-8 bytes, so with
  // the "n" a match is 4 long; U+1D11E takes four bytes in either form, which gives 5 in UTF-8 and
  // 2 + 4 = 6 in UTF-16.
  const struct {
    const char* what;
    BYTE kind;
    const char16_t* pattern;
    std::string text;
    size_t matchAt;  // bytes
    size_t matchLength;
  } cases[] = {
      {"UTF-8, a literal", RX_UTF8, u"n\u4C27", prefix + "n\xe4\xb0\xa7z", 100, 4},
      {"UTF-8, not a literal", RX_UTF8, u"n.?\u4C27", prefix + "n\xe4\xb0\xa7z", 100, 4},
      {"UTF-8, the match begins at the cut character", RX_UTF8, u"\u4C27z", prefix + "n\xe4\xb0\xa7z", 101, 4},
      {"UTF-8, four bytes", RX_UTF8, u"n\U0001D11E", prefix + "n\xf0\x9d\x84\x9ez", 100, 5},
      {"UTF-16, a surrogate pair", RX_UTF16, u"n\U0001D11E", wideBytes, 200, 6},
      {"UTF-16, the match begins at the pair", RX_UTF16, u"\U0001D11Ez", wideBytes, 202, 6},
  };
  for (const auto& c : cases) {
    REGEXMATCHER* m = CreateRegexMatcher(c.pattern, 1, c.kind);
    ASSERT_NE(nullptr, m) << c.what;
    const auto* bytes = reinterpret_cast<const BYTE*>(c.text.data());
    // The cuts run from one byte into the match to one byte before its end. In UTF-16 the odd ones
    // also split a code unit.
    for (size_t cut = c.matchAt + 1; cut < c.matchAt + c.matchLength; ++cut) {
      size_t offset = 0, length = 0, carry = 0, restart = 0;
      ASSERT_EQ(0, SearchRegexInBuffer(m, bytes, cut, 0, 0, &offset, &length, &carry, &restart)) << c.what << ", cut " << cut;
      // Must hold before the subtraction below, since an unsigned result would wrap round.
      ASSERT_LE(carry, cut);
      const size_t from = cut - carry;
      // The second block starts at the carried bytes and is searched from restart. Its offset
      // counts from there, so from is added back to compare it with the whole text.
      EXPECT_EQ(1, SearchRegexInBuffer(m, bytes + from, c.text.size() - from, restart, 1, &offset, &length, &carry,
                                       &restart))
          << c.what << ", cut " << cut;
      EXPECT_EQ(c.matchAt, from + offset) << c.what << ", cut " << cut;
      EXPECT_EQ(c.matchLength, length) << c.what << ", cut " << cut;
    }
    FreeRegexMatcher(m);
  }
}

// A match never spans bytes that are not UTF-8 (or a lone surrogate), so a pattern that begins
// with ".*" matches from right after them, as any other pattern may, not from the line's start
// only.
TEST_F(Regex, APatternBeginningWithAnyTextMatchesAfterBytesThatAreNoCharacter) {
  // The literal is split after \x14 because a hex escape takes every hex digit that follows, and
  // the "ef" would become part of it.
  const std::u16string wide = std::u16string(u"ab") + char16_t(0xDC00) + u"cd\x14" u"ef";
  const struct {
    const char* what;
    BYTE kind;
    const char16_t* pattern;
    std::string text;
    size_t matchAt;  // code units
    size_t matchLength;
  } cases[] = {
      {"UTF-8, a stray continuation byte", RX_UTF8, u".*\x14", std::string("ab\xBE" "cd\x14" "ef"), 3, 3},
      {"UTF-8, a line before", RX_UTF8, u".*d", std::string("x\nab\xFF" "cd"), 5, 2},
      {"UTF-8, a group of any text", RX_UTF8, u"(.*)d", std::string("ab\xC3" "cd"), 3, 2},
      {"UTF-16, a lone surrogate", RX_UTF16, u".*\x14",
       std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2), 3, 3},
  };
  for (const auto& c : cases) {
    REGEXMATCHER* m = CreateRegexMatcher(c.pattern, 1, c.kind);
    ASSERT_NE(nullptr, m) << c.what;
    const size_t units = c.kind == RX_UTF16 ? c.text.size() / 2 : c.text.size();
    std::u16string aligned(units, u'\0');
    const void* subject = c.text.data();
    // The bytes of a std::string need not be aligned for 16-bit units, so the UTF-16 text is
    // copied into a string that is.
    if (c.kind == RX_UTF16) {
      std::memcpy(aligned.data(), c.text.data(), units * 2);
      subject = aligned.data();
    }
    // Each start up to the match must give the same answer, the one on the bad byte itself
    // included: in the first case, starts 0 to 3 all give 3 to 6.
    for (size_t from = 0; from <= c.matchAt; ++from) {
      size_t s = 0, e = 0;
      EXPECT_EQ(1, MatchRegex(m, subject, units, from, &s, &e)) << c.what << ", from " << from;
      EXPECT_EQ(c.matchAt, s) << c.what << ", from " << from;
      EXPECT_EQ(c.matchAt + c.matchLength, e) << c.what << ", from " << from;
    }
    FreeRegexMatcher(m);
  }
}

TEST_F(Regex, ReadsTheLiteralEveryMatchHolds) {
  // In "ab?cd" the b may be missing, which leaves "a" and "cd", and the longer one is taken. In
  // "xabc+d" one c is certain, so the run reaches "xabc" and stops, as more may follow before the
  // d.
  const struct {
    const char16_t* pattern;
    int caseSensitive;
    BYTE kind;
    const char* literal;
    // 1 when no match can reach over a line end. "[^x]yz" gives 0 because its class takes a
    // newline as well. In this table a 0 comes with an empty literal, but an empty literal can
    // also come with 1, as for "foo|bar", whose branches share no text.
    int oneLine;
    int fold;
  } cases[] = {
      {u"[a-z]+ing[0-9]{5}x", 1, RX_OEM, "ing", 1, 0},
      {u"abc", 0, RX_OEM, "abc", 1, 1},
      {u"(?i)abc", 1, RX_ANSI, "abc", 1, 1},
      {u"abc", 0, RX_UTF8, "", 1, 1},  // without case, UTF letters have other forms
      {u"ab1-2c", 0, RX_UTF8, "1-2", 1, 1},
      {u"ab?cd", 1, RX_OEM, "cd", 1, 0},
      {u"xabc+d", 1, RX_OEM, "xabc", 1, 0},
      {u"a{0,3}bc", 1, RX_OEM, "bc", 1, 0},
      {u"ab*", 1, RX_OEM, "a", 1, 0},
      {u"x\\.y\\d", 1, RX_OEM, "x.y", 1, 0},
      {u"(foo|bar)bazz", 1, RX_OEM, "bazz", 1, 0},
      {u"(?<name>ab)cd\\1", 1, RX_OEM, "cd", 1, 0},
      {u"(?'n'ab)cd", 1, RX_OEM, "cd", 1, 0},
      {u"ab[x\\", 1, RX_OEM, "", 0, 0},  // unterminated: the library refuses it anyway
      {u"(?<=ab)c", 1, RX_OEM, "c", 1, 0},
      {u"[^\\n\\r]*yz", 1, RX_OEM, "yz", 1, 0},
      {u"[^\\s]yz$", 1, RX_OEM, "yz", 1, 0},
      {u"^[[:alpha:]]+:\\w\\b", 1, RX_OEM, ":", 1, 0},
      {u"foo|bar", 1, RX_OEM, "", 1, 0},
      {u"\u00e4pfel", 1, RX_UTF8, "pfel", 1, 0},
      {u"\u00e4pfel", 1, RX_OEM, "", 0, 0},
      // Patterns that may reach across a line, or that the reader does not know.
      {u"a\\sb", 1, RX_OEM, "", 0, 0},
      {u"[^x]yz", 1, RX_OEM, "", 0, 0},
      {u"[\\t-~]yz", 1, RX_OEM, "", 0, 0},
      {u"[[:space:]]yz", 1, RX_OEM, "", 0, 0},
      {u"(?s)a.b", 1, RX_OEM, "", 0, 0},
      {u"(?m)ab", 1, RX_OEM, "", 0, 0},
      {u"(*CR)ab", 1, RX_OEM, "", 0, 0},
      {u"ab\\z", 1, RX_OEM, "", 0, 0},
      {u"\\Gab", 1, RX_OEM, "", 0, 0},
      {u"\\x0aab", 1, RX_OEM, "", 0, 0},
      {u"\\012ab", 1, RX_OEM, "", 0, 0},
      {u"a\nb", 1, RX_OEM, "", 0, 0},
      {u"ab{,3}", 1, RX_OEM, "", 0, 0},
      {u"\\Qa\\E", 1, RX_OEM, "", 0, 0},
      {u"\\p{L}ab", 1, RX_OEM, "", 0, 0},
  };
  for (const auto& c : cases) {
    REGEXLITERAL r = ReadRegexLiteral(c.pattern, c.caseSensitive, c.kind);
    std::string pattern(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
    EXPECT_EQ(c.literal, std::string(reinterpret_cast<const char*>(r.ab), r.cb)) << pattern;
    EXPECT_EQ(c.oneLine, r.fOneLine) << pattern;
    // Whether case is ignored matters only when there is a literal to compare.
    if (r.cb) { EXPECT_EQ(c.fold, r.fFold) << pattern; }
  }
}

// The search of a block by its literal's lines gives what one match over the whole block gives:
// the same result, the same first match, and the same carry and restart when nothing is found.
TEST_F(Regex, TheLinesOfTheLiteralFindWhatTheWholeBlockFinds) {
  const char16_t* patterns[] = {u"[a-z]+ing[0-9]{2}x", u"ab+c",       u"^ab",      u"ab$",        u"\\bab\\b",
                                u"(?<=a)bc",           u"b.c",        u"a[^\\n\\r]*bc", u"c\\d?ab", u"(a|b)ca",
                                u"ab(?=c)",            u"ab(?!c)$",   u"(?i)AB",   u"\\w+ab",     u"ab\\S*c$",
                                u"^\\w*ba\\w*$",       u"abc(a)?\\1", u"gin"};
  // A fixed seed gives the same texts on each run, so a failure can be repeated from the round
  // named in its message.
  std::mt19937 random(49);
  // Few letters, all drawn from the patterns or line ends, so that matches, near misses and short
  // lines come up often.
  const char alphabet[] = "abcgin01 AB\n\r";
  for (const char16_t* pattern : patterns) {
    for (BYTE kind : {RX_OEM, RX_UTF8}) {
      for (int caseSensitive = 0; caseSensitive < 2; ++caseSensitive) {
        REGEXMATCHER* lines = CreateRegexMatcher(pattern, caseSensitive, kind);
        REGEXMATCHER* whole = CreateRegexMatcher(pattern, caseSensitive, kind);
        ASSERT_NE(nullptr, lines);
        ASSERT_NE(nullptr, whole);
        // Taking the literal away makes this matcher search the whole block; in all else it equals
        // the other one.
        whole->literal = REGEXLITERAL{};
        // Makes sure that two different routes are compared. Only RX_OEM promises a literal for
        // all these patterns, since UTF-8 without case gives none for plain letters.
        if (kind == RX_OEM) { EXPECT_TRUE(lines->literal.cb && lines->literal.fOneLine) << "searched by lines"; }
        for (int round = 0; round < 60; ++round) {
          std::string text;
          size_t n = 1 + random() % 300;
          for (size_t i = 0; i < n; ++i) text += alphabet[random() % (sizeof(alphabet) - 1)];
          const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
          // The start may equal the size, which leaves nothing to search.
          size_t start = random() % (text.size() + 1);
          int last = round % 2;  // the text's last block, or one more follows
          size_t o1 = 0, l1 = 0, c1 = 0, r1 = 0, o2 = 0, l2 = 0, c2 = 0, r2 = 0;
          int a = SearchRegexInBuffer(lines, bytes, text.size(), start, last, &o1, &l1, &c1, &r1);
          int b = SearchRegexInBuffer(whole, bytes, text.size(), start, last, &o2, &l2, &c2, &r2);
          std::string where = std::string(pattern, pattern + std::char_traits<char16_t>::length(pattern)) +
                              " kind " + std::to_string(kind) + " case " + std::to_string(caseSensitive) +
                              " round " + std::to_string(round);
          ASSERT_EQ(b, a) << where;
          // Offset and length have a meaning only after a match, carry and restart only without
          // one, so each pair is compared where it counts.
          if (a == 1) {
            EXPECT_EQ(o2, o1) << where;
            EXPECT_EQ(l2, l1) << where;
          } else {
            EXPECT_EQ(c2, c1) << where;
            EXPECT_EQ(r2, r1) << where;
          }
        }
        FreeRegexMatcher(lines);
        FreeRegexMatcher(whole);
      }
    }
  }
}

TEST_F(Regex, ReplacesAllFirstOrLastMatches) {
  WCHAR out[1100];
  EXPECT_EQ(-1, RegexReplaceAll(rename_, u"banana", u"X", 0, out)) << "no rename matcher";
  rename_ = CreateRegexMatcher(u"a(n?)", 1, RX_UTF16);
  ASSERT_NE(nullptr, rename_);
  // The matches in "banana" are "an", "an" and "a". For which, 0 replaces all, a positive number
  // that many from the front and a negative one that many from the back, so -2 leaves the first
  // "an" alone. A number above the count, such as 5, replaces all three.
  const struct {
    int which;
    const char16_t* result;
    int count;
  } cases[] = {{0, u"b<n><n><>", 3}, {1, u"b<n>ana", 1}, {-1, u"banan<>", 1}, {-2, u"ban<n><>", 2}, {5, u"b<n><n><>", 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.count, RegexReplaceAll(rename_, u"banana", u"<$1>", c.which, out)) << c.which;
    EXPECT_EQ(std::u16string(c.result), std::u16string(out)) << c.which;
  }
  EXPECT_EQ(0, RegexReplaceAll(rename_, u"xyz", u"<$1>", 0, out));
  EXPECT_EQ(u"xyz", std::u16string(out));
  std::u16string many(600, u'a');
  // 600 letters become 1,200 characters. A result that is too long is refused whole and not cut.
  EXPECT_EQ(-1, RegexReplaceAll(rename_, many.c_str(), u"bb", 0, out)) << "a result over 1,024 characters";
  FreeRegexMatcher(rename_);
  rename_ = CreateRegexMatcher(u"x*", 1, RX_UTF16);
  // The empty matches lie before a, before the emoji, before b and at the end. Stepping by single
  // units would add a fifth inside the pair and tear it apart.
  EXPECT_EQ(4, RegexReplaceAll(rename_, u"a\U0001F600b", u"-", 0, out)) << "empty matches step over a surrogate pair whole";
  EXPECT_EQ(u"-a-\U0001F600-b-", std::u16string(out));
}

// A pattern that backtracks without end stops at the library's limit: that is its own answer,
// never "no match", for a text, a block of bytes and a replacement alike.
TEST_F(Regex, StoppingAtTheLimitIsNoAnswer) {
  // The "!" keeps $ from ever matching, so the pattern goes on to try other ways of dividing the
  // 40 letters among the repeats, and each further letter doubles their number.
  const std::u16string wide = std::u16string(40, u'a') + u"!";
  const std::string narrow(wide.begin(), wide.end());
  size_t s, e;
  for (BYTE kind : {RX_UTF8, RX_UTF16, RX_OEM}) {
    REGEXMATCHER* m = CreateRegexMatcher(u"(a+)+$", 0, kind);
    ASSERT_NE(nullptr, m);
    const void* text = kind == RX_UTF16 ? static_cast<const void*>(wide.data()) : narrow.data();
    EXPECT_EQ(RX_LIMIT, MatchRegex(m, text, wide.size(), 0, &s, &e)) << int(kind);
    size_t offset, length, carry, restart;
    // MatchRegex counts code units but SearchRegexInBuffer counts bytes: the 41 characters are 82
    // bytes in UTF-16.
    size_t bytes = wide.size() * (kind == RX_UTF16 ? 2 : 1);
    EXPECT_EQ(RX_LIMIT, SearchRegexInBuffer(m, static_cast<const BYTE*>(text), bytes, 0, 1, &offset, &length, &carry,
                                            &restart))
        << int(kind);
    FreeRegexMatcher(m);
  }
  rename_ = CreateRegexMatcher(u"(a+)+$", 0, RX_UTF16);
  WCHAR out[PATH_BUFFER_CHARS];
  EXPECT_EQ(-1, RegexReplaceAll(rename_, wide.c_str(), u"x", 0, out)) << "no new name from a search that gave up";
}

TEST_F(Regex, EverythingIsOffWithoutTheLibraries) {
  dynlibRefuseForTesting({"libpcre2-16.so.0"});
  EXPECT_EQ(0, ProbePcre2()) << "the 8-bit library alone is not enough";
  EXPECT_EQ(0, gfRegexAvailable);
  EXPECT_EQ(nullptr, CreateRegexMatcher(u"a", 0, RX_UTF8));
  // Starts as "x" so that the empty text found afterwards shows that CompileRegex wrote to the
  // buffer even without a library.
  char error[100] = "x";
  EXPECT_EQ(nullptr, CompileRegex(&gPcre8, u"a", 0, RX_UTF8, error, sizeof(error)));
  EXPECT_STREQ("", error);
  dynlibRefuseForTesting({"libpcre2-8.so.0"});
  EXPECT_EQ(0, ProbePcre2());
  EXPECT_EQ(nullptr, gPcre16.hModule) << "the 16-bit library is not bound without the 8-bit one";
  dynlibRefuseForTesting({});
  // A failed probe is not final: once nothing is refused, the next one binds both libraries.
  EXPECT_EQ(1, ProbePcre2());
}

TEST_F(Regex, ProbingAgainKeepsNoMemoryOfTheLastBinding) {
  // Each binding makes a compile and a match context; binding again frees the old ones. (Under
  // the address sanitizer mallinfo2 tells nothing, and its leak check does this work instead.)
  ASSERT_EQ(1, ProbePcre2());
  // Measured after a first binding, so the memory that one binding holds is already counted.
  size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 500; ++i) ASSERT_EQ(1, ProbePcre2());
  // 16 KB over 500 bindings leaves under 33 bytes for each, so a small block lost every time would
  // already go over it.
  EXPECT_LT(mallinfo2().uordblks, before + 16 * 1024) << "bytes in use grew over 500 bindings";
}

}  // namespace
