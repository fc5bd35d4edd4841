/*
 * Answers the Windows keyboard layout calls for one fixed US layout, using a table of key rows.
 * The rows are indexed at compile time by virtual key and by ASCII character, so most lookups are
 * a single array access; scan codes are searched row by row. ToUnicode, ToAscii and keyLayoutChar
 * reduce their different modifier inputs to four booleans and share one translation step. Two
 * pieces of state change at run time: the process-wide table of held and toggled keys, and a
 * per-thread character that keyLayoutNoteRead must store before a VK_PACKET key can be translated.
 */
#include "platform/keylayout.h"

#include <array>

namespace {

// Zero cannot mark an empty slot, because Ctrl+Shift+2 really types 0x00. Being above 127, this
// value also drops out of the ASCII index without a test of its own.
constexpr WCHAR kNone = 0xFFFF;

enum : BYTE {
  kEnhanced = 1,  // extended (E0-prefixed) key
  kCaps = 2,      // Caps Lock swaps the plain and shifted characters
  kNumpad = 4,    // a numpad key: VkKeyScanW prefers the main keys that type the same character
  kNumLockVk = 8  // exists only while NumLock is on: scan codes map to the cursor key instead
};

// One key of the US layout: its virtual key, set-1 scan code, flags, and the characters it types
// plain, with Shift, with Ctrl, and with Ctrl+Shift (kNone where it types nothing).
struct KeyRow {
  BYTE vk = 0;
  BYTE scan = 0;
  BYTE flags = 0;
  // The index is a bit set: 1 for Shift plus 2 for Ctrl. VkKeyScanW returns the same number in its
  // high byte, so the column order cannot change on its own.
  WCHAR ch[4] = {kNone, kNone, kNone, kNone};
};

constexpr KeyRow key(BYTE vk, BYTE scan, BYTE flags = 0, WCHAR plain = kNone, WCHAR shifted = kNone,
                     WCHAR ctrl = kNone, WCHAR ctrlShift = kNone) {
  return KeyRow{vk, scan, flags, {plain, shifted, ctrl, ctrlShift}};
}

// In virtual-key order; VkKeyScanW prefers earlier rows.
constexpr KeyRow kRows[] = {
    key(VK_BACK, 0x0E, 0, 0x08, 0x08, 0x7F),
    key(VK_TAB, 0x0F, 0, 0x09, 0x09),
    key(VK_CLEAR, 0x4C),
    key(VK_RETURN, 0x1C, 0, 0x0D, 0x0D, 0x0A),
    key(VK_SHIFT, 0x2A),
    key(VK_CONTROL, 0x1D),
    key(VK_MENU, 0x38),
    key(VK_PAUSE, 0x45),
    key(VK_CAPITAL, 0x3A),
    key(VK_ESCAPE, 0x01, 0, 0x1B, 0x1B, 0x1B),
    key(VK_SPACE, 0x39, 0, u' ', u' ', u' '),
    key(VK_PRIOR, 0x49, kEnhanced),
    key(VK_NEXT, 0x51, kEnhanced),
    key(VK_END, 0x4F, kEnhanced),
    key(VK_HOME, 0x47, kEnhanced),
    key(VK_LEFT, 0x4B, kEnhanced),
    key(VK_UP, 0x48, kEnhanced),
    key(VK_RIGHT, 0x4D, kEnhanced),
    key(VK_DOWN, 0x50, kEnhanced),
    key(VK_SNAPSHOT, 0x37, kEnhanced),
    key(VK_INSERT, 0x52, kEnhanced),
    key(VK_DELETE, 0x53, kEnhanced),
    key('0', 0x0B, 0, u'0', u')'),
    key('1', 0x02, 0, u'1', u'!'),
    key('2', 0x03, 0, u'2', u'@', kNone, 0x00),
    key('3', 0x04, 0, u'3', u'#'),
    key('4', 0x05, 0, u'4', u'$'),
    key('5', 0x06, 0, u'5', u'%'),
    key('6', 0x07, 0, u'6', u'^', kNone, 0x1E),
    key('7', 0x08, 0, u'7', u'&'),
    key('8', 0x09, 0, u'8', u'*'),
    key('9', 0x0A, 0, u'9', u'('),
    key('A', 0x1E, kCaps, u'a', u'A', 0x01, 0x01),
    key('B', 0x30, kCaps, u'b', u'B', 0x02, 0x02),
    key('C', 0x2E, kCaps, u'c', u'C', 0x03, 0x03),
    key('D', 0x20, kCaps, u'd', u'D', 0x04, 0x04),
    key('E', 0x12, kCaps, u'e', u'E', 0x05, 0x05),
    key('F', 0x21, kCaps, u'f', u'F', 0x06, 0x06),
    key('G', 0x22, kCaps, u'g', u'G', 0x07, 0x07),
    key('H', 0x23, kCaps, u'h', u'H', 0x08, 0x08),
    key('I', 0x17, kCaps, u'i', u'I', 0x09, 0x09),
    key('J', 0x24, kCaps, u'j', u'J', 0x0A, 0x0A),
    key('K', 0x25, kCaps, u'k', u'K', 0x0B, 0x0B),
    key('L', 0x26, kCaps, u'l', u'L', 0x0C, 0x0C),
    key('M', 0x32, kCaps, u'm', u'M', 0x0D, 0x0D),
    key('N', 0x31, kCaps, u'n', u'N', 0x0E, 0x0E),
    key('O', 0x18, kCaps, u'o', u'O', 0x0F, 0x0F),
    key('P', 0x19, kCaps, u'p', u'P', 0x10, 0x10),
    key('Q', 0x10, kCaps, u'q', u'Q', 0x11, 0x11),
    key('R', 0x13, kCaps, u'r', u'R', 0x12, 0x12),
    key('S', 0x1F, kCaps, u's', u'S', 0x13, 0x13),
    key('T', 0x14, kCaps, u't', u'T', 0x14, 0x14),
    key('U', 0x16, kCaps, u'u', u'U', 0x15, 0x15),
    key('V', 0x2F, kCaps, u'v', u'V', 0x16, 0x16),
    key('W', 0x11, kCaps, u'w', u'W', 0x17, 0x17),
    key('X', 0x2D, kCaps, u'x', u'X', 0x18, 0x18),
    key('Y', 0x15, kCaps, u'y', u'Y', 0x19, 0x19),
    key('Z', 0x2C, kCaps, u'z', u'Z', 0x1A, 0x1A),
    key(VK_LWIN, 0x5B, kEnhanced),
    key(VK_RWIN, 0x5C, kEnhanced),
    key(VK_APPS, 0x5D, kEnhanced),
    key(0x70, 0x3B), key(0x71, 0x3C), key(0x72, 0x3D), key(0x73, 0x3E),  // F1..F4
    key(0x74, 0x3F), key(0x75, 0x40), key(0x76, 0x41), key(0x77, 0x42),  // F5..F8
    key(0x78, 0x43), key(0x79, 0x44), key(0x7A, 0x57), key(0x7B, 0x58),  // F9..F12
    key(0x7C, 0x64), key(0x7D, 0x65), key(0x7E, 0x66), key(0x7F, 0x67),  // F13..F16
    key(0x80, 0x68), key(0x81, 0x69), key(0x82, 0x6A), key(0x83, 0x6B),  // F17..F20
    key(0x84, 0x6C), key(0x85, 0x6D), key(0x86, 0x6E), key(0x87, 0x76),  // F21..F24
    key(VK_NUMLOCK, 0x45, kEnhanced),
    key(VK_SCROLL, 0x46),
    key(VK_LSHIFT, 0x2A),
    key(VK_RSHIFT, 0x36),
    key(VK_LCONTROL, 0x1D),
    key(VK_RCONTROL, 0x1D, kEnhanced),
    key(VK_LMENU, 0x38),
    key(VK_RMENU, 0x38, kEnhanced),
    key(VK_OEM_1, 0x27, 0, u';', u':'),
    key(VK_OEM_PLUS, 0x0D, 0, u'=', u'+'),
    key(VK_OEM_COMMA, 0x33, 0, u',', u'<'),
    key(VK_OEM_MINUS, 0x0C, 0, u'-', u'_', kNone, 0x1F),
    key(VK_OEM_PERIOD, 0x34, 0, u'.', u'>'),
    key(VK_OEM_2, 0x35, 0, u'/', u'?'),
    key(VK_OEM_3, 0x29, 0, u'`', u'~'),
    key(VK_OEM_4, 0x1A, 0, u'[', u'{', 0x1B),
    key(VK_OEM_5, 0x2B, 0, u'\\', u'|', 0x1C),
    key(VK_OEM_6, 0x1B, 0, u']', u'}', 0x1D),
    key(VK_OEM_7, 0x28, 0, u'\'', u'"'),
    key(0x60, 0x52, kNumpad | kNumLockVk, u'0'), key(0x61, 0x4F, kNumpad | kNumLockVk, u'1'),
    key(0x62, 0x50, kNumpad | kNumLockVk, u'2'), key(0x63, 0x51, kNumpad | kNumLockVk, u'3'),
    key(0x64, 0x4B, kNumpad | kNumLockVk, u'4'), key(0x65, 0x4C, kNumpad | kNumLockVk, u'5'),
    key(0x66, 0x4D, kNumpad | kNumLockVk, u'6'), key(0x67, 0x47, kNumpad | kNumLockVk, u'7'),
    key(0x68, 0x48, kNumpad | kNumLockVk, u'8'), key(0x69, 0x49, kNumpad | kNumLockVk, u'9'),
    key(VK_MULTIPLY, 0x37, kNumpad, u'*', u'*'),
    key(VK_ADD, 0x4E, kNumpad, u'+', u'+'),
    key(VK_SEPARATOR, 0x7E, kNumpad),
    key(VK_SUBTRACT, 0x4A, kNumpad, u'-', u'-'),
    key(VK_DECIMAL, 0x53, kNumpad | kNumLockVk, u'.'),
    key(VK_DIVIDE, 0x35, kNumpad | kEnhanced, u'/', u'/'),
};

// The rows by virtual key, and VkKeyScanW's answer for each ASCII character: the first key that
// types it, main keys before the numpad, fewest modifiers first within a key.
struct RowIndex {
  // Stays null for a virtual key without a row, which is how rowOf reports an unknown key.
  std::array<const KeyRow*, 256> byVk{};
  std::array<SHORT, 128> scanOfAscii{};
  constexpr RowIndex() {
    for (const KeyRow& row : kRows) byVk[row.vk] = &row;
    // -1 marks a character as unclaimed during the fill and is also VkKeyScanW's final answer if
    // no key types it. No real entry can equal it, since the high byte is at most 3.
    scanOfAscii.fill(-1);
    // Main keys claim characters in the first pass and numpad keys in the second, wherever their
    // rows stand. So '*' becomes 0x0138, Shift with the 8 key, although VK_MULTIPLY types it
    // without a modifier.
    for (int numpad = 0; numpad < 2; ++numpad) {
      for (const KeyRow& row : kRows) {
        if (((row.flags & kNumpad) != 0) != (numpad != 0)) continue;
        for (int column = 0; column < 4; ++column) {
          WCHAR ch = row.ch[column];
          // The first claim wins, so row order matters. 0x0A becomes 0x020D, Ctrl+Enter, because
          // the VK_RETURN row comes before the 'J' row, whose Ctrl column holds the same
          // character.
          if (ch < 128 && scanOfAscii[ch] == -1) scanOfAscii[ch] = static_cast<SHORT>(column << 8 | row.vk);
        }
      }
    }
  }
};
constexpr RowIndex kIndex;

const KeyRow* rowOf(UINT vk) { return vk < 256 ? kIndex.byVk[vk] : nullptr; }

// The character of a key under a modifier state, or kNone. Alt alone does not change what a key
// types; Ctrl with Alt is AltGr, which the US layout does not have.
WCHAR translate(UINT vk, bool shift, bool ctrl, bool alt, bool caps) {
  const KeyRow* row = rowOf(vk);
  if (!row || (ctrl && alt)) return kNone;
  // Caps Lock inverts Shift instead of forcing capitals: with both on, the A key types 'a'. Rows
  // without kCaps ignore it, so '1' stays '1'.
  if (caps && !ctrl && (row->flags & kCaps)) shift = !shift;
  return row->ch[(shift ? 1 : 0) + (ctrl ? 2 : 0)];
}

// A null key-state array reads as every key up.
bool keyDown(const BYTE* keyState, BYTE vk) { return keyState && (keyState[vk] & 0x80); }

thread_local WCHAR tPacketChar = 0;  // character of the last key record this thread read

// The character for ToUnicode/ToAscii from a 256-entry key-state array, or kNone.
WCHAR translateWithKeyState(UINT vk, UINT scanCode, const BYTE* keyState) {
  if (scanCode & 0x8000) return kNone;  // key-up: nothing is typed
  // VK_PACKET has no row, so it must be answered before the table lookup. Modifiers do not affect
  // it, and a stored 0 means that there is no character to give.
  if (vk == VK_PACKET) return tPacketChar ? tPacketChar : kNone;
  // A caller's array may mark only the generic key or only one side, so each modifier counts as
  // down if any of its three entries is.
  bool shift = keyDown(keyState, VK_SHIFT) || keyDown(keyState, VK_LSHIFT) || keyDown(keyState, VK_RSHIFT);
  bool ctrl = keyDown(keyState, VK_CONTROL) || keyDown(keyState, VK_LCONTROL) ||
              keyDown(keyState, VK_RCONTROL);
  bool alt = keyDown(keyState, VK_MENU) || keyDown(keyState, VK_LMENU) || keyDown(keyState, VK_RMENU);
  bool caps = keyState && (keyState[VK_CAPITAL] & 0x01);
  return translate(vk, shift, ctrl, alt, caps);
}

// The key with a scan code: the generic modifier unless `sides`, the cursor key rather than the
// NumLock digit for a numpad position.
UINT scanToVk(UINT code, bool sides) {
  // The high byte carries the prefix: 0xE01D is the right Ctrl key, 0x1D the left one.
  UINT prefix = code >> 8;
  BYTE scan = static_cast<BYTE>(code);
  if (prefix != 0 && prefix != 0xE0 && prefix != 0xE1) return 0;
  if (prefix == 0xE1) return scan == 0x1D ? VK_PAUSE : 0;
  bool extended = prefix == 0xE0;
  // These codes belong to several rows, such as 0x2A to both VK_SHIFT and VK_LSHIFT, so a table
  // search could not choose by `sides`.
  switch (scan) {
    case 0x2A: return sides ? VK_LSHIFT : VK_SHIFT;
    case 0x36: return sides ? VK_RSHIFT : VK_SHIFT;
    case 0x1D: return sides ? (extended ? VK_RCONTROL : VK_LCONTROL) : VK_CONTROL;
    case 0x38: return sides ? (extended ? VK_RMENU : VK_LMENU) : VK_MENU;
    case 0x45: return VK_NUMLOCK;
    default: break;
  }
  // Holds the first row whose scan code matches but whose extended flag does not, used when no row
  // matches both. Bare 0x48 thus gives VK_UP, as the numpad 8 row is skipped, and 0xE01C gives
  // VK_RETURN. Where both forms exist the flag decides: 0x35 is VK_OEM_2 and 0xE035 is VK_DIVIDE.
  const KeyRow* other = nullptr;
  for (const KeyRow& row : kRows) {
    if (row.scan != scan || (row.flags & kNumLockVk) || row.vk == VK_PAUSE) continue;
    if (((row.flags & kEnhanced) != 0) == extended) return row.vk;
    if (!other) other = &row;
  }
  return other ? other->vk : 0;
}

}  // namespace

