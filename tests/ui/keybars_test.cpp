// The key bars on the headless console's cells, at several screen widths.
#include "keys_support.h"

#include "core/model.h"
#include "ui/busy.h"
#include "ui/keybars.h"
#include "ui/screen.h"

#include <functional>

namespace {

// The tests set the globals a bar depends on, draw it with ShowKeyBar and read the cells back.
// Clicks go straight to kbdMouseToKey, which answers from the hot spots of the bar drawn last, so
// a test must draw the bar before it clicks on it.
class KeyBars : public KeysTest {
 protected:
  // The three bottom rows without trailing blanks.
  std::u16string row(WORD y) {
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    std::u16string s = consoleText(y, 0, gnCols);
    return s.substr(0, s.find_last_not_of(u' ') + 1);
  }
  // openKeys resets the screen state, so the state is set after it. The drawing is forced because
  // an unforced call skips a bar that it takes to be on the screen already.
  void showTree(SHORT cols) {
    openKeys(cols, 30);
    gScreenState = SCREEN_TREE;
    ShowKeyBar(0, 1);
  }
};

// The three cells of the Enter sign. This is a pointer, which cannot be added to a literal, so the
// tests wrap it in a std::u16string first.
const char16_t* const kEnter = u"\u25C4\u2500\u2518";

// With two blanks between the labels the first row would need 10 + 54 + 9 * 2 = 82 columns; with
// one blank it takes 73.
TEST_F(KeyBars, TreeBarAt80Columns) {
  showTree(80);
  EXPECT_EQ(u"TREE      Avail Branch Compare Del Filter Global sHortcut Invert Log Make", row(gyCmd1))
      << "one blank between the labels keeps Make on the row";
  EXPECT_EQ(u"COMMANDS  New date Oops! Print Rename Showall Tag Untag View eXecute Quit", row(gyCmd2));
  EXPECT_EQ(std::u16string(kEnter) + u" File  F1 Help  F7 Autoview  F8 Split  F9 Menu  \\ Treespec  ?  Stats",
            row(gyMsg));
}

TEST_F(KeyBars, TreeBarAt132Columns) {
  showTree(132);
  EXPECT_EQ(u"TREE      Avail  Branch  Compare  Del  Edit  Filter  Global  sHortcut  Invert  Log  Make", row(gyCmd1));
  EXPECT_EQ(u"COMMANDS  New date  Oops!  Print  Rename  Showall  Tag  Untag  View  sWitch  eXecute  Quit",
            row(gyCmd2));
  EXPECT_EQ(std::u16string(kEnter) +
                u" File  F1 Help  F3 Refresh  F7 Autoview  F8 Split  F9 Menu  \\ Treespec  ?  Stats",
            row(gyMsg));
  // Hot letters in the hot-key colour, the rest in the frames colour.
  WORD hot = WORD(row(gyCmd1).find(u"sHortcut") + 1);
  // The hot letter of sHortcut is its capital, the second letter, so hot lies one past the start
  // of the label and the cell after it is already plain text.
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyCmd1, hot));
  EXPECT_EQ(gAttrFrames, consoleAttr(gyCmd1, WORD(hot + 1)));
}

TEST_F(KeyBars, EditSwitchAndRefreshNeedMoreThan90Columns) {
  // Both sides of the limit: 90 columns still give the narrow bar, 91 the wide one.
  for (SHORT cols : {90, 91}) {
    showTree(cols);
    bool wide = cols > 90;
    // The separator keeps a label from matching across the end of one row and the start of the
    // next.
    std::u16string all = row(gyCmd1) + u"|" + row(gyCmd2) + u"|" + row(gyMsg);
    for (const char16_t* label : {u"Edit", u"sWitch", u"F3 Refresh"})
      EXPECT_EQ(wide, all.find(label) != std::u16string::npos) << cols << " columns: " << testing::PrintToString(label);
  }
}

