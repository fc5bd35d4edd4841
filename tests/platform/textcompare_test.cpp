/*
 * Checks Windows-style string comparison against tables of known answers: flag-controlled folding,
 * plain and case-blind compares, and the ordering that reads digit runs as numbers. Table rows go
 * through one helper that compares whole strings, and the last test feeds the numeric compare to a
 * sort, which works only if its answers are consistent. No test leaves state behind for another.
 */
#include "platform/textcompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/winerror.h"

namespace {

// Both lengths are -1, so each string is read up to its terminating nul.
int cmp(DWORD flags, const char16_t* a, const char16_t* b) {
  return CompareStringW(LOCALE_USER_DEFAULT, flags, a, -1, b, -1);
}

TEST(CompareStringW, FoldsCaseAndMarksAsAsked) {
  const DWORD both = NORM_IGNORECASE | NORM_IGNORENONSPACE;
  // Two rows depend on how characters are ordered. '_' is 0x5F, which lies below 'a' (0x61) but
  // above 'A' (0x41), so "_x" sorts first only when letters are compared in lower case. U+1F600
  // starts with the unit 0xD83D, which is below 0xFFFD, so comparing unit by unit would give the
  // opposite answer.
  const struct {
    DWORD flags;
    const char16_t* a;
    const char16_t* b;
    int expected;
  } cases[] = {
      {both, u"readme", u"README", CSTR_EQUAL},
      {both, u"caf\u00E9", u"CAFE", CSTR_EQUAL},            // precomposed e-acute
      {both, u"cafe\u0301", u"caf\u00C9", CSTR_EQUAL},      // combining acute against precomposed
      {NORM_IGNORECASE, u"caf\u00E9", u"CAFE", CSTR_GREATER_THAN},  // the mark counts
      {NORM_IGNORECASE, u"\u00E4", u"\u00C4", CSTR_EQUAL},
      {NORM_IGNORENONSPACE, u"\u00E4", u"a", CSTR_EQUAL},
      {NORM_IGNORENONSPACE, u"a", u"B", CSTR_GREATER_THAN},  // no case folding: 'a' > 'B'
      {0, u"a\u0308", u"\u00E4", CSTR_EQUAL},                // decomposed forms are equal
      {both, u"abc", u"abd", CSTR_LESS_THAN},
      {both, u"ab", u"abc", CSTR_LESS_THAN},
      {both, u"", u"a", CSTR_LESS_THAN},
      {both, u"Stra\u00DFe", u"STRASSE", CSTR_EQUAL},       // full case folding of sharp s
      {both, u"_x", u"ax", CSTR_LESS_THAN},
      {both, u"\U0001F600", u"\uFFFD", CSTR_GREATER_THAN},  // code point order, not unit order
  };
  int row = 0;
  for (const auto& c : cases) EXPECT_EQ(c.expected, cmp(c.flags, c.a, c.b)) << "case " << row++;
}

TEST(CompareStringW, ComparesCountedPrefixesAndRefusesBadArguments) {
  // The count of 3 ends the comparison before X and Y, the only letters that differ.
  EXPECT_EQ(CSTR_EQUAL, CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"abcX", 3, u"ABCY", 3));
  SetLastError(0);
  // 0 is outside the three CSTR_ results, so it can only mean failure.
  EXPECT_EQ(0, CompareStringW(LOCALE_USER_DEFAULT, 0x1000, u"a", -1, u"a", -1));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_EQ(0, CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1));
}

TEST(Lstrcmp, CaseMattersOnlyWithoutTheI) {
  EXPECT_LT(lstrcmpW(u"A", u"a"), 0);
  EXPECT_EQ(0, lstrcmpiW(u"A", u"a"));
  EXPECT_GT(lstrcmpiW(u"b", u"A"), 0);
  // A null string sorts before an empty one, and two nulls are equal.
  EXPECT_LT(lstrcmpW(nullptr, u""), 0);
  EXPECT_EQ(0, lstrcmpW(nullptr, nullptr));
}

TEST(StrCmpLogicalW, OrdersDigitRunsByValue) {
  // One correctly ordered list; every pair must compare in list order.
  const std::vector<std::u16string> ordered = {
      u"",       u" x",         u"-note",   u"1",        u"2",        u"9",
      u"10",     u"0000011",    u"99",      u"100",      u"a",        u"A1",
      u"a2",     u"a9z",        u"a10",     u"a10b",     u"A10c",     u"a100",
      u"ab",     u"\u00E9t\u00E9",  // decomposes to 'e' and a mark
      u"file9.txt",  u"File10.txt", u"file10a.txt",
      u"x18446744073709551616",  // beyond 64 bits
      u"x18446744073709551617",
  };
  // All 25 by 25 pairs run, so each pair is checked in both directions and each string against
  // itself.
  for (size_t i = 0; i < ordered.size(); ++i)
    for (size_t j = 0; j < ordered.size(); ++j) {
      int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(expected, StrCmpLogicalW(ordered[i].c_str(), ordered[j].c_str())) << i << " vs " << j;
    }
  EXPECT_EQ(0, StrCmpLogicalW(u"a01", u"A1")) << "leading zeros and case do not count";
}

TEST(StrCmpLogicalW, SortsLikeAUserExpects) {
  std::vector<std::u16string> names = {u"img12.png", u"img2.png", u"IMG1.png", u"img10.png"};
  // Testing for a result below 0 gives the strict ordering std::sort requires; accepting 0 as well
  // would break it.
  std::sort(names.begin(), names.end(),
            [](const std::u16string& a, const std::u16string& b) { return StrCmpLogicalW(a.c_str(), b.c_str()) < 0; });
  const std::vector<std::u16string> expected = {u"IMG1.png", u"img2.png", u"img10.png", u"img12.png"};
  EXPECT_EQ(expected, names);
}

}  // namespace