BYTE keyScanCode(BYTE vk) {
  const KeyRow* row = rowOf(vk);
  return row ? row->scan : 0;
}

// The flag separates keys that share a scan code: VK_NUMLOCK and VK_PAUSE both have 0x45, and only
// VK_NUMLOCK is enhanced.
bool keyIsEnhanced(BYTE vk) {
  const KeyRow* row = rowOf(vk);
  return row && (row->flags & kEnhanced);
}

WCHAR keyLayoutChar(BYTE vk, DWORD state) {
  WCHAR ch = translate(vk, state & SHIFT_PRESSED, state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED),
                       state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED), state & CAPSLOCK_ON);
  // The NUL typed by Ctrl+Shift+2 and "no character" both come out as 0 here; ToUnicode tells them
  // apart by its return value.
  return ch == kNone ? 0 : ch;
}

// The load and the store are separate steps, so this relies on a single writing thread: a
// concurrent setToggled on the same key could be overwritten. The toggle bit is carried over
// unchanged.
void KeyboardState::setHeld(BYTE vk, bool held) {
  uint8_t v = keys_[vk].load(std::memory_order_relaxed);
  keys_[vk].store(held ? (v | 0x80) : (v & ~0x80), std::memory_order_relaxed);
}

void KeyboardState::setToggled(BYTE vk, bool on) {
  uint8_t v = keys_[vk].load(std::memory_order_relaxed);
  keys_[vk].store(on ? (v | 0x01) : (v & ~0x01), std::memory_order_relaxed);
}

