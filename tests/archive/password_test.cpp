// The archive password prompt: the typed text without the field's fill, masked on the screen,
// and an empty buffer after Esc.
#include <gtest/gtest.h>

#include "archive/password.h"
#include "common/console_ui_support.h"
#include "ui/screen.h"

namespace {

class ArchivePasswordPrompt : public ConsoleUiTest {};

TEST_F(ArchivePasswordPrompt, TakesTheTypedTextWithoutItsFillAndEmptiesOnEsc) {
  type(u"se cret  ");
  pressVk(VK_RETURN, 0x0D);
  EXPECT_EQ(AskArchivePassword(), 1);
  EXPECT_EQ(std::u16string(gszArchivePassword), u"se cret");
  for (WORD row = 0; row < gnRows; ++row)
    EXPECT_EQ(consoleText(row, 0, gnCols).find(u"cret"), std::u16string::npos) << "row " << row;

  type(u"other");
  pressVk(VK_ESCAPE, 0x1B);
  EXPECT_EQ(AskArchivePassword(), 0);
  EXPECT_EQ(gszArchivePassword[0], 0);
  for (WCHAR c : gszArchivePassword) EXPECT_EQ(c, 0);
}

}  // namespace
