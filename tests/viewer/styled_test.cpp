#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/regex.h"
#include "platform/wstr.h"
#include "search/terms.h"
#include "settings/colors.h"
#include "tests/common/screen_support.h"
#include "tests/viewer/viewer_support.h"
#include "viewer/layout.h"
#include "viewer/paint.h"
#include "viewer/search.h"
#include "viewer/styled.h"
#include "viewer/commands.h"

using namespace std::string_literals;

namespace {

// Rows of attributes as letters: '.' the text colour, 'h' the hit colour, 'c' the current hit's,
// 's' a style's, so that a row reads as a picture.
class ViewerStyled : public ScreenTest {
 protected:
  void SetUp() override {
    open(80, 25);
    resetViewer(25, 80);
    gViewDisplay.attrText = 0x17;
    gAttrVHitO = 0x4E;
    gAttrVHitC = 0x2F;
    gViewSearch.byHit = 0;
  }
  void TearDown() override {
    vwSetRegexSearch(0, nullptr, 0, 0);
    gViewSyntax.styles = nullptr;
    gViewSyntax.view = 0;
    gViewRun.searching = 0;  // a search's SEARCHING line would stay on the next test's key bar
    ScreenTest::TearDown();
  }
  std::string data;
  void load(const std::string& bytes, VIEWMODE mode, VIEWCHARSET set = VCS_ANSI, BYTE kind = VU_NONE) {
    data = bytes;
    viewBytes(data);
    gViewDisplay.modes.mode = mode;
    gViewDisplay.charset = set;
    gViewDisplay.encoding.unicode = kind;
    vwSetLineEndCodes();
  }
  std::string picture(int r, int n) {
    std::string out;
    for (int c = 0; c < n; ++c) {
      WORD a = consoleAttr(WORD(r + 2), WORD(c));
      out += a == gViewDisplay.attrText ? '.' : a == gAttrVHitO ? 'h' : a == gAttrVHitC ? 'c' : 's';
    }
    return out;
  }
  void regex(const char16_t* pattern) {
    if (!regexBound()) GTEST_SKIP() << "PCRE2 is not installed";
    vwSetRegexSearch(1, pattern, 1, SEARCH_TEXT);
  }
};

TEST_F(ViewerStyled, ARegexHitOverTwoRowsIsColouredOnBoth) {
  // WRAP folds the 100 x's at 80 columns: the hit at 76..84 runs over the fold.
  load(std::string(76, 'x') + "NEEDLEhe" + std::string(16, 'x') + "\n", VM_WRAP);
  regex(u"NEEDLEhe");
  vwPaintPage(0, 0);
  EXPECT_EQ(picture(0, 80), std::string(76, '.') + "hhhh");
  EXPECT_EQ(picture(1, 8), "hhhh....");
}

// UTF-8 text: a byte that is no character is drawn as U+FFFD in a column of its own, and a
// regular expression beginning with any text matches from right after it.
TEST_F(ViewerStyled, AUtf8RegexHitAfterAByteThatIsNoCharacterIsColouredWhereItStands) {
  load("ab\xBE" "cdx\n", VM_ALPHA, VCS_UNICODE, VU_UTF8);
  regex(u".*x");
  vwPaintPage(0, 0);
  EXPECT_EQ(picture(0, 8), "...hhh..");
}

TEST_F(ViewerStyled, HexByteFifteenColoursItsPairAndItsCharacter) {
  load(std::string(15, 'a') + "Z" + std::string(32, 'b'), VM_HEX);
  regex(u"Z");
  vwPaintPage(0, 0);
  const std::string row = picture(0, 80);
  EXPECT_EQ(row.substr(59, 2), "hh") << "the hex pair at 11 + 45 + 3";
  EXPECT_EQ(row[78], 'h') << "the character at 63 + 15";
  EXPECT_EQ(row.substr(0, 59), std::string(59, '.'));
  EXPECT_EQ(picture(1, 79), std::string(79, '.')) << "nothing on the next row";
}

// A narrow autoview window scrolled right shows HEX rows from the horizontal offset on: a hit's
// hex pair moves left with the row.
TEST_F(ViewerStyled, HexHitsFollowTheHorizontalOffset) {
  load("aZ" + std::string(46, 'b'), VM_HEX);
  regex(u"Z");
  gViewPage.left = 20;
  gViewPage.width = 59;
  vwPaintPage(0, 4);
  const std::string row = picture(0, 79).substr(20);
  EXPECT_EQ(row, std::string(10, '.') + "hh" + std::string(47, '.')) << "the pair of byte 1 at 14 less 4";
}

TEST_F(ViewerStyled, TheCurrentHitWithPlacementByHit) {
  load("one two one two\n", VM_ALPHA);
  regex(u"one");
  gViewSearch.byHit = 1;
  gViewSearch.hit = gViewFile.start + 8;
  gViewSearch.hitLength = 3;
  vwPaintPage(0, 0);
  gViewSearch.hit = nullptr;
  EXPECT_EQ(picture(0, 16), "hhh.....ccc.....");
  EXPECT_EQ(gViewSearch.firstHit, gViewFile.start + 8) << "the painted hit comes first";
}

TEST_F(ViewerStyled, StylesAndTheirFallBack) {
  struct Case {
    const char* name;
    BYTE text;
    int style;
    WORD expected;
  };
  const Case cases[] = {
      {"style 0 is the text", 0x17, 0, 0x17},
      {"style 1 is cyan on the background", 0x17, 1, 0x13},
      {"style 7 is light red", 0x17, 7, 0x1C},
      {"style 8 swaps the colours", 0x17, 8, 0x71},
      {"a background equal to cyan falls back", 0x30, 1, 0x30},
      {"light cyan on cyan stays", 0x30, 2, 0x3B},
      {"styles 9-15 are the text", 0x17, 12, 0x17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vwStyleAttribute(c.style, c.text), c.expected);
  }
}

TEST_F(ViewerStyled, AStyledLineColoursItsRunsAndNothingPastItsEnd) {
  std::string text;
  std::vector<BYTE> styles;
  const std::u16string line = u"key = value";
  for (char16_t u : line) {
    text += char(u);
    text += '\0';
  }
  text += "\n\0"s;
  for (size_t i = 0; i < line.size(); ++i) styles.push_back(i < 3 ? 1 : i >= 6 ? 5 : 0);
  styles.push_back(0);
  load(text, VM_ALPHA, VCS_UNICODE, VU_UTF16LE);
  gViewSyntax.styles = styles.data();
  gViewSyntax.view = 1;
  vwPaintPage(0, 0);
  EXPECT_EQ(picture(0, 14), "sss...sssss...");
  EXPECT_EQ(consoleAttr(2, 0), 0x13);
  EXPECT_EQ(consoleAttr(2, 6), 0x12);
  vwPaintPage(0, 20);  // scrolled past the line's end
  EXPECT_EQ(picture(0, 14), std::string(14, '.'));
}

// Plain searches colour every hit the page shows, not only the one the search placed; with
// placement by hit the placed one is the current hit.
TEST_F(ViewerStyled, PlainSearchesColourEveryHitOnThePage) {
  struct Case {
    const char* name;
    VIEWMODE mode;
    std::string bytes;
    const char16_t* text;
    int byHit;
    long placed;  // the placed hit's offset, -1 none
    int row;
    int cells;
    std::string expected;
    long current;  // the page's current hit, which the next search starts from
  };
  const std::string hex = std::string(11, '.') + "hh.hh" + std::string(8, '.') + "hh.hh" + std::string(34, '.') +
                          "hh..hh" + std::string(11, '.');
  const Case cases[] = {
      {"every hit by page", VM_ALPHA, "one two one two\n", u"one", 0, 8, 0, 16, "hhh.....hhh.....", 8},
      {"by hit the placed one is current", VM_ALPHA, "one two one two\n", u"one", 1, 8, 0, 16, "hhh.....ccc.....", 8},
      {"without a placed hit the first is current", VM_ALPHA, "one two one two\n", u"one", 1, -1, 0, 16,
       "ccc.....hhh.....", 0},
      {"overlapping hits", VM_ALPHA, "xaaay\n", u"aa", 0, -1, 0, 6, ".hhh..", 1},
      {"without case", VM_ALPHA, "Ab ab\n", u"AB", 0, -1, 0, 6, "hh.hh.", 0},
      {"the next line's hit", VM_ALPHA, "ab\nab\n", u"ab", 0, -1, 1, 3, "hh.", 0},
      {"a hit over a WRAP fold", VM_WRAP, std::string(78, 'x') + "abcd" + std::string(10, 'x'), u"abcd", 0, -1, 1, 4,
       "hh..", 78},
      {"HEX pairs and characters of two hits", VM_HEX, "ab..ab" + std::string(10, '.'), u"ab", 0, -1, 0, 80, hex, 0},
      {"DUMP", VM_DUMP, "zab zab", u"ab", 0, -1, 0, 20, "............hh..hh..", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conClearBox(2, 0, WORD(gnRows - 1), WORD(gnCols - 1), gViewDisplay.attrText);
    load(c.bytes, c.mode);
    wcscpy(gszViewSearchText, c.text);
    gViewSearch.kindPrompt = SEARCH_TEXT;
    gbSearchMode = 0;
    gfSearchCase = 0;
    ViewerLoop v;
    vwSetupSearch(v);
    gViewSearch.byHit = c.byHit;
    gViewSearch.hit = c.placed >= 0 ? gViewFile.start + c.placed : nullptr;
    gViewSearch.hitLength = c.placed >= 0 ? wcslen(c.text) : 0;
    vwPaintPage(0, 0);
    EXPECT_EQ(picture(c.row, c.cells), c.expected);
    EXPECT_EQ(gViewSearch.firstHit, gViewFile.start + c.current);
  }
  gViewSearch.hit = nullptr;
  gszViewSearchText[0] = 0;
  gViewSearch.nSlots = 0;
  gSearchTerm = {};
}

}  // namespace
