// The option pages: how each kind of item shows and changes its value, the packed values of page 6,
// and moving between the pages.
#include "cfg/pages.h"

#include <cstring>

#include "cfg/cfg_support.h"
#include "cfg/console.h"
#include "cfg/keys.h"

namespace {

// Checks the option pages at two levels. Single items, looked up here by page and letter, are
// stepped with cfgStepItem and read back as text with cfgItemText; whole pages run in cfgRunPage
// on queued keys and clicks until one of them leaves the page. Both levels work on the record in
// the global gCfg, which the fixture fills with defaults before each test. A test therefore sets
// the fields it depends on first and checks the stored value, the shown text or both.
const CfgItem& itemOf(int page, char letter) {
  const CfgPage& p = cfgPage(page);
  for (int i = 0; i < p.itemCount; ++i)
    if (p.items[i].letter == letter) return p.items[i];
  // ADD_FAILURE records the failure without leaving the function, so a reference still has to be
  // returned; the page's first item serves.
  ADD_FAILURE() << "no item " << letter << " on page " << page;
  return p.items[0];
}

class Pages : public CfgTest {
 protected:
  void SetUp() override {
    CfgTest::SetUp();
    // No bytes and false stand for an absent file, which gives the defaults. This runs after the
    // base set-up and overwrites what an earlier test left in the global.
    cfgApplyIniBytes({}, false, gCfg);
  }
  // The texts shown after each press of an item's key.
  std::vector<std::string> presses(int page, char letter, int n) {
    std::vector<std::string> shown;
    for (int i = 0; i < n; ++i) {
      // The result is ignored, so an item that refuses the step adds its unchanged text. The text
      // is taken after the step, so the starting value is not in the list.
      cfgStepItem(itemOf(page, letter), gCfg.edit.rec);
      shown.push_back(cfgItemText(itemOf(page, letter), gCfg));
    }
    return shown;
  }
  // A reference, not a copy: it is bound before SetUp runs, yet it shows the defaults loaded there
  // and the changes made by the pages.
  CONFIGREC& rec = gCfg.edit.rec;
};

TEST_F(Pages, ItemsStepThroughTheirValues) {
  struct Case {
    const char* what;
    int page;
    char letter;
    WORD offset;
    int width;
    int start;
    std::vector<std::string> shown;
  };
  // Start is the stored value before the first press, and the texts are compared with their
  // trailing blanks. The display mode goes 3, 2, 1, 0 and back to 3, where 0 is the long name. The
  // sort method goes from 4 straight to 7, but a stored 5 first moves to 6 and then to 7. The time
  // format treats a stored 5 as on, so the first press gives 0.
  const Case cases[] = {
      {"automatic refresh goes Always, After a write, No", 1, 'R', 0x40, 1, 0,
       {"After a write", "No           ", "Always       "}},
      {"display mode counts down", 2, 'N', 0x110, 2, 3, {"Name, Size, Attr      ", "Name, Size, Attr, Date", "Long name             ", "Name                  "}},
      {"sort method skips 5 and 6 after Unsorted", 3, 'A', 0x112, 2, 4, {"Length   ", "Time     "}},
      {"sort method wraps after Full", 3, 'A', 0x112, 2, 12, {"Name     "}},
      {"a stored 5 goes on to 6, then Length", 3, 'A', 0x112, 2, 5, {"Name     ", "Length   "}},
      {"archive output counts through the bits", 5, 'D', 0x104, 1, 3, {"Autoview"}},
      {"archive output wraps to None", 5, 'D', 0x104, 1, 7, {"None"}},
      {"scroll bar of 65 becomes a line", 2, 'C', 0x0A, 1, 65, {"\xB3", "\xB0"}},
      {"+A attribute on rename: 0 and 2", 6, 'B', 0x2B, 1, 0, {"No ", "Yes"}},
      {"remembered compare settings wrap", 7, 'C', 0x71, 1, 4, {"Compare"}},
      {"thousands separator cycles", 1, 'J', 0x23, 1, ',', {"1.234.567", "1'234'567", "1 234 567", "1,234,567"}},
      {"time format is a two-text toggle", 1, 'L', 0x0C, 1, 5, {"23:14   ", "11:14 pm"}},
      {"log files in root is inverted", 1, 'Q', 0x0D, 1, 0, {"No ", "Yes"}},
  };
  for (const Case& c : cases) {
    if (c.width == 2)
      cfgSetWord(rec, c.offset, WORD(c.start));
    else
      cfgByte(rec, c.offset) = BYTE(c.start);
    EXPECT_EQ(presses(c.page, c.letter, int(c.shown.size())), c.shown) << c.what;
  }
}

TEST_F(Pages, EmptyWindowAccessDependsOnTheNoMatchAccess) {
  rec.bNoMatchWindowAccess = 1;
  rec.bEmptyWindowAccess = 0;
  // The no-match access of 1 is the upper limit here, so the empty-window access goes from 0 to 1
  // and back to 0 without reaching 2.
  EXPECT_EQ(presses(2, 'R', 2), (std::vector<std::string>{"Remain", "No (dependent on above)"}));
  rec.bNoMatchWindowAccess = 2;
  rec.bEmptyWindowAccess = 2;
  presses(2, 'Q', 1);  // 2 goes back to 0, and the empty-window access with it
  EXPECT_EQ(rec.bNoMatchWindowAccess, 0);
  EXPECT_EQ(cfgItemText(itemOf(2, 'R'), gCfg), "No (dependent on above)");
}

TEST_F(Pages, ProgramStringsShowWhatQdr64WillRun) {
  const CfgItem& editor = itemOf(1, 'A');
  const CfgItem& alt = itemOf(1, 'B');
  EXPECT_EQ(cfgItemText(editor, gCfg), "$VISUAL, $EDITOR, editor, vi");
  EXPECT_EQ(cfgItemText(alt, gCfg), "START $VISUAL, $EDITOR, editor, vi");
  // The alternate editor is derived from the editor with START in front, unless that command
  // already begins with it in either letter case.
  gCfg.edit.strings[STR_EDITOR] = "start gvim";
  EXPECT_EQ(cfgItemText(alt, gCfg), "start gvim");
  gCfg.edit.strings[STR_EDITOR] = "vim";
  EXPECT_EQ(cfgItemText(alt, gCfg), "START vim");
  EXPECT_EQ(cfgItemText(itemOf(1, 'C'), gCfg), "(Internal)");
  EXPECT_EQ(cfgItemText(itemOf(1, 'G'), gCfg), "");
}

TEST_F(Pages, WindowSizesShowTheirForms) {
  struct Case {
    WORD cols;
    const char* shown;
  };
  // The word is read as signed: 0xFFF6 is -10 and is taken from the maximum, a small value such as
  // 40 is added to it, 0 is the maximum itself and 0x7FFF is AUTO. A value such as 120 is a plain
  // size.
  const Case cases[] = {{0xFFF6, "MAX:-10 "}, {40, "MAX:+40 "}, {0, "MAX    "}, {0x7FFF, "AUTO   "}, {120, "120    "}};
  for (const Case& c : cases) {
    rec.wCols = c.cols;
    EXPECT_EQ(cfgItemText(itemOf(2, 'A'), gCfg), c.shown) << c.cols;
  }
}

TEST_F(Pages, AutoInOneSizeMakesTheOtherAuto) {
  rec.wCols = 120;
  rec.wRows = 50;
  // A opens the field, Ctrl+Backspace empties it, and Enter stores the word, accepted in lower
  // case. PgDn is needed to end cfgRunPage.
  keys("A{C-BS}auto{Enter}{PgDn}");
  EXPECT_EQ(cfgRunPage(2), cfgkey::PgDn);
  EXPECT_EQ(rec.wCols, 0x7FFF);
  EXPECT_EQ(rec.wRows, 0x7FFF);
  keys("B{C-BS}30{Enter}{PgDn}");
  EXPECT_EQ(cfgRunPage(2), cfgkey::PgDn);
  EXPECT_EQ(rec.wRows, 30);
  EXPECT_EQ(rec.wCols, 0x7FFF) << "leaving AUTO in one size leaves the other alone";
}

TEST_F(Pages, PageSixPacksItsModesAndLetters) {
  rec.bCopyAttribModes = 0x02;
  presses(6, 'C', 1);
  EXPECT_EQ(rec.bCopyAttribModes, 0x12);
  // In binary this is 11 00 0101: the top two bits hold the encrypted mode and the low four the
  // "A" mode. Normalising clears the 3 and leaves the 5, giving 0x05; the next press of D turns
  // the 5 into 0.
  rec.bCopyAttribModes = 0xC5;  // encrypted mode 3 counts as 0; an "A" mode of 5 has no text
  EXPECT_EQ(cfgItemText(itemOf(6, 'D'), gCfg), "");
  cfgNormalisePage6(rec);
  EXPECT_EQ(rec.bCopyAttribModes, 0x05);
  presses(6, 'D', 1);
  EXPECT_EQ(rec.bCopyAttribModes & 0x0F, 0);
  rec.cErrorDefault = 'X';
  cfgNormalisePage6(rec);
  EXPECT_EQ(rec.cErrorDefault, 'C');
}

TEST_F(Pages, DependentItemsActOnlyWhileTheirSwitchIsOn) {
  rec.bErrorTimeout = 0;
  rec.cErrorDefault = 'C';
  // With the time-out at 0 the step returns false and leaves the letter alone, and the item shows
  // no text.
  EXPECT_FALSE(cfgStepItem(itemOf(6, 'U'), rec));
  EXPECT_EQ(rec.cErrorDefault, 'C');
  EXPECT_EQ(cfgItemText(itemOf(6, 'U'), gCfg), "");
  presses(6, 'T', 1);
  EXPECT_EQ(cfgItemText(itemOf(6, 'U'), gCfg), "Cancel");
  presses(6, 'U', 1);
  EXPECT_EQ(rec.cErrorDefault, 'R');

  rec.fSpellSearch = 1;
  rec.fReassignPlusMinus = rec.fReassignLessGreater = rec.fReassignBrackets = rec.bUnused3F = 1;
  // Switching the spell search off also clears the four flags that depend on it, so none stays set
  // behind an item that can no longer be changed.
  presses(6, 'H', 1);
  EXPECT_EQ(rec.fReassignPlusMinus + rec.fReassignLessGreater + rec.fReassignBrackets + rec.bUnused3F, 0);
  EXPECT_FALSE(cfgStepItem(itemOf(6, 'I'), rec));
  EXPECT_EQ(rec.fReassignPlusMinus, 0);
}

TEST_F(Pages, AnUnknownResponseLetterIsWrittenAsCancelWhenPageSixIsShown) {
  std::vector<BYTE> bytes(280, 0);
  bytes[0] = 'Q', bytes[1] = 'T', bytes[2] = '?';
  bytes[0x75] = 'X';
  cfgApplyIniBytes(bytes, true, gCfg);
  // Loading keeps the unknown letter; it is replaced when page 6 is run, and the edited record
  // then holds 'C' even if the user leaves without saving.
  EXPECT_EQ(rec.cErrorDefault, 'X');
  keys("{Esc}");
  std::vector<std::string> shown;
  EXPECT_EQ(whenShown([] { return cfgRunPage(6); }, "unsaved changes", "q", &shown), cfgkey::Esc);
  EXPECT_EQ(rec.cErrorDefault, 'C');
}

TEST_F(Pages, KeysMoveBetweenPages) {
  struct Case {
    int page;
    const char* keys;
    int left;
  };
  // Keys that do nothing on a page must not end it, so the value returned is that of the next key:
  // on page 7 PgDn is passed over and End leaves.
  const Case cases[] = {
      {3, "3{PgDn}", cfgkey::PgDn},  // its own digit does nothing
      {5, "3", '3'},
      {1, "{Home}{PgUp}", cfgkey::PgUp},  // Home does nothing on page 1
      {7, "{PgDn}{End}", cfgkey::End},
      {4, "{S-F3}", cfgkey::ShiftF3},
  };
  for (const Case& c : cases) {
    keys(c.keys);
    EXPECT_EQ(cfgRunPage(c.page), c.left) << c.page << " " << c.keys;
  }
}

TEST_F(Pages, TheBarWrapsAndEnterActsOnIt) {
  rec.bSplitStats = 0;
  rec.fSwapTab = 0;
  // Up from the first item reaches the last (Swap Tab), Down from there the first (2 seconds).
  keys("{Up}{Enter}{Down}{Enter}{PgUp}");
  EXPECT_EQ(cfgRunPage(7), cfgkey::PgUp);
  EXPECT_EQ(rec.fSwapTab, 1);
  EXPECT_EQ(rec.fIgnoreTwoSeconds, 1);
}

TEST_F(Pages, APageShowsItsHeadingsLabelsAndValues) {
  std::vector<std::string> shown;
  whenShown([] { return cfgRunPage(5); }, "200 MB", "{PgDn}", &shown);
  EXPECT_NE(shown[3].find("  Viewer"), std::string::npos);
  // Items start at row 4, so F, the sixth, is on row 9. Its letter is in column 5 and its value in
  // column 53.
  EXPECT_EQ(shown[9].substr(5, 19), "F Search Hit offset");
  EXPECT_EQ(shown[9].substr(53, 2), "0%");
  EXPECT_EQ(shown[10].substr(53, 6), "200 MB");
  EXPECT_EQ(cfgCell(4, 4).Attributes, CFG_REVERSE) << "the bar on the first item";
  EXPECT_EQ(cfgCell(5, 5).Attributes, CFG_BRIGHT);
}

TEST_F(Pages, MouseClicksMoveTheBarAndADoubleClickActs) {
  rec.bTabCaseMode = 0;
  // A single click three items down gives Down three times; a double click acts on the item.
  queueMouse(20, 7, FROM_LEFT_1ST_BUTTON_PRESSED, 0);
  // Enter is queued right behind the click, so the remaining Down steps have to be used up before
  // it is read; otherwise it would act on an item above D.
  queueKeys("{Enter}");
  queueMouse(3, 21, FROM_LEFT_1ST_BUTTON_PRESSED, DOUBLE_CLICK);  // column 3: nothing
  queueMouse(4, 21, FROM_LEFT_1ST_BUTTON_PRESSED, DOUBLE_CLICK);
  queueMouse(70, 33, FROM_LEFT_1ST_BUTTON_PRESSED, 0);  // Esc on the key bar
  queueKeys("q");
  EXPECT_EQ(cfgRunPage(4), cfgkey::Esc);
  EXPECT_EQ(rec.fPromptOnCompletion, 1) << "the fourth item (D) acted on by Enter";
  EXPECT_EQ(rec.bTabCaseMode, 1);
}

}  // namespace
