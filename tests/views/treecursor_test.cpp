/*
 * Drives the tree window's cursor, quick search and line counter over a small fixed tree and
 * checks both the returned code and where the bar ends. The bar's line is offset plus bar; move()
 * passes both by address to the cursor code and then brings the view's node along. The search text
 * lives in pane 0 as characters plus a length, which some tests write directly. The typed-key test
 * feeds SpeedSearchKey() one key at a time, with the state between keys held in the pane and in
 * objects that outlive the call.
 */
#include "views/treecursor.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "core/layout.h"
#include "core/tree.h"
#include "platform/console.h"
#include "core/treelines.h"
#include "settings/options.h"
#include "views/treepaint.h"
#include "views_support.h"

namespace {

using model_test::AddTestTree;
using model_test::SetTestFiles;

// T:\ > a (a1 > a11, a2), b (b1), c, d, e, f, g: 11 lines below the root in a window of 10 bar
// rows (B = 9).
class TreeCursor : public ViewTest {
 protected:
  void SetUp() override {
    openView(100, 30, 13, 40);
    // From top to bottom the lines are: 0 root, 1 a, 2 a1, 3 a11, 4 a2, 5 b, 6 b1, 7 c, 8 d, 9 e,
    // 10 f, 11 g. The line numbers in the tests below count on this order.
    AddTestTree(root, {{u"a", &a, {{u"a1", &a1, {{u"a11", &a11}}}, {u"a2", &a2}}},
                       {u"b", &b, {{u"b1", &b1}}},
                       {u"c"}, {u"d"}, {u"e"}, {u"f"}, {u"g"}});
    // b is the one directory with files read, which is what the Shift+Up and Shift+Down cases look
    // for.
    SetTestFiles(b, {{u"x", 1}});
    showtree();
    gView.psi = root;
  }
  // The node under the bar.
  SUBDIRINFO* at() const { return TreeLineNode(offset + bar); }
  std::u16string atName() const { return at() ? std::u16string(at()->wLevel ? at()->pszName : u"\\") : u"-"; }
  KEYCODE move(KEYCODE key, WCHAR ch = 0) {
    KEYCODE r = MoveListCursor(key, &indent, &bar, &left, &offset, ch, 0);
    if (at()) gView.psi = at();
    return r;
  }
  void place(LONG line, WORD barRow) {
    offset = line - barRow;
    bar = barRow;
    gView.psi = at();
  }
  SUBDIRINFO *a, *a1, *a11, *a2, *b, *b1;
  WORD indent = 0, bar = 0, left = 1;
  LONG offset = 0;
};

// The result tells the caller what is left to do: Refresh after the bar moved, 0 for nothing, or a
// key to carry out, such as KEY_DOWN for Right on the root or '-' to collapse. The half-way jump
// gives 11 / 2 = 5, the line of b.
TEST_F(TreeCursor, KeysMoveTheBarByTheTreesShape) {
  const struct {
    const char* what;
    LONG line;  // the bar's line before the key (on row min(line, 3))
    KEYCODE key;
    KEYCODE result;
    const char16_t* after;
  } cases[] = {
      {"Up at the top does nothing", 0, KEY_UP, 0, u"\\"},
      {"Down", 0, KEY_DOWN, WindowAction::Refresh, u"a"},
      {"Space as Down", 1, u' ', WindowAction::Refresh, u"a1"},
      {"Down on the last line does nothing", 11, KEY_DOWN, 0, u"g"},
      {"PgDn on the last line does nothing", 11, KEY_PGDN, 0, u"g"},
      {"End", 2, KEY_END, WindowAction::Refresh, u"g"},
      {"Home", 7, KEY_HOME, WindowAction::Refresh, u"\\"},
      {"Left goes to the parent", 3, KEY_LEFT, WindowAction::Refresh, u"a1"},
      {"Left on a first-level directory stays", 1, KEY_LEFT, 0, u"a"},
      {"Backspace there goes to the root", 1, KEY_BACKSPACE, WindowAction::Refresh, u"\\"},
      {"Backspace deeper goes to the parent", 3, KEY_BACKSPACE, WindowAction::Refresh, u"a1"},
      {"Right on the root answers Down", 0, KEY_RIGHT, KEY_DOWN, u"\\"},
      {"Tab goes to the next sibling", 1, KEY_TAB, WindowAction::Refresh, u"b"},
      {"Tab on a last child stays (the next line is higher)", 4, KEY_TAB, 0, u"a2"},
      {"Shift+Tab goes to the previous sibling", 5, KEY_SHIFT_TAB, WindowAction::Refresh, u"a"},
      {"Ctrl+Home goes to the first sibling", 8, KEY_CTRL_HOME, WindowAction::Refresh, u"a"},
      {"Ctrl+End goes to the last sibling", 1, KEY_CTRL_END, WindowAction::Refresh, u"g"},
      {"Shift+Down finds the next directory with files read", 0, KEY_SHIFT_DOWN, WindowAction::Refresh, u"b"},
      {"Shift+Up finds none above", 5, KEY_SHIFT_UP, 0, u"b"},
      {"Shift+numpad 5 jumps to half of the lines", 0, keyShiftPad(VK_CLEAR), WindowAction::Refresh, u"b"},
      {"Ctrl+Left on a logged directory collapses", 1, KEY_CTRL_LEFT, u'-', u"a"},
      {"a key it does not know comes back", 1, u'x', u'x', u"a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    place(c.line, WORD(std::min<LONG>(c.line, 3)));
    EXPECT_EQ(c.result, move(c.key));
    EXPECT_EQ(std::u16string(c.after), atName());
  }
}

TEST_F(TreeCursor, PagesAndTheWindowEdge) {
  place(0, 0);
  EXPECT_EQ(WindowAction::Refresh, move(KEY_PGDN));
  EXPECT_EQ(9, bar) << "the bar goes to the last bar row first";
  EXPECT_EQ(WindowAction::Refresh, move(KEY_PGDN));
  EXPECT_EQ(2, offset) << "then the window pages, not past the end";
  EXPECT_EQ(u"g", atName());
  EXPECT_EQ(WindowAction::Refresh, move(KEY_PGUP));
  EXPECT_EQ(0, bar);
  EXPECT_EQ(WindowAction::Refresh, move(KEY_PGUP));
  EXPECT_EQ(0, offset);
  EXPECT_EQ(u"\\", atName());
  // Down at the last bar row scrolls the window by one line.
  place(9, 9);
  EXPECT_EQ(WindowAction::Refresh, move(KEY_DOWN));
  EXPECT_EQ(1, offset);
  EXPECT_EQ(9, bar);
}

TEST_F(TreeCursor, LetterJumpWrapsAndQuickSearchMatchesPrefixes) {
  place(1, 1);
  EXPECT_EQ(WindowAction::Refresh, move(WindowAction::LetterJump, u'B'));
  EXPECT_EQ(u"b", atName());
  EXPECT_EQ(WindowAction::Refresh, move(WindowAction::LetterJump, u'A'));
  EXPECT_EQ(u"a", atName()) << "from the top again";
  EXPECT_EQ(0, move(WindowAction::LetterJump, u'Z'));
  EXPECT_EQ(u"a", atName());
  PANEINFO& pane = gaPane[0];
  pane.szDirSearchName[0] = u'a';
  pane.szDirSearchName[1] = u'1';
  pane.bDirSearchNameLen = 2;
  EXPECT_EQ(WindowAction::Refresh, move(WindowAction::SearchStep));
  EXPECT_EQ(u"a1", atName());
  // a11 on the next line fits as well, so staying put shows that the current line is tried first.
  EXPECT_EQ(WindowAction::Refresh, move(WindowAction::SearchStep));
  EXPECT_EQ(u"a1", atName()) << "a text of two characters stays on a line that still fits";
  pane.bDirSearchNameLen = 0;
  EXPECT_EQ(0, move(WindowAction::SearchStep)) << "nothing typed ends the search";
}

// The step of a typed text: the first character looks beyond the current line, a longer text
// tries the current line first, so a growing prefix never hops away from a line that still fits.
TEST_F(TreeCursor, TheSearchStepStartsByTheTypedLength) {
  const struct {
    const char* what;
    LONG line;  // the bar's line before the step
    const char16_t* typed;
    KEYCODE result;
    const char16_t* after;
  } cases[] = {
      {"one character from the root", 0, u"a", WindowAction::Refresh, u"a"},
      {"one character on a fitting line goes on", 1, u"a", WindowAction::Refresh, u"a1"},
      {"two characters on a fitting line stay", 2, u"a1", WindowAction::Refresh, u"a1"},
      {"three characters on a fitting line stay", 3, u"a11", WindowAction::Refresh, u"a11"},
      {"two characters from a line that no longer fits", 1, u"a2", WindowAction::Refresh, u"a2"},
      {"a longer text wraps round from the top", 5, u"a1", WindowAction::Refresh, u"a1"},
      {"no match leaves the bar", 4, u"zz", 0, u"a2"},
      {"the only match reads the next key", 7, u"c", u'x', u"c"},
  };
  PANEINFO& pane = gaPane[0];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string typed = c.typed;
    std::copy(typed.begin(), typed.end(), pane.szDirSearchName);
    // Characters beyond the length are leftovers: after a11, the case a2 still has a 1 in the
    // third place, which must not count.
    pane.bDirSearchNameLen = BYTE(typed.size());
    place(c.line, WORD(std::min<LONG>(c.line, 3)));
    gpsiQuickSearchMatch = nullptr;
    // From c the search for c wraps round to the same line. With no other match the step reads a
    // key and returns it, so one has to be queued first.
    if (c.result == u'x') push({u'x'});
    EXPECT_EQ(c.result, move(WindowAction::SearchStep));
    EXPECT_EQ(std::u16string(c.after), atName());
  }
  pane.bDirSearchNameLen = pane.bDirSearchExtLen = 0;
}

// Freeing nodes forgets the quick search's last match, so a later step never reads a freed node.
TEST_F(TreeCursor, FreedNodesAreForgottenByTheQuickSearch) {
  PANEINFO& pane = gaPane[0];
  pane.szDirSearchName[0] = u'b';
  pane.bDirSearchNameLen = 1;
  place(0, 0);
  EXPECT_EQ(WindowAction::Refresh, move(WindowAction::SearchStep));
  EXPECT_EQ(u"b", atName());
  // Makes sure b is remembered before it is freed; otherwise the null check below would prove
  // nothing.
  EXPECT_EQ(b, gpsiQuickSearchMatch);
  FreeBranchNodes(b, 1);
  EXPECT_EQ(nullptr, gpsiQuickSearchMatch);
  pane.bDirSearchNameLen = 0;
}

// The typed speed search as the tree window (':' and Shift+Delete always, help keeps a running
// search) and the browse dialog (punctuation with Shift, only '|' and Tab keep it) take it.
TEST_F(TreeCursor, TypedKeysBuildTheSpeedSearch) {
  // Keys that a running search survives. Another key, such as Down or '!' in the tree window, ends
  // it: the pane's lengths drop to 0 and the name goes to memory, from where the double quote
  // brings it back.
  constexpr std::array<KEYCODE, 3> treeKeeps{u'|', KEY_TAB, KEY_F1};
  constexpr std::array<KEYCODE, 2> dialogKeeps{u'|', KEY_TAB};
  using Keys = std::vector<std::pair<KEYCODE, DWORD>>;
  const struct {
    const char* what;
    bool tree;
    Keys keys;
    KEYCODE last;  // the result of the last key
    const char16_t* name;
    const char16_t* ext;
    BYTE rememberedName;  // the name length kept for '"'
  } cases[] = {
      {"letters and digits type the name", true, {{u'A', 0}, {u'1', 0}}, WindowAction::SearchStep, u"A1", u"", 0},
      {"':' turns to the extension", true, {{u'A', 0}, {u':', 0}, {u'B', 0}}, WindowAction::SearchStep, u"A", u"B", 0},
      {"':' alone is no search key in the dialog", false, {{u'A', 0}, {u':', 0}}, u':', u"", u"", 1},
      {"':' with Shift turns to the extension in the dialog", false, {{u'A', 0}, {u':', SHIFT_PRESSED}, {u'B', 0}},
       WindowAction::SearchStep, u"A", u"B", 0},
      {"punctuation with Shift types in the dialog", false, {{u'A', 0}, {u'!', SHIFT_PRESSED}}, WindowAction::SearchStep,
       u"A!", u"", 0},
      {"punctuation ends the tree window's search", true, {{u'A', 0}, {u'!', SHIFT_PRESSED}}, u'!', u"", u"", 1},
      {"'<' and '>' type ',' and '.' when reassigned", true, {{u'<', 0}, {u'>', 0}}, WindowAction::SearchStep, u",.", u"", 0},
      {"a keypad '+' is no search key", true, {{u'A', 0}, {u'+', 0x100}}, u'+', u"", u"", 1},
      {"Shift+Backspace at an empty extension shortens the name", true,
       {{u'A', 0}, {u'B', 0}, {u':', 0}, {KEY_SHIFT_BACKSPACE, 0}}, WindowAction::SearchStep, u"A", u"", 0},
      {"Shift+Backspace of the last character ends the search", false, {{u'A', 0}, {KEY_SHIFT_BACKSPACE, 0}}, 0,
       u"", u"", 0},
      {"so it does in the tree window", true, {{u'A', 0}, {KEY_SHIFT_BACKSPACE, 0}}, 0, u"", u"", 0},
      {"Shift+Delete is used up in the tree window", true, {{u'A', 0}, {KEY_SHIFT_DELETE, 0}}, 0, u"A", u"", 0},
      {"Tab keeps the search running", false, {{u'A', 0}, {KEY_TAB, 0}}, KEY_TAB, u"A", u"", 0},
      {"help keeps the tree window's search", true, {{u'A', 0}, {KEY_F1, 0}}, KEY_F1, u"A", u"", 0},
      {"help ends the dialog's search", false, {{u'A', 0}, {KEY_F1, 0}}, KEY_F1, u"", u"", 1},
      {"'\"' takes the search left back", true, {{u'A', 0}, {u'B', 0}, {KEY_DOWN, 0}, {u'"', 0}}, WindowAction::SearchAgain,
       u"AB", u"", 2},
      {"'\"' without a search left is used up", false, {{u'"', 0}}, 0, u"", u"", 0},
  };
  const CONFIGREC savedConfig = gConfig;
  gConfig.fSpellSearch = 1;
  gConfig.fReassignPlusMinus = gConfig.fReassignLessGreater = 1;
  PANEINFO& pane = gaPane[0];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh for each case, as a remembered name would otherwise reach the next one and change what
    // the double quote does.
    SEARCHMEMORY memory;
    SearchStart start;
    pane.bDirSearchNameLen = pane.bDirSearchExtLen = pane.fDirSearchInExt = 0;
    // The indent pointer goes in for the tree window only; the dialog passes null. The flags and
    // the list of kept keys carry the rest of the difference between the two.
    SpeedSearch search{0, memory, start, &offset, &bar, c.tree ? &indent : nullptr, c.tree, !c.tree, c.tree,
                       c.tree ? std::span<const KEYCODE>(treeKeeps) : std::span<const KEYCODE>(dialogKeeps)};
    KEYCODE result = 0;
    WCHAR letter = 0;
    for (auto [key, detail] : c.keys) result = SpeedSearchKey(search, key, detail, &letter);
    EXPECT_EQ(c.last, result);
    EXPECT_EQ(std::u16string(c.name), std::u16string(pane.szDirSearchName, pane.bDirSearchNameLen));
    EXPECT_EQ(std::u16string(c.ext), std::u16string(pane.szDirSearchExt, pane.bDirSearchExtLen));
    EXPECT_EQ(c.rememberedName, memory.nameLen);
  }