// The number of disks chooses between Stats and Select, and the two options choose the keys shown
// for it. With both options on, the legacy keys win, as the last row shows.
TEST_F(KeyBars, StatisticsSelector) {
  struct Case {
    const char* name;
    WORD disks;
    int legacy, reassigned;
    const char16_t* end;
  } cases[] = {
      {"one disk", 1, 0, 0, u"\\ Treespec  ?  Stats"},
      {"one disk, reassigned", 1, 0, 1, u"\\ Treespec  /  Stats"},
      {"two disks", 2, 0, 0, u"\\ Treespec  <  >  Select"},
      {"two disks, reassigned", 2, 0, 1, u"\\ Treespec  ,  .  Select"},
      {"two disks, legacy keys", 2, 1, 1, u"\\ Treespec  +/  -  Select"},
  };
  for (const Case& c : cases) {
    // No openKeys runs between the rows, so each row sets all three values itself, and does so
    // before the drawing that reads them.
    gnDisks = c.disks;
    gKeyOptions.fLegacyKeys = c.legacy;
    gKeyOptions.fReassignSelector = c.reassigned;
    gScreenState = SCREEN_TREE;
    ShowKeyBar(0, 1);
    std::u16string msg = row(gyMsg), end = c.end;
    EXPECT_TRUE(msg.ends_with(end)) << c.name << ": " << testing::PrintToString(msg);
  }
  // The loop ends on the legacy keys, so the plain two-disk bar is drawn again to put the > label
  // and its hot spot on the row before the click.
  gnDisks = 2;
  gKeyOptions.fLegacyKeys = gKeyOptions.fReassignSelector = 0;
  ShowKeyBar(0, 1);
  WORD greater = WORD(row(gyMsg).find(u'>'));
  INPUT_RECORD click = mouse(SHORT(greater), SHORT(gyMsg), FROM_LEFT_1ST_BUTTON_PRESSED);
  EXPECT_EQ(u'>', kbdMouseToKey(click.Event.MouseEvent));
}

TEST_F(KeyBars, DrawnOncePerStateAndModifierUnlessForced) {
  gScreenState = SCREEN_TREE;
  ShowKeyBar(0, 1);
  // Overwrites cells that ShowKeyBar drew. They show later whether a call drew the row again or
  // skipped it.
  scribble(gyCmd1, 0, u"XXXX");
  ShowKeyBar(0, 0);
  EXPECT_EQ(u"XXXX", consoleText(gyCmd1, 0, 4)) << "the same bar is not drawn again";
  ShowKeyBar(0, 1);
  EXPECT_EQ(u"TREE", consoleText(gyCmd1, 0, 4));

  // The Ctrl bar is asked for, whose row would begin with CTRL. TREE still standing there proves
  // that even a forced call draws nothing while busy.
  SetBusy(1);
  ShowKeyBar(1, 1);
  EXPECT_EQ(u"TREE", consoleText(gyCmd1, 0, 4)) << "nothing while busy";
  SetBusy(0);

  // The call changes no cell, but gwModifierBar still takes the new modifier.
  gScreenState = SCREEN_SPACE;  // a screen without bars: remembered all the same
  ShowKeyBar(2, 0);
  EXPECT_EQ(2, gwModifierBar);
  EXPECT_EQ(u"TREE", consoleText(gyCmd1, 0, 4));
}

