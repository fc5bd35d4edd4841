// The keyboard layout services of the console input, for the US layout the program always runs
// with: virtual-key codes, set-1 scan codes and the characters each key types. One table serves
// both the terminal input decoder (which builds key records from it) and the layout calls
// (`VkKeyScanW`, `ToUnicode`, `ToAscii`, `MapVirtualKeyW`), so a record's scan code and character
// always agree with what the layout calls answer for its virtual key.
//
// There is no AltGr and there are no dead keys: the terminal delivers composed text. A character
// no US key types arrives as a VK_PACKET record carrying the character; `ToUnicode` on VK_PACKET
// answers the character of the last key record the calling thread read from the console (the
// console notes it with `keyLayoutNoteRead`).
//
// `GetKeyState`/`GetAsyncKeyState` answer from a key-state table that the input decoder keeps up
// to date (real presses and releases under the kitty keyboard protocol; the modifiers of the last
// key elsewhere).
#pragma once

#include <atomic>

#include "platform/wintypes.h"

// ---- Virtual-key codes ----
constexpr BYTE VK_LBUTTON = 0x01;
constexpr BYTE VK_RBUTTON = 0x02;
constexpr BYTE VK_CANCEL = 0x03;
constexpr BYTE VK_MBUTTON = 0x04;
constexpr BYTE VK_BACK = 0x08;
constexpr BYTE VK_TAB = 0x09;
constexpr BYTE VK_CLEAR = 0x0C;
constexpr BYTE VK_RETURN = 0x0D;
constexpr BYTE VK_SHIFT = 0x10;
constexpr BYTE VK_CONTROL = 0x11;
constexpr BYTE VK_MENU = 0x12;
constexpr BYTE VK_PAUSE = 0x13;
constexpr BYTE VK_CAPITAL = 0x14;
constexpr BYTE VK_ESCAPE = 0x1B;
constexpr BYTE VK_SPACE = 0x20;
constexpr BYTE VK_PRIOR = 0x21;
constexpr BYTE VK_NEXT = 0x22;
constexpr BYTE VK_END = 0x23;
constexpr BYTE VK_HOME = 0x24;
constexpr BYTE VK_LEFT = 0x25;
constexpr BYTE VK_UP = 0x26;
constexpr BYTE VK_RIGHT = 0x27;
constexpr BYTE VK_DOWN = 0x28;
constexpr BYTE VK_SNAPSHOT = 0x2C;
constexpr BYTE VK_INSERT = 0x2D;
constexpr BYTE VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
constexpr BYTE VK_LWIN = 0x5B;
constexpr BYTE VK_RWIN = 0x5C;
constexpr BYTE VK_APPS = 0x5D;
constexpr BYTE VK_NUMPAD0 = 0x60;
constexpr BYTE VK_NUMPAD9 = 0x69;
constexpr BYTE VK_MULTIPLY = 0x6A;
constexpr BYTE VK_ADD = 0x6B;
constexpr BYTE VK_SEPARATOR = 0x6C;
constexpr BYTE VK_SUBTRACT = 0x6D;
constexpr BYTE VK_DECIMAL = 0x6E;
constexpr BYTE VK_DIVIDE = 0x6F;
constexpr BYTE VK_F1 = 0x70;
constexpr BYTE VK_F12 = 0x7B;
constexpr BYTE VK_F13 = 0x7C;
constexpr BYTE VK_F24 = 0x87;
constexpr BYTE VK_NUMLOCK = 0x90;
constexpr BYTE VK_SCROLL = 0x91;
constexpr BYTE VK_LSHIFT = 0xA0;
constexpr BYTE VK_RSHIFT = 0xA1;
constexpr BYTE VK_LCONTROL = 0xA2;
constexpr BYTE VK_RCONTROL = 0xA3;
constexpr BYTE VK_LMENU = 0xA4;
constexpr BYTE VK_RMENU = 0xA5;
constexpr BYTE VK_OEM_1 = 0xBA;       // ;:
constexpr BYTE VK_OEM_PLUS = 0xBB;    // =+
constexpr BYTE VK_OEM_COMMA = 0xBC;   // ,<
constexpr BYTE VK_OEM_MINUS = 0xBD;   // -_
constexpr BYTE VK_OEM_PERIOD = 0xBE;  // .>
constexpr BYTE VK_OEM_2 = 0xBF;       // /?
constexpr BYTE VK_OEM_3 = 0xC0;       // `~
constexpr BYTE VK_OEM_4 = 0xDB;       // [{
constexpr BYTE VK_OEM_5 = 0xDC;       // \|
constexpr BYTE VK_OEM_6 = 0xDD;       // ]}
constexpr BYTE VK_OEM_7 = 0xDE;       // '"
constexpr BYTE VK_PACKET = 0xE7;      // a character no key of the layout types