  // 31 letters keep 30; Shift+Esc puts back where the search began.
  SEARCHMEMORY memory;
  SearchStart start;
  pane.bDirSearchNameLen = pane.bDirSearchExtLen = pane.fDirSearchInExt = 0;
  SpeedSearch search{0, memory, start, &offset, &bar, &indent, true, false, true, treeKeeps};
  WCHAR letter = 0;
  place(4, 3);
  // The 31st letter is not stored but still answers SearchStep, so a full field does not end the
  // search.
  for (int i = 0; i < 31; ++i) EXPECT_EQ(WindowAction::SearchStep, SpeedSearchKey(search, u'A', 0, &letter));
  EXPECT_EQ(30, pane.bDirSearchNameLen);
  // Stands for a search that has moved the window from offset 1 to offset 6 with the bar on row 3.
  // Cancelling must bring back offset 1, where it stood at the first letter.
  place(9, 3);
  EXPECT_EQ(WindowAction::Refresh, SpeedSearchKey(search, KEY_SHIFT_ESC, 0, &letter));
  EXPECT_EQ(1, offset);
  EXPECT_EQ(3, bar);
  EXPECT_EQ(0, pane.bDirSearchNameLen);
  EXPECT_EQ(WindowAction::Refresh, SpeedSearchKey(search, KEY_SHIFT_ESC, 0, &letter)) << "the tree window always settles";
  // After the first cancel no search is running, so this switch alone decides between Refresh and
  // 0.
  search.repaintOnCancel = false;
  EXPECT_EQ(0, SpeedSearchKey(search, KEY_SHIFT_ESC, 0, &letter)) << "the dialog has nothing to settle";

