#include <gtest/gtest.h>

#include <string>

#include "tests/viewer/viewer_support.h"
#include "viewer/layout.h"
#include "viewer/skip.h"

namespace {

class ViewerSkip : public ::testing::Test {
 protected:
  void SetUp() override { resetViewer(); }
  std::string data;
  void load(const std::string& bytes, VIEWMODE mode) {
    data = bytes;
    viewBytes(data);
    gabViewModes.mode = mode;
  }
  ULONGLONG skip(const char* typed, ULONGLONG top = 0) {
    return vwSkipTarget(top, vwParseSkipInput(typed, gabViewModes.mode == VM_ALPHA || gabViewModes.mode == VM_WRAP));
  }
};

TEST_F(ViewerSkip, OffsetsInTheByteModes) {
  load(std::string(100000, 'x'), VM_HEX);
  EXPECT_EQ(skip("7C41H"), 31808u);
  EXPECT_EQ(skip("7C41X"), 31808u);
  EXPECT_EQ(skip("100"), 96u);
  EXPECT_EQ(skip("999999"), 100000u - 15 - (100000u - 15) % 16) << "past the end: the last row";
  gabViewModes.mode = VM_DUMP;
  EXPECT_EQ(skip("7C41H"), 31808u);
  EXPECT_EQ(skip("17O"), 0u) << "octal 17 is 15, aligned down";
  EXPECT_EQ(skip("50%"), 50000u - 50000u % 64);
  EXPECT_EQ(skip("100%"), gqwViewSize) << "the end";
  EXPECT_EQ(skip("0", 640), 0u);
  EXPECT_EQ(skip("12Z", 640), 640u) << "not a number: the page stays";
}

TEST_F(ViewerSkip, LinesInTheTextModes) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  load(text, VM_ALPHA);
  EXPECT_EQ(text.substr(skip("3"), 6), "line 3");
  EXPECT_EQ(text.substr(skip("100"), 8), "line 100");
  EXPECT_EQ(skip("101"), gqwViewSize + 1) << "beyond the last line: the end";
  ULONGLONG middle = skip("50%");
  EXPECT_GE(middle, text.size() / 2);
  EXPECT_TRUE(text[middle - 1] == '\n') << "the start of the line after the middle";
  EXPECT_FALSE(vwParseSkipInput("7C41H", true).valid) << "no hex suffix for line numbers";
}

TEST_F(ViewerSkip, LineModePutsTheCurrentRowOnTheLine) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  load(text, VM_ALPHA);
  gfViewLineMode = 1;
  gpViewTop = gpViewStart;
  vwLayoutPage(gnViewWidth, 0);
  gnViewLineNo = 1;
  EXPECT_EQ(skip("3"), 0u);
  EXPECT_EQ(gwViewCurRow, 2) << "line 3 is the third row of the first page";
  gwViewCurRow = 4;
  EXPECT_EQ(text.substr(skip("50"), 7), "line 46") << "the current row shows line 50";
}

}  // namespace
