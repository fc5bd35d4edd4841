// The editor's own key codes from key records, and the mouse on a page.
#include "cfg/keys.h"

#include <gtest/gtest.h>

#include "platform/keylayout.h"

namespace {

// Checks the two translations that turn console input into the editor's key numbers: key records
// through cfgKeyFromRecord, mouse records through cfgMouseToKey. Both tests run tables of
// hand-built records against expected codes, where 0 means that the input gives no key. The mouse
// result also depends on the page table passed in. A click more than one item away from the bar
// leaves a further step, which cfgGetPageKey hands out, so that call has to follow the click.
KEY_EVENT_RECORD keyRecord(WORD vk, WCHAR c, DWORD state, BOOL down = TRUE) {
  KEY_EVENT_RECORD k{};
  k.bKeyDown = down;
  k.wRepeatCount = 1;
  k.wVirtualKeyCode = vk;
  k.uChar.UnicodeChar = c;
  k.dwControlKeyState = state;
  return k;
}

TEST(CfgKeys, RecordsGiveTheEditorsOwnCodes) {
  struct Case {
    const char* what;
    WORD vk;
    WCHAR c;
    DWORD state;
    CFGKEY key;
  };
  const DWORD shift = SHIFT_PRESSED, ctrl = LEFT_CTRL_PRESSED, alt = LEFT_ALT_PRESSED;
  const Case cases[] = {
      {"Ctrl+A", 'A', 0x01, ctrl, 1089},        {"Shift+F1", 0x70, 0, shift, 624},
      {"Alt+F3", 0x72, 0, alt, 2162},           {"Shift+Tab", 0x09, 9, shift, 521},
      {"Enter", 0x0D, 13, 0, 13},               {"F3", 0x72, 0, 0, 370},
      {"Esc", 0x1B, 27, 0, 27},                 {"a", 'A', u'a', 0, 'a'},
      {"Shift+a", 'A', u'A', shift, 'A'},       {"e acute in the OEM page", 0xDE, u'\u00E9', 0, 0x82},
      {"Ctrl+Backspace", 0x08, 0x7F, ctrl, 1032}, {"Ctrl+Left", 0x25, 0, ctrl | ENHANCED_KEY, 1061},
      {"Shift+Insert", 0x2D, 0, shift, 557},     {"Alt+E", 'E', u'e', alt, 2117},
      {"Ctrl+V", 'V', 0x16, ctrl, 1110},         {"Ctrl+\\", 0xDC, 0x1C, ctrl, 1052},
      {"PgDn", 0x22, 0, 0, 290},                 {"Shift alone", 0x10, 0, shift, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(cfgKeyFromRecord(keyRecord(c.vk, c.c, c.state)), c.key) << c.what;
  EXPECT_EQ(cfgKeyFromRecord(keyRecord('A', u'a', 0, FALSE)), 0) << "a release";
}

MOUSE_EVENT_RECORD mouseAt(SHORT col, SHORT row, DWORD buttons, DWORD flags) {
  MOUSE_EVENT_RECORD m{};
  m.dwMousePosition = COORD{col, row};
  m.dwButtonState = buttons;
  m.dwEventFlags = flags;
  return m;
}

TEST(CfgKeys, TheMouseSelectsPageItemsAndKeyBarLabels) {
  const BYTE rows[] = {4, 5, 6, 7};
  int current = 0;
  // The table holds a pointer to current, so assigning to current further down moves the bar
  // without building a new table.
  CfgPageTable page{rows, "ABCD", 4, &current};
  const DWORD left = FROM_LEFT_1ST_BUTTON_PRESSED;
  struct Case {
    const char* what;
    MOUSE_EVENT_RECORD mouse;
    CFGKEY key;
  };
  // The wheel's signed distance sits in the high word of the button state, so -120 is stored there
  // as 0xFF88. The movement lies on an item row with the button down, so the event flag alone
  // makes it 0. Row 6 is the third entry of rows, hence 'C'.
  const Case cases[] = {
      {"wheel forward", mouseAt(10, 10, DWORD(120) << 16, MOUSE_WHEELED), cfgkey::Up},
      {"wheel backward", mouseAt(10, 10, DWORD(WORD(-120)) << 16, MOUSE_WHEELED), cfgkey::Down},
      {"a movement", mouseAt(10, 5, left, MOUSE_MOVED), 0},
      {"a release", mouseAt(10, 5, 0, 0), 0},
      {"F4 label", mouseAt(5, 33, left, 0), cfgkey::F4},
      {"PgDn label", mouseAt(12, 33, left, 0), cfgkey::PgDn},
      {"Enter label", mouseAt(38, 33, left, 0), cfgkey::Enter},
      {"between labels", mouseAt(40, 33, left, 0), 0},
      {"Help label", mouseAt(44, 33, left, 0), cfgkey::F1},
      {"Save label", mouseAt(66, 33, left, 0), cfgkey::F3},
      {"Esc label", mouseAt(78, 33, left, 0), cfgkey::Esc},
      {"double click at column 3", mouseAt(3, 6, left, DOUBLE_CLICK), 0},
      {"double click at column 4", mouseAt(4, 6, left, DOUBLE_CLICK), 'C'},
      {"the current item", mouseAt(20, 4, left, 0), 0},
      {"a row without an item", mouseAt(20, 12, left, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(cfgMouseToKey(c.mouse, page), c.key) << c.what;
  current = 3;
  EXPECT_EQ(cfgMouseToKey(mouseAt(20, 5, left, 0), page), cfgkey::Up) << "an item above";
  // Two items above: the second step is the page's next key, read from nothing (and none is left
  // for whatever reads keys next).
  EXPECT_EQ(cfgGetPageKey(page), cfgkey::Up) << "the second step up";
}

}  // namespace
