// Key events as key codes: the translator, and the prompts' keyboard path with Alt+numpad entry.
//
// The console is the terminal: its layout is the one US table of the platform, with no AltGr and
// no dead keys (the terminal delivers composed text). A character no key of the layout types
// arrives as the event's own character and passes as that character.
#include <algorithm>

#include "platform/codepage.h"
#include "platform/keylayout.h"
#include "ui/kbd_internal.h"
#include "ui/hooks.h"
#include "ui/history.h"
#include "ui/screen.h"

namespace {

// The translator's key state and output buffer, reused on every translation (main thread).
BYTE gabKeyState[256];
WCHAR gawLayoutChars[2];

// The cursor key of each numpad digit position '1'..'9' while NumLock is off.
constexpr BYTE kNumpadCursor[9] = {VK_END, VK_DOWN, VK_NEXT, VK_LEFT, VK_CLEAR, VK_RIGHT, VK_HOME, VK_UP, VK_PRIOR};

bool isModifierKey(WORD vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU: return true;
    default: return false;
  }
}

bool isAltVk(WORD vk) { return vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU; }
bool isCtrlVk(WORD vk) { return vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL; }

// Keys the prompts' reader never delivers on their own.
bool skippedByRawReader(WORD vk) {
  return isModifierKey(vk) || vk == VK_CAPITAL || vk == VK_LWIN || vk == VK_RWIN || vk == VK_APPS ||
         vk == VK_NUMLOCK || vk == VK_SCROLL || vk == 0xFF;
}

// Alt+numpad entry: the value of the digits typed while Alt is held.
class NumpadEntry {
 public:
  bool empty() const { return count_ == 0; }
  bool hex() const { return hex_; }
  void startHex() { hex_ = true; }
  void add(WCHAR digit) {
    slots_[index_] = digit;
    index_ = (index_ + 1) % 4;
    if (count_ < 4) ++count_;
  }
  void clear() { *this = NumpadEntry(); }
  // Hex digits as a UTF-16 code; decimal digits as a code page 437 byte (1 to 255 without a
  // leading zero) or else as the UTF-16 code itself.
  WCHAR value() const {
    unsigned v = 0;
    for (int i = 0; i < count_; ++i) {
      WCHAR d = slots_[i];
      v = hex_ ? v * 16 + unsigned(d <= u'9' ? d - u'0' : (d | 0x20) - u'a' + 10) : v * 10 + d;
    }
    if (hex_ || v > 255 || slots_[0] == 0) return WCHAR(v);
    char byte = char(v);
    WCHAR c = 0;
    MultiByteToWideChar(CP_OEMCP, 0, &byte, 1, &c, 1);
    return c;
  }

 private:
  WCHAR slots_[4] = {};
  int index_ = 0;
  int count_ = 0;
  bool hex_ = false;
};

// The digit an entry key stands for: by scan code (the numpad positions), or in hex mode by a
// hexadecimal digit's virtual key; -1 for no digit.
int entryDigit(const KEYEVENTREC& key, bool hex) {
  BYTE vk = key.bVirtualKey;
  if (hex && ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'F'))) return vk;
  static constexpr struct {
    BYTE scan;
    int digit;
  } kPositions[] = {{0x47, 7}, {0x48, 8}, {0x49, 9}, {0x4B, 4}, {0x4C, 5},
                    {0x4D, 6}, {0x4F, 1}, {0x50, 2}, {0x51, 3}, {0x52, 0}};
  for (const auto& p : kPositions)
    if (p.scan == key.bScanCode) return hex ? u'0' + p.digit : p.digit;
  return -1;
}

}  // namespace

