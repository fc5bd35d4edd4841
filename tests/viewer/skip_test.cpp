/*
 * Checks how what is typed at the viewer's skip prompt becomes a new place in the file. The
 * ViewerSkip tests load bytes, set a mode and send typed text through vwParseSkipInput and
 * vwSkipTarget, which read the mode, file and page from the viewer's globals. Byte modes take
 * offsets and round them down to a row, while text modes take line numbers; both take percentages.
 * ViewerSkipPrompt instead drives a real view with keys and reads the answer off the captured
 * screens.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/colors.h"
#include "settings/options.h"
#include "tests/viewer/viewer_keys_support.h"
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
    gViewDisplay.modes.mode = mode;
  }
  // Returns the offset the page would start at. The parser is told whether the current mode counts
  // lines, because the same digits are a line number in ALPHA and WRAP but an offset in the other
  // modes.
  ULONGLONG skip(const char* typed, ULONGLONG top = 0) {
    return vwSkipTarget(top, vwParseSkipInput(typed, gViewDisplay.modes.mode == VM_ALPHA || gViewDisplay.modes.mode == VM_WRAP));
  }
};

TEST_F(ViewerSkip, OffsetsInTheByteModes) {
  load(std::string(100000, 'x'), VM_HEX);
  // 7C41 hex is 31809, and rounding down to a row of 16 gives 31808. That is also a multiple of
  // 64, so DUMP gives the same answer further down.
  EXPECT_EQ(skip("7C41H"), 31808u);
  EXPECT_EQ(skip("7C41X"), 31808u);
  EXPECT_EQ(skip("100"), 96u);
  // 100000 - 15 is 99985, which rounds down to 99984: the row holding the last 16 bytes.
  EXPECT_EQ(skip("999999"), 100000u - 15 - (100000u - 15) % 16) << "past the end: the last row";
  gViewDisplay.modes.mode = VM_DUMP;
  EXPECT_EQ(skip("7C41H"), 31808u);
  EXPECT_EQ(skip("17O"), 0u) << "octal 17 is 15, aligned down";
  // Half of 100000 is 50000, and DUMP's rows of 64 bring it down to 49984.
  EXPECT_EQ(skip("50%"), 50000u - 50000u % 64);
  EXPECT_EQ(skip("100%"), gViewFile.size) << "the end";
  EXPECT_EQ(skip("0", 640), 0u);
  EXPECT_EQ(skip("12Z", 640), 640u) << "not a number: the page stays";
}

TEST_F(ViewerSkip, LinesInTheTextModes) {
  std::string text;
  // Odd lines end in CR LF and even ones in LF alone, so line counting has to cope with both in
  // one file.
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
  load(text, VM_ALPHA);
  EXPECT_EQ(text.substr(skip("3"), 6), "line 3");
  EXPECT_EQ(text.substr(skip("100"), 8), "line 100");
  EXPECT_EQ(skip("101"), gViewFile.size + 1) << "beyond the last line: the end";
  ULONGLONG middle = skip("50%");
  EXPECT_GE(middle, text.size() / 2);
  EXPECT_TRUE(text[middle - 1] == '\n') << "the start of the line after the middle";
  EXPECT_FALSE(vwParseSkipInput("7C41H", true).valid) << "no hex suffix for line numbers";
}

TEST_F(ViewerSkip, LineModePutsTheCurrentRowOnTheLine) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  load(text, VM_ALPHA);
  gViewDisplay.lineMode = 1;
  gViewPage.top = gViewFile.start;
  vwLayoutPage(gViewPage.width, 0);
  // Line numbers are counted from the page on show, so the page is laid out at the file's start
  // and its first line numbered 1 before any skip.
  gnViewLineNo = 1;
  EXPECT_EQ(skip("3"), 0u);
  EXPECT_EQ(gViewPage.curRow, 2) << "line 3 is the third row of the first page";
  gViewPage.curRow = 4;
  EXPECT_EQ(text.substr(skip("50"), 7), "line 46") << "the current row shows line 50";
}

// The prompt of '.' in line mode over a real view: the current line number is the field's default,
// and what is typed replaces it rather than being added to it.
class ViewerSkipPrompt : public ViewerKeysTest {
 protected:
  void SetUp() override {
    ViewerKeysTest::SetUp();
    savedHighlight = gConfig.fHighlightDefault;
  }
  void TearDown() override {
    gConfig.fHighlightDefault = savedHighlight;
    ViewerKeysTest::TearDown();
  }
  BYTE savedHighlight = 0;
  // The number of the line-mode counter on row 1 of a step's screen, or -1.
  long counter(size_t step) const {
    const std::u16string& row = screens[step][1];
    long n = -1;
    for (char16_t c : row.substr(row.size() - 9, 8))
      if (c >= u'0' && c <= u'9') n = (n < 0 ? 0 : n * 10) + (c - u'0');
      else if (c != u' ') return -1;
    return n;
  }
};

TEST_F(ViewerSkipPrompt, TheCurrentLineIsADefaultThatTypingReplaces) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "row " + std::to_string(i) + "\n";
  const auto path = file("lines.txt", text);
  const struct {
    const char* name;
    BYTE highlight;
    std::function<void()> keys;  // at the prompt
    std::u16string field;        // the field as the prompt opens
    bool highlighted;
    long line;                   // the current line afterwards
  } cases[] = {
      {"a digit replaces the highlighted number", 1, keys(u"9\r"), u"15 ", true, 9},
      {"two digits replace it", 1, keys(u"42\r"), u"15 ", true, 42},
      {"Enter keeps the line", 1, keys(u"\r"), u"15 ", true, 15},
      {"End keeps the number for editing", 1,
       [] {
         // End leaves the 15 in the field, Backspace takes off the 5, and typing 2 makes 12.
         pressVk(VK_END);
         pressVk(VK_BACK);
         type(u"2\r");
       },
       u"15 ", true, 12},
      {"without the highlight the number is plain text to edit", 0,
       [] {
         pressVk(VK_BACK);
         pressVk(VK_BACK);
         type(u"7\r");
       },
       u"15 ", false, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gConfig.fHighlightDefault = c.highlight;
    gViewDisplay.lineMode = 0;  // l switches it on: a view keeps it for the next one
    WORD fieldAttr = 0;
    run(view(path), {{u"row 1", keys(u"l")},
                     {u"VIEW",
                      [] {
                        for (int i = 0; i < 14; ++i) pressVk(VK_DOWN);
                        type(u".");
                      }},
                     {u"Skip to line number:",
                      [&] {
                        // The colour must be read before the case's keys go out, while the field
                        // still looks as it did when the prompt opened.
                        fieldAttr = consoleAttr(gyCmd1, 21);
                        c.keys();
                      }},
                     {u"VIEW", keys(u"\x1b")}});
    ASSERT_EQ(screens.size(), 4u);
    EXPECT_EQ(counter(2), 15) << "fourteen lines down from the first";
    EXPECT_EQ(screens[2][gyCmd1].substr(21, 3), c.field);
    EXPECT_EQ(fieldAttr == gAttrBar, c.highlighted);
    EXPECT_EQ(counter(3), c.line);
  }
}

}  // namespace
