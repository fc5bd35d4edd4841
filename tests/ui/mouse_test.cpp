// Key labels and their hot spots, and mouse events as key codes by screen.
#include "keys_support.h"

#include "ui/busy.h"
#include "ui/keybars.h"
#include "ui/edit.h"

namespace {

using Mouse = KeysTest;

constexpr DWORD kLeft = FROM_LEFT_1ST_BUTTON_PRESSED, kRight = RIGHTMOST_BUTTON_PRESSED,
                kMiddle = FROM_LEFT_2ND_BUTTON_PRESSED;

KEYCODE clickAt(WORD x, WORD y, DWORD buttons = kLeft, DWORD flags = 0, DWORD state = 0) {
  INPUT_RECORD r = KeysTest::mouse(SHORT(x), SHORT(y), buttons, flags, state);
  return kbdMouseToKey(r.Event.MouseEvent);
}

KEYCODE wheelAt(WORD x, WORD y, bool up, DWORD state = 0) {
  DWORD buttons = DWORD(up ? 120 : -120) << 16;
  return clickAt(x, y, buttons, MOUSE_WHEELED, state);
}

TEST_F(Mouse, LabelDrawsRegistersAndMoves) {
  gScreenState = SCREEN_LINE_EDITOR;  // the line editor: no captions, so column 0 is the label's
  gfCursorVisible = 1;
  EXPECT_EQ(9, uiPutKeyLabel(gyCmd1, 0, 0, 2, KEY_F1, u"F1 Help"));
  EXPECT_EQ(u"F1 Help", consoleText(gyCmd1, 0, 7));
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyCmd1, 1));
  EXPECT_EQ(gAttrFrames, consoleAttr(gyCmd1, 2));
  for (WORD x = 0; x <= 6; ++x) EXPECT_EQ(KEY_F1, clickAt(x, gyCmd1)) << "column " << x;
  EXPECT_EQ(0, clickAt(3, gyCmd1 - 1)) << "above the bar";
  EXPECT_EQ(0, clickAt(8, gyCmd1)) << "between labels";

  uiPutKeyLabel(gyCmd1, 20, 0, 2, KEY_F1, u"F1 Help");
  EXPECT_EQ(0, clickAt(3, gyCmd1)) << "the same key's record moved";
  EXPECT_EQ(KEY_F1, clickAt(23, gyCmd1));

  uiPutKeyLabel(gyMsg, 40, 0, 1, u'q', u"Quit");
  EXPECT_EQ(u'q', clickAt(41, gyMsg)) << "labels on the message row";
}

TEST_F(Mouse, LabelsThatPassTheRightEdgeAreNotDrawn) {
  WORD x = WORD(gnCols - 4);
  EXPECT_EQ(gnCols + 2, uiPutKeyLabel(gyCmd2, x, 0, 1, u'z', u"Zoom")) << "ends exactly at the edge";
  EXPECT_EQ(u'z', clickAt(WORD(gnCols - 1), gyCmd2));
  EXPECT_EQ(x, uiPutKeyLabel(gyCmd1, x, 0, 1, u'y', u"Yanks"));
  EXPECT_EQ(u"    ", consoleText(gyCmd1, x, 4));
  EXPECT_EQ(0, clickAt(x, gyCmd1));
}

TEST_F(Mouse, NestedWindowsSaveAndRestoreTheSets) {
  uiPutKeyLabel(gyCmd1, 10, 0, 1, u'a', u"Alpha");
  for (int level = 1; level <= 5; ++level) {
    uiPushHotSpots();
    uiPutKeyLabel(gyCmd1, 10, 0, 1, u'a' + level, u"Level");
  }
  uiPopHotSpots();
  EXPECT_EQ(0, clickAt(10, gyCmd1)) << "the sets of the fifth push were dropped";
  uiPopHotSpots();
  EXPECT_EQ(u'a' + 3, clickAt(10, gyCmd1)) << "the sets saved by the fourth push";
  for (int i = 0; i < 3; ++i) uiPopHotSpots();
  EXPECT_EQ(u'a', clickAt(10, gyCmd1)) << "back to the sets before the first push";
  uiPopHotSpots();
  EXPECT_EQ(0, clickAt(10, gyCmd1)) << "a pop with nothing saved leaves empty sets";
}

