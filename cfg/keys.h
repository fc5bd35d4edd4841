// The option editor's own key codes (CFGKEY), apart from QDR64's: a character in the OEM code
// page is its byte (1-255); a key without a character is 256 plus its virtual-key code, with
// Shift 512 plus it, with Ctrl 1024 plus it (any key), with Alt 2048 plus it (any key); -1 a dead
// key. Mouse events on an option page become keys too.
#pragma once

#include "platform/wintypes.h"

using CFGKEY = int;

namespace cfgkey {
constexpr CFGKEY Dead = -1;
constexpr CFGKEY Backspace = 8, Tab = 9, LineFeed = 10, Enter = 13, Esc = 27, Space = 32;
constexpr CFGKEY PgUp = 289, PgDn = 290, End = 291, Home = 292, Left = 293, Up = 294, Right = 295, Down = 296;
constexpr CFGKEY Insert = 301, Delete = 302;
constexpr CFGKEY F1 = 368, F3 = 370, F4 = 371, F5 = 372, F6 = 373;
constexpr CFGKEY ShiftTab = 521, ShiftInsert = 557, ShiftF3 = 626, ShiftF4 = 627, ShiftF5 = 628, ShiftF6 = 629;
constexpr CFGKEY CtrlBackspace = 1032, CtrlLeft = 1061, CtrlRight = 1063, CtrlInsert = 1069, CtrlC = 1091,
                 CtrlV = 1110;
constexpr CFGKEY AltE = 2117, AltF3 = 2162;
}  // namespace cfgkey

// The key a key-down record gives; 0 for a record that is no key (a release, a modifier alone).
CFGKEY cfgKeyFromRecord(const KEY_EVENT_RECORD& key);

// What an option page offers the mouse: its item rows and letters and the current item.
struct CfgPageTable {
  const BYTE* rows = nullptr;
  const char* letters = nullptr;  // one a row, zero-terminated
  int count = 0;
  int* current = nullptr;
};

// The key a mouse record gives on a page (0: none). A click some items away gives the first
// Up or Down and leaves the rest pending for cfgGetPageKey.
CFGKEY cfgMouseToKey(const MOUSE_EVENT_RECORD& mouse, const CfgPageTable& page);

// The next key; the terminal changing its size repaints the grid.
CFGKEY cfgGetKey();
// The same with "a"-"z" turned into "A"-"Z" when `upper`.
CFGKEY cfgGetKeyUpper(bool upper);
// The same with the mouse selecting the page's items (letters upper-cased).
CFGKEY cfgGetPageKey(const CfgPageTable& page);

// Mouse input on the console (the pages read clicks and the wheel); the mode found first is
// given back by cfgRestoreInputMode.
void cfgSetInputMode();
void cfgRestoreInputMode();