  // With typed searching off a letter or digit jumps; other keys pass.
  gConfig.fSpellSearch = 0;
  // The letter goes out through the last argument, ready to be passed to a LetterJump move.
  EXPECT_EQ(WindowAction::LetterJump, SpeedSearchKey(search, u'C', 0, &letter));
  EXPECT_EQ(u'C', letter);
  EXPECT_EQ(u'!', SpeedSearchKey(search, u'!', 0, &letter));
  gConfig = savedConfig;
}

TEST_F(TreeCursor, TheCounterShowsAndTakesALineNumber) {
  TreePositionCounter(0, 4, 12);
  // The position goes in counted from 0 and is shown counted from 1, so 4 reads as 5.
  EXPECT_NE(std::u16string::npos, row(1).find(u"\u25245/12\u251C"));
  // "+3" from line 1 gives line 4; a number past the total is refused with a beep and the field
  // stays open; Esc gives 0.
  push({u'+', u'3', KEY_ENTER});
  EXPECT_EQ(4, TreePositionCounter(1, 0, 12));
  int beeps = conHeadlessBeeps();
  push({u'9', u'9', KEY_ENTER, KEY_ESC});
  EXPECT_EQ(0, TreePositionCounter(1, 0, 12));
  EXPECT_GT(conHeadlessBeeps(), beeps);
  push({u'-', u'9', KEY_ENTER});
  EXPECT_EQ(1, TreePositionCounter(1, 4, 12)) << "minus past the top gives line 1";
}

}  // namespace