// Relaxed order is enough because an entry stands for itself and does not signal that other data
// is ready.
bool KeyboardState::held(BYTE vk) const { return keys_[vk].load(std::memory_order_relaxed) & 0x80; }

bool KeyboardState::toggled(BYTE vk) const { return keys_[vk].load(std::memory_order_relaxed) & 0x01; }

void KeyboardState::setReleasesReported(bool on) { releases_.store(on, std::memory_order_relaxed); }

bool KeyboardState::releasesReported() const { return releases_.load(std::memory_order_relaxed); }

// Entries are reset one at a time, so a concurrent reader may see some keys cleared and others not
// yet.
void KeyboardState::clear() {
  for (auto& k : keys_) k.store(0, std::memory_order_relaxed);
  releases_.store(false, std::memory_order_relaxed);
}

// The local static is built on the first call, once even if threads race, and every caller shares
// it.
KeyboardState& keyboardState() {
  static KeyboardState state;
  return state;
}

void keyLayoutNoteRead(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  // Any other key record resets the character, so a later VK_PACKET query cannot return a stale
  // one. Records that are not key events leave it alone.
  tPacketChar = key.wVirtualKeyCode == VK_PACKET ? key.uChar.UnicodeChar : 0;
}

SHORT VkKeyScanW(WCHAR ch) { return ch < 128 ? kIndex.scanOfAscii[ch] : -1; }

