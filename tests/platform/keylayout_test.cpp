/*
 * Checks the keyboard layout calls against tables of US English answers: character to key, key to
 * character, and key code to scan code and back. Keys builds the key-state array a call reads,
 * typed reduces a ToUnicode call to a short string, and one writes the string expected for a
 * single character. Two tests also run bytes through InputDecoder, so that the records it makes
 * and the layout calls are held to the same answers. The last test works on the shared
 * keyboardState() and clears it before and after.
 */
#include "platform/keylayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keydecode.h"

namespace {

// A key-state array with the given keys held (and Caps Lock toggled when asked).
struct Keys {
  BYTE state[256] = {};
  Keys(std::initializer_list<BYTE> held, bool caps = false) {
    // In a key-state array the high bit of a byte means held and the low bit means toggled, so
    // Caps Lock is on here without being pressed.
    for (BYTE vk : held) state[vk] = 0x80;
    if (caps) state[VK_CAPITAL] = 0x01;
  }
};

// ToUnicode's answer as "count:char" ("0" when it types nothing).
std::string typed(UINT vk, const Keys& keys, UINT scan = 0) {
  // The filler shows up a call that counts a character without storing it: the result would be
  // "1:43690" instead of a plausible value.
  WCHAR buf[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
  int n = ToUnicode(vk, scan, keys.state, buf, 4, 0);
  // The count comes first so that typing NUL, "1:0", stays distinct from typing nothing, "0".
  return n == 0 ? "0" : std::to_string(n) + ":" + std::to_string(buf[0]);
}

std::string one(int ch) { return "1:" + std::to_string(ch); }

TEST(KeyLayout, VkKeyScanW) {
  struct Case {
    WCHAR ch;
    SHORT want;
  };
  // The low byte is the virtual key and the high byte the modifiers it needs: 1 for Shift, 2 for
  // Ctrl, 4 for Alt. So '!' is 0x0131, Shift with key 0x31, and 0x1E is 0x0336, Ctrl+Shift with
  // key 0x36. A character that no key types, such as half of a surrogate pair, gives -1.
  const Case cases[] = {
      {u'a', 0x0041}, {u'A', 0x0141}, {u'z', 0x005A}, {u'0', 0x0030}, {u'!', 0x0131}, {u'*', 0x0138},
      {u'+', 0x01BB}, {u'-', 0x00BD}, {u'_', 0x01BD}, {u'/', 0x00BF}, {u'.', 0x00BE}, {u' ', 0x0020},
      {u'~', 0x01C0}, {u'"', 0x01DE}, {u'\t', 0x0009}, {u'\r', 0x000D}, {u'\n', 0x020D}, {0x1B, 0x001B},
      {0x08, 0x0008}, {0x7F, 0x0208}, {0x01, 0x0241}, {0x1C, 0x02DC}, {0x1E, 0x0336}, {0x00, 0x0332},
      {0xE9, -1},     {0x4E2D, -1},   {0xD83D, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, VkKeyScanW(c.ch)) << std::hex << "char " << static_cast<int>(c.ch);
}

TEST(KeyLayout, ToUnicode) {
  struct Case {
    const char* what;
    UINT vk;
    Keys keys;
    std::string want;
  };
  // Two rows hold only a sided key, VK_RSHIFT or VK_LCONTROL, and must still count as Shift or
  // Ctrl. The VK_PACKET row needs the last record noted to be no packet, which is also how the
  // packet test below leaves it.
  const std::vector<Case> cases = {
      {"a", 'A', Keys({}), one('a')},
      {"Shift+a", 'A', Keys({VK_SHIFT}), one('A')},
      {"right Shift alone counts", 'A', Keys({VK_RSHIFT}), one('A')},
      {"Caps Lock", 'A', Keys({}, true), one('A')},
      {"Caps Lock and Shift", 'A', Keys({VK_SHIFT}, true), one('a')},
      {"Caps Lock leaves digits", '1', Keys({}, true), one('1')},
      {"Ctrl+a", 'A', Keys({VK_CONTROL}), one(1)},
      {"Ctrl+Shift+a", 'A', Keys({VK_CONTROL, VK_SHIFT}), one(1)},
      {"Alt+a types a", 'A', Keys({VK_MENU}), one('a')},
      {"Ctrl+Alt is no AltGr here", 'A', Keys({VK_CONTROL, VK_MENU}), "0"},
      {"Shift+2", '2', Keys({VK_SHIFT}), one('@')},
      {"Ctrl+2 types nothing", '2', Keys({VK_CONTROL}), "0"},
      {"Ctrl+Shift+2 types NUL", '2', Keys({VK_CONTROL, VK_SHIFT}), one(0)},
      {"Ctrl+[", VK_OEM_4, Keys({VK_CONTROL}), one(0x1B)},
      {"Ctrl+Shift+-", VK_OEM_MINUS, Keys({VK_CONTROL, VK_SHIFT}), one(0x1F)},
      {"Backspace, Ctrl+Backspace", VK_BACK, Keys({VK_CONTROL}), one(0x7F)},
      {"Ctrl+Enter", VK_RETURN, Keys({VK_LCONTROL}), one(0x0A)},
      {"Shift+Tab", VK_TAB, Keys({VK_SHIFT}), one(9)},
      {"Ctrl+Tab types nothing", VK_TAB, Keys({VK_CONTROL}), "0"},
      {"Ctrl+Space", VK_SPACE, Keys({VK_CONTROL}), one(' ')},
      {"Esc", VK_ESCAPE, Keys({}), one(0x1B)},
      {"F1", VK_F1, Keys({}), "0"},
      {"Up", VK_UP, Keys({}), "0"},
      {"numpad 5", VK_NUMPAD0 + 5, Keys({}), one('5')},
      {"Ctrl+numpad 5", VK_NUMPAD0 + 5, Keys({VK_CONTROL}), "0"},
      {"numpad divide", VK_DIVIDE, Keys({}), one('/')},
      {"Shift", VK_SHIFT, Keys({VK_SHIFT}), "0"},
      {"VK_PACKET before any read", VK_PACKET, Keys({}), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, typed(c.vk, c.keys)) << c.what;
  // Bit 0x8000 of the scan code marks a release: 0x801E is the A key's 0x1E with that bit set.
  EXPECT_EQ("0", typed('A', Keys({}), 0x801E)) << "a key-up types nothing";

  WCHAR buf[1];
  EXPECT_EQ(0, ToUnicode('A', 0x1E, Keys({}).state, buf, 0, 0)) << "no room";
  EXPECT_EQ(1, ToUnicode('A', 0x1E, nullptr, buf, 1, 0)) << "no key state: nothing held";
  EXPECT_EQ(u'a', buf[0]);
}

TEST(KeyLayout, ToUnicodeGivesThePacketRecordsOwnCharacter) {
  KeyboardState keys;
  InputDecoder d(&keys);
  std::vector<INPUT_RECORD> records;
  // The literal is split because a hex escape takes every hex digit after it, and 'b' is one. The
  // bytes are U+00E9 in UTF-8, which becomes a packet record, then a plain B key.
  d.feed("\xc3\xa9" "b", 0, records);
  ASSERT_EQ(2u, records.size());
  // VK_PACKET names no character by itself, so ToUnicode takes it from the record last noted here.
  // The record must be noted before the call, and noting the next one replaces it.
  keyLayoutNoteRead(records[0]);
  EXPECT_EQ(one(0xE9), typed(VK_PACKET, Keys({})));
  WORD ascii = 0;
  EXPECT_EQ(0, ToAscii(VK_PACKET, 0, Keys({}).state, &ascii, 0)) << "not an ASCII character";
  keyLayoutNoteRead(records[1]);
  EXPECT_EQ("0", typed(VK_PACKET, Keys({}))) << "the last record read was no packet";
  EXPECT_EQ(1, ToAscii('B', 0x30, Keys({VK_SHIFT}).state, &ascii, 0));
  EXPECT_EQ('B', ascii);
}

TEST(KeyLayout, NoAltGrAnywhere) {
  // What a layout probe looks for: a character typed with Ctrl+Alt, or any key typing a
  // printable character while Ctrl, Alt, left Ctrl and right Alt are held.
  for (int ch = 0; ch < 256; ++ch) {
    SHORT scan = VkKeyScanW(static_cast<WCHAR>(ch));
    // The -1 for "no key" has to be skipped: shifted and masked it would give 6 and look like
    // Ctrl+Alt.
    if (scan != -1) {
      EXPECT_NE(6, (scan >> 8) & 6) << "char " << ch;
    }
  }
  // AltGr reaches a program as left Ctrl with right Alt, so both the general and the sided codes
  // are held.
  Keys altGr({VK_CONTROL, VK_MENU, VK_LCONTROL, VK_RMENU});
  for (UINT vk = 1; vk < 255; ++vk) {
    WCHAR buf[2];
    EXPECT_EQ(0, ToUnicode(vk, MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), altGr.state, buf, 2, 0)) << "vk " << vk;
  }
}

TEST(KeyLayout, MapVirtualKeyW) {
  struct Case {
    UINT code, mode, want;
  };
  // Scan codes lose detail that the rows pin down. VK_UP and numpad 8 both give 0x48, which maps
  // back to VK_UP. Plain MAPVK_VSC_TO_VK turns 0x36 into VK_SHIFT, while the _EX mode keeps the
  // side and reads an 0xE0 prefix, so 0x1D is left Ctrl and 0xE01D right Ctrl. A mode that is not
  // known, 9 here, gives 0.
  const Case cases[] = {
      {'A', MAPVK_VK_TO_VSC, 0x1E},        {VK_UP, MAPVK_VK_TO_VSC, 0x48},
      {VK_F1 + 10, MAPVK_VK_TO_VSC, 0x57},     {VK_SHIFT, MAPVK_VK_TO_VSC, 0x2A},
      {VK_RSHIFT, MAPVK_VK_TO_VSC, 0x36},  {VK_RCONTROL, MAPVK_VK_TO_VSC, 0x1D},
      {VK_NUMPAD0 + 8, MAPVK_VK_TO_VSC, 0x48}, {VK_PACKET, MAPVK_VK_TO_VSC, 0},
      {0x1E, MAPVK_VSC_TO_VK, 'A'},        {0x48, MAPVK_VSC_TO_VK, VK_UP},
      {0x2A, MAPVK_VSC_TO_VK, VK_SHIFT},   {0x36, MAPVK_VSC_TO_VK, VK_SHIFT},
      {0x1D, MAPVK_VSC_TO_VK, VK_CONTROL}, {0x37, MAPVK_VSC_TO_VK, VK_MULTIPLY},
      {0x4C, MAPVK_VSC_TO_VK, VK_CLEAR},   {0x53, MAPVK_VSC_TO_VK, VK_DELETE},
      {0x45, MAPVK_VSC_TO_VK, VK_NUMLOCK}, {0x00, MAPVK_VSC_TO_VK, 0},
      {'A', MAPVK_VK_TO_CHAR, 'A'},        {VK_OEM_1, MAPVK_VK_TO_CHAR, ';'},
      {VK_NUMPAD0 + 3, MAPVK_VK_TO_CHAR, '3'}, {VK_BACK, MAPVK_VK_TO_CHAR, 8},
      {VK_F1, MAPVK_VK_TO_CHAR, 0},        {0x2A, MAPVK_VSC_TO_VK_EX, VK_LSHIFT},
      {0x36, MAPVK_VSC_TO_VK_EX, VK_RSHIFT}, {0x1D, MAPVK_VSC_TO_VK_EX, VK_LCONTROL},
      {0xE01D, MAPVK_VSC_TO_VK_EX, VK_RCONTROL}, {0x38, MAPVK_VSC_TO_VK_EX, VK_LMENU},
      {0xE038, MAPVK_VSC_TO_VK_EX, VK_RMENU}, {0xE048, MAPVK_VSC_TO_VK_EX, VK_UP},
      {0xE035, MAPVK_VSC_TO_VK_EX, VK_DIVIDE}, {0x35, MAPVK_VSC_TO_VK_EX, VK_OEM_2},
      {0xE037, MAPVK_VSC_TO_VK_EX, VK_SNAPSHOT}, {0xE11D, MAPVK_VSC_TO_VK_EX, VK_PAUSE},
      {0x1E, 9, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, MapVirtualKeyW(c.code, c.mode)) << std::hex << "code " << c.code << " mode " << c.mode;
  }
}

TEST(KeyLayout, DecodedTextAgreesWithTheLayoutCalls) {
  // Every printable ASCII byte becomes the record the layout calls describe.
  for (int ch = 0x20; ch < 0x7F; ++ch) {
    // A new decoder and key state for each byte keep one character's state from reaching the next.
    KeyboardState keys;
    InputDecoder d(&keys);
    std::vector<INPUT_RECORD> out;
    char c = static_cast<char>(ch);
    d.feed(std::string_view(&c, 1), 0, out);
    ASSERT_EQ(1u, out.size()) << ch;
    const KEY_EVENT_RECORD& k = out[0].Event.KeyEvent;
    // For 'A' this is 0x0141: the record must carry key 0x41 and SHIFT_PRESSED, and ToUnicode with
    // Shift held must lead back to 'A'.
    SHORT scan = VkKeyScanW(static_cast<WCHAR>(ch));
    EXPECT_EQ(scan & 0xFF, k.wVirtualKeyCode) << ch;
    EXPECT_EQ(MapVirtualKeyW(k.wVirtualKeyCode, MAPVK_VK_TO_VSC), k.wVirtualScanCode) << ch;
    EXPECT_EQ((scan & 0x100) ? SHIFT_PRESSED : 0u, k.dwControlKeyState) << ch;
    EXPECT_EQ(ch, k.uChar.UnicodeChar) << ch;
    Keys held((scan & 0x100) ? std::initializer_list<BYTE>{VK_SHIFT} : std::initializer_list<BYTE>{});
    EXPECT_EQ(one(ch), typed(k.wVirtualKeyCode, held)) << ch;
  }
}

TEST(KeyLayout, KeyboardLayoutIsUsEnglish) {
  EXPECT_EQ(reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409)), GetKeyboardLayout(0));
  EXPECT_EQ(GetKeyboardLayout(0), ActivateKeyboardLayout(GetKeyboardLayout(0), 0));
}

TEST(KeyLayout, GetKeyStateBits) {
  KeyboardState& state = keyboardState();
  state.clear();
  state.setHeld(VK_LSHIFT, true);
  state.setToggled(VK_CAPITAL, true);
  // The calls return a signed SHORT, so the held bit reads as -32768. Without the cast the
  // comparison would be with 32768 and could not match.
  EXPECT_EQ(static_cast<SHORT>(0x8000), GetKeyState(VK_LSHIFT));
  EXPECT_EQ(static_cast<SHORT>(0x8000), GetAsyncKeyState(VK_LSHIFT));
  EXPECT_EQ(1, GetKeyState(VK_CAPITAL));
  EXPECT_EQ(0, GetAsyncKeyState(VK_CAPITAL)) << "toggles are not held keys";
  // The codes just outside the range 0 to 255 on either side must answer 0.
  EXPECT_EQ(0, GetKeyState(-1));
  EXPECT_EQ(0, GetKeyState(256));
  state.clear();
  EXPECT_EQ(0, GetKeyState(VK_LSHIFT));
}

}  // namespace