TEST_F(Mouse, ErrorBoxList) {
  gScreenState = SCREEN_ERROR_BOX;
  for (int i = 0; i < 13; ++i) uiAddErrorHotSpot(WORD(5 + i), 10, 6, u'a' + i);
  EXPECT_EQ(12, gnErrHotSpots) << "the thirteenth is ignored";
  EXPECT_EQ(u'c', clickAt(12, 7));
  EXPECT_EQ(0, clickAt(9, 7)) << "outside every label";
  EXPECT_EQ(0, clickAt(12, 17)) << "the thirteenth row";
  uiAddErrorHotSpot(0, 0, 0, 0);
  EXPECT_EQ(0, gnErrHotSpots);
}

TEST_F(Mouse, Wheel) {
  gScreenState = SCREEN_VIEWER;
  EXPECT_EQ(KEY_DOWN, wheelAt(10, 10, false));
  EXPECT_EQ(2, gnPendingKeys) << "three lines a notch";
  EXPECT_EQ(KEY_DOWN, gPendingKeys[0]);
  gnPendingKeys = 0;
  EXPECT_EQ(KEY_PGDN, wheelAt(10, 10, false, SHIFT_PRESSED));
  EXPECT_EQ(0, gnPendingKeys);
  gScreenState = SCREEN_TREE;
  EXPECT_EQ(KEY_UP, wheelAt(10, 10, true));
  EXPECT_EQ(KEY_CTRL_DOWN, wheelAt(10, 10, false, LEFT_CTRL_PRESSED));
  EXPECT_EQ(KEY_PGUP, wheelAt(10, 10, true, SHIFT_PRESSED | LEFT_CTRL_PRESSED));
  gScreenState = SCREEN_FILES;
  EXPECT_EQ(KEY_CTRL_UP, wheelAt(10, 10, true, SHIFT_PRESSED | LEFT_CTRL_PRESSED));
}

TEST_F(Mouse, RightDragGivesOneKeyPerRow) {
  gScreenState = SCREEN_FILES;
  std::vector<KEYCODE> keys;
  keys.push_back(clickAt(10, 5, kRight));
  for (WORD y = 5; y <= 9; ++y) keys.push_back(clickAt(10, y, kRight, MOUSE_MOVED));
  EXPECT_EQ((std::vector<KEYCODE>{KEY_MOUSE_RIGHT, 0, KEY_MOUSE_RIGHT, KEY_MOUSE_RIGHT, KEY_MOUSE_RIGHT,
                                  KEY_MOUSE_RIGHT}),
            keys);
  EXPECT_EQ(9, gnLastRightRow);
  EXPECT_EQ(KEY_MOUSE_RDOUBLE, clickAt(10, 9, kRight, DOUBLE_CLICK));
  EXPECT_EQ(0, clickAt(gxLast, 9, kRight)) << "the statistics panel";
}

TEST_F(Mouse, ClickRulesByScreen) {
  gScreenState = SCREEN_TREE;
  EXPECT_EQ(KEY_ENTER, clickAt(30, 10, kMiddle)) << "middle button";
  EXPECT_EQ(u'/', clickAt(gxLast - 5, 10)) << "statistics panel";
  EXPECT_EQ(u'f', clickAt(gxLast - 5, 2)) << "its row 2";
  EXPECT_EQ(KEY_MOUSE_EDGE, clickAt(0, 10)) << "frame column";
  EXPECT_EQ(KEY_MOUSE_CLICK, clickAt(30, 10));
  EXPECT_EQ(KEY_MOUSE_DOUBLE, clickAt(30, 10, kLeft, DOUBLE_CLICK));
  // The file window under the tree, whichever layout the pane's file window was last entered in.
  for (BYTE layout : {0, 1}) {
    uiSetPaneLayout(gUi.pane, layout);
    for (ScreenState tree : {SCREEN_TREE, SCREEN_ARCHIVE_TREE}) {
      gScreenState = tree;
      EXPECT_EQ(KEY_ENTER, clickAt(30, WORD(gySplitRow + 1))) << "file window under the tree, layout " << int(layout);
      EXPECT_EQ(KEY_ENTER, clickAt(0, WORD(gySplitRow + 1))) << "its frame column, layout " << int(layout);
      EXPECT_EQ(KEY_MOUSE_CLICK, clickAt(30, WORD(gySplitRow - 2))) << "the tree's last row, layout " << int(layout);
    }
  }
  uiSetPaneLayout(gUi.pane, 0);
  gScreenState = SCREEN_TREE;

  // Captions: F4 cycles the bars, the message row's caption is Enter without a bar.
  EXPECT_EQ(KEY_F4, clickAt(3, gyCmd1, kLeft, DOUBLE_CLICK));
  EXPECT_EQ(KEY_ENTER, clickAt(3, gyMsg));
  gwModifierBar = 1;
  EXPECT_EQ(KEY_F4, clickAt(3, gyMsg));
  gwModifierBar = 0;

  // Split: the other pane takes the click as Tab.
  gUi.split = 1;
  EXPECT_EQ(KEY_TAB, clickAt(WORD(gxSplit + 5), 10));
  gKeyOptions.fSwapTab = 1;
  EXPECT_EQ(KEY_CTRL_TAB, clickAt(WORD(gxSplit + 5), 10));
  EXPECT_EQ(KEY_MOUSE_CLICK, clickAt(5, 10)) << "in the current pane";
  gUi.split = 0;

  gScreenState = SCREEN_QUIT;
  EXPECT_EQ(u'Y', clickAt(65, gyLast));
  EXPECT_EQ(KEY_ESC, clickAt(20, gyLast));
  gScreenState = SCREEN_INFO;
  EXPECT_EQ(KEY_ENTER, clickAt(30, 10));

  gfAutoRefresh = 1;
  EXPECT_EQ(KEY_ESC, clickAt(30, 10)) << "a click stops the automatic refresh";
  gfAutoRefresh = 0;

  // The line editor: a double click on its row at or right of the field is Enter.
  gScreenState = SCREEN_LINE_EDITOR;
  gfCursorVisible = 1;
  gyCursor = gyMsg;
  gxEditField = 20;
  EXPECT_EQ(KEY_ENTER, clickAt(25, gyMsg, kLeft, DOUBLE_CLICK));
  EXPECT_EQ(0, clickAt(5, gyMsg, kLeft, DOUBLE_CLICK));
  EXPECT_EQ(0, clickAt(30, 10)) << "no list click while the cursor is shown";
}

