/*
 * Checks how keys are shared between the file window and the view beside it in autoview.
 * vwAutoviewKey turns a key and its detail into the key to act on and a flag that says whether it
 * goes back to the window; key 0 without the flag means that nobody acts on it. The answer depends
 * on globals as well: the pane's cursor, the marking row and the modifier bar, which the fixture
 * sets before a test and clears after it. vwAutoviewErrorKey is tested against the queue of pushed
 * keys.
 */
#include "viewer/autoview.h"

#include <gtest/gtest.h>

#include "core/filelist.h"
#include "core/model.h"
#include "tests/common/screen_support.h"
#include "tests/viewer/viewer_support.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "viewer/keybars.h"
#include "viewer/session.h"

namespace {

// The keys a view in autoview reads: which go back to the file window, which the viewer carries
// out (and as what), and which nothing sees.
class AutoviewKeys : public ScreenTest {
 protected:
  void SetUp() override {
    open(100, 30);
    conResizeScreen(30, 100, 1, 0);
    resetViewer(30, 100);
    gUi.pane = 0;
    gaUiPane[0].autoview = 1;
    gScreenState = SCREEN_AUTOVIEW;
    // The click cases depend on this width: column 5 is on the names, column 40 is to the right of
    // them.
    gaPane[0].nColumnWidth = 16;
    gwModifierBar = 0;
    gViewerSession.wMarkRow = 0;
    savedFMax_ = gView.count;
    // With five entries the last one is index 4, which the cases for Down and End at the edge rely
    // on. The old count is put back in TearDown.
    gView.count = 5;
  }
  void TearDown() override {
    gaUiPane[0].autoview = 0;
    gaPane[0].nCursor = 0;
    gwModifierBar = 0;
    gViewerSession.wMarkRow = 0;
    gView.count = savedFMax_;
    gScreenState = SCREEN_NONE;
  }
  LONG savedFMax_ = 0;
};

constexpr DWORD kShift = DWORD(KEY_SHIFT);
// A click's detail has the column in its high 16 bits: at(40) is 0x280005.
constexpr DWORD at(WORD column) { return DWORD(column) << 16 | 5; }

TEST_F(AutoviewKeys, PlainKeysGoBackAndShiftKeysStayWithTheViewer) {
  const struct {
    const char* what;
    KEYCODE key;
    // The Shift state for a key, or the position for a click.
    DWORD detail;
    LONG cursor;
    // Any value but 0 means that marking is under way. Plain keys are then the viewer's, and the
    // edge rule is off: Down with the cursor on entry 4 is swallowed at 0 but kept at 3.
    WORD markRow;
    KEYCODE want;
    bool returned;
  } cases[] = {
      {"a plain letter is the window's", u't', 0, 2, 0, u't', true},
      {"a cursor key is the window's", KEY_DOWN, 0, 2, 0, KEY_DOWN, true},
      {"Esc is the window's", KEY_ESC, 0, 2, 0, KEY_ESC, true},
      {"a Shift letter is the viewer's lower-case command", u'H', kShift, 2, 0, u'h', false},
      {"C with Shift steps the character set forward", u'C', kShift, 2, 0, u'c', false},
      {"Shift+Down scrolls the view", KEY_SHIFT_DOWN, kShift, 2, 0, KEY_DOWN, false},
      {"Shift+PgDn on the pad scrolls the view", KEY_SHIFT_PGDN_PAD, kShift, 2, 0, KEY_PGDN, false},
      {"Shift+F3 is the viewer's F3", keyShiftF(3), kShift, 2, 0, KEY_F3, false},
      {"Shift+F7 stays as it is", keyShiftF(7), kShift, 2, 0, keyShiftF(7), false},
      {"Shift+Del is d", KEY_SHIFT_DELETE, kShift, 2, 0, u'd', false},
      {"'|' goes back even with Shift", u'|', kShift, 2, 0, u'|', true},
      {"Shift+Esc goes back", KEY_SHIFT_ESC, kShift, 2, 0, KEY_SHIFT_ESC, true},
      {"Shift+Backspace goes back", KEY_SHIFT_BACKSPACE, kShift, 2, 0, KEY_SHIFT_BACKSPACE, true},
      {"F12 goes back while marking", KEY_F12, 0, 2, 3, KEY_F12, true},
      {"a screen-size key goes back with the Shift bar up", KEY_ALT_F8, kShift, 2, 0, KEY_ALT_F8, true},
      {"a screen-size key with Shift goes back", KEY_ALT_F9 + KEY_SHIFT, kShift, 2, 0, KEY_ALT_F9 + KEY_SHIFT, true},
      {"a screen-size key stays with the viewer while marking", KEY_ALT_F7, 0, 2, 3, KEY_ALT_F7, false},
      {"a plain key is the viewer's while marking", KEY_DOWN, 0, 4, 3, KEY_DOWN, false},
      {"s is dropped", u's', 0, 2, 0, 0, false},
      {"w is dropped", u'w', 0, 2, 0, 0, false},
      {"Up on the first entry is swallowed", KEY_UP, 0, 0, 0, 0, false},
      {"Home on the first entry is swallowed", KEY_HOME, 0, 0, 0, 0, false},
      {"Down on the last entry is swallowed", KEY_DOWN, 0, 4, 0, 0, false},
      {"End on the last entry is swallowed", KEY_END, 0, 4, 0, 0, false},
      {"Up below the first entry goes back", KEY_UP, 0, 1, 0, KEY_UP, true},
      {"a click right of the names is the viewer's", KEY_MOUSE_CLICK, at(40), 2, 0, KEY_MOUSE_CLICK, false},
      {"a click on the names is the window's", KEY_MOUSE_CLICK, at(5), 2, 0, KEY_MOUSE_CLICK, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cursor and the marking row are set anew for every case, since the function reads them
    // from the globals and not from its arguments.
    gaPane[0].nCursor = c.cursor;
    gViewerSession.wMarkRow = c.markRow;
    AUTOVIEWKEY k = vwAutoviewKey(c.key, c.detail);
    EXPECT_EQ(k.key, c.want);
    EXPECT_EQ(k.returned, c.returned);
  }
}

// An error box's answer in autoview takes the key pushed last away: Up or Down is the key, any
// other answer reads the next key, here the one pushed before the one taken away.
TEST_F(AutoviewKeys, AnErrorAnswerTakesTheLastPushedKeyAway) {
  kbdPushKey(u'a');
  kbdPushKey(u'b');
  kbdPushKey(u'c');
  // Down takes c away and is itself the key. The next call, with 0, takes b away and reads a,
  // which leaves the queue empty.
  EXPECT_EQ(KEY_DOWN, vwAutoviewErrorKey(KEY_DOWN));
  EXPECT_EQ(u'a', vwAutoviewErrorKey(0));
  EXPECT_EQ(0, gnPendingKeys);
  // An empty queue must stay at 0; counting down here would leave it at -1.
  EXPECT_EQ(KEY_UP, vwAutoviewErrorKey(KEY_UP)) << "with nothing pushed";
  EXPECT_EQ(0, gnPendingKeys);
}

TEST_F(AutoviewKeys, TheShiftBarShiftsTheNextKeyAndEscTakesItAway) {
  // The Shift key alone is used up by raising the bar, which is the value 3 in gwModifierBar.
  AUTOVIEWKEY k = vwAutoviewKey(KEY_SHIFT, 0);
  EXPECT_EQ(k.key, 0);
  EXPECT_FALSE(k.returned);
  EXPECT_EQ(gwModifierBar, 3);
  EXPECT_EQ(consoleText(gyCmd1, 0, 4), u"VIEW");  // the viewer's own bar
  // The detail is 0, so only the bar makes this a shifted key; without it a plain letter would go
  // back to the window.
  k = vwAutoviewKey(u'a', 0);
  EXPECT_EQ(k.key, u'a');
  EXPECT_FALSE(k.returned);
  // Set by hand, so that the Esc step does not depend on what the letter did to the bar. With the
  // bar up Esc only takes it down and does not reach the window.
  gwModifierBar = 3;
  k = vwAutoviewKey(KEY_ESC, 0);
  EXPECT_EQ(k.key, 0);
  EXPECT_FALSE(k.returned);
  EXPECT_EQ(gwModifierBar, 0);
  EXPECT_EQ(consoleText(gyCmd1, 0, 8), u"AUTOVIEW");
}

}  // namespace
