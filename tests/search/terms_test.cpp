// Search terms: hex strings, the And/or expression and the prepared forms of a term.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/wstr.h"
#include "search/terms.h"

namespace {

struct HexCase {
  const char* text;
  std::vector<BYTE> bytes;  // empty: invalid
};

// One blank separates pairs and trailing blanks are allowed, but a leading or doubled blank is
// refused. A lone last digit counts as a low half, so "41 4" gives 41 04, yet "4" by itself is
// invalid.
TEST(SearchTerms, HexStringsNeedPairsSeparatedByBlanks) {
  const HexCase cases[] = {
      {"41 42 43", {0x41, 0x42, 0x43}},
      {"41 4", {0x41, 0x04}},
      {"ff 00 7e  ", {0xFF, 0x00, 0x7E}},
      {"414243", {}},
      {"4G", {}},
      {"4", {}},
      {" 41", {}},
      {"41  42", {}},
  };
  for (const HexCase& c : cases) {
    BYTE out[SEARCH_TERM_CHARS] = {};
    int n = ParseHexString(c.text, out);
    // An invalid string has to return exactly 0, the size of the empty list. The guard on the next
    // check only keeps a negative count from forming a reversed range.
    EXPECT_EQ(int(c.bytes.size()), n) << c.text;
    EXPECT_EQ(c.bytes, std::vector<BYTE>(out, out + (n > 0 ? n : 0))) << c.text;
  }
}

struct ExprCase {
  const char16_t* text;
  std::vector<std::u16string> terms;  // empty: invalid
  std::vector<int> postfix;
};

// In the postfix lists a number is an index into terms, and A or O joins the two operands before
// it. For "a OR b AND c", 0 1 2 A O joins b with c first, then a with that result.
TEST(SearchTerms, ExpressionsBecomePostfixWithAndBindingTighter) {
  constexpr int A = SEARCH_AND, O = SEARCH_OR;
  const ExprCase cases[] = {
      {u"a AND (b OR c)", {u"a", u"b", u"c"}, {0, 1, 2, O, A}},
      {u"a OR b AND c", {u"a", u"b", u"c"}, {0, 1, 2, A, O}},
      {u"a and b or c", {u"a", u"b", u"c"}, {0, 1, A, 2, O}},
      {u"a & b | c & d", {u"a", u"b", u"c", u"d"}, {0, 1, A, 2, 3, A, O}},
      {u"((a OR b)) AND c", {u"a", u"b", u"c"}, {0, 1, O, 2, A}},
      {u"\"x AND y\"", {u"x AND y"}, {0}},
      {u"f(x) OR g", {u"f(x)", u"g"}, {0, 1, O}},
      {u"  spaced term   OR b", {u"spaced term", u"b"}, {0, 1, O}},
      {u"(a", {}, {}},
      {u"a)", {}, {}},
      {u"\"open", {}, {}},
      {u"\"\" OR a", {}, {}},
      {u"", {}, {}},
  };
  for (const ExprCase& c : cases) {
    std::u16string text = c.text;
    int ok = ParseSearchExpression(c.text);
    // An empty term list marks a text that must be refused. Copying unit by unit is enough for the
    // message, as the texts are ASCII.
    ASSERT_EQ(!c.terms.empty(), ok == 1) << std::string(text.begin(), text.end());
    if (!ok) continue;
    std::vector<std::u16string> terms;
    for (int i = 0; i < gSearchExpr.nTerms; ++i) terms.push_back(gSearchExpr.aszTerms[i]);
    EXPECT_EQ(c.terms, terms);
    EXPECT_EQ(c.postfix, std::vector<int>(gSearchExpr.anPostfix, gSearchExpr.anPostfix + gSearchExpr.nPostfix));
  }
}

TEST(SearchTerms, LimitsOfTermsAndGroups) {
  // The 17th term, tq, makes the difference. The longer text has just 98 characters, fewer than
  // the 129 accepted below, so it is refused for its number of terms and not for its length.
  std::u16string seventeen, sixteen;
  for (int i = 0; i < 17; ++i) {
    std::u16string t = i ? u" OR t" : u"t";
    t += char16_t('a' + i);
    if (i < 16) sixteen += t;
    seventeen += t;
  }
  EXPECT_EQ(1, ParseSearchExpression(sixteen.c_str()));
  EXPECT_EQ(0, ParseSearchExpression(seventeen.c_str()));
  // 64 nested groups are accepted; one more pair around them is refused.
  std::u16string deep(64, u'(');
  deep += u"a";
  deep += std::u16string(64, u')');
  EXPECT_EQ(1, ParseSearchExpression(deep.c_str()));
  std::u16string deeper = u"(" + deep + u")";
  EXPECT_EQ(0, ParseSearchExpression(deeper.c_str()));
  EXPECT_EQ(0, ParseSearchExpression(std::u16string(260, u'a').c_str()));
}

TEST(SearchTerms, HexCheckLeavesTheExpressionAlone) {
  ASSERT_EQ(1, ParseSearchExpression(u"keep OR this"));
  // A passing and a failing check both run before the global is looked at, so neither may touch
  // it. One bad operand, zz, fails the whole text.
  EXPECT_EQ(1, CheckHexSearchTerms(u"41 42 OR 0d 0a"));
  EXPECT_EQ(0, CheckHexSearchTerms(u"41 42 OR zz"));
  EXPECT_EQ(2, gSearchExpr.nTerms);
  EXPECT_EQ(std::u16string(u"keep"), std::u16string(gSearchExpr.aszTerms[0]));
}

TEST(SearchTerms, PreparedFormsOfATerm) {
  gSearchKind = SEARCH_TEXT;
  EXPECT_EQ(0, PrepareSearchTerm(u"Äpfel"));
  // A reference to the global, not a copy: the later PrepareSearchTerm calls change what it shows,
  // so the checks through t must stay ahead of them.
  const SEARCHTERM& t = gSearchTerm;
  EXPECT_EQ(std::string("\x8E" "pfel"), std::string(reinterpret_cast<const char*>(t.abOem), t.cbOem));
  EXPECT_EQ(std::string("\xC3\x84pfel"), std::string(reinterpret_cast<const char*>(t.abUtf8), t.cbUtf8));
  EXPECT_EQ(1, t.fOemHigh);
  EXPECT_EQ(0x84, t.bOemOther);  // ä in code page 437
  EXPECT_EQ(u'ä', t.wOther);
  // Ä is U+00C4. Its big-endian bytes 00 C4, read as one little-endian unit, give 0xC400.
  EXPECT_EQ(char16_t(0xC400), t.szUtf16Be[0]);
  // EBCDIC: "pfel" is 97 86 85 93.
  EXPECT_EQ(0x97, t.abEbcdic[1]);
  EXPECT_EQ(0x86, t.abEbcdic[2]);
  // EBCDIC capitals lie 0x40 above the small letters, so 0x97 becomes 0xD7.
  EXPECT_EQ(0xD7, t.abEbcdicUpper[1]);  // 'P'
  EXPECT_EQ('P', t.abOemSwapped[1]);
  // P is at index 2 here but at 1 in the OEM form, because Ä takes two bytes in this one.
  EXPECT_EQ('P', t.abAnsiUpper[2]);

  // The result counts the pieces between stars, and adjacent stars make one gap: a**b*c has the
  // pieces a, b and c, with b at offset 3. A term without stars, or with one at either end,
  // returns 0.
  EXPECT_EQ(2, PrepareSearchTerm(u"ab*cd"));
  EXPECT_EQ(3, PrepareSearchTerm(u"a**b*c"));
  EXPECT_EQ(3, gSearchTerm.aPieces[1].wOffset);
  EXPECT_EQ(1, gSearchTerm.aPieces[1].wLength);
  EXPECT_EQ(0, PrepareSearchTerm(u"*ab"));
  EXPECT_EQ(0, PrepareSearchTerm(u"ab*"));
}

TEST(SearchTerms, OemFoldingKeepsOnlyRoundTrips) {
  // The table folds towards lower case: 0x8E goes to 0x84, which stays as it is, and bytes without
  // case map to themselves.
  const BYTE* fold = OemFoldTable();
  EXPECT_EQ('a', fold[BYTE('A')]);
  EXPECT_EQ('[', fold[BYTE('[')]);
  EXPECT_EQ(0x84, fold[0x8E]);  // Ä -> ä
  EXPECT_EQ(0x84, fold[0x84]);
  EXPECT_EQ(0xB3, fold[0xB3]);  // a box line has no case
}

}  // namespace

