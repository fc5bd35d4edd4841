// The translator on console key records, and the prompts' Alt+numpad entry.
#include "keys_support.h"

#include "platform/keylayout.h"

namespace {

using KeyTranslate = KeysTest;

// These state bits all lie in the low 16, so the tests can narrow them to the WORD of a
// KEYEVENTREC without losing one.
constexpr DWORD S = SHIFT_PRESSED, C = LEFT_CTRL_PRESSED, A = LEFT_ALT_PRESSED, E = ENHANCED_KEY,
                N = NUMLOCK_ON, CAPS = CAPSLOCK_ON;

// Every worked value of the key-code table, as the console reports the key.
TEST_F(KeyTranslate, WorkedValues) {
  // In the codes 0x200 marks Shift, 0x400 Ctrl and 0x800 Alt, often over the virtual key: Alt+Up
  // is 0x800 + 0x26 = 0x826. 0x100 marks a key without a character, as in F1 = 0x170, and gives
  // way to a modifier, so Shift+F1 is 0x270. The enhanced cursor keys keep it under Shift alone:
  // Shift+Up is 0x326, but 0x226 from the numpad.
  struct Case {
    const char* name;
    WORD vk;
    WCHAR ch;
    DWORD state;
    bool cursorShown;  // a prompt: the numpad types digits
    KEYCODE code;
  } cases[] = {
      {"a", 'A', u'a', 0, false, 0x61},
      {"Shift+a", 'A', u'A', S, false, 0x41},
      {"F1", VK_F1, 0, 0, false, 0x170},
      {"Shift+F1", VK_F1, 0, S, false, 0x270},
      {"Ctrl+F1", VK_F1, 0, C, false, 0x470},
      {"Alt+F1", VK_F1, 0, A, false, 0x870},
      {"Enter", VK_RETURN, 0x0D, 0, false, 0x0D},
      {"Shift+Enter", VK_RETURN, 0x0D, S, false, 0x20D},
      {"Ctrl+Enter", VK_RETURN, 0x0A, C, false, 0x40D},
      {"Up", VK_UP, 0, E, false, 0x126},
      {"Shift+Up", VK_UP, 0, S | E, false, 0x326},
      {"Ctrl+Up", VK_UP, 0, C | E, false, 0x426},
      {"Alt+Up", VK_UP, 0, A | E, false, 0x826},
      {"Tab", VK_TAB, 0x09, 0, false, 0x09},
      {"Shift+Tab", VK_TAB, 0x09, S, false, 0x209},
      {"Ctrl+Tab", VK_TAB, 0, C, false, 0x409},
      {"Ctrl+Shift+Tab", VK_TAB, 0, C | S, false, 0x609},
      {"numpad 8, NumLock off", VK_UP, 0, 0, false, 0x126},
      {"Shift+numpad 8, NumLock off", VK_UP, 0, S, false, 0x226},
      {"Esc", VK_ESCAPE, 0x1B, 0, false, 0x1B},
      {"Shift+Esc", VK_ESCAPE, 0x1B, S, false, 0x21B},
      {"numpad 5, NumLock off", VK_CLEAR, 0, 0, false, 0x10C},
      {"Shift+numpad 5, NumLock off", VK_CLEAR, 0, S, false, 0x20C},
      {"Backspace", VK_BACK, 0x08, 0, false, 0x08},
      {"Shift+Backspace", VK_BACK, 0x08, S, false, 0x208},
      {"Ctrl+Backspace", VK_BACK, 0x7F, C, false, 0x408},
      {"Ins", VK_INSERT, 0, E, false, 0x12D},
      {"Shift+Ins", VK_INSERT, 0, S | E, false, 0x32D},
      {"Shift+numpad Ins", VK_INSERT, 0, S, false, 0x22D},
      {"Ctrl+A", 'A', 0x01, C, false, 0x441},
      {"Ctrl+Z", 'Z', 0x1A, C, false, 0x45A},
      {"Del", VK_DELETE, 0, E, false, 0x12E},
      {"Shift+Del", VK_DELETE, 0, S | E, false, 0x32E},
      {"Ctrl+Del", VK_DELETE, 0, C | E, false, 0x42E},
      {"Alt+A", 'A', u'a', A, false, 0x841},
      {"Alt+Z", 'Z', u'z', A, false, 0x85A},
      {"Ctrl+Shift+Left", VK_LEFT, 0, C | S | E, false, 0x625},
      {"Ctrl+Shift+Right", VK_RIGHT, 0, C | S | E, false, 0x627},
      {"Ctrl+Space", VK_SPACE, u' ', C, false, 0x420},
      {"Ctrl+\\", VK_OEM_5, 0x1C, C, false, 0x41C},
      {"Alt+\\", VK_OEM_5, u'\\', A, false, 0x8DC},
      {"Alt+;", VK_OEM_1, u';', A, false, 0x8BA},
      {"Ctrl+Shift+Q", 'Q', 0x11, C | S, false, 0x651},
      {"Ctrl+numpad 0", VK_NUMPAD0, 0, C | N, true, 0x430},
      {"Ctrl+numpad 9", VK_NUMPAD9, 0, C | N, true, 0x439},
      {"Ctrl+Alt+numpad 0", VK_NUMPAD0, 0, C | A | N, true, 0xC30},
      {"Ctrl+Alt+numpad 9", VK_NUMPAD9, 0, C | A | N, true, 0xC39},
      {"Alt+[", VK_OEM_4, u'[', A, false, 0x8DB},
      {"Alt+]", VK_OEM_6, u']', A, false, 0x8DD},
      {"Ctrl+[", VK_OEM_4, 0x1B, C, false, 0x4DB},
      {"Ctrl+]", VK_OEM_6, 0x1D, C, false, 0x4DD},
      {"Alt+0", '0', u'0', A, false, 0x830},
      {"Alt+9", '9', u'9', A, false, 0x839},
      {"Ctrl+Alt+A", 'A', 0x01, C | A, false, 0xC41},
      // NumLock: in a window the numpad moves the cursor, in a prompt it types digits.
      {"numpad 8, NumLock on, window", VK_NUMPAD0 + 8, u'8', N, false, 0x126},
      {"numpad 8, NumLock on, prompt", VK_NUMPAD0 + 8, u'8', N, true, u'8'},
      {"numpad 0, NumLock on, window", VK_NUMPAD0, u'0', N, false, u'0'},
      {"numpad 0, NumLock on, prompt", VK_NUMPAD0, u'0', N, true, u'0'},
      // Caps Lock is undone by the window reader, not by the translator.
      {"a with Caps Lock", 'A', u'A', CAPS, true, 0x41},
      {"Shift+a with Caps Lock", 'A', u'a', S | CAPS, true, 0x61},
      // A character no key of the layout types passes as itself.
      {"euro sign", VK_PACKET, 0x20AC, 0, false, 0x20AC},
      {"U+0170 is F1", VK_PACKET, 0x0170, 0, false, 0x170},
  };
  for (const Case& c : cases) {
    // The translator's result depends on this global, so it is set for each row: numpad 8 with
    // NumLock on is 0x126 while the cursor is hidden and the character 8 while it is shown.
    gfCursorVisible = c.cursorShown;
    KEYEVENTREC key{BYTE(c.vk), keyScanCode(BYTE(c.vk)), c.ch, WORD(c.state)};
    EXPECT_EQ(c.code, kbdTranslateKey(0, &key, -1)) << c.name;
  }
}

// The letter comes first because it leaves a nonzero value: the 0 after Ctrl+A then shows that the
// call cleared it. Ctrl+A does carry a character, 0x01, yet does not count as typed text.
TEST_F(KeyTranslate, PlainCharactersAreTheLastTypedCharacter) {
  KEYEVENTREC a{'A', keyScanCode('A'), u'a', 0};
  (void)kbdTranslateKey(0, &a, -1);
  EXPECT_EQ(u'a', gnLastTypedChar);
  KEYEVENTREC ctrlA{'A', keyScanCode('A'), 0x01, WORD(C)};
  (void)kbdTranslateKey(0, &ctrlA, -1);
  EXPECT_EQ(0, gnLastTypedChar);
  KEYEVENTREC f1{VK_F1, keyScanCode(VK_F1), 0, 0};
  (void)kbdTranslateKey(0, &f1, -1);
  EXPECT_EQ(0, gnLastTypedChar);
}

TEST_F(KeyTranslate, RawResultsKeepAltBracketVariants) {
  // The code is built from the key and not from the character it types: 0x800 for Alt, 0x200 for
  // Shift and 0x39 for the 9 key, whatever the parenthesis.
  KEYEVENTREC paren{'9', keyScanCode('9'), u'(', WORD(A | S)};
  EXPECT_EQ(0xA39, kbdTranslateKey(1, &paren, -1)) << "Alt+Shift+9";
  KEYEVENTREC altBracket{VK_OEM_4, keyScanCode(VK_OEM_4), 0x1B, WORD(A | C)};
  // The raw result keeps both modifiers, 0x800 + 0x400 + 0xDB = 0xCDB. With 0 as the first
  // argument the Ctrl bit goes, which leaves 0x8DB.
  EXPECT_EQ(0xCDB, kbdTranslateKey(1, &altBracket, -1));
  EXPECT_EQ(0x8DB, kbdTranslateKey(0, &altBracket, -1)) << "normalised to Alt+[";
}

// Alt held, numpad digits, Alt released: the prompts' reader types the character.
TEST_F(KeyTranslate, AltNumpadEntry) {
  // keyDown looks the scan code up from the virtual key; here it is replaced by that of the
  // physical numpad key, indexed by digit, so 8 gives 0x48.
  auto numpad = [](int digit) {
    static constexpr WORD kScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    INPUT_RECORD r = keyDown(WORD(VK_NUMPAD0 + digit), 0, A | N);
    r.Event.KeyEvent.wVirtualScanCode = kScan[digit];
    return r;
  };
  // The zeroed record leaves bKeyDown FALSE, which makes it a release. It carries no character
  // either, so the reader has to work the result out from the digits before it.
  INPUT_RECORD altUp{};
  altUp.EventType = KEY_EVENT;
  altUp.Event.KeyEvent.wVirtualKeyCode = VK_MENU;
  INPUT_RECORD plus = keyDown(VK_ADD, u'+', A | N);
  struct Case {
    const char* name;
    std::vector<INPUT_RECORD> records;
    KEYCODE code;
  } cases[] = {
      {"Alt 6 5: the code page's A", {numpad(6), numpad(5), altUp}, 0x41},
      {"Alt 0 2 3 3: U+00E9", {numpad(0), numpad(2), numpad(3), numpad(3), altUp}, 0xE9},
      {"Alt 1 3 0: code page 437's e acute", {numpad(1), numpad(3), numpad(0), altUp}, 0xE9},
      {"Alt + 2 0 A C: U+20AC",
       {plus, numpad(2), numpad(0), keyDown('A', u'a', A), keyDown('C', u'c', A), altUp},
       0x20AC},
      // Numpad 8 without NumLock: the Up key, scan code 0x48, not enhanced.
      {"Alt with numpad 8 first, NumLock off: Alt+Up", {keyDown(VK_UP, 0, A)}, 0x826},
  };
  for (const Case& c : cases) {
    // The whole sequence is queued before the single read. An empty queue afterwards shows that
    // the reader took the digits and the release as one key and left nothing for the next read.
    typeRecords(c.records);
    EXPECT_EQ(c.code, kbdGetKey(0, 0)) << c.name;
    EXPECT_EQ(0u, waitingEvents()) << c.name;
  }
}

}  // namespace