// Returns the number of characters typed, so a result of 1 can come with the character 0. The
// terminator is written only if the buffer has room for it.
int ToUnicode(UINT wVirtKey, UINT wScanCode, const BYTE* lpKeyState, LPWSTR pwszBuff, int cchBuff,
              UINT wFlags) {
  WCHAR ch = translateWithKeyState(wVirtKey, wScanCode, lpKeyState);
  if (ch == kNone || !pwszBuff || cchBuff < 1) return 0;
  pwszBuff[0] = ch;
  if (cchBuff > 1) pwszBuff[1] = 0;
  return 1;
}

int ToAscii(UINT uVirtKey, UINT uScanCode, const BYTE* lpKeyState, WORD* lpChar, UINT uFlags) {
  WCHAR ch = translateWithKeyState(uVirtKey, uScanCode, lpKeyState);
  // The ANSI code page is UTF-8: only ASCII fits in one byte.
  if (ch == kNone || ch >= 0x80 || !lpChar) return 0;
  *lpChar = ch;
  return 1;
}

// Scan codes are returned without a prefix, so mapping there and back can change the key: numpad 8
// (0x68) gives 0x48, which maps back to VK_UP.
UINT MapVirtualKeyW(UINT uCode, UINT uMapType) {
  switch (uMapType) {
    case MAPVK_VK_TO_VSC: {
      const KeyRow* row = rowOf(uCode);
      return row ? row->scan : 0;
    }
    case MAPVK_VSC_TO_VK: return scanToVk(uCode, false);
    case MAPVK_VK_TO_CHAR: {
      const KeyRow* row = rowOf(uCode);
      if (!row || row->ch[0] == kNone) return 0;
      return (row->flags & kCaps) ? row->ch[1] : row->ch[0];  // letters as capitals
    }
    case MAPVK_VSC_TO_VK_EX: return scanToVk(uCode, true);
    default: return 0;
  }
}

SHORT GetKeyState(int nVirtKey) {
  // The range is checked before the cast to BYTE, which would otherwise turn 256 into key 0.
  if (nVirtKey < 0 || nVirtKey > 255) return 0;
  const KeyboardState& state = keyboardState();
  BYTE vk = static_cast<BYTE>(nVirtKey);
  // 0x8000 is the sign bit of a SHORT, so a held key gives a negative result.
  return static_cast<SHORT>((state.held(vk) ? 0x8000 : 0) | (state.toggled(vk) ? 0x0001 : 0));
}

// Reads the same live table as GetKeyState but reports only the held bit; lock state has to come
// from GetKeyState.
SHORT GetAsyncKeyState(int vKey) {
  if (vKey < 0 || vKey > 255) return 0;
  return static_cast<SHORT>(keyboardState().held(static_cast<BYTE>(vKey)) ? 0x8000 : 0);
}

HKL GetKeyboardLayout(DWORD idThread) { return kUsKeyboardLayout; }

// The layout is fixed, so a request for another one changes nothing and still gets the US handle.
HKL ActivateKeyboardLayout(HKL hkl, UINT flags) { return kUsKeyboardLayout; }