namespace {

// A term at every place of blocks of every length up to 100 bytes (across the scans' runs of 32
// and 16 positions and the bytes after them), also with near misses in front of it: found exactly
// where it lies, with case and without, by the scan of many positions at a time as byte by byte.
TEST(SearchTerms, ATermIsFoundAtEveryPlaceOfABlock) {
  const BYTE term[] = "NeedLe";
  const size_t n = sizeof term - 1;
  for (int plainPath = 0; plainPath < 2; ++plainPath) {
    // Set before the matcher is built, so that preparing and scanning both run under the same
    // setting.
    gfSearchPlainPath = plainPath;
    for (const int caseSensitive : {1, 0}) {
      TERMMATCHER m{};
      InitTermMatcher(&m, term, int(n), caseSensitive);
      for (size_t length = 0; length <= 100; ++length) {
        for (size_t at = 0; at <= length; ++at) {
          // "NeedLx" and "xeedLe" share the scan's two bytes or one of them with the term.
          std::string block(length + n, 'e');
          for (size_t i = 0; i + n <= block.size(); i += 9) memcpy(&block[i], i % 2 ? "NeedLx" : "xeedLe", n);
          // The scan is told of length bytes only, though the block is six longer. At length 10
          // the term fits at places 0 to 4; from 5 on only near misses remain and 0 is expected.
          const bool placed = at + n <= length;
          // Without case the block holds each letter in the opposite case, so a match depends on
          // folding at all six positions.
          if (placed) memcpy(&block[at], caseSensitive ? "NeedLe" : "nEEDlE", n);
          size_t carry = 0;
          EXPECT_EQ(placed ? 1 : 0, FindTermInBlock(&m, reinterpret_cast<const BYTE*>(block.data()), length,
                                                    caseSensitive, 1, &carry))
              << "length " << length << " at " << at << (plainPath ? " byte by byte" : "") << " case "
              << caseSensitive;
        }
      }
    }
  }
  // The flag is global; left at 1 it would send later tests down the byte-by-byte path.
  gfSearchPlainPath = 0;
}

}  // namespace
