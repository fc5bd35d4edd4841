// The application menu on the headless console: the key bars drawn from its key table, a first
// opening without a menu file, collapsing and expanding, letter jumps, Tab, moving items, deleting
// collapsed and expanded items, and the script editor (line editing, code page 437, loading and
// writing script files). Each case reads the saved file back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/launching.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "launch/menufile.h"
#include "tests/commands/launch_support.h"
#include "launch/menubytes.h"
#include "ui/clipboard.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/prompts.h"

namespace {

using menu_bytes::header;
using menu_bytes::record;
using menu_bytes::z;

// Items of a file as "level flag title|line|line" rows.
std::string itemsOf(const std::string& bytes) {
  MENUITEM* first = nullptr;
  LONG top = 0, row = 0;
  if (!ParseMenuFileBytes(bytes, &first, &top, &row)) return "invalid";
  std::string out;
  for (MENUITEM* i = first; i;) {
    out += std::to_string(i->bLevel) + (i->chFlag == '+' ? "+" : " ") + (i->pszTitle ? i->pszTitle : "");
    for (const MENULINE* l = i->pFirstLine; l; l = l->pNext) out += std::string("|") + (l->pszText ? l->pszText : "");
    out += "\n";
    MENUITEM* next = i->pNext;
    FreeMenuItem(i);
    i = next;
  }
  return out;
}

// The cursor line a file's state block names.
int lineOf(const std::string& bytes) { return BYTE(bytes[18]) + BYTE(bytes[20]); }

const std::string kMenu = header() + record(0, false, "Top") + record(1, true, "Apps", z("echo apps")) +
                          record(2, false, "Editor", z("vi")) + record(2, false, "Shell") +
                          record(1, false, "Docs") + record(2, false, "Manual") + record(1, false, "dev tools");

std::function<void()> alt(char16_t c) {
  return [c] { queueKeyDown(WORD(c), WCHAR(c + 0x20), LEFT_ALT_PRESSED); };
}
std::function<void()> seq(std::vector<std::function<void()>> parts) {
  return [parts] {
    for (const auto& p : parts) p();
  };
}

class AppMenuTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    if (IsSkipped()) return;
    gszMenuPath[0] = 0;
    gfMenuReadOnly = 0;  // as at start: no menu file read yet
    gHistToggles.fMenuTreeLines = 0;
    savedStart = gszStartDir;
    wcscpy(gszStartDir, u"T:\\");
  }
  void TearDown() override {
    if (!savedStart.empty()) wcscpy(gszStartDir, savedStart.c_str());
    gszMenuPath[0] = 0;
    LaunchTest::TearDown();
  }
  std::u16string menu(const std::string& bytes = kMenu) { return file("menu.qam", bytes); }
  std::string saved() { return testing_fs::readFile(tree / "menu.qam"); }
  std::function<int()> open(const std::u16string& path) {
    return [path] { return int(ApplicationMenu(-1, path.c_str())); };
  }
  std::u16string savedStart;
};

TEST_F(AppMenuTest, KeyBarsComeFromTheKeyTable) {
  const std::u16string path = menu();
  // F4 shows the Alt bar, whose keys then need no Alt: the Esc after it is Alt+Esc, which does
  // nothing and brings the plain bar back.
  run(open(path), {{u"Press first letter of menu item to jump", vk(0x73)},
                   {u"ALT MENU", vk(VK_ESCAPE)},
                   {u"Press first letter of menu item to jump", vk(VK_ESCAPE)}});
  ASSERT_EQ(3u, screens.size());
  const auto& plain = screens[0];
  EXPECT_NE(std::u16string::npos, plain[gyMsg].find(u"\u25C4\u2500\u2518 Execute command  F2 Load  F3 Save  F5 Graphics toggle"));
  EXPECT_NE(std::u16string::npos, plain[gyMsg].find(u"F1 Help  Esc Cancel"));
  EXPECT_EQ(u"ALT MENU  Add item  Copy item  Delete item  Edit script  Move item  Rename item",
            screens[1][gyCmd1].substr(0, 79));
  EXPECT_EQ(u"COMMANDS  Undo  View  eXecute", screens[1][gyCmd2].substr(0, 29));
  EXPECT_EQ(kMenu, saved()) << "opening and leaving writes nothing";
}

