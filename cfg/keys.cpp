// Key and mouse records turned into the editor's key codes.
#include "cfg/keys.h"

#include "cfg/console.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/keylayout.h"

namespace {

// Movement keys a click several items away still owes.
CFGKEY gPendingMove = 0;
// Moves still to be given after the first one; cfgMouseToKey sets the count and cfgGetPageKey runs
// it down.
int gPendingCount = 0;
// The input mode found at the start, given back at the end.
DWORD gInputMode = 0;
bool gInputModeSaved = false;

BYTE oemOf(WCHAR c) {
  if (c < 128) return BYTE(c);
  char b = 0;
  BOOL lost = FALSE;
  // `lost` reports a character that code page 437 does not have; it becomes '?' instead of a wrong
  // byte.
  int n = WideCharToMultiByte(437, 0, &c, 1, &b, 1, nullptr, &lost);
  return n == 1 && !lost ? BYTE(b) : BYTE('?');
}

bool modifierAlone(WORD vk) {
  return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL || vk == VK_NUMLOCK ||
         vk == VK_SCROLL || (vk >= 0xA0 && vk <= 0xA5);
}

// One record read from the console: a key, a mouse event (on a page) or nothing.
CFGKEY readOne(const CfgPageTable* page) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    INPUT_RECORD rec;
    DWORD n = 0;
    // A failed read counts as Esc, so loops waiting for a key can end instead of spinning.
    if (!ReadConsoleInputW(in, &rec, 1, &n) || n == 0) return cfgkey::Esc;
    if (rec.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      cfgRepaint();
    } else if (rec.EventType == MOUSE_EVENT && page) {
      // A result of 0 means the record is no key, and the loop reads the next one.
      if (CFGKEY key = cfgMouseToKey(rec.Event.MouseEvent, *page)) return key;
    } else if (rec.EventType == KEY_EVENT) {
      if (CFGKEY key = cfgKeyFromRecord(rec.Event.KeyEvent)) return key;
    }
  }
}

CFGKEY upperOf(CFGKEY key) { return key >= 'a' && key <= 'z' ? key - 32 : key; }

}  // namespace

CFGKEY cfgKeyFromRecord(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown || modifierAlone(key.wVirtualKeyCode)) return 0;
  DWORD state = key.dwControlKeyState;
  bool alt = state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  bool ctrl = state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  bool shift = state & SHIFT_PRESSED;
  CFGKEY vk = key.wVirtualKeyCode;
  WCHAR c = key.uChar.UnicodeChar;
  if (c) {
    // Ctrl+C gives 1024 + 67 = 1091, the CtrlC code. The key code is used because the character is
    // already a control character here.
    if (ctrl) return 1024 + (c == 0x1C ? 0x1C : vk);
    if (alt) return 2048 + vk;
    // Tab has the same character with and without Shift, so it needs its own test; for letters the
    // character itself shows the Shift.
    if (shift && vk == VK_TAB) return cfgkey::ShiftTab;
    return oemOf(c);
  }
  if (alt) return 2048 + vk;
  if (ctrl) return 1024 + vk;
  if (shift) return 512 + vk;
  return 256 + vk;
}

CFGKEY cfgMouseToKey(const MOUSE_EVENT_RECORD& mouse, const CfgPageTable& page) {
  // The wheel's turn is the signed high word of the button state: 120 gives Up, -120 gives Down.
  if (mouse.dwEventFlags & MOUSE_WHEELED)
    return SHORT(mouse.dwButtonState >> 16) > 0 ? cfgkey::Up : cfgkey::Down;
  // Drags and button releases also arrive as mouse records and must not act as clicks.
  if ((mouse.dwEventFlags & MOUSE_MOVED) || !(mouse.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED)) return 0;
  int row = mouse.dwMousePosition.Y, col = mouse.dwMousePosition.X;
  if (row == 33) {
    struct Label {
      int from, to;
      CFGKEY key;
    };
    // Column ranges of the labels on the key bar; a click in a gap, such as column 22, gives no
    // key.
    static constexpr Label kKeyBar[] = {{1, 9, cfgkey::F4},     {12, 21, cfgkey::PgDn}, {23, 38, cfgkey::Enter},
                                        {44, 50, cfgkey::F1},   {53, 66, cfgkey::F3},   {69, 78, cfgkey::Esc}};
    for (const Label& label : kKeyBar)
      if (col >= label.from && col <= label.to) return label.key;
    return 0;
  }
  if (col < 4 || col > 78 || !page.current) return 0;
  for (int i = 0; i < page.count; ++i) {
    if (page.rows[i] != row) continue;
    // A double click acts like typing the item's letter. The first click's pending moves are used
    // up before this record is read, so the item is already selected.
    if (mouse.dwEventFlags & DOUBLE_CLICK) return BYTE(page.letters[i]);
    int current = *page.current;
    if (i == current) return 0;
    gPendingMove = i < current ? cfgkey::Up : cfgkey::Down;
    // With item 2 current, a click on item 5 returns Down and leaves 2 more pending, three moves
    // in all. The page must move one item per key for this to land right.
    gPendingCount = (i < current ? current - i : i - current) - 1;
    return gPendingMove;
  }
  return 0;
}

CFGKEY cfgGetKey() { return readOne(nullptr); }

CFGKEY cfgGetKeyUpper(bool upper) {
  CFGKEY key = cfgGetKey();
  return upper ? upperOf(key) : key;
}

CFGKEY cfgGetPageKey(const CfgPageTable& page) {
  // Pending moves go out before the console is read again, so a click's moves stay together.
  if (gPendingCount > 0) {
    --gPendingCount;
    return gPendingMove;
  }
  return upperOf(readOne(&page));
}

void cfgSetInputMode() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  // Saved once only, so a second call does not take the editor's own mode for the original.
  if (!gInputModeSaved) gInputModeSaved = GetConsoleMode(in, &gInputMode);
  // Replacing the whole mode also turns off processed input, so Ctrl+C arrives as a key for the
  // line editor. The extended flag without quick edit keeps the console from taking clicks for
  // text selection.
  if (!SetConsoleMode(in, ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS)) SetConsoleMode(in, ENABLE_MOUSE_INPUT);
}

void cfgRestoreInputMode() {
  if (gInputModeSaved) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), gInputMode);
  gInputModeSaved = false;
}
