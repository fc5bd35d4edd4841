// Names from outside, drawn by every window that shows one: the tree, the statistics panel, the
// path line, the file window and the console title show what each character of the name stands
// for, the grid holds what the console shows, and the terminal gets neither a character that
// reorders or hides text nor a name's stand-in from any of them.
#include <gtest/gtest.h>

#include <string>

#include "core/layout.h"
#include "filewin_support.h"
#include "platform/console_model.h"
#include "platform/term_render.h"
#include "platform/wstr.h"
#include "ui/services.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views/treepaint.h"

namespace {

// A name as the model keeps it and as the screen shows it.
const struct NameCase {
  const char16_t* name;
  const char16_t* shown;
} kNames[] = {
    {u"rlo\u202Egpj.exe", u"rlo\uFFFDgpj.exe"},
    {u"emb\u202A\u202Bx\u202D\u202C", u"emb\uFFFD\uFFFDx\uFFFD\uFFFD"},
    {u"iso\u2066late\u2067\u2068\u2069.txt", u"iso\uFFFDlate\uFFFD\uFFFD\uFFFD.txt"},
    {u"mk\u200E\u200F\u061C.txt", u"mk\uFFFD\uFFFD\uFFFD.txt"},
    {u"\uFEFFbom.txt", u"\uFFFDbom.txt"},
    {u"say \uF022hi\uF022.txt", u"say \"hi\".txt"},
    {u"a\uF02Ab\uF03Fc\uF03Ad.txt", u"a*b?c:d.txt"},
    {u"\uF03Cx\uF03E\uF07Cy\uF05Cz", u"<x>|y\\z"},
    {u"ctl\x01\x1B\x7F.txt", u"ctl\u263A\u2190\u2302.txt"},
    {u"c1\x85.txt", u"c1\uFFFD.txt"},
    {u"plain.txt", u"plain.txt"},
};

class ShownNames : public FileWindowTest {
 protected:
  void TearDown() override {
    gConsoleOptions.bTitleFlags = 0;
    gConsoleOptions.nTitleParts = 0;
    FileWindowTest::TearDown();
  }
  void titleShowsThePath(BYTE flags) {
    gConsoleOptions.nTitleParts = 1;
    gConsoleOptions.acTitleParts[0] = 'P';
    gConsoleOptions.bTitleFlags = flags;
  }
  static std::u16string title() {
    WCHAR buf[300] = {};
    GetConsoleTitleW(buf, 300);
    return buf;
  }
  bool screenHas(const std::u16string& text) {
    for (WORD r = 0; r < gnRows; ++r)
      if (consoleText(r, 0, gnCols).find(text) != std::u16string::npos) return true;
    return false;
  }
  // Every row of the grid is what the console holds.
  void expectGridIsConsole() {
    for (WORD r = 0; r < gnRows; ++r) EXPECT_EQ(consoleText(r, 0, gnCols), gridText(r, 0, gnCols)) << "row " << r;
  }
  // The bytes a terminal gets for the screen and the title as they are now: no control character
  // but the escape of a sequence, nothing that reorders or hides text, no name stand-in.
  static void expectTerminalGetsNoneOfThem(const std::u16string& name) {
    TermScreen screen;
    conmodel::snapshot(screen);
    TermRenderer renderer;
    renderer.resize(screen.rows, screen.cols);
    std::string bytes;
    renderer.render(screen, bytes);
    for (unsigned char b : bytes)
      EXPECT_TRUE(b >= 0x20 || b == 0x1B) << "control byte " << int(b) << " for " << wideToUtf8(name);
    for (char16_t c : utf8ToWide(bytes)) {
      bool reorders = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                      (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
      EXPECT_FALSE(reorders || (c >= 0x80 && c <= 0x9F) || (c >= 0xF000 && c < 0xF080))
          << "U+" << std::hex << int(c) << " for " << wideToUtf8(name);
    }
  }
};

TEST_F(ShownNames, TreePanelPathLineAndTitle) {
  for (const NameCase& c : kNames) {
    const std::u16string name = c.name, shown = c.shown;
    SCOPED_TRACE(wideToUtf8(shown));
    openView(100, 30);
    SUBDIRINFO* dir = model_test::AddTestDir(root, name);
    gView.psi = dir;
    titleShowsThePath(0x01);
    DrawScreenFrame(0);
    DrawStatsTitles();
    showtree();
    PaintTreeLines(0);
    UpdateDiskStatistics();
    ShowCurrentDirectory();
    DrawPathLine(dir->pszFullName);

    EXPECT_EQ(u"└──" + shown, row(3, 2, int(shown.size()) + 3)) << "the tree line";
    EXPECT_EQ(u"T:\\" + shown, row(0, 1, int(shown.size()) + 3)) << "the path line";
    bool inPanel = false;
    for (WORD r = 1; r + 1 < gnRows; ++r)
      if (row(r).find(u"Current Directory") != std::u16string::npos) inPanel = row(WORD(r + 1)).find(shown) != std::u16string::npos;
    EXPECT_TRUE(inPanel) << "the statistics panel's current directory";
    EXPECT_EQ(u"T:\\" + shown, title());
    if (name != shown) {
      EXPECT_FALSE(screenHas(name)) << "the name's own characters nowhere";
    }
    expectGridIsConsole();
    expectTerminalGetsNoneOfThem(name);
  }
}

TEST_F(ShownNames, FileWindowAndTitle) {
  for (const NameCase& c : kNames) {
    const std::u16string name = c.name, shown = c.shown;
    SCOPED_TRACE(wideToUtf8(shown));
    openFiles(100, 30, 0, false, {{name, 1}});
    titleShowsThePath(0x02);
    DrawFileWindowHeader(0, 1, 0);
    int r = 0, col = 0;
    FileCursorKey(KEY_ENTER, &r, &col);
    ShowEntryInTitle(&dir->pFiles[0]);

    EXPECT_EQ(shown, row(2, 2, int(shown.size()))) << "the entry's line";
    EXPECT_EQ(u"T: " + shown, title());
    if (name != shown) {
      EXPECT_FALSE(screenHas(name)) << "the name's own characters nowhere";
    }
    expectGridIsConsole();
    expectTerminalGetsNoneOfThem(name);
  }
}

}  // namespace