namespace kbd {

KEYEVENTREC keyOf(const KEY_EVENT_RECORD& event) {
  return KEYEVENTREC{BYTE(event.wVirtualKeyCode), BYTE(event.wVirtualScanCode), event.uChar.UnicodeChar,
                     WORD(event.dwControlKeyState)};
}

int layoutChars(const KEYEVENTREC& key) {
  std::fill(std::begin(gabKeyState), std::end(gabKeyState), BYTE(0));
  if (key.wState & CAPSLOCK_ON) gabKeyState[VK_CAPITAL] = 0x01;
  if (altIn(key.wState)) gabKeyState[VK_MENU] = 0x80;
  if (ctrlIn(key.wState)) gabKeyState[VK_CONTROL] = 0x80;
  if (shiftIn(key.wState)) gabKeyState[VK_SHIFT] = 0x80;
  return ToUnicode(key.bVirtualKey, key.bScanCode, gabKeyState, gawLayoutChars, 2, 0);
}

}  // namespace kbd

using namespace kbd;

KEYCODE kbdTranslateKey(int fRaw, KEYEVENTREC* key, int count) {
  gnLastTypedChar = 0;
  if (count == -1) {
    // With the cursor hidden (a window) the numpad moves the cursor whatever NumLock says; where
    // text is typed it gives digits.
    if (!gfCursorVisible && (key->wState & NUMLOCK_ON) && key->bVirtualKey != key->wChar) {
      if (!key->wChar && key->bVirtualKey != VK_ESCAPE && !(key->wState & ENHANCED_KEY) &&
          key->bVirtualKey >= VK_NUMPAD0 && key->bVirtualKey <= VK_NUMPAD9) {
        key->wState = WORD((key->wState | SHIFT_PRESSED) & ~NUMLOCK_ON);
      } else {
        key->wState = WORD(key->wState & ~NUMLOCK_ON);
        if (key->wChar >= u'1' && key->wChar <= u'9') {
          key->bVirtualKey = kNumpadCursor[key->wChar - u'1'];
          key->wChar = 0;
        }
      }
    }
    count = layoutChars(*key);
  }
  if (count < 0) return 0;
  const WORD state = key->wState;
  const BYTE vk = key->bVirtualKey;
  const bool shift = shiftIn(state), ctrl = ctrlIn(state), alt = altIn(state);
  KEYCODE result;
  if (count > 0) {
    WCHAR c = gawLayoutChars[0];
    result = c;
    if (count != 1) return result;
    if (alt) {
      result = KEY_ALT + vk + (shift ? KEY_SHIFT : 0);
    } else if (ctrl) {
      // Of the Ctrl+Shift combinations only Q keeps its Shift.
      result = c == 0x1C ? KEY_CTRL_BACKSLASH : KEY_CTRL + vk + (shift && vk == 'Q' ? KEY_SHIFT : 0);
    } else if (shift) {
      if (c == 0x08 || c == 0x09 || c == 0x0D || c == 0x1B)
        result = KEY_SHIFT + c;
      else
        gnLastTypedChar = c;
    } else {
      if (vk == VK_OEM_MINUS && key->bScanCode == 0x35 && (state & ENHANCED_KEY)) result = u'/';
      gnLastTypedChar = result;
    }
  } else {
    KEYCODE modifiers = (alt ? KEY_ALT : 0) + (ctrl ? KEY_CTRL : 0) + (shift ? KEY_SHIFT : 0);
    // Ctrl with a key of the layout is the key's code, whatever character came with it (a
    // control character from the terminal, the plain one under the Ctrl bar); only a character
    // no key types keeps itself.
    bool ownChar = key->wChar && key->wChar != 0xE0 && !(ctrl && (key->wChar < 0x20 || vk != VK_PACKET));
    if (ownChar) {
      result = key->wChar + modifiers;
      if (!modifiers) gnLastTypedChar = result;
    } else {
      result = vk + modifiers;
      if (ctrl && vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) result -= 0x30;
      if (!alt && !ctrl && ((state & ENHANCED_KEY) || !shift)) result += KEY_SPECIAL;
    }
  }
  if (!fRaw) {
    if (result == keyCtrlAlt(VK_OEM_4) || result == KEY_ALT + u'(') result = KEY_ALT_LEFT_BRACKET;
    if (result == keyCtrlAlt(VK_OEM_6) || result == KEY_ALT + u')') result = KEY_ALT_RIGHT_BRACKET;
  }
  return result;
}