// Before a command loop reads its next key, a bar that something wrote over is drawn again (the
// bar that stood there, the Ctrl bar too), and a bar that stands as drawn is left alone: a bar
// drawn again shows the two-disk selector that the test switches to after the first drawing.
TEST_F(KeyBars, ACoveredBarIsDrawnAgainBeforeTheNextKey) {
  // Clears the whole message row before writing, so no part of the old bar is left to the right of
  // the error.
  const auto error = [] {
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 0, "Error: No terminal window can be opened", gAttrFrames);
  };
  struct Case {
    const char* what;
    WORD modifier;  // the bar shown before
    std::function<void()> write;
    // What counts is whether the cells differ from the bar as drawn, in character or colour, and
    // not whether something was written. The last cell of the message row is exempt, since the
    // macro mark may stand there.
    bool drawnAgain;
  } cases[] = {
      {"nothing written", 0, [] {}, false},
      {"an error on the message row", 0, error, true},
      {"one character on the first row", 0, [] { conPutText(gyCmd1, 5, "#", gAttrFrames); }, true},
      {"a notice on the second row", 0, [] { conPutText(gyCmd2, 0, "Generating", gAttrFrames); }, true},
      {"a colour changed", 0, [] { conSetAttrRun(gyCmd2, 0, gAttrHotKey, 1); }, true},
      {"rows put back as they were", 0,
       [] {
         // Blanks all three rows and then puts the saved cells back. They end up as they were
         // drawn, so no new drawing is expected although each cell was written twice.
         CHAR_INFO* saved = conSaveRect(gyCmd1, 0, gyMsg, gxLast);
         conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
         conRestoreRect(gyCmd1, 0, gyMsg, gxLast, saved);
       },
       false},
      {"the macro mark in the last cell", 0, [] { conPutText(gyMsg, gxLast, "P", gAttrHotKey); }, false},
      {"a new size moved the rows", 0,
       [] {
         // The first call changes the size of the headless console, the second makes the program
         // take it over. With 33 rows instead of 30 the bar belongs on other rows than those it
         // was drawn on.
         conHeadlessResize(100, 33);
         conResizeScreen(0x7fff, 0x7fff, 1, 0);
       },
       true},
      {"an error over the Ctrl bar", 1, error, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh screen, so what one case wrote cannot count as a covered bar
    // in the next.
    openKeys(100, 30);
    gScreenState = SCREEN_TREE;
    gnDisks = 1;
    ShowKeyBar(c.modifier, 1);
    c.write();
    gnDisks = 2;
    RedrawCoveredKeyBar();
    // The Ctrl bar has no selector that could show a second drawing. Its captions are compared
    // instead, and gwModifierBar must still be 1, so the redraw did not fall back to the plain
    // bar.
    if (c.modifier == 1) {
      EXPECT_TRUE(row(gyCmd1).starts_with(u"CTRL TREE")) << testing::PrintToString(row(gyCmd1));
      EXPECT_TRUE(row(gyMsg).starts_with(u"          F7 Tag branch")) << testing::PrintToString(row(gyMsg));
      EXPECT_EQ(1, gwModifierBar);
      continue;
    }
    const std::u16string msg = row(gyMsg);
    EXPECT_EQ(c.drawnAgain, msg.find(u"Select") != std::u16string::npos) << testing::PrintToString(msg);
    // A bar left alone still shows Stats. One drawn again must show neither Stats nor the start of
    // the error.
    EXPECT_EQ(!c.drawnAgain, msg.find(u"Stats") != std::u16string::npos || msg.starts_with(u"Error"));
    if (c.drawnAgain) {
      EXPECT_TRUE(row(gyCmd1).starts_with(u"TREE      Avail")) << testing::PrintToString(row(gyCmd1));
    }
  }
  // A bar asked for is the plain one, drawn even where nothing covers the shown bar.
  gnDisks = 1;
  ShowKeyBar(1, 1);
  // The flag works once: RedrawCoveredKeyBar replaces the intact Ctrl bar with the plain one and
  // sets the flag back to 0.
  gfRedrawKeyBar = 1;
  RedrawCoveredKeyBar();
  EXPECT_TRUE(row(gyCmd1).starts_with(u"TREE      Avail"));
  EXPECT_EQ(0, gwModifierBar);
  EXPECT_EQ(0, gfRedrawKeyBar);
}

TEST_F(KeyBars, TreeModifierBars) {
  gScreenState = SCREEN_TREE;
  ShowKeyBar(1, 1);
  EXPECT_EQ(u"CTRL TREE Branch  Filter  Global  Invert  Log disk  Quit  Showall tagged files", row(gyCmd1));
  EXPECT_EQ(u"COMMANDS  Tag  Untag  Volume  Qlist  " + std::u16string(kEnter) + u" Show tagged files", row(gyCmd2));
  EXPECT_EQ(u"          F7 Tag branch  F8 Untag branch  F9 Invert branch tags  \\ Treespec  Ins", row(gyMsg));
  // The click carries the Ctrl state that belongs to the bar shown. The label does not spell its
  // key: Qlist gives Ctrl+Z.
  INPUT_RECORD qlist = mouse(SHORT(row(gyCmd2).find(u"Qlist")), SHORT(gyCmd2), FROM_LEFT_1ST_BUTTON_PRESSED,
                             0, LEFT_CTRL_PRESSED);
  EXPECT_EQ(KEY_CTRL + 'Z', kbdMouseToKey(qlist.Event.MouseEvent));

  ShowKeyBar(2, 1);
  EXPECT_EQ(u"          F2 Format  F3 Relog dir  F7 Zoom  F8/F9 Video  F10 Configure", row(gyMsg));
  // The option takes Zoom away without changing the text, so the row compares equal to the one
  // before. Only the colour and the lost hot spot tell the two apart.
  gKeyOptions.fNoMaximise = 1;
  ShowKeyBar(2, 1);
  EXPECT_EQ(u"          F2 Format  F3 Relog dir  F7 Zoom  F8/F9 Video  F10 Configure", row(gyMsg));
  WORD zoom = WORD(row(gyMsg).find(u"F7"));
  EXPECT_EQ(gAttrDim, consoleAttr(gyMsg, zoom)) << "unavailable";
  INPUT_RECORD click = mouse(SHORT(zoom), SHORT(gyMsg), FROM_LEFT_1ST_BUTTON_PRESSED, 0, LEFT_ALT_PRESSED);
  EXPECT_EQ(0, kbdMouseToKey(click.Event.MouseEvent)) << "no hot spot";
}

