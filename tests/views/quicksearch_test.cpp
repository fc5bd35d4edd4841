#include "views/quicksearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/filelist.h"
#include "settings/options.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "filewin_support.h"
#include "views/treepaint.h"

namespace {

TEST(QuickSearchMatches, NameAndExtensionParts) {
  const struct {
    const char16_t *name, *ext, *entry;
    bool want;
  } cases[] = {
      {u"*", u"txt", u"notes.txt", true},
      {u"*", u"txt", u"notes.txt.gz", false},  // only the last extension counts
      {u"*", u"gz", u"notes.txt.gz", true},
      {u"*", u"txt", u"README", false},        // no extension: only "" or "*" fit
      {u"READ*", u"", u"README", true},
      {u"READ*", u"*", u"README", true},
      {u"read*", u"", u"README.md", false},
      {u"*", u"", u".profile", true},           // a leading dot is no extension
      {u"ab?", u"c", u"abx.c", true},
      {u"ab?", u"c", u"abxy.c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry, c.entry + std::char_traits<char16_t>::length(c.entry)));
    EXPECT_EQ(QuickSearchMatches(c.name, c.ext, c.entry), c.want);
  }
}

class QuickSearch : public FileWindowTest {
 protected:
  void SetUp() override {
    FileWindowTest::SetUp();
    saved_ = gConfig;
    openFiles(100, 30, FD_LONGNAME, false,
              {{u"alpha.txt"}, {u"beta.doc"}, {u"delta.c"}, {u"gamma.txt"}, {u"omega.txt"}});
    gConfig.fSpellSearch = 1;
    cursor = 0;
    DrawFileList(0, 0, -1);
  }
  void TearDown() override {
    gConfig = saved_;
    FileWindowTest::TearDown();
  }
  // Runs the prompt over the keys: the preset "*.*" deleted, the text typed, then `after`.
  KEYCODE prompt(const std::u16string& text, const std::vector<KEYCODE>& after) {
    std::vector<KEYCODE> keys = {KEY_DELETE, KEY_DELETE, KEY_DELETE};
    keys.insert(keys.end(), text.begin(), text.end());
    keys.insert(keys.end(), after.begin(), after.end());
    push(keys);
    return QuickSearchFiles(&r, &c, &cursor, cursor, 0);
  }
  std::u16string cursorName() { return listName(cursor); }
  std::u16string frameLine() { return row(WORD(gnRows - 4), 1, 40); }

  CONFIGREC saved_{};
  int r = 0, c = 0;
  LONG cursor = 0;
};

TEST_F(QuickSearch, PromptStepsThroughTheMatchesAndWraps) {
  // The typed "*.txt" finds alpha, PgDn gamma and omega; Enter keeps the cursor and the text.
  EXPECT_EQ(prompt(u"*.txt", {KEY_PGDN, KEY_PGDN, KEY_ENTER}), 0);
  EXPECT_EQ(cursorName(), u"omega.txt");
  EXPECT_EQ(std::u16string(gaPane[0].szFileSearchText), u"*.txt");
  HISTLIST* list = histListOfKind(HIST_FILESEARCH);
  ASSERT_TRUE(list && list->n > 0);
  EXPECT_NE(std::u16string(list->items[0]).find(u"*.txt"), std::u16string::npos);
}

TEST_F(QuickSearch, EndSearchIsShownOnceThenTheWalkGoesOn) {
  // alpha, gamma, omega; the next PgDn reaches alpha, the first match, again: the end is
  // reported and the cursor stays; the PgDn after it goes on to alpha.
  EXPECT_EQ(prompt(u"*.txt", {KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_ENTER}), 0);
  EXPECT_EQ(cursorName(), u"omega.txt");
  cursor = r = 0;
  DrawFileList(r, c, -1);
  EXPECT_EQ(prompt(u"*.txt", {KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_ENTER}), 0);
  EXPECT_EQ(cursorName(), u"alpha.txt");
}

TEST_F(QuickSearch, NoMatchLeavesTheCursorAndEscReturnsToTheStart) {
  cursor = 1;
  r = 1;
  DrawFileList(r, c, -1);
  EXPECT_EQ(prompt(u"zz*", {KEY_ENTER}), 0);
  EXPECT_EQ(cursorName(), u"beta.doc");
  EXPECT_EQ(prompt(u"om*.*", {KEY_ESC}), 0);
  EXPECT_EQ(cursorName(), u"beta.doc");
}

TEST_F(QuickSearch, TypingNarrowsThePreset) {
  // The cursor starts before "*.*": "g" makes "g*.*".
  push({u'g', KEY_ENTER});
  EXPECT_EQ(QuickSearchFiles(&r, &c, &cursor, cursor, 0), 0);
  EXPECT_EQ(cursorName(), u"gamma.txt");
  EXPECT_EQ(std::u16string(gaPane[0].szFileSearchText), u"g*.*");
  EXPECT_EQ(std::u16string(gaPane[0].szFileSearchName), u"g");  // the trailing "*" dropped
}

TEST_F(QuickSearch, StarDotStarIsNeverKeptInTheHistory) {
  HISTLIST* list = histListOfKind(HIST_FILESEARCH);
  const WORD before = list ? list->n : 0;
  EXPECT_EQ(prompt(u"*.*", {KEY_ENTER}), 0);
  EXPECT_EQ(list ? list->n : 0, before);
  EXPECT_EQ(cursorName(), u"alpha.txt");
}

TEST_F(QuickSearch, PgUpAtTheFirstEntryGoesOnFromTheLast) {
  EXPECT_EQ(prompt(u"*.txt", {KEY_PGUP, KEY_ENTER}), 0);
  EXPECT_EQ(cursorName(), u"omega.txt");
}

TEST_F(QuickSearch, TypedStepsMoveTheCursorAndTheFrameLineShowsThem) {
  PANEINFO& p = gaPane[0];
  p.bFileSearchNameLen = 1;
  p.szFileSearchName[0] = u'd';
  p.szFileSearchName[1] = 0;
  p.bFileSearchExtLen = 0;
  p.fFileSearchInExt = 0;
  EXPECT_EQ(QuickSearchFiles(&r, &c, &cursor, cursor, 0x1019), 0);
  EXPECT_EQ(cursorName(), u"delta.c");
  EXPECT_NE(frameLine().find(u"<Search: d>"), std::u16string::npos);
  // A second character narrows; a pattern nothing fits says so and stays.
  p.szFileSearchName[1] = u'q';
  p.szFileSearchName[2] = 0;
  p.bFileSearchNameLen = 2;
  EXPECT_EQ(QuickSearchFiles(&r, &c, &cursor, cursor, 0x1019), 0);
  EXPECT_EQ(cursorName(), u"delta.c");
  EXPECT_NE(frameLine().find(u"<No Match: dq>"), std::u16string::npos);
  // Shift+Esc forgets it and goes back where the typing began.
  QuickSearchClear(&r, &c, &cursor);
  EXPECT_EQ(cursorName(), u"alpha.txt");
  EXPECT_EQ(p.bFileSearchNameLen, 0);
}

}  // namespace

namespace {

// T:\ > alpha > x, beta > gadget, gamma; the tree window 7 rows high (rows 2 to 8).
class TreeSearch : public ViewTest {
 protected:
  void SetUp() override {
    openView(100, 30, 11, 40);
    alpha = model_test::AddTestDir(root, u"alpha");
    model_test::AddTestDir(alpha, u"x");
    beta = model_test::AddTestDir(root, u"beta");
    gadget = model_test::AddTestDir(beta, u"gadget.old");
    gamma = model_test::AddTestDir(root, u"gamma");
    gView.pdi = pdi;
    gView.psi = root;
    showtree();
    PaintTreeLines(0);
  }
  void search(const std::vector<KEYCODE>& keys) {
    std::vector<KEYCODE> all = {KEY_DELETE, KEY_DELETE, KEY_DELETE};
    all.insert(all.end(), keys.begin(), keys.end());
    push(all);
    QuickSearchTree(&indent, &bar, &left, &offset);
  }
  std::vector<KEYCODE> typed(const std::u16string& text) { return {text.begin(), text.end()}; }
  SUBDIRINFO *alpha, *beta, *gadget, *gamma;
  WORD indent = 0, bar = 0, left = 1;
  LONG offset = 0;
};

TEST_F(TreeSearch, FindsDirectoriesStepsAndRemembersTheText) {
  std::vector<KEYCODE> keys = typed(u"g*");
  keys.push_back(KEY_ENTER);
  search(keys);
  EXPECT_EQ(gView.psi, gamma);  // an empty extension part fits names without one only
  EXPECT_EQ(std::u16string(gaPane[0].szDirSearchText), u"g*");
}

// What the frame line shows once the prompt ended: a kept pattern goes on showing with its typing
// mark; a search that keeps none, or one ended where it stands, leaves the plain line.
TEST_F(TreeSearch, TheFrameLineAfterThePrompt) {
  const CONFIGREC saved = gConfig;
  gConfig.fSpellSearch = 1;
  auto frame = [&] { return row(gyFrameBottom, 1, 40); };
  const std::u16string plain(40, u'\u2500');
  const struct {
    const char16_t* typed;
    KEYCODE last;
    const char16_t* shown;  // null: the plain line
  } cases[] = {
      {u"*.*", KEY_PGDN, nullptr}, {u"*", KEY_ENTER, nullptr}, {u"zz", KEY_SHIFT_ESC, nullptr},
      {u"g*", KEY_ENTER, u"<Search: g*>"},
  };
  for (const auto& c : cases) {
    std::vector<KEYCODE> keys = typed(c.typed);
    keys.push_back(c.last);
    if (c.last == KEY_PGDN) keys.push_back(KEY_ENTER);
    search(keys);
    const std::u16string what(c.typed);
    if (c.shown)
      EXPECT_EQ(0u, frame().find(c.shown)) << std::string(what.begin(), what.end());
    else
      EXPECT_EQ(plain, frame()) << std::string(what.begin(), what.end());
  }
  gConfig = saved;
}

TEST_F(TreeSearch, EscPutsTheBarBackAndPgDnMovesOn) {
  std::vector<KEYCODE> keys = typed(u"g*.*");
  keys.push_back(KEY_PGDN);
  keys.push_back(KEY_ESC);
  search(keys);
  EXPECT_EQ(gView.psi, root);
  EXPECT_EQ(bar, 0);
  keys = typed(u"g*.*");
  keys.push_back(KEY_PGDN);
  keys.push_back(KEY_ENTER);
  search(keys);
  EXPECT_EQ(gView.psi, gamma);
  EXPECT_EQ(pdi->yBar[0], bar);
  EXPECT_EQ(indent, gwLevelIndent);
}

}  // namespace