// The menu shows bars of its own: the modifier bar the caller showed is the caller's again when
// the menu closes.
TEST_F(AppMenuTest, TheCallersModifierBarComesBackWhenTheMenuCloses) {
  const std::u16string path = menu();
  gwModifierBar = 2;
  run(open(path), {{u"Press first letter of menu item to jump", vk(VK_ESCAPE)}});
  EXPECT_EQ(2, gwModifierBar);
  gwModifierBar = 0;
}

TEST_F(AppMenuTest, WithoutAMenuFileTheBannerComesUnsaved) {
  run([] { return int(ApplicationMenu(-1, nullptr)); },
      {{u"QDR.QAM Not found!", keys(u"\r")}, {u"Q U A D R  A P P L I C A T I O N  M E N U", vk(VK_ESCAPE)}});
  EXPECT_EQ(u'*', screens[1][0][11]) << "a new menu counts as changed";
  const std::string written = testing_fs::readFile(tree / "data/QDR.QAM");
  EXPECT_EQ(83u, written.size()) << "leaving saved the new menu into the data folder";
  EXPECT_EQ("0 " + std::string(kMenuBanner) + "\n", itemsOf(written));
}

TEST_F(AppMenuTest, CollapsingAndExpanding) {
  const std::u16string path = menu();
  run(open(path), {{u"dev tools", seq({keys(u"j"), vk(VK_DOWN), keys(u"+")})},  // 'j' finds nothing
                   {u"Editor", keys(u"-")},
                   {u"+   Apps", keys(u"*")},
                   {u"Editor", vk(VK_ESCAPE)}});
  EXPECT_FALSE(shows(0, u"Editor")) << "a collapsed item hides its sub-items";
  EXPECT_TRUE(shows(1, u"Editor"));
  EXPECT_FALSE(shows(2, u"Editor"));
  EXPECT_TRUE(shows(3, u"Editor"));
  EXPECT_EQ("0 Top\n1 Apps|echo apps\n2 Editor|vi\n2 Shell\n1 Docs\n2 Manual\n1 dev tools\n", itemsOf(saved()));
}

TEST_F(AppMenuTest, LetterJumpsMatchTheLowerCaseForm) {
  struct Case {
    std::u16string keys;
    int line;  // the saved cursor line; -1: nothing moved, nothing written
  };
  const Case cases[] = {{u"d", 2}, {u"dd", 4}, {u"ddd", 2}, {u"D", -1}, {u"m", 3}, {u"e", -1}};
  for (const Case& c : cases) {
    const std::u16string path = menu();
    run(open(path), {{u"dev tools", keys(c.keys)}, {u"dev tools", vk(VK_ESCAPE)}});
    if (c.line < 0) EXPECT_EQ(kMenu, saved()) << wideToUtf8(c.keys);
    else EXPECT_EQ(c.line, lineOf(saved())) << wideToUtf8(c.keys);
  }
}

TEST_F(AppMenuTest, TabGoesToTheNextItemOfTheSameLevel) {
  const std::string bytes = header() + record(0, false, "Top") + record(1, false, "A") + record(2, false, "A1") +
                            record(2, false, "A2") + record(1, false, "B") + record(2, false, "B1");
  const std::u16string path = menu(bytes);
  run(open(path), {{u"B1", seq({vk(VK_DOWN), vk(VK_TAB)})}, {u"B1", vk(VK_ESCAPE)}});
  EXPECT_EQ(4, lineOf(saved()));
  menu(bytes);  // the cursor from the top again
  run(open(path), {{u"B1", seq({vk(VK_DOWN), vk(VK_DOWN), vk(VK_TAB), vk(VK_TAB)})}, {u"B1", vk(VK_ESCAPE)}});
  EXPECT_EQ(3, lineOf(saved())) << "Tab stops at the end of the branch";
}