TEST_F(KeyBars, FileWindowBars) {
  gScreenState = SCREEN_FILES;
  gaUiPane[0].viewMode = 1;
  ShowKeyBar(0, 1);
  EXPECT_EQ(u"FILE      Attributes  Copy  Delete  Edit  Filter  sHortcut  Invert  LFC  Log", row(gyCmd1));
  EXPECT_EQ(std::u16string(kEnter) +
                u" Tree  F1 Help  F3 Refresh  F7 Autoview  F8 Split  F9 Menu  \\ Treespec  ?  Stats",
            row(gyMsg));
  // LFC sends j, a letter that does not occur in its label.
  INPUT_RECORD lfc = mouse(SHORT(row(gyCmd1).find(u"LFC")), SHORT(gyCmd1), FROM_LEFT_1ST_BUTTON_PRESSED);
  EXPECT_EQ(u'j', kbdMouseToKey(lfc.Event.MouseEvent));

  // State and modifier stay the same here, so only a forced call brings up the directory bar,
  // which has the caption DIR and no LFC.
  gafDirEntries[0] = TRUE;
  ShowKeyBar(0, 1);
  EXPECT_EQ(u"DIR       Attributes  Copy  Delete  Edit  Filter  sHortcut  Invert  Log", row(gyCmd1));

  gafDirEntries[0] = FALSE;
  // A wider screen for the Ctrl and Alt bars. openKeys sets the screen state back to SCREEN_NONE,
  // so it is chosen again.
  openKeys(132, 30);
  gScreenState = SCREEN_FILES;
  ShowKeyBar(1, 1);
  // F7 starts at column 62: 28 columns up to the end of Show tags only, then 2 + 15 for F5 and 2 +
  // 13 for F6, and two blanks.
  EXPECT_EQ(u"F7 Zuzaveva", consoleText(gyMsg, 62, 11));
  EXPECT_EQ(u"          " + std::u16string(kEnter) +
                u" Show tags only  F5 Archive tags  F6 Merge tags  F7 Zuzaveva  F8 Partial untag  Ins",
            row(gyMsg));
  ShowKeyBar(2, 1);
  EXPECT_EQ(u"          F2 Format  F3 Relog dir  F4 Compare  F5 Open archive  F7/F8/F9 Video  F10 Configure",
            row(gyMsg));
}