int kbdReadKeyRaw(KEYEVENTREC* key, int* count) {
  conRepaintLegacy();
  for (;;) {
    INPUT_RECORD record;
    if (nextRecord(record) == Next::PasteDropped) return -1;
    if (record.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
      if (event.bKeyDown) {
        if (skippedByRawReader(event.wVirtualKeyCode)) continue;
        *key = keyOf(event);
        DWORD state = event.dwControlKeyState;
        if (QaapActive() && !gfHistWindowOpen && shiftIn(state) && ctrlIn(state) && key->bVirtualKey != VK_LEFT &&
            key->bVirtualKey != VK_RIGHT) {
          qaapHandOver(altIn(state) ? '~' : '^', key->bVirtualKey);
          continue;
        }
        int n = layoutChars(*key);
        *count = n < 0 ? 0 : n;
        return 1;
      }
      if (isAltVk(event.wVirtualKeyCode)) {
        if (gwModifierBar == 2) gwModifierBar = 0;
        if (!(event.dwControlKeyState & ENHANCED_KEY)) return 0;  // the left Alt key
      } else if (isCtrlVk(event.wVirtualKeyCode) && gwModifierBar == 1) {
        gwModifierBar = 0;
      }
      continue;
    }
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      noteWindowSize(record.Event.WindowBufferSizeEvent.dwSize);
      if (KEYCODE k = resizeUnderPrompt()) {
        *key = KEYEVENTREC{BYTE(k), BYTE(k), WCHAR(k), 0};
        *count = k;
        return 1;
      }
      continue;
    }
    if (record.EventType == MOUSE_EVENT && gKeyOptions.fMouse) {
      const MOUSE_EVENT_RECORD& m = record.Event.MouseEvent;
      bool plainMove = m.dwEventFlags == MOUSE_MOVED &&
                       !(m.dwButtonState & (FROM_LEFT_1ST_BUTTON_PRESSED | RIGHTMOST_BUTTON_PRESSED));
      if (plainMove) continue;
      KEYCODE k = kbdMouseToKey(m);
      if (!k) continue;
      *key = KEYEVENTREC{BYTE(k), BYTE(k), WCHAR(k), 0};
      *count = k;
      gKeyDetail = DWORD(m.dwMousePosition.X) << 16 | DWORD(WORD(m.dwMousePosition.Y));
      return 1;
    }
  }
}

KEYCODE kbdReadKeyNumpad() {
  NumpadEntry entry;
  for (;;) {
    KEYEVENTREC key;
    int count = 0;
    int got = kbdReadKeyRaw(&key, &count);
    if (got < 0) return 0;
    if (got == 0) {
      if (entry.empty()) continue;
      KEYCODE result = entry.value();
      entry.clear();
      if (!result) continue;
      gnLastTypedChar = result;
      return result;
    }
    if (count > 1) return count;  // a mouse key
    bool enhanced = key.wState & ENHANCED_KEY;
    if (altIn(key.wState) && (!enhanced || entry.hex())) {
      if (!entry.hex() && key.bScanCode == 0x4E) {  // numpad plus: hexadecimal digits follow
        entry.startHex();
        continue;
      }
      int digit = entryDigit(key, entry.hex());
      if (digit >= 0) {
        // Alt with numpad 8 as the first key is Alt+Up.
        if (entry.empty() && !entry.hex() && key.bScanCode == 0x48)
          if (KEYCODE k = kbdTranslateKey(0, &key, count)) return k;
        entry.add(WCHAR(digit));
        continue;
      }
    }
    if (KEYCODE k = kbdTranslateKey(0, &key, count)) return k;
  }
}