TEST_F(AppMenuTest, MovingAnItemTakesItsBranch) {
  struct Case {
    std::vector<std::function<void()>> keys;  // after Alt+M on "Docs"
    std::string items;
  };
  const Case cases[] = {
      {{vk(VK_UP), vk(VK_RETURN)},
       "0 Top\n1 Docs\n2 Manual\n1+Apps|echo apps\n2 Editor|vi\n2 Shell\n1 dev tools\n"},
      {{vk(VK_DOWN), vk(VK_RETURN)},
       "0 Top\n1+Apps|echo apps\n2 Editor|vi\n2 Shell\n1 dev tools\n1 Docs\n2 Manual\n"},
      {{vk(VK_RIGHT), vk(VK_RETURN)},
       "0 Top\n1+Apps|echo apps\n2 Editor|vi\n2 Shell\n2+Docs\n3 Manual\n1 dev tools\n"},
      {{vk(VK_UP), vk(VK_DOWN), vk(VK_ESCAPE)}, ""},
  };
  for (const Case& c : cases) {
    const std::u16string path = menu();
    std::vector<std::function<void()>> keys = {vk(VK_DOWN), vk(VK_DOWN), alt(u'M')};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    run(open(path), {{u"dev tools", seq(keys)}, {u"dev tools", vk(VK_ESCAPE)}});
    if (c.items.empty()) EXPECT_EQ(itemsOf(kMenu), itemsOf(saved())) << "Esc puts the item back";
    else EXPECT_EQ(c.items, itemsOf(saved()));
  }
}

TEST_F(AppMenuTest, DeletingKeepsSubItemsOneLevelShallower) {
  struct Case {
    std::vector<std::function<void()>> keys;
    std::string items;
  };
  const Case cases[] = {
      // "Apps" collapsed: its hidden sub-items stay.
      {{vk(VK_DOWN), alt(u'D'), keys(u"y")}, "0 Top\n1 Editor|vi\n1 Shell\n1 Docs\n2 Manual\n1 dev tools\n"},
      // "Docs" expanded, below the collapsed "Apps": the items hidden above stay.
      {{vk(VK_DOWN), vk(VK_DOWN), alt(u'D'), keys(u"y")},
       "0 Top\n1+Apps|echo apps\n2 Editor|vi\n2 Shell\n1 Manual\n1 dev tools\n"},
      // The last item.
      {{vk(VK_DOWN), vk(VK_DOWN), vk(VK_DOWN), vk(VK_DOWN), alt(u'D'), keys(u"y")},
       "0 Top\n1+Apps|echo apps\n2 Editor|vi\n2 Shell\n1 Docs\n2 Manual\n"},
      {{vk(VK_DOWN), alt(u'D'), keys(u"n")}, ""},
      {{alt(u'D')}, ""},  // never the first line
  };
  for (const Case& c : cases) {
    const std::u16string path = menu();
    run(open(path), {{u"dev tools", seq(c.keys)}, {u"QPlotMenu", vk(VK_ESCAPE)}});
    if (c.items.empty()) EXPECT_EQ(itemsOf(kMenu), itemsOf(saved()));
    else EXPECT_EQ(c.items, itemsOf(saved()));
  }
}

TEST_F(AppMenuTest, AddingAndCopyingItems) {
  const std::u16string path = menu();
  run(open(path), {{u"dev tools", seq({alt(u'A')})},
                   {u"Enter item description", keys(u"Sizes\r")},
                   {u"Sizes", seq({vk(VK_DOWN), alt(u'C')})},
                   {u"Enter item description", seq({vk(VK_END), keys(u" 2\r")})},
                   {u"Apps 2", seq({alt(u'A')})},
                   {u"Enter item description", vk(VK_ESCAPE)},
                   {u"Apps 2", vk(VK_ESCAPE)}});
  EXPECT_EQ(
      "0 Top\n1 Sizes\n1+Apps|echo apps\n1 Apps 2|echo apps\n2 Editor|vi\n2 Shell\n1 Docs\n2 Manual\n1 dev tools\n",
      itemsOf(saved()));
}

// An item's title and a script line are edited with hot letters in NORMAL (the whole field is
// drawn in the hot-letter colour); the hot-letter colour comes back when the field is left.
TEST_F(AppMenuTest, TitleAndScriptFieldsDrawInNormal) {
  const BYTE hot = gAttrHotKey;
  gAttrHotKey = BYTE(gAttrNormal ^ 0x40);
  const BYTE own = gAttrHotKey;
  std::vector<BYTE> seen;
  const auto look = [&seen] { seen.push_back(gAttrHotKey); };
  const std::u16string path = menu(header() + record(0, false, "Top") + record(1, false, "Sizes"));
  run(open(path), {{u"Sizes", seq({vk(VK_DOWN), alt(u'A')})},
                   {u"Enter item description", seq({look, vk(VK_ESCAPE)})},
                   {u"Sizes", seq({look, alt(u'E')})},
                   {u"Scroll through command script", keys(u"e")},
                   {u"EDIT line", seq({look, vk(VK_ESCAPE)})},
                   {u"Scroll through command script", seq({look, vk(VK_ESCAPE)})},
                   {u"Sizes", vk(VK_ESCAPE)}});
  EXPECT_EQ((std::vector<BYTE>{gAttrNormal, own, gAttrNormal, own}), seen);
  EXPECT_EQ(own, gAttrHotKey);
  gAttrHotKey = hot;
}