// The rows of every bar drawn here, on a screen wide enough for all their labels: captions, the
// letter commands two blanks apart from column 10, and the message row where the bar has a fixed one.
TEST_F(KeyBars, EveryBarRowByRow) {
  const std::u16string enter(kEnter);
  // A padding such as 62 - 28 in the rows below is the column where the next label starts less the
  // length of the text before it. F8 Partial untag thus stands at column 62 on the archive bar.
  const struct {
    ScreenState state;
    WORD modifier;
    bool dirEntries;
    std::u16string row1, row2, msg;  // msg empty: not compared here
  } cases[] = {
      {SCREEN_TREE, 2, false, u"ALT TREE  Attributes  Compare  File display  Graft  Hide  Info  KByte  Log",
       u"COMMANDS  Mirror  Prune  Release  Sort  Tag  Untag  View  Wash  eXecute  Quit", u""},
      {SCREEN_FILES, 0, false, u"FILE      Attributes  Copy  Delete  Edit  Filter  sHortcut  Invert  LFC  Log",
       u"COMMANDS  Move  New date  Open  Print  Rename  Tag  Untag  View  sWitch  eXecute  Quit", u""},
      {SCREEN_FILES, 1, false, u"CTRL FILE Attributes  Batch  Copy  Delete  Edit  sHortcut  Invert  LFC  Log",
       u"COMMANDS  Move  New date  Open  Print  Rename  Search  Tag  Untag  View  Qlist", u""},
      {SCREEN_FILES, 1, true, u"CTRL DIR  Attributes  Batch  Copy  Delete  sHortcut  Invert  Log",
       u"COMMANDS  Move  New date  Open  Rename  Tag  Untag",
       u"          " + enter + u" Show tags only  F6 Merge tags  F8 Partial untag  Ins"},
      {SCREEN_FILES, 2, false, u"ALT FILE  Batch  Copy  Edit  File display  Hide  Info  LFC  KByte  Log disk  Move",
       u"COMMANDS  Open  Release  Sort criteria  Tag  Untag  View  eXecute  Quit  QLog", u""},
      {SCREEN_FILES, 2, true, u"ALT DIR   Batch  Copy  Edit  File display  Hide  Info  KByte  Log disk  Move",
       u"COMMANDS  Open  Release  Sort criteria  Tag  Untag  View  eXecute  Quit  QLog",
       u"          F2 Format  F3 Relog dir  F4 Compare  F7/F8/F9 Video  F10 Configure"},
      {SCREEN_ARCHIVE_FILES, 0, false, u"ARC FILE  Delete  Extract  Filter  Invert  Open  Tag  Untag  View  eXecute",
       u"COMMANDS", u""},
      {SCREEN_ARCHIVE_FILES, 1, false, u"CTRL FILE Delete  Extract  Invert  Tag all  Untag all", u"COMMANDS",
       u"          " + enter + u" Show tags only" + std::u16string(62 - 28, u' ') + u"F8 Partial untag"},
      {SCREEN_ARCHIVE_FILES, 2, false, u"ALT FILE  Extract  File display  Open  Sort criteria  Tag  Untag  View  eXecute",
       u"COMMANDS", u""},
      {SCREEN_AUTOVIEW, 0, false, u"AUTOVIEW  Attributes  Copy  Delete  Edit  Filter  sHortcut  Invert  LFC",
       u"COMMANDS  Move  New date  Open  Print  Rename  Tag  Untag  View  eXecute  Quit",
       u"          F9 Menu   Shift for View menu" + std::u16string(60 - 39, u' ') + u"F1 Help  Esc Cancel"},
      {SCREEN_AUTOVIEW, 1, false, u"CTRL      Attributes  Batch  Copy  Delete  Invert  Move  New date",
       u"COMMANDS  Print  Rename  Search  Tag  Untag  View",
       u"          " + enter + u" Show tags only  F5 Archive tags"},
      {SCREEN_AUTOVIEW, 2, false, u"ALT       Batch  Copy  Edit  Info  LFC  Move  Open  Sort criteria  Tag  Untag",
       u"COMMANDS  eXecute",
       u"          F2 Format  F5 Open archive" + std::u16string(64 - 36, u' ') + u"F7/F8/F9 Video"},
  };
  for (const auto& c : cases) {
    openKeys(132, 30);
    gScreenState = c.state;
    // Set after openKeys, which resets both panes to FALSE.
    gafDirEntries[0] = c.dirEntries;
    ShowKeyBar(c.modifier, 1);
    const std::string which = std::to_string(int(c.state)) + "/" + std::to_string(c.modifier) + (c.dirEntries ? " dirs" : "");
    EXPECT_EQ(c.row1, row(gyCmd1)) << which;
    EXPECT_EQ(c.row2, row(gyCmd2)) << which;
    if (!c.msg.empty()) {
      EXPECT_EQ(c.msg, row(gyMsg)) << which;
    }
  }
  gafDirEntries[0] = FALSE;
}

TEST_F(KeyBars, AutoviewAndArchiveBars) {
  gScreenState = SCREEN_AUTOVIEW;
  ShowKeyBar(2, 1);
  EXPECT_EQ(u"F7/F8/F9 Video", consoleText(gyMsg, 64, 14));
  ShowKeyBar(0, 1);
  EXPECT_EQ(u"Shift for View menu", consoleText(gyMsg, 20, 19));
  // Column 21 lies inside the word Shift, which starts at column 20.
  INPUT_RECORD shift = mouse(21, SHORT(gyMsg), FROM_LEFT_1ST_BUTTON_PRESSED);
  EXPECT_EQ(KEY_SHIFT, kbdMouseToKey(shift.Event.MouseEvent)) << "the Shift modifier alone";

  gScreenState = SCREEN_ARCHIVE_FILES;
  gaUiPane[0].viewMode = 4;
  ShowKeyBar(0, 1);
  EXPECT_EQ(u"\\ To Dir", consoleText(gyMsg, 44, 8));
  EXPECT_EQ(u"Esc Cancel", consoleText(gyMsg, 69, 10));
  // Column 10 holds the first letter command after the caption, the D of Delete.
  EXPECT_EQ(gAttrGlobal, consoleAttr(gyCmd1, 10)) << "hot letters in the colour of the showall view";
  // openKeys does not assign the view mode itself, so the test puts it back.
  gaUiPane[0].viewMode = 1;
}

}  // namespace
