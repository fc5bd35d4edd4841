/*
 * Checks how the console layer builds the window title, takes over and restores the screen,
 * answers control events and sets palette colours. Each test fills the global gConsoleOptions or a
 * hook, calls the con functions, then reads the result back through the console API. Those globals
 * outlive a test, so the fixture or the test itself resets them.
 */
#include "common/screen_support.h"

#include <cstring>
#include <string>

#include "ui/hooks.h"
#include "windows/startup.h"

namespace {

class ConsoleSetup : public ScreenTest {
 protected:
  void TearDown() override {
    gConsoleOptions.nTitleParts = 0;
    gConsoleOptions.nTitleTexts = 0;
    gConsoleOptions.bTitleFlags = 0;
    gConsoleOptions.fKeepStartScreen = 1;
  }
  // Copies the letters without their terminating zero; nTitleParts alone tells where the list
  // ends, so an empty string means no parts.
  void titleParts(const char* letters) {
    gConsoleOptions.nTitleParts = int(std::strlen(letters));
    std::memcpy(gConsoleOptions.acTitleParts, letters, size_t(gConsoleOptions.nTitleParts));
  }
  std::u16string title() {
    WCHAR buf[300];
    GetConsoleTitleW(buf, 300);
    return buf;
  }
};

TEST_F(ConsoleSetup, TitleFromTheTitleOptions) {
  titleParts("OQV");
  conSetTitle(u"C:\\work");
  EXPECT_EQ(u"C:\\work - Quadrl64 v2.9.12", title());
  conSetTitle(nullptr);
  EXPECT_EQ(u"Quadrl64 v2.9.12", title()) << "without a path the path element adds nothing";

  titleParts("TQT");
  // Each T takes the next text in turn: T, Q, T gives text 0, the program name, then text 1.
  gConsoleOptions.nTitleTexts = 2;
  std::u16string a = u"My Title", b = u"two";
  std::copy(a.begin(), a.end() + 1, gConsoleOptions.aszTitleText[0]);
  std::copy(b.begin(), b.end() + 1, gConsoleOptions.aszTitleText[1]);
  conSetTitle(nullptr);
  EXPECT_EQ(u"My Title Quadrl64 two", title());

  titleParts("");
  conSetTitle(u"C:\\x");
  EXPECT_EQ(u"", title()) << "no title options: an empty title";
}

TEST_F(ConsoleSetup, LongTitleEndsInTheCutMark) {
  titleParts("P");
  // The path has 3 + 300 = 303 characters, so it has to be cut; the 254 expected include the mark.
  std::u16string path = u"C:\\" + std::u16string(300, u'd');
  conSetTitle(path.c_str());
  std::u16string t = title();
  ASSERT_EQ(254u, t.size());
  EXPECT_EQ(kCutMark, t.back());
  EXPECT_EQ(t, std::u16string(gszTitle));
}

TEST_F(ConsoleSetup, TitleShowsANameAsTheCellsDo) {
  titleParts("PQ");
  // Direction controls and U+FEFF become U+FFFD, the private-use U+F022 and U+F03A become the
  // quote and colon they stand for, and character 1 becomes U+263A.
  conSetTitle(u"T:\\rlo\u202Egpj.exe\\\uFEFF\u2066x\u2069\\say \uF022hi\uF022\\a\uF03Ab\x01");
  const std::u16string shown = u"T:\\rlo\uFFFDgpj.exe\\\uFFFD\uFFFDx\uFFFD\\say \"hi\"\\a:b\u263A - Quadrl64";
  EXPECT_EQ(shown, title());
  EXPECT_EQ(shown, std::u16string(gszTitle)) << "the title kept is the one shown";
}

TEST_F(ConsoleSetup, TakesOverAndGivesBackTheConsole) {
  // What the console showed before the program started.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written;
  SetConsoleMode(out, ENABLE_PROCESSED_OUTPUT);
  // The line break leaves the cursor at column 0, row 1, which is the position expected after
  // conRestore.
  WriteConsoleW(out, u"$ qdr64\r\n", 9, &written, nullptr);
  gConsoleOptions.fKeepStartScreen = 1;
  titleParts("QV");

  conDetectHost();
  conInit();
  EXPECT_EQ(1, gfTerminal);
  EXPECT_TRUE(conAlternateScreenOn());
  EXPECT_EQ(100, gnCols);
  EXPECT_EQ(30, gnRows);
  EXPECT_EQ(27, gyCmd1);
  EXPECT_EQ(u"Quadrl64 v2.9.12", title());
  EXPECT_EQ(std::string(1023, '\xC4'), std::string(gszHLine));
  // Starts nonzero so that the 0 expected below can only come from the call.
  DWORD mode = 1;
  GetConsoleMode(ghConOut, &mode);
  EXPECT_EQ(0u, mode) << "no processed output while the program draws";

  // Overwrites the whole screen, so the old text can reappear only if conRestore puts it back.
  conClearBox(0, 0, gyLast, gxLast, 0x1F);
  conPutText(0, 0, "program", 0x1F);
  conRestore();
  EXPECT_FALSE(conAlternateScreenOn());
  EXPECT_EQ(u"$ qdr64", consoleText(0, 0, 7)) << "the start screen is back";
  EXPECT_EQ(0x07, consoleAttr(0, 0));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(ghConOut, &info);
  EXPECT_EQ(0, info.dwCursorPosition.X);
  EXPECT_EQ(1, info.dwCursorPosition.Y) << "the cursor where the program found it";
  GetConsoleMode(ghConOut, &mode);
  EXPECT_EQ(DWORD(ENABLE_PROCESSED_OUTPUT), mode);
  gfLeaving = 0;
}

TEST_F(ConsoleSetup, WithoutKeepingTheStartScreenTheCursorGoesHome) {
  gConsoleOptions.fKeepStartScreen = 0;
  conInit();
  conPutText(3, 3, "program", 0x1F);
  conRestore();
  EXPECT_EQ(u"       ", consoleText(3, 3, 7));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(ghConOut, &info);
  EXPECT_EQ(0, info.dwCursorPosition.X);
  EXPECT_EQ(0, info.dwCursorPosition.Y);
  gfLeaving = 0;
}

// At namespace scope so that the hook's lambda can count without a capture.
int closing = 0;

TEST_F(ConsoleSetup, ControlHandlerIgnoresCtrlCAndRunsTheCloseWork) {
  closing = 0;
  gCoreHooks.consoleClosing = [] { ++closing; };
  EXPECT_TRUE(conCtrlHandler(CTRL_C_EVENT));
  EXPECT_TRUE(conCtrlHandler(CTRL_BREAK_EVENT));
  EXPECT_EQ(0, closing);
  // FALSE passes the event on to the next handler, and the default one ends the process; the close
  // work must therefore run before the return.
  EXPECT_FALSE(conCtrlHandler(CTRL_CLOSE_EVENT)) << "not handled: the process ends";
  EXPECT_FALSE(conCtrlHandler(CTRL_SHUTDOWN_EVENT));
  EXPECT_EQ(2, closing);
  gCoreHooks.consoleClosing = nullptr;
}

TEST_F(ConsoleSetup, PaletteEntryInRgbOrder) {
  DWORD old = 0;
  // The console stores colours as 0x00BBGGRR, so 0x112233 must arrive in the table as 0x332211.
  // The table has 16 entries, which makes index 16 the first one refused.
  ASSERT_TRUE(conSetPaletteEntry(1, 0x112233, &old));
  EXPECT_EQ(0x000080u, old) << "the console's blue, as 0xRRGGBB";
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  GetConsoleScreenBufferInfoEx(ghConOut, &info);
  EXPECT_EQ(0x332211u, info.ColorTable[1]);
  EXPECT_FALSE(conSetPaletteEntry(16, 0, nullptr));
}

TEST_F(ConsoleSetup, AlwaysTheTerminalWithAWindow) {
  gfConhostSwitch = 1;
  EXPECT_EQ(1, conDetectHost());
  EXPECT_NE(nullptr, ghConWnd);
  EXPECT_EQ(1, conHasWindow());
  EXPECT_EQ(0, conSelectionActive());
  gfConhostSwitch = 0;
}

}  // namespace