TEST_F(AppMenuTest, TheScriptEditorTypesLinesIn437) {
  const std::u16string path = menu(header() + record(0, false, "Top") + record(1, false, "Sizes"));
  run(open(path), {{u"Sizes", seq({vk(VK_DOWN), alt(u'E')})},
                   {u"Scroll through command script", keys(u"e")},
                   {u"EDIT line", seq({keys(u"caf\u00e9 \u20ac"), vk(VK_RETURN)})},
                   {u"EDIT line", seq({vk(VK_END), vk(VK_BACK), vk(VK_BACK), vk(VK_DOWN)})},  // refused: the field comes back
                   {u"EDIT line", seq({keys(u"ls"), vk(VK_RETURN)})},
                   {u"02 ls", vk(VK_ESCAPE)},
                   {u"Sizes", vk(VK_ESCAPE)}});
  EXPECT_EQ("0 Top\n1 Sizes|caf\x82|ls\n", itemsOf(saved()));
}

// The script editor's line keys on the script a, b, c of the second item: copy, delete, insert,
// move, the scrap (copied and pasted, below the last line too), undo, and Tab from the last menu
// line to the first.
TEST_F(AppMenuTest, TheScriptEditorsLineKeys) {
  struct Case {
    const char* what;
    std::vector<std::function<void()>> keys;
    std::string items;
  };
  const Case cases[] = {
      {"C copies the line", {keys(u"c")}, "0 Top\n1 Sizes|a|a|b|c\n"},
      {"D deletes the line", {vk(VK_DOWN), keys(u"d")}, "0 Top\n1 Sizes|a|c\n"},
      {"I inserts an empty line", {vk(VK_DOWN), keys(u"i")}, "0 Top\n1 Sizes|a||b|c\n"},
      {"M moves the line down", {keys(u"m"), vk(VK_DOWN), vk(VK_DOWN), vk(VK_RETURN)}, "0 Top\n1 Sizes|b|c|a\n"},
      {"M at the last line adds one below", {vk(VK_END), vk(VK_UP), keys(u"m"), vk(VK_DOWN), vk(VK_RETURN)},
       "0 Top\n1 Sizes|a|b||c\n"},
      {"O and P paste the scrap at the cursor", {keys(u"o"), vk(VK_DOWN), keys(u"p")}, "0 Top\n1 Sizes|a|a|b|c|b|c\n"},
      {"P below the last line fills the gap", {keys(u"o"), vk(VK_DOWN), vk(VK_DOWN), vk(VK_DOWN), vk(VK_DOWN), keys(u"p")},
       "0 Top\n1 Sizes|a|b|c||a|b|c\n"},
      {"U undoes every change to the item", {keys(u"d"), keys(u"c"), keys(u"u")}, "0 Top\n1 Sizes|a|b|c\n"},
      {"Tab from the last line edits the first", {vk(VK_TAB), keys(u"o"), vk(VK_TAB), keys(u"p")},
       "0 Top\n1 Sizes|a|b|c\n"},
      {"the scrap goes with Tab to another item",
       {keys(u"o"), vk(VK_TAB), keys(u"p"), vk(VK_TAB)}, "0 Top|a|b|c\n1 Sizes|a|b|c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string path =
        menu(header() + record(0, false, "Top") + record(1, false, "Sizes", z("a") + z("b") + z("c")));
    std::vector<std::function<void()>> keys = c.keys;
    keys.push_back(vk(VK_ESCAPE));
    run(open(path), {{u"Sizes", seq({vk(VK_DOWN), alt(u'E')})},
                     {u"Scroll through command script", seq(keys)},
                     {u"QPlotMenu", vk(VK_ESCAPE)}});
    EXPECT_EQ(c.items, itemsOf(saved()));
  }
}

TEST_F(AppMenuTest, LoadingAScriptFile) {
  struct Case {
    std::string content;
    std::string items;
    std::u16string message;
  };
  const Case cases[] = {
      {"::Renamed\nline \xc3\xa9\r\n\nlast\n", "0 Top\n1 Renamed|line \x82||last\n", u""},
      {"plain\n", "0 Top\n1 Sizes|plain\n", u""},
      {"", "0 Top\n1 Sizes|old\n", u""},
      {"caf\x82\n", "0 Top\n1 Sizes|caf\x82\n", u""},  // not UTF-8: code page 437
      {"ok\nten \xe2\x82\xac\n", "0 Top\n1 Sizes|old\n", u": line 2 is not in code page 437"},
  };
  for (const Case& c : cases) {
    const std::u16string path = menu(header() + record(0, false, "Top") + record(1, false, "Sizes", z("old")));
    file("script.txt", c.content);
    std::vector<Step> steps = {{u"Sizes", seq({vk(VK_DOWN), alt(u'E')})},
                               {u"Scroll through command script", keys(u"l")},
                               {u"Enter script file name to load:", keys(u"T:\\script.txt\r")}};
    if (!c.message.empty()) steps.push_back({c.message, keys(u"\r")});
    steps.push_back({u"Scroll through command script", vk(VK_ESCAPE)});
    steps.push_back({u"QPlotMenu", vk(VK_ESCAPE)});
    run(open(path), steps);
    EXPECT_EQ(c.items, itemsOf(saved())) << c.content;
  }
}

TEST_F(AppMenuTest, WritingAScriptFile) {
  const std::string script = record(1, false, "Sizes", z("ls") + std::string("\xFE\0", 2) + z("caf\x82"));
  const std::string text = "::Sizes\r\nls\r\n\r\ncaf\xc3\xa9\r\n";
  struct Case {
    const char* existing;  // null: no file
    char16_t answer;
    BYTE gap;
    std::string result;
  };
  const Case cases[] = {
      {nullptr, 0, 0, text},
      {"old\r\n", u'o', 0, text},
      {"old\r\n", u'a', 2, "old\r\n\r\n\r\n" + text},
      {"old\r\n", 27, 0, "old\r\n"},
  };
  for (const Case& c : cases) {
    const std::u16string path = menu(header() + record(0, false, "Top") + script);
    unlink((tree / "out.txt").c_str());
    if (c.existing) file("out.txt", c.existing);
    gHistToggles.bGatherGap = c.gap;
    std::vector<Step> steps = {{u"Sizes", seq({vk(VK_DOWN), alt(u'E')})},
                               {u"Scroll through command script", keys(u"w")},
                               {u"Write script to file:", keys(u"T:\\out.txt\r")}};
    if (c.existing) steps.push_back({u"File already exists", c.answer == 27 ? vk(VK_ESCAPE) : keys(std::u16string(1, c.answer))});
    steps.push_back({u"Scroll through command script", vk(VK_ESCAPE)});
    steps.push_back({u"QPlotMenu", vk(VK_ESCAPE)});
    run(open(path), steps);
    EXPECT_EQ(c.result, testing_fs::readFile(tree / "out.txt"));
  }
  gHistToggles.bGatherGap = 2;
}

TEST_F(AppMenuTest, AnInvalidFileBringsTheFilePromptAtOnce) {
  const std::u16string path = menu("not a menu file at all, but long enough");
  run(open(path), {{u"Invalid menu file: [", keys(u"\r")}, {u"Enter menu filename.qam", vk(VK_ESCAPE)},
                   {u"QPlotMenu", seq({alt(u'A'), vk(VK_ESCAPE)})}});
  EXPECT_EQ("not a menu file at all, but long enough", saved()) << "an invalid file is never written";
}

// F2 to a name without a dot that is not there: ".QAM" is added, and the question whether to
// create it gives the new banner menu (saved on leaving) or, refused, an empty menu saving nothing.
TEST_F(AppMenuTest, TheFilePromptOffersToCreateAMenuThatIsNotThere) {
  const std::u16string path = menu();
  // The field offers the current file; Ctrl+Home clears it up to the cursor at its end.
  const auto ctrlHome = [] { queueKeyDown(VK_HOME, 0, LEFT_CTRL_PRESSED); };
  for (const char16_t* answer : {u"y", u"n"}) {
    SCOPED_TRACE(wideToUtf8(answer));
    std::vector<Step> steps = {{u"dev tools", vk(0x71)},  // F2
                               {u"Enter menu filename.qam", seq({ctrlHome, keys(u"T:\\fresh\r")})},
                               {u"Cannot open: [T:\\fresh.QAM] - create it?", keys(answer)}};
    if (answer[0] == u'y') steps.push_back({u"Q U A D R  A P P L I C A T I O N  M E N U", vk(VK_ESCAPE)});
    else steps.push_back({u"QPlotMenu", vk(VK_ESCAPE)});
    EXPECT_EQ(27, run(open(path), steps));
    if (answer[0] == u'y') {
      EXPECT_EQ(u'*', screens[3][0][11]) << "a new menu counts as changed";
      EXPECT_EQ("0 " + std::string(kMenuBanner) + "\n", itemsOf(testing_fs::readFile(tree / "fresh.QAM")));
      unlink((tree / "fresh.QAM").c_str());
    } else {
      EXPECT_NE(0, access((tree / "fresh.QAM").c_str(), F_OK)) << "a refused menu is never written";
    }
    EXPECT_EQ(kMenu, saved());
  }
}

TEST_F(AppMenuTest, RunningClosesTheMenuByTheOption) {
  struct Case {
    BYTE closes;
    bool ctrl;
    bool closed;
  };
  const Case cases[] = {{0, false, false}, {0, true, true}, {1, false, true}, {1, true, false}};
  for (const Case& c : cases) {
    gConfig.fMenuCloses = c.closes;
    const std::u16string path = menu();
    auto enter = c.ctrl ? std::function<void()>([] { queueKeyDown(VK_RETURN, u'\r', LEFT_CTRL_PRESSED); })
                        : vk(VK_RETURN);
    std::vector<Step> steps = {{u"dev tools", seq({vk(VK_DOWN), enter})}};
    if (!c.closed) steps.push_back({u"dev tools", vk(VK_ESCAPE)});
    EXPECT_EQ(27, run(open(path), steps));
    EXPECT_EQ(c.closed ? 1u : 2u, screens.size());
  }
  gConfig.fMenuCloses = 0;
}

// A run that leaves the menu open gives the menu its key bar back in place of "Generating batch
// script...".
TEST_F(AppMenuTest, TheBarComesBackAfterARunThatKeepsTheMenuOpen) {
  gConfig.fMenuCloses = 0;
  const std::u16string path = menu();
  EXPECT_EQ(27, run(open(path), {{u"dev tools", seq({vk(VK_DOWN), vk(VK_RETURN)})}, {u"dev tools", vk(VK_ESCAPE)}}));
  ASSERT_EQ(2u, screens.size());
  EXPECT_EQ(std::u16string::npos, screens[1][gyMsg].find(u"Generating batch script")) << wideToUtf8(screens[1][gyMsg]);
  EXPECT_NE(std::u16string::npos, screens[1][gyMsg].find(u"\u25C4\u2500\u2518 Execute command  F2 Load"));
  EXPECT_NE(std::u16string::npos, screens[1][gyCmd1].find(u"Menu editing functions are available via the Alt menu"));
}

TEST_F(AppMenuTest, AStaleStateBlockKeepsTheCursorInTheMenu) {
  const std::u16string path =
      menu(header(500, 3) + record(0, false, "Top") + record(1, false, "One") + record(1, false, "Two"));
  run(open(path), {{u"Two", seq({vk(VK_UP), keys(u"-+*t")})}, {u"Two", vk(VK_ESCAPE)}});
  EXPECT_EQ(2, lineOf(saved()));
  EXPECT_EQ(0, BYTE(saved()[18]));
}

TEST_F(AppMenuTest, AReadOnlyMenuRefusesEditing) {
  const std::u16string path = menu();
  chmod((tree / "menu.qam").c_str(), 0444);
  run(open(path), {{u"dev tools", alt(u'A')}, {u"is read-only", keys(u"\r")}, {u"dev tools", vk(VK_ESCAPE)}});
  EXPECT_EQ(kMenu, saved());
}

// The read-only file is gone by the next opening, which finds no menu file: the new menu it starts
// takes edits and is saved, whatever the file read before was.
TEST_F(AppMenuTest, ANewMenuAfterAReadOnlyOneIsSaved) {
  const std::u16string path = menu();
  chmod((tree / "menu.qam").c_str(), 0444);
  run(open(path), {{u"dev tools", vk(VK_ESCAPE)}});
  ASSERT_EQ(0, unlink((tree / "menu.qam").c_str()));
  run([] { return int(ApplicationMenu(-1, nullptr)); },
      {{u"QDR.QAM Not found!", keys(u"\r")},
       {u"Q U A D R  A P P L I C A T I O N  M E N U", alt(u'A')},
       {u"Enter item description", keys(u"Added\r")},
       {u"Added", vk(VK_ESCAPE)}});
  EXPECT_FALSE(shows(2, u"is read-only"));
  EXPECT_EQ("0 " + std::string(kMenuBanner) + "\n1 Added\n", itemsOf(testing_fs::readFile(tree / "data/QDR.QAM")));
}

// A double click: the two presses the console reports, the second one flagged.
void doubleClick(WORD x, WORD y) {
  INPUT_RECORD r[2]{};
  for (INPUT_RECORD& e : r) {
    e.EventType = MOUSE_EVENT;
    e.Event.MouseEvent.dwMousePosition = {SHORT(x), SHORT(y)};
    e.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  }
  r[1].Event.MouseEvent.dwEventFlags = DOUBLE_CLICK;
  DWORD written = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), r, 2, &written);
}

