/*
 * Checks that text and a file list put on the clipboard reach the headless terminal once it is
 * closed, and that text can be read back in other formats. The fixture starts each test with a
 * fresh console and the desktop tools off, and put() runs the whole sequence of open, empty, set
 * and close.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console.h"

namespace {

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    conHeadlessReset(80, 25);
    clipUseDesktopTools(false);
  }
  void TearDown() override { clipUseDesktopTools(true); }
  static void put(const std::u16string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Two bytes a unit, with one unit more for the terminator: "x" takes 4 bytes.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * 2);
    EXPECT_EQ(h, SetClipboardData(CF_UNICODETEXT, h));
    CloseClipboard();
  }
};

TEST_F(Clipboard, TextGoesToTheStoreAndTheTerminal) {
  put(u"caf\u00e9 \u2500");
  EXPECT_EQ(u"caf\u00e9 \u2500", conHeadlessClipboard()) << "handed to the terminal when closed";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  HANDLE wide = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ(u"caf\u00e9 \u2500", std::u16string(static_cast<const char16_t*>(GlobalLock(wide))));
  HANDLE utf8 = GetClipboardData(CF_TEXT);
  EXPECT_STREQ("caf\xC3\xA9 \xE2\x94\x80", static_cast<const char*>(GlobalLock(utf8)));
  HANDLE oem = GetClipboardData(CF_OEMTEXT);
  // In code page 437 é is 0x82 and ─ is 0xC4, one byte each, where the UTF-8 form above takes two
  // and three.
  EXPECT_STREQ("caf\x82 \xC4", static_cast<const char*>(GlobalLock(oem)));
  CloseClipboard();
}

// A file list alone reaches the terminal as host paths, one a line.
TEST_F(Clipboard, AFileListAloneGoesToTheTerminalAsHostPaths) {
  // Each name ends with a null, and a second null after the last one ends the list.
  const std::u16string list = u"C:\\tmp\\a b.txt" + std::u16string(1, u'\0') + u"C:\\srv\\x" + std::u16string(2, u'\0');
  std::u16string block(sizeof(DROPFILES) / 2, u'\0');
  // The first field is the offset of the names, right behind the header; the last says that they
  // are UTF-16.
  DROPFILES head{sizeof(DROPFILES), 0, 0, FALSE, TRUE};
  std::memcpy(block.data(), &head, sizeof head);
  block += list;
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size() * 2);
  std::memcpy(GlobalLock(h), block.data(), block.size() * 2);
  EXPECT_EQ(h, SetClipboardData(CF_HDROP, h));
  CloseClipboard();
  EXPECT_EQ(u"/tmp/a b.txt\n/srv/x\n", conHeadlessClipboard());
}

TEST_F(Clipboard, EmptiedClipboardHasNoText) {
  put(u"x");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  CloseClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 2);
  EXPECT_EQ(nullptr, SetClipboardData(CF_UNICODETEXT, block)) << "not open";
  GlobalFree(block);  // a refused block stays the caller's
}

}  // namespace
