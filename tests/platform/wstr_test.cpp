/*
 * Tests the UTF-16 string layer: the printf-style formatter behind qformat and qswprintf, the wide
 * runtime functions, surrogate pairs and UTF-8 conversion. Windows conventions are checked against
 * literal results, while flags, widths, precisions and floats are compared with what snprintf
 * prints for the same format. The literal tables run their qformat calls while they are being
 * built and compare afterwards, so one wrong result does not hide the rest.
 */
#include "platform/wstr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A finished formatting: the qformat call in the table's initializer fills actual, and the loop
// over the table only compares.
struct FormatCase {
  const char* name;
  std::u16string expected;
  std::u16string actual;
};

TEST(WideFormatter, FollowsWindowsConventions) {
  // C3 A9 is é in UTF-8, so these three bytes must become two UTF-16 units; widening byte by byte
  // would give three.
  const char narrow[] = "n\xC3\xA9";
  const FormatCase cases[] = {
      {"wide %s", u"[abc]", qformat(u"[%s]", u"abc")},
      {"narrow %hs is UTF-8", u"né", qformat(u"%hs", narrow)},
      {"%S in a wide format is narrow", u"né", qformat(u"%S", narrow)},
      {"%ls is wide", u"xy", qformat(u"%ls", u"xy")},
      {"%lu reads 32 bits", u"4294967295 7", qformat(u"%lu %d", DWORD(0xFFFFFFFF), 7)},
      {"%I64d reads 64 bits", u"-9000000000", qformat(u"%I64d", -9000000000LL)},
      {"%llu reads 64 bits", u"18446744073709551615", qformat(u"%llu", ~0ULL)},
      {"width and left", u"ab   |  ab", qformat(u"%-5s|%4s", u"ab", u"ab")},
      {"precision cuts", u"abc", qformat(u"%.3s", u"abcdef")},
      {"zero pad", u"0042 -042", qformat(u"%04d %04d", 42, -42)},
      {"hex", u"ff 0X1F", qformat(u"%x %#X", 255, 31)},
      {"star width", u"   7", qformat(u"%*d", 4, 7)},
      {"wide char", u"Ω", qformat(u"%c", u'Ω')},
      {"percent", u"100%", qformat(u"100%%")},
      {"null string", u"(null)", qformat(u"%s", static_cast<const WCHAR*>(nullptr))},
      {"float", u"3.14", qformat(u"%.2f", 3.14159)},
      {"short", u"-1", qformat(u"%hd", 0xFFFF)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual) << c.name;
}

// The argument sizes and the rarer conversions, each reading exactly its own argument (a wrong
// size would shift every value after it).
TEST(WideFormatter, ReadsEachSizeAndConversion) {
  const char narrow[] = "ab";
  // C's %n would store 2 here after "ab"; the 5 checked at the end proves that nothing was
  // written.
  int count = 5;
  // The 7 read by a final %d shows that the conversions before it took the right arguments. An
  // unknown conversion takes none and loses its flags and width, so %-5y prints %y and the 7 still
  // reaches %d. %hc keeps only the low byte: 0x1E9 gives 0xE9, é.
  const FormatCase cases[] = {
      {"%hhd and %hu read a short", u"-1 65535|7", qformat(u"%hhd %hu|%d", 0xFFFF, -1, 7)},
      {"%I32x reads 32 bits", u"ffffffff|7", qformat(u"%I32x|%d", DWORD(0xFFFFFFFF), 7)},
      {"%I64u reads 64 bits", u"18446744073709551615|7", qformat(u"%I64u|%d", ~0ULL, 7)},
      {"%zu and %Id read a size_t", u"18446744073709551615 -2|7", qformat(u"%zu %Id|%d", ~size_t(0), size_t(0) - 2, 7)},
      {"%wc and %C are wide characters", u"\u03a9\u03a9|7", qformat(u"%wc%C|%d", u'\u03a9', u'\u03a9', 7)},
      {"%hc is a narrow character", u"\u00e9|7", qformat(u"%hc|%d", 0x1E9, 7)},
      {"%ws is wide, %hS narrow", u"xyab|7", qformat(u"%ws%hS|%d", u"xy", narrow, 7)},
      {"a narrow null string", u"(null)|7", qformat(u"%hs|%d", static_cast<const char*>(nullptr), 7)},
      {"characters take a width", u"  x|y  |7", qformat(u"%3c|%-3c|%d", u'x', u'y', 7)},
      {"a negative star precision is none", u"abcdef|7", qformat(u"%.*s|%d", -2, u"abcdef", 7)},
      {"a star precision cuts", u"ab|7", qformat(u"%.*s|%d", 2, u"abcdef", 7)},
      {"%p shows the address in hex with 0x", u"0x1f|7", qformat(u"%p|%d", reinterpret_cast<void*>(0x1F), 7)},
      {"%n writes nothing", u"ab|7", qformat(u"ab%n|%d", &count, 7)},
      {"an unknown conversion stands as it is", u"%q|%y7", qformat(u"%q|%-5y%d", 7)},
      {"a '%' at the end is dropped", u"ab", qformat(u"ab%")},
      {"a '%' with flags at the end is dropped", u"ab", qformat(u"ab%-08.3l")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual) << c.name;
  EXPECT_EQ(count, 5);
}

// Every integer conversion with every combination of flags, a few widths and precisions, against
// the C library's narrow printf.
TEST(WideFormatter, IntegersAsCPrintsThem) {
  // Some sets hold flags that compete: in C '-' overrides '0', and '+' overrides the blank.
  const char* flagSets[] = {"", "-", "+", " ", "0", "#", "-0", "+ ", "#0", "-#", "0+", "#-+ 0"};
  const char* widths[] = {"", "1", "6", "75", "120"};
  // A lone "." means precision 0, the same as ".0"; C then prints the value 0 without digits,
  // except for %#o.
  const char* precisions[] = {"", ".", ".0", ".1", ".4", ".80"};
  const char conversions[] = "diuxXo";
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, and its
  // negation would be a wider argument than %d reads.
  const int values[] = {0, 1, -1, 7, 8, 255, -4096, 2147483647, -2147483647 - 1};
  for (const char* flags : flagSets)
    for (const char* width : widths)
      for (const char* precision : precisions)
        for (char conversion : conversions) {
          // The loop over the array also visits the literal's terminating zero, which is no
          // conversion.
          if (!conversion) continue;
          std::string format = std::string("%") + flags + width + precision + conversion;
          std::u16string wideFormat(format.begin(), format.end());
          for (int value : values) {
            char narrow[512];
            std::snprintf(narrow, sizeof narrow, format.c_str(), value);
            std::u16string expected(narrow, narrow + std::strlen(narrow));
            ASSERT_EQ(expected, qformat(wideFormat.c_str(), value)) << format << " of " << value;
          }
          // This value needs more than 32 bits, so a formatter that ignored ll would print
          // something else.
          long long big = -9000000000LL;
          // The ll belongs between precision and conversion: "%-6.4d" becomes "%-6.4lld".
          std::string longFormat = format.substr(0, format.size() - 1) + "ll" + conversion;
          char narrow[512];
          std::snprintf(narrow, sizeof narrow, longFormat.c_str(), big);
          std::u16string wideLong(longFormat.begin(), longFormat.end());
          ASSERT_EQ(std::u16string(narrow, narrow + std::strlen(narrow)), qformat(wideLong.c_str(), big)) << longFormat;
        }
}

TEST(WideFormatter, StarsAndFloatsAsCPrintsThem) {
  char narrow[512];
  // The '0' flag with a precision is ignored by C: the formatter must do the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  std::snprintf(narrow, sizeof narrow, "%*d|%-*d|%.*d|%0*.*x", -6, 42, 5, -3, -1, 9, 12, 3, 0xab);
#pragma GCC diagnostic pop
  // A negative star width means left-aligned, so -6 and 42 give 42 with four blanks after it. A
  // precision of -1 counts as none. The last piece is nine blanks and 0ab: three digits from the
  // precision, padded to 12 with blanks.
  EXPECT_EQ(std::u16string(narrow, narrow + std::strlen(narrow)),
            qformat(u"%*d|%-*d|%.*d|%0*.*x", -6, 42, 5, -3, -1, 9, 12, 3, 0xab));
  // The first number alone fills 300 characters, which a small scratch buffer would not hold. '#'
  // makes %g keep its trailing zeros, so 2.0 prints as 2.00000.
  std::snprintf(narrow, sizeof narrow, "%0300.2f|%-+12.3e|%#g", 3.25, -1e10, 2.0);
  EXPECT_EQ(std::u16string(narrow, narrow + std::strlen(narrow)), qformat(u"%0300.2f|%-+12.3e|%#g", 3.25, -1e10, 2.0));
  WCHAR buf[8];
  EXPECT_EQ(-1, qswprintf(buf, 8, u"%2147483647d", 5)) << "a huge width is cut, not an overflow";
  // Eight units hold seven blanks of padding and the terminator; the digit would come far behind
  // them.
  EXPECT_EQ(std::u16string(7, u' '), buf);
  EXPECT_EQ(-1, qswprintf(buf, 8, u"%99999999999d", 5)) << "a width past INT_MAX stays INT_MAX";
}

TEST(WideFormatter, CutsAtCapacityAndSaysSo) {
  WCHAR buf[5];
  EXPECT_EQ(-1, qswprintf(buf, 5, u"%s", u"abcdefgh"));
  // One of the five units goes to the terminator. The -1 reports the cut, yet the buffer still
  // holds a terminated string.
  EXPECT_EQ(std::u16string(u"abcd"), buf);
  EXPECT_EQ(3, qswprintf(buf, 5, u"%d", 123));
  EXPECT_EQ(-1, qswprintf(buf, 5, u"%.3f", 3.14159)) << "a float is cut where the room ends";
  // The full text is 3.142, so 3.14 is its first four characters and not a rounding to two places.
  EXPECT_EQ(std::u16string(u"3.14"), buf);
  EXPECT_EQ(-1, qswprintf(buf, 0, u"x")) << "no room at all";
}

TEST(WideStrings, RuntimeFunctionsOnUtf16) {
  WCHAR buf[32];
  wcscpy(buf, u"Hello");
  wcscat(buf, u" World");
  EXPECT_EQ(11u, wcslen(buf));
  EXPECT_EQ(0, _wcsicmp(u"hello world", buf));
  EXPECT_NE(0, wcscmp(u"hello world", buf));
  // Without folding, 'a' (97) would sort after 'B' (66).
  EXPECT_LT(_wcsicmp(u"a", u"B"), 0);
  EXPECT_NE(0, _wcsicmp(u"é", u"É")) << "the runtime folds ASCII letters only";
  // The letter o stands at index 4 and index 7, so the searches from the front and from the back
  // must differ.
  EXPECT_EQ(buf + 4, wcschr(buf, u'o'));
  EXPECT_EQ(buf + 7, wcsrchr(buf, u'o'));
  EXPECT_EQ(buf + 6, wcsstr(buf, u"World"));
  EXPECT_EQ(nullptr, wcsstr(buf, u"world"));
  EXPECT_EQ(-42, _wtoi(u"  -42x"));
  // Base 0 takes the base from the prefix, here 0x for hexadecimal.
  EXPECT_EQ(0x1Fu, wcstoul(u"0x1f", nullptr, 0));
  // Unlike _wcsicmp, towupper also maps letters beyond ASCII.
  EXPECT_EQ(u'É', towupper(u'é'));
}

// Every code point past U+FFFF splits into a high and a low unit and joins back; the edges of
// both unit ranges are told apart from their neighbours.
TEST(SurrogatePairs, SplitAndJoinEveryCodePoint) {
  for (char32_t cp = 0x10000; cp <= 0x10FFFF; ++cp) {
    const SURROGATEPAIR pair = surrogatePair(cp);
    ASSERT_TRUE(isHighSurrogate(pair.high)) << std::hex << uint32_t(cp);
    ASSERT_TRUE(isLowSurrogate(pair.low)) << std::hex << uint32_t(cp);
    ASSERT_EQ(uint32_t(cp), uint32_t(joinSurrogates(pair.high, pair.low))) << std::hex << uint32_t(cp);
  }
  // A split that is wrong but reversible would pass the loop, so one pair is compared with the
  // compiler's own encoding: 0x1F600 less 0x10000 is 0xF600, which gives D83D and DE00.
  EXPECT_EQ(u"\U0001F600", std::u16string({surrogatePair(0x1F600).high, surrogatePair(0x1F600).low}));
  // The last edge, 0x1D800, ends in D800: a check that cut its argument to 16 bits would take it
  // for a high surrogate.
  const struct {
    char32_t unit;
    bool high, low;
  } edges[] = {{0xD7FF, false, false}, {0xD800, true, false}, {0xDBFF, true, false}, {0xDC00, false, true},
               {0xDFFF, false, true}, {0xE000, false, false}, {0x1D800, false, false}};
  for (const auto& e : edges) {
    EXPECT_EQ(e.high, isHighSurrogate(e.unit)) << std::hex << uint32_t(e.unit);
    EXPECT_EQ(e.low, isLowSurrogate(e.unit)) << std::hex << uint32_t(e.unit);
  }
}

TEST(Utf8, RoundTripAndInvalidInput) {
  // The four characters take one, two, three and four bytes in UTF-8, so each sequence length
  // makes the round trip.
  std::u16string s = u"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(s, utf8ToWide(wideToUtf8(s)));
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xFF
  // escape.
  EXPECT_EQ(u"a\uFFFDb", utf8ToWide("a\xFF" "b"));
  // E4 B8 begins a three-byte sequence that lacks its last byte; the pair becomes one U+FFFD, not
  // one for each byte.
  EXPECT_EQ(u"\uFFFD", utf8ToWide("\xE4\xB8"));
}

}  // namespace