// A double click runs the line under it (a collapsed group without a script expands); a click
// puts the cursor on its row and on the top frame acts as Up.
TEST_F(AppMenuTest, TheMouseChoosesAndRunsLines) {
  const std::u16string path = menu(header() + record(0, false, "Top") + record(1, true, "Group") +
                                   record(2, false, "Inner") + record(1, false, "Docs") + record(1, false, "Other"));
  run(open(path), {{u"Other", [] { doubleClick(10, 3); }},
                   {u"Inner", [] {
                      click(10, 6);
                      click(10, 1);
                    }},
                   {u"Inner", vk(VK_ESCAPE)}});
  EXPECT_EQ(3, lineOf(saved())) << "Other by the click, then Docs by the top frame";
  EXPECT_EQ("0 Top\n1 Group\n2 Inner\n1 Docs\n1 Other\n", itemsOf(saved()));
}

// The scroll-bar column takes the window to the part of the list the row stands for; a cursor
// moved by the mouse alone is no change to save.
TEST_F(AppMenuTest, TheScrollBarColumnMovesTheWindow) {
  std::string bytes = header() + record(0, false, "Top");
  for (int i = 1; i <= 60; ++i) bytes += record(1, false, "Item " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  const std::u16string path = menu(bytes);
  run(open(path), {{u"Item 01", [] { click(0, WORD(gwMenuRows + 1)); }}, {u"Item 50", vk(VK_ESCAPE)}});
  const LONG rows = gwMenuRows;
  const LONG top = (rows - 1) * 61 / rows - (rows - 1);
  const std::string first = "Item " + std::to_string(top);
  EXPECT_NE(std::u16string::npos, screens[1][2].find(utf8ToWide(first))) << wideToUtf8(screens[1][2]);
  EXPECT_EQ(bytes, saved());
}

// On a wide screen with one pane the right 21 columns keep the statistics panel: the menu's
// frame ends before it and a click there leaves the cursor alone.
TEST_F(AppMenuTest, OnAWideScreenThePanelStaysBesideTheMenu) {
  struct Case {
    SHORT cols;
    BOOL split;
    WORD rightFrame;
  };
  for (const Case c : {Case{130, FALSE, 108}, Case{130, TRUE, 129}, Case{100, FALSE, 99}}) {
    openSized(c.cols, 30);
    gUi.split = c.split;
    conPutText(5, WORD(c.cols - 8), "PANEL", gAttrNormal);
    const std::u16string path = menu();
    run(open(path), {{u"dev tools", [] {
                        click(WORD(gnCols - 4), 5);
                        click(WORD(gnCols - 4), 5);
                      }},
                     {u"dev tools", vk(VK_ESCAPE)}});
    gUi.split = FALSE;
    EXPECT_EQ(u'\u2510', screens[1][1][c.rightFrame]) << c.cols << " split " << c.split;
    EXPECT_EQ(c.rightFrame + 1 < c.cols, screens[1][5].find(u"PANEL") != std::u16string::npos) << c.cols;
    EXPECT_EQ(kMenu, saved()) << "nothing jumped or moved";
  }
}

}  // namespace