// MapVirtualKeyW modes.
constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;
constexpr UINT MAPVK_VK_TO_CHAR = 2;
constexpr UINT MAPVK_VSC_TO_VK_EX = 3;

using HKL = void*;
// English (United States) with the US layout.
inline HKL const kUsKeyboardLayout = reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409));

// ---- The layout table, for the input decoder ----

// Set-1 scan code of a virtual key (0 when the layout has no such key). The generic modifier keys
// give their left key's code.
[[nodiscard]] BYTE keyScanCode(BYTE vk);
// Whether the layout's key for `vk` is an extended (grey) key: the cursor and editing block,
// numpad divide, right Ctrl/Alt, the Windows and menu keys.
[[nodiscard]] bool keyIsEnhanced(BYTE vk);
// The character a key types with the modifiers and Caps Lock of a record's control-key state
// (SHIFT_PRESSED, either CTRL, either ALT, CAPSLOCK_ON), as `ToUnicode` gives it; 0 when none.
[[nodiscard]] WCHAR keyLayoutChar(BYTE vk, DWORD controlKeyState);

// ---- Key state, shared between the input decoder and GetKeyState ----

// 0x80 = held, 0x01 = toggled (the lock keys). Written by the thread that decodes terminal input,
// read by any thread: each entry is an atomic byte, and no reader needs several entries to agree.
class KeyboardState {
 public:
  void setHeld(BYTE vk, bool held);
  void setToggled(BYTE vk, bool on);
  [[nodiscard]] bool held(BYTE vk) const;
  [[nodiscard]] bool toggled(BYTE vk) const;
  // Whether the terminal reports key releases: without them a modifier counts as held from its key
  // to the next key, so what is held says nothing about the keys under the user's fingers.
  void setReleasesReported(bool on);
  [[nodiscard]] bool releasesReported() const;
  void clear();

 private:
  std::atomic<uint8_t> keys_[256] = {};
  std::atomic<bool> releases_{false};
};

// The table `GetKeyState` and `GetAsyncKeyState` read.
KeyboardState& keyboardState();

// Called by the console for every key record it hands to a reader, on the reader's thread: the
// character of a VK_PACKET record is what `ToUnicode` gives back for VK_PACKET afterwards.
void keyLayoutNoteRead(const INPUT_RECORD& record);

// ---- The Windows calls ----
SHORT VkKeyScanW(WCHAR ch);
int ToUnicode(UINT wVirtKey, UINT wScanCode, const BYTE* lpKeyState, LPWSTR pwszBuff, int cchBuff,
              UINT wFlags);
int ToAscii(UINT uVirtKey, UINT uScanCode, const BYTE* lpKeyState, WORD* lpChar, UINT uFlags);
UINT MapVirtualKeyW(UINT uCode, UINT uMapType);
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int vKey);
HKL GetKeyboardLayout(DWORD idThread);
HKL ActivateKeyboardLayout(HKL hkl, UINT flags);