// A click on a statistics panel gives '/' only where the tree or file window draws one: in
// autoview, in split screen without statistics, under the browse dialog of a split screen and on
// the screens that cover the windows, the same columns are the screen's own (a list row, the
// other pane, a line of a popup).
TEST_F(Mouse, TheStatisticsPanelTakesClicksOnlyWhereItIsDrawn) {
  struct Case {
    const char* what;
    ScreenState state;
    int split;
    int panel;
    int fromRight;    // the click's column: this many left of the right edge,
    int beforeSplit;  // or, when not 0, this many left of the split column
    KEYCODE want;
    bool browsing = false;
  } cases[] = {
      {"tree, unsplit", SCREEN_TREE, 0, 1, 5, 0, u'/'},
      {"file window, unsplit", SCREEN_FILES, 0, 1, 5, 0, u'/'},
      {"archive files", SCREEN_ARCHIVE_FILES, 0, 1, 21, 0, u'/'},
      {"split, current pane's statistics", SCREEN_FILES, 1, 1, 5, 0, u'/'},
      {"split, both panes': the left one's", SCREEN_FILES, 1, 2, 0, 10, u'/'},
      {"split, one panel: left of the split is the list", SCREEN_FILES, 1, 1, 0, 10, KEY_MOUSE_CLICK},
      {"split without statistics: the other pane", SCREEN_FILES, 1, 0, 5, 0, KEY_TAB},
      {"a file window laid out without a panel", SCREEN_FILES, 0, 0, 5, 0, KEY_MOUSE_CLICK},
      {"information screen", SCREEN_INFO, 0, 1, 5, 0, KEY_ENTER},
      {"history window", SCREEN_HISTORY, 0, 1, 5, 0, KEY_MOUSE_CLICK},
      {"available space", SCREEN_SPACE, 0, 1, 5, 0, KEY_MOUSE_CLICK},
      {"the browse dialog beside the panel", SCREEN_TREE, 0, 1, 5, 0, u'/', true},
      {"the browse dialog of a split screen, over the panel", SCREEN_TREE, 1, 1, 5, 0, KEY_MOUSE_CLICK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gScreenState = c.state;
    gUi.split = c.split;
    gfStatsPanel = c.panel;
    gwPaneSide = 0;
    gfBrowsing = c.browsing;
    WORD x = WORD(c.beforeSplit ? gxSplit - c.beforeSplit : gxLast - c.fromRight);
    EXPECT_EQ(c.want, clickAt(x, 10)) << "column " << x;
  }
}

// The viewer takes the whole screen, alone or walking the tagged files: a press on its page is a
// click on the page wherever it falls (the hex editor shows the text cursor; the columns of the
// file window's statistics panel and of the other pane are the page's), its top rows are the
// edge, and a double click is a press.
TEST_F(Mouse, TheViewerTakesItsClicksAloneAndInAWalkOfTaggedFiles) {
  for (ScreenState state : {SCREEN_VIEWER, SCREEN_VIEW_TAGGED}) {
    SCOPED_TRACE(int(state));
    gScreenState = state;
    gUi.split = 1;
    for (int cursor : {0, 1}) {
      gfCursorVisible = cursor;
      gyCursor = 5;
      gxEditField = 0;
      EXPECT_EQ(KEY_MOUSE_CLICK, clickAt(30, 5)) << "cursor " << cursor;
      EXPECT_EQ(KEY_MOUSE_CLICK, clickAt(gxLast - 5, 10)) << "the panel's columns, cursor " << cursor;
      EXPECT_EQ(KEY_MOUSE_CLICK, clickAt(WORD(gxSplit + 5), 10)) << "the other pane's, cursor " << cursor;
      EXPECT_EQ(KEY_MOUSE_CLICK, clickAt(30, 5, kLeft, DOUBLE_CLICK)) << "cursor " << cursor;
      EXPECT_EQ(KEY_MOUSE_EDGE, clickAt(30, 1)) << "cursor " << cursor;
    }
    gUi.split = 0;
    gfCursorVisible = 0;
  }
}

TEST_F(Mouse, FrameDragGoesHomeThenFollowsTheEdge) {
  gScreenState = SCREEN_FILES;
  EXPECT_EQ(KEY_MOUSE_EDGE, clickAt(0, 8));
  EXPECT_EQ(KEY_HOME, clickAt(0, 2, kLeft, MOUSE_MOVED));
  EXPECT_EQ(KEY_MOUSE_EDGE, clickAt(5, 6, kLeft, MOUSE_MOVED)) << "the drag state holds off the frame";
  EXPECT_EQ(KEY_MOUSE_CLICK, clickAt(30, 10));
  EXPECT_EQ(KEY_MOUSE_CLICK, clickAt(31, 11, kLeft, MOUSE_MOVED)) << "a drag in the list";
}

// Clicks through the terminal: SGR reports become records, the reader turns them into keys.
TEST_F(Mouse, ClickOnAKeyBarLabelGivesItsKey) {
  gScreenState = SCREEN_TREE;
  ShowKeyBar(0, 1);
  auto click = [this](WORD x, WORD y) {
    std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
    typeBytes("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
    return windowKeys();
  };
  EXPECT_EQ(std::vector<KEYCODE>{u'n'}, click(12, gyCmd2)) << "New date";
  EXPECT_EQ(std::vector<KEYCODE>{u'm'}, click(86, gyCmd1)) << "Make";
  EXPECT_EQ(std::vector<KEYCODE>{KEY_F1}, click(11, gyMsg)) << "F1 Help";

  ShowKeyBar(1, 1);  // the Ctrl bar, chosen without holding Ctrl
  EXPECT_EQ(std::vector<KEYCODE>{KEY_CTRL + 'B'}, click(10, gyCmd1));
  EXPECT_EQ(0, gwModifierBar) << "a hit takes the bar away";
  EXPECT_EQ(u"TREE ", consoleText(gyCmd1, 0, 5));
}

TEST_F(Mouse, FileWindowListRowsAndDetail) {
  gScreenState = SCREEN_FILES;
  auto keys = [this](WORD x, WORD y) {
    typeRecords({mouse(SHORT(x), SHORT(y), kLeft), mouse(SHORT(x), SHORT(y), 0)});
    return readAll();
  };
  auto below = keys(30, WORD(gyCmd1 - 1));
  ASSERT_EQ(1u, below.size());
  EXPECT_EQ(KEY_MOUSE_BELOW, below[0].first);
  EXPECT_EQ((30u << 16) | DWORD(gyCmd1 - 1), below[0].second);
  auto above = keys(30, 1);
  ASSERT_EQ(1u, above.size());
  EXPECT_EQ(KEY_MOUSE_ABOVE, above[0].first);

  gUi.split = 1;
  auto tab = keys(WORD(gxSplit + 5), 10);
  ASSERT_EQ(1u, tab.size());
  EXPECT_EQ(KEY_TAB, tab[0].first);
  EXPECT_EQ(0xF0000000u | (DWORD(gxSplit + 5) << 16) | 10u, tab[0].second);
}

TEST_F(Mouse, EscPollSeesAClickDuringTheAutomaticRefresh) {
  gfAutoRefresh = 1;
  typeRecords({mouse(30, 10, kLeft), keyDown('A', u'a')});
  EXPECT_EQ(KEY_ESC, kbdPoll(0));
  EXPECT_EQ(0u, waitingEvents());
}

}  // namespace
