/*
 * Puts text on the headless clipboard and reads it back, to check the first-line option, the limit
 * of 1024 characters and the beep when a longer text is cut.
 */
#include "ui/clipboard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clipboard.h"
#include "platform/console.h"
#include "common/screen_support.h"

namespace {

class ClipboardText : public ScreenTest {
 protected:
  void SetUp() override {
    open(80, 25);
    clipUseDesktopTools(false);
  }
  // The switch outlives the test, so it is turned on again.
  void TearDown() override { clipUseDesktopTools(true); }
};

TEST_F(ClipboardText, FirstLineAndLimit) {
  const struct {
    std::u16string put;
    int firstLine;
    std::u16string want;
    unsigned beeps;
  } cases[] = {
      {u"one\r\ntwo", 1, u"one", 0},
      {u"one\ntwo", 1, u"one", 0},
      {u"one\ntwo", 0, u"one\ntwo", 0},
      {std::u16string(1500, u'x'), 1, std::u16string(1024, u'x'), 1},
      {u"", 1, u"", 0},
  };
  for (const auto& c : cases) {
    conHeadlessReset(80, 25);
    ::ClipboardText(1, c.put.c_str(), int(c.put.size() + 1), 0, nullptr);
    // 1024 characters and the terminating zero, which the 1500-character case fills exactly.
    WCHAR out[1025];
    EXPECT_EQ(int(c.want.size()), ::ClipboardText(0, nullptr, 0, c.firstLine, out));
    EXPECT_EQ(c.want, std::u16string(out));
    EXPECT_EQ(c.beeps, conHeadlessBeeps());
  }
}

}  // namespace
