#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/regex.h"
#include "search/terms.h"
#include "settings/colors.h"
#include "tests/common/screen_support.h"
#include "tests/viewer/viewer_support.h"
#include "viewer/layout.h"
#include "viewer/paint.h"
#include "viewer/search.h"
#include "viewer/styled.h"

using namespace std::string_literals;

namespace {

// Rows of attributes as letters: '.' the text colour, 'h' the hit colour, 'c' the current hit's,
// 's' a style's, so that a row reads as a picture.
class ViewerStyled : public ScreenTest {
 protected:
  void SetUp() override {
    open(80, 25);
    resetViewer(25, 80);
    gAttrViewText = 0x17;
    gAttrVHitO = 0x4E;
    gAttrVHitC = 0x2F;
    gfSearchByHit = 0;
  }
  void TearDown() override {
    vwSetRegexSearch(0, nullptr, 0, 0);
    gpViewStyles = nullptr;
    gfSyntaxView = 0;
    ScreenTest::TearDown();
  }
  std::string data;
  void load(const std::string& bytes, VIEWMODE mode, VIEWCHARSET set = VCS_ANSI, BYTE kind = VU_NONE) {
    data = bytes;
    viewBytes(data);
    gabViewModes.mode = mode;
    gViewCharset = set;
    gabViewEncoding.unicode = kind;
    vwSetLineEndCodes();
  }
  std::string picture(int r, int n) {
    std::string out;
    for (int c = 0; c < n; ++c) {
      WORD a = consoleAttr(WORD(r + 2), WORD(c));
      out += a == gAttrViewText ? '.' : a == gAttrVHitO ? 'h' : a == gAttrVHitC ? 'c' : 's';
    }
    return out;
  }
  void regex(const char16_t* pattern) {
    if (!ProbePcre2()) GTEST_SKIP() << "PCRE2 is not installed";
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

TEST_F(ViewerStyled, TheCurrentHitWithPlacementByHit) {
  load("one two one two\n", VM_ALPHA);
  regex(u"one");
  gfSearchByHit = 1;
  gpViewHit = gpViewStart + 8;
  gqwViewHitLength = 3;
  vwPaintPage(0, 0);
  gpViewHit = nullptr;
  EXPECT_EQ(picture(0, 16), "hhh.....ccc.....");
  EXPECT_EQ(gpViewFirstHit, gpViewStart + 8) << "the painted hit comes first";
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
  gpViewStyles = styles.data();
  gfSyntaxView = 1;
  vwPaintPage(0, 0);
  EXPECT_EQ(picture(0, 14), "sss...sssss...");
  EXPECT_EQ(consoleAttr(2, 0), 0x13);
  EXPECT_EQ(consoleAttr(2, 6), 0x12);
  vwPaintPage(0, 20);  // scrolled past the line's end
  EXPECT_EQ(picture(0, 14), std::string(14, '.'));
}

}  // namespace
