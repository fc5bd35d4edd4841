/*
 * Feeds terminal byte sequences to InputDecoder and compares the console input records that come
 * out. Tables pair bytes with expected records; runCases sends each row through decode, which runs
 * the bytes once whole and once byte by byte, flushes what is pending and compares both runs as
 * text made by show. Tests about time, replies or key state drive a decoder directly: feed and
 * flushPending take the time as an argument, so nothing has to wait. A decoder also publishes key
 * state to a KeyboardState, either one given by the test or the one GetKeyState reads.
 */
#include "platform/keydecode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::string>;

// Records as text, so a failing case shows every field of what came and what was expected.
std::string keyText(bool isDown, unsigned vk, unsigned scan, unsigned ch, unsigned state) {
  // A plain 'a' becomes "down 41/1E 0061 0000": virtual key and scan code, then the character,
  // then the control key state, all in hex.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %02X/%02X %04X %04X", isDown ? "down" : "up", vk, scan, ch, state);
  return buf;
}

std::string mouse(int x, int y, unsigned buttons, unsigned state, unsigned flags) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "mouse %d,%d b=%08X s=%04X f=%X", x, y, buttons, state, flags);
  return buf;
}

std::string show(const INPUT_RECORD& r) {
  char buf[96];
  // Event is a union, so EventType decides which member may be read.
  switch (r.EventType) {
    case KEY_EVENT: {
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      return keyText(k.bKeyDown, k.wVirtualKeyCode, k.wVirtualScanCode, k.uChar.UnicodeChar, k.dwControlKeyState);
    }
    case MOUSE_EVENT: {
      const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
      return mouse(m.dwMousePosition.X, m.dwMousePosition.Y, m.dwButtonState, m.dwControlKeyState,
                       m.dwEventFlags);
    }
    case FOCUS_EVENT: std::snprintf(buf, sizeof buf, "focus %d", r.Event.FocusEvent.bSetFocus); break;
    case MENU_EVENT: std::snprintf(buf, sizeof buf, "menu %08X", r.Event.MenuEvent.dwCommandId); break;
    case WINDOW_BUFFER_SIZE_EVENT:
      std::snprintf(buf, sizeof buf, "size %d,%d", r.Event.WindowBufferSizeEvent.dwSize.X,
                    r.Event.WindowBufferSizeEvent.dwSize.Y);
      break;
    default: std::snprintf(buf, sizeof buf, "event %d", r.EventType);
  }
  return buf;
}

Records show(const std::vector<INPUT_RECORD>& records) {
  Records shown;
  for (const INPUT_RECORD& r : records) shown.push_back(show(r));
  return shown;
}

std::string down(int vk, int scan, int ch, int state) { return keyText(true, vk, scan, ch, state); }
std::string up(int vk, int scan, int ch, int state) { return keyText(false, vk, scan, ch, state); }

// A character that no US key types comes as virtual key E7 with scan code 0. One beyond 16 bits
// needs two such records.
std::string text(int ch) { return down(0xE7, 0, ch, 0); }
// Pasted characters have neither a virtual key nor a scan code, which tells them from typed ones.
// Line ends in a paste are the exception: they come as the full Enter key.
std::string pasted(int ch) { return down(0, 0, ch, 0); }
const std::string kPasteBegin = "menu 51505342";
const std::string kPasteEnd = "menu 51505345";

// Decodes at one instant, then lets every timer run out. Feeding the same bytes one at a time
// must give the same records.
Records decode(std::string_view bytes, unsigned kittyFlags = 0) {
  // Both decoders publish to this local table, which keeps the cases away from the process-wide
  // key state.
  KeyboardState keys;
  std::vector<INPUT_RECORD> whole, single;
  InputDecoder a(&keys);
  a.setKittyFlags(kittyFlags);
  a.feed(bytes, 0, whole);
  a.flushPending(5000, whole);
  InputDecoder b(&keys);
  b.setKittyFlags(kittyFlags);
  // The view covers only the loop's own char and dies with the iteration, so this run also demands
  // that the decoder keeps its own copy of an unfinished sequence.
  for (char c : bytes) b.feed(std::string_view(&c, 1), 0, single);
  b.flushPending(5000, single);
  EXPECT_EQ(show(whole), show(single)) << "split input decodes differently";
  return show(whole);
}

struct Case {
  const char* what;
  // Only a view: longer input built at run time must outlive the case, and a NUL byte needs an
  // explicit length, as in the Ctrl+Space row.
  std::string_view bytes;
  Records want;
};

void runCases(const std::vector<Case>& cases, unsigned kittyFlags = 0) {
  for (const Case& c : cases) EXPECT_EQ(c.want, decode(c.bytes, kittyFlags)) << c.what;
}

// Bits of dwControlKeyState as the console API defines them: Shift, left Ctrl, left Alt, enhanced
// key, right Ctrl, right Alt, Num Lock, Caps Lock. A modifier field does not name a side, so Ctrl
// and Alt are reported as the left ones unless a right modifier key was seen going down.
constexpr int S = 0x10, C = 0x08, A = 0x02, E = 0x100, RC = 0x04, RA = 0x01, NUM = 0x20, CAPS = 0x80;

// Several terminals spell the same key differently, and every spelling must give the same record.
// These encodings carry no releases, so only key downs are expected. Cursor and editing keys have
// the enhanced bit, which marks the grey keys; keypad 5 does not.
TEST(KeyDecode, LegacyFunctionAndCursorKeys) {
  // The modifier parameter is one more than a bit mask of Shift 1, Alt 2, Ctrl 4 and Meta 8. In
  // "24;8~" 8 - 1 = 7 gives all of Shift, Alt and Ctrl; in "1;9A" 9 - 1 = 8 is Meta, which is
  // reported as Alt.
  runCases({
      {"xterm F1", "\x1bOP", {down(0x70, 0x3B, 0, 0)}},
      {"xterm Shift+F1", "\x1b[1;2P", {down(0x70, 0x3B, 0, S)}},
      {"xterm Ctrl+F2", "\x1b[1;5Q", {down(0x71, 0x3C, 0, C)}},
      {"xterm Alt+F3", "\x1b[1;3R", {down(0x72, 0x3D, 0, A)}},
      {"xterm F4", "\x1bOS", {down(0x73, 0x3E, 0, 0)}},
      {"F1-F4 as CSI 11~-14~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
       {down(0x70, 0x3B, 0, 0), down(0x71, 0x3C, 0, 0), down(0x72, 0x3D, 0, 0), down(0x73, 0x3E, 0, 0)}},
      {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {down(0x74, 0x3F, 0, 0), down(0x75, 0x40, 0, 0), down(0x76, 0x41, 0, 0), down(0x77, 0x42, 0, 0),
        down(0x78, 0x43, 0, 0), down(0x79, 0x44, 0, 0), down(0x7A, 0x57, 0, 0), down(0x7B, 0x58, 0, 0)}},
      {"Shift+F5", "\x1b[15;2~", {down(0x74, 0x3F, 0, S)}},
      {"Ctrl+Alt+Shift+F12", "\x1b[24;8~", {down(0x7B, 0x58, 0, S | C | A)}},
      {"xterm Meta counts as Alt", "\x1b[1;9A", {down(0x26, 0x48, 0, A | E)}},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D",
       {down(0x26, 0x48, 0, E), down(0x28, 0x50, 0, E), down(0x27, 0x4D, 0, E), down(0x25, 0x4B, 0, E)}},
      {"arrows SS3", "\x1bOA\x1bOD", {down(0x26, 0x48, 0, E), down(0x25, 0x4B, 0, E)}},
      {"Ctrl+Up", "\x1b[1;5A", {down(0x26, 0x48, 0, C | E)}},
      {"Shift+Alt+Down", "\x1b[1;4B", {down(0x28, 0x50, 0, S | A | E)}},
      {"Ctrl+Shift+Left", "\x1b[1;6D", {down(0x25, 0x4B, 0, S | C | E)}},
      {"Home/End CSI", "\x1b[H\x1b[F", {down(0x24, 0x47, 0, E), down(0x23, 0x4F, 0, E)}},
      {"Home/End SS3", "\x1bOH\x1bOF", {down(0x24, 0x47, 0, E), down(0x23, 0x4F, 0, E)}},
      {"Home/End tmux", "\x1b[1~\x1b[4~", {down(0x24, 0x47, 0, E), down(0x23, 0x4F, 0, E)}},
      {"Home/End rxvt", "\x1b[7~\x1b[8~", {down(0x24, 0x47, 0, E), down(0x23, 0x4F, 0, E)}},
      {"Shift+Home", "\x1b[1;2H", {down(0x24, 0x47, 0, S | E)}},
      {"Insert, Delete", "\x1b[2~\x1b[3~", {down(0x2D, 0x52, 0, E), down(0x2E, 0x53, 0, E)}},
      {"Shift+Insert, Ctrl+Delete", "\x1b[2;2~\x1b[3;5~", {down(0x2D, 0x52, 0, S | E), down(0x2E, 0x53, 0, C | E)}},
      {"PgUp, Alt+PgDn", "\x1b[5~\x1b[6;3~", {down(0x21, 0x49, 0, E), down(0x22, 0x51, 0, A | E)}},
      {"Shift+Tab", "\x1b[Z", {down(0x09, 0x0F, 0x09, S)}},
      {"keypad 5", "\x1b[E\x1bOE\x1b[G", {down(0x0C, 0x4C, 0, 0), down(0x0C, 0x4C, 0, 0), down(0x0C, 0x4C, 0, 0)}},
      {"old SS3 modifier form", "\x1bO2P", {down(0x70, 0x3B, 0, S)}},
      {"Linux console F1, F5", "\x1b[[A\x1b[[E", {down(0x70, 0x3B, 0, 0), down(0x74, 0x3F, 0, 0)}},
      {"Linux console Shift+F1, Shift+F8", "\x1b[25~\x1b[34~", {down(0x70, 0x3B, 0, S), down(0x77, 0x42, 0, S)}},
      {"rxvt Shift+Up, Ctrl+Left", "\x1b[a\x1bOd", {down(0x26, 0x48, 0, S | E), down(0x25, 0x4B, 0, C | E)}},
      {"rxvt Shift+Ins, Ctrl+Del, Ctrl+Shift+PgUp", "\x1b[2$\x1b[3^\x1b[5@",
       {down(0x2D, 0x52, 0, S | E), down(0x2E, 0x53, 0, C | E), down(0x21, 0x49, 0, S | C | E)}},
  });
}

// A control byte plus 0x40 names its letter: 0x01 gives key 0x41 with Ctrl. Some bytes are claimed
// by other keys first: 0x09 is Tab and 0x0D Enter, 0x0A is Ctrl+Enter, and 0x7F is Backspace while
// 0x08 is Ctrl+Backspace, whose record in turn carries the character 0x7F.
TEST(KeyDecode, ControlBytesAndText) {
  // Printable ASCII is mapped back to the US key that types it, so 'Z' and '!' gain a Shift the
  // terminal never sent. The emoji is U+1F600: less 0x10000 leaves 0xF600, whose upper ten bits
  // 0x3D give D83D and lower ten bits 0x200 give DE00. ESC before a key adds Alt; ESC ], ESC P and
  // ESC _ could also open a reply string, and count as Alt keys here because no reply is expected.
  runCases({
      {"Ctrl+A, Ctrl+Z", "\x01\x1a", {down(0x41, 0x1E, 0x01, C), down(0x5A, 0x2C, 0x1A, C)}},
      {"Ctrl+Space", std::string_view("\0", 1), {down(0x20, 0x39, 0x20, C)}},
      {"Backspace 0x7F", "\x7f", {down(0x08, 0x0E, 0x08, 0)}},
      {"Ctrl+Backspace 0x08", "\x08", {down(0x08, 0x0E, 0x7F, C)}},
      {"Tab, Enter", "\t\r", {down(0x09, 0x0F, 0x09, 0), down(0x0D, 0x1C, 0x0D, 0)}},
      {"Ctrl+J and tmux keypad Enter", "\n", {down(0x0D, 0x1C, 0x0A, C)}},
      {"Ctrl+\\ ] ^ _", "\x1c\x1d\x1e\x1f",
       {down(0xDC, 0x2B, 0x1C, C), down(0xDD, 0x1B, 0x1D, C), down(0x36, 0x07, 0x1E, S | C),
        down(0xBD, 0x0C, 0x1F, S | C)}},
      {"letters", "aZ", {down(0x41, 0x1E, 'a', 0), down(0x5A, 0x2C, 'Z', S)}},
      {"digits and punctuation", "5;=,-./`[\\]' ",
       {down(0x35, 0x06, '5', 0), down(0xBA, 0x27, ';', 0), down(0xBB, 0x0D, '=', 0), down(0xBC, 0x33, ',', 0),
        down(0xBD, 0x0C, '-', 0), down(0xBE, 0x34, '.', 0), down(0xBF, 0x35, '/', 0), down(0xC0, 0x29, '`', 0),
        down(0xDB, 0x1A, '[', 0), down(0xDC, 0x2B, '\\', 0), down(0xDD, 0x1B, ']', 0), down(0xDE, 0x28, '\'', 0),
        down(0x20, 0x39, ' ', 0)}},
      {"shifted symbols", "!@:+<_>?~{|}\"",
       {down(0x31, 0x02, '!', S), down(0x32, 0x03, '@', S), down(0xBA, 0x27, ':', S), down(0xBB, 0x0D, '+', S),
        down(0xBC, 0x33, '<', S), down(0xBD, 0x0C, '_', S), down(0xBE, 0x34, '>', S), down(0xBF, 0x35, '?', S),
        down(0xC0, 0x29, '~', S), down(0xDB, 0x1A, '{', S), down(0xDC, 0x2B, '|', S), down(0xDD, 0x1B, '}', S),
        down(0xDE, 0x28, '"', S)}},
      {"text no US key types", "\xc3\xa9\xc3\x9f\xd0\xb6\xe4\xb8\xad",
       {text(0xE9), text(0xDF), text(0x436), text(0x4E2D)}},
      {"emoji as a surrogate pair", "\xf0\x9f\x98\x80", {text(0xD83D), text(0xDE00)}},
      {"Alt+x, Alt+X", "\x1bx\x1bX", {down(0x58, 0x2D, 'x', A), down(0x58, 0x2D, 'X', S | A)}},
      {"Alt+Enter, Alt+Backspace", "\x1b\r\x1b\x7f", {down(0x0D, 0x1C, 0x0D, A), down(0x08, 0x0E, 0x08, A)}},
      {"Ctrl+Alt+A has no character", "\x1b\x01", {down(0x41, 0x1E, 0, C | A)}},
      {"Alt+e-acute", "\x1b\xc3\xa9", {down(0xE7, 0, 0xE9, A)}},
      {"Alt+], Alt+P, Alt+_ while no reply is expected", "\x1b]\x1bP\x1b_",
       {down(0xDD, 0x1B, ']', A), down(0x50, 0x19, 'P', S | A), down(0xBD, 0x0C, '_', S | A)}},
  });
}

TEST(KeyDecode, ModifyOtherKeys) {
  runCases({
      {"xterm Ctrl+i", "\x1b[27;5;105~", {down(0x49, 0x17, 0x09, C)}},
      {"xterm Shift+Enter", "\x1b[27;2;13~", {down(0x0D, 0x1C, 0x0D, S)}},
      {"xterm Ctrl+Enter", "\x1b[27;5;13~", {down(0x0D, 0x1C, 0x0A, C)}},
      {"xterm Ctrl+Tab", "\x1b[27;5;9~", {down(0x09, 0x0F, 0, C)}},
      {"xterm Ctrl+1", "\x1b[27;5;49~", {down(0x31, 0x02, 0, C)}},
      {"xterm Ctrl+Shift+A", "\x1b[27;6;65~", {down(0x41, 0x1E, 0x01, S | C)}},
      {"tmux Ctrl+Shift+A", "\x1b[65;6u", {down(0x41, 0x1E, 0x01, S | C)}},
      {"Ctrl+Shift+a as kitty sends it", "\x1b[97;6u", {down(0x41, 0x1E, 0x01, S | C)}},
      {"Ctrl+! takes Shift from the symbol", "\x1b[27;5;33~", {down(0x31, 0x02, 0, S | C)}},
      {"Ctrl+e-acute", "\x1b[27;5;233~", {down(0xE7, 0, 0xE9, C)}},
      {"Ctrl+Backspace", "\x1b[27;5;127~", {down(0x08, 0x0E, 0x7F, C)}},
  });
}

// The modifier field has more bits than the legacy one: less 1, 8 is Super, 32 Meta, 64 Caps Lock
// and 128 Num Lock. The same bytes "1;9A" therefore mean Alt+Up in legacy input but plain Up here,
// which is why the cases run with the kitty flags set. After a colon comes the event type: 1
// press, 2 repeat, 3 release. A repeat is simply another key down.
TEST(KeyDecode, KittyKeys) {
  // The first field is key:shifted:base and the third is the text. In "1092::97;1;1092u" the base
  // key 97 gives the virtual key of A while the character stays 0x444; without a base key no US
  // key is known and the E7 record is used. Text of several code points does not fit one record,
  // so 101:769 becomes two text records.
  runCases(
      {
          {"a, plain and with text", "\x1b[97u\x1b[97;;97u", {down(0x41, 0x1E, 'a', 0), down(0x41, 0x1E, 'a', 0)}},
          {"press, repeat, release", "\x1b[97;1:1u\x1b[97;1:2u\x1b[97;1:3u",
           {down(0x41, 0x1E, 'a', 0), down(0x41, 0x1E, 'a', 0), up(0x41, 0x1E, 'a', 0)}},
          {"Ctrl+a", "\x1b[97;5u", {down(0x41, 0x1E, 0x01, C)}},
          {"Alt+a, Meta+a", "\x1b[97;3u\x1b[97;33u", {down(0x41, 0x1E, 'a', A), down(0x41, 0x1E, 'a', A)}},
          {"Ctrl+Shift+a with the shifted key", "\x1b[97:65;6u", {down(0x41, 0x1E, 0x01, S | C)}},
          {"Shift+1 with the shifted key", "\x1b[49:33;2u", {down(0x31, 0x02, '!', S)}},
          {"Caps Lock", "\x1b[97;65u", {down(0x41, 0x1E, 'A', CAPS)}},
          {"Esc, Enter, Shift+Enter, Backspace, Ctrl+Tab", "\x1b[27u\x1b[13u\x1b[13;2u\x1b[127u\x1b[9;5u",
           {down(0x1B, 0x01, 0x1B, 0), down(0x0D, 0x1C, 0x0D, 0), down(0x0D, 0x1C, 0x0D, S),
            down(0x08, 0x0E, 0x08, 0), down(0x09, 0x0F, 0, C)}},
          {"F1, F3 old and new, F4", "\x1b[P\x1b[R\x1b[13~\x1b[S",
           {down(0x70, 0x3B, 0, 0), down(0x72, 0x3D, 0, 0), down(0x72, 0x3D, 0, 0), down(0x73, 0x3E, 0, 0)}},
          {"Ctrl+F3 old form", "\x1b[1;5R", {down(0x72, 0x3D, 0, C)}},
          {"Super is ignored in the modifier field", "\x1b[1;9A", {down(0x26, 0x48, 0, E)}},
          {"release of Up", "\x1b[A\x1b[1;1:3A", {down(0x26, 0x48, 0, E), up(0x26, 0x48, 0, E)}},
          {"keypad 0 with NumLock", "\x1b[57399;129u", {down(0x60, 0x52, '0', NUM)}},
          {"keypad Enter, divide, multiply", "\x1b[57414u\x1b[57410u\x1b[57411u",
           {down(0x0D, 0x1C, 0x0D, E), down(0x6F, 0x35, '/', E), down(0x6A, 0x37, '*', 0)}},
          {"keypad arrows are not grey keys", "\x1b[57419u\x1b[57417u\x1b[57426u",
           {down(0x26, 0x48, 0, 0), down(0x25, 0x4B, 0, 0), down(0x2E, 0x53, 0, 0)}},
          {"keypad begin", "\x1b[57427u", {down(0x0C, 0x4C, 0, 0)}},
          {"F13, F24", "\x1b[57376u\x1b[57387u", {down(0x7C, 0x64, 0, 0), down(0x87, 0x76, 0, 0)}},
          {"lock keys, menu", "\x1b[57358u\x1b[57360u\x1b[57363u",
           {down(0x14, 0x3A, 0, 0), down(0x90, 0x45, 0, E), down(0x5D, 0x5D, 0, E)}},
          {"Super key", "\x1b[57444;9u", {down(0x5B, 0x5B, 0, E)}},
          {"Hyper, Meta, AltGr and media keys give nothing", "\x1b[57445u\x1b[57446u\x1b[57453u\x1b[57428u", {}},
          {"another layout: the text, the base key's VK", "\x1b[1092::97;1;1092u", {down(0x41, 0x1E, 0x444, 0)}},
          {"another layout: Ctrl by the base key", "\x1b[1092::97;5u", {down(0x41, 0x1E, 0x01, C)}},
          {"another layout without the base key", "\x1b[1092u", {down(0xE7, 0, 0x444, 0)}},
          {"text of several code points", "\x1b[97;;101:769u", {text(0x65), text(0x301)}},
      },
      kKittyAllFlags);
}

// A release carries the state after the key went up, so a lone Shift ends with 0, but Shift stays
// set while the other side is still down. The decoder has to remember which sides were pressed:
// the field of "97;5u" says only Ctrl, and the record has the right Ctrl bit because 57448 came
// before it. Right Ctrl and right Alt also have the enhanced bit; right Shift differs from left by
// its scan code alone.
TEST(KeyDecode, KittyModifierKeysAlone) {
  runCases(
      {
          {"left Shift", "\x1b[57441;2u\x1b[57441;1:3u", {down(0x10, 0x2A, 0, S), up(0x10, 0x2A, 0, 0)}},
          {"right Shift", "\x1b[57447;2u\x1b[57447;1:3u", {down(0x10, 0x36, 0, S), up(0x10, 0x36, 0, 0)}},
          {"left and right Ctrl", "\x1b[57442;5u\x1b[57448;5u",
           {down(0x11, 0x1D, 0, C), down(0x11, 0x1D, 0, C | RC | E)}},
          {"left and right Alt", "\x1b[57443;3u\x1b[57449;3u",
           {down(0x12, 0x38, 0, A), down(0x12, 0x38, 0, A | RA | E)}},
          {"a release of one side while the other is held keeps the bit",
           "\x1b[57441;2u\x1b[57447;2u\x1b[57441;2:3u\x1b[57447;1:3u",
           {down(0x10, 0x2A, 0, S), down(0x10, 0x36, 0, S), up(0x10, 0x2A, 0, S), up(0x10, 0x36, 0, 0)}},
          {"a key with right Ctrl held", "\x1b[57448;5u\x1b[97;5u\x1b[97;5:3u\x1b[57448;1:3u",
           {down(0x11, 0x1D, 0, RC | E), down(0x41, 0x1E, 0x01, RC), up(0x41, 0x1E, 0x01, RC),
            up(0x11, 0x1D, 0, E)}},
      },
      kKittyAllFlags);
  // Without release events a modifier pressed alone would never be let go: it is not reported.
  EXPECT_EQ(Records{}, decode("\x1b[57442;5u", kKittyDisambiguate | kKittyAllKeysAsEscapes));
}

// With release events a key counts as held from its press to its release. VK_CONTROL is held when
// either side is, so it is checked together with the two sided codes.
TEST(KeyDecode, KeyStateFollowsKittyEvents) {
  KeyboardState keys;
  InputDecoder d(&keys);
  d.setKittyFlags(kKittyAllFlags);
  std::vector<INPUT_RECORD> out;
  d.feed("\x1b[57448;5u\x1b[1;5A", 0, out);
  EXPECT_TRUE(keys.held(VK_CONTROL));
  EXPECT_TRUE(keys.held(VK_RCONTROL));
  EXPECT_FALSE(keys.held(VK_LCONTROL));
  EXPECT_TRUE(keys.held(VK_UP));
  d.feed("\x1b[1;5:3A", 0, out);
  EXPECT_FALSE(keys.held(VK_UP));
  EXPECT_TRUE(keys.held(VK_CONTROL));
  // 65 - 1 = 64 is the Caps Lock bit alone. Ctrl is dropped though its release never came, so a
  // missed release cannot leave it stuck.
  d.feed("\x1b[97;65u", 0, out);  // Caps Lock on, Ctrl let go meanwhile
  EXPECT_TRUE(keys.toggled(VK_CAPITAL));
  EXPECT_FALSE(keys.toggled(VK_NUMLOCK));
  EXPECT_FALSE(keys.held(VK_CONTROL)) << "the modifier field says Ctrl is up";
}

// No release will arrive, so each key replaces the modifier state with its own: Ctrl+A sets Ctrl,
// Shift+Up clears it and sets Shift, and a plain 'a' clears Shift. Up itself is not recorded as
// held, since nothing would ever let it go.
TEST(KeyDecode, KeyStateWithoutReleasesIsTheLastKeysModifiers) {
  KeyboardState keys;
  InputDecoder d(&keys);
  std::vector<INPUT_RECORD> out;
  d.feed("\x01", 0, out);
  EXPECT_TRUE(keys.held(VK_CONTROL));
  EXPECT_TRUE(keys.held(VK_LCONTROL));
  d.feed("\x1b[1;2A", 0, out);
  EXPECT_FALSE(keys.held(VK_CONTROL));
  EXPECT_TRUE(keys.held(VK_SHIFT));
  EXPECT_FALSE(keys.held(VK_UP)) << "without releases no key counts as held";
  d.feed("a", 0, out);
  EXPECT_FALSE(keys.held(VK_SHIFT));
}

TEST(KeyDecode, GetKeyStateReadsTheDecodersState) {
  InputDecoder d;  // publishes to the table GetKeyState reads
  d.setKittyFlags(kKittyAllFlags);
  std::vector<INPUT_RECORD> out;
  // The last field is 130 - 1 = 129, which is Num Lock 128 plus Shift 1. Shift thus stays held
  // while Num Lock is toggled on.
  d.feed("\x1b[57441;2u\x1b[1;2B\x1b[97;130u", 0, out);
  EXPECT_NE(0, GetKeyState(VK_SHIFT) & 0x8000);
  EXPECT_NE(0, GetAsyncKeyState(VK_DOWN) & 0x8000);
  EXPECT_EQ(1, GetKeyState(VK_NUMLOCK) & 1);
  d.feed("\x1b[O", 0, out);
  EXPECT_EQ(0, GetKeyState(VK_SHIFT) & 0x8000);
  EXPECT_EQ(0, GetAsyncKeyState(VK_DOWN));
  // The table is shared by the whole process; whatever is left in it would reach tests that run
  // later.
  keyboardState().clear();
}

// Keys let go after the focus has gone send nothing here, so the decoder makes up their releases.
// The order matters to the reader of the records: Up goes first, still with Ctrl in its state,
// then Ctrl with state 0, and the focus record last.
TEST(KeyDecode, FocusLostReleasesHeldKeys) {
  runCases(
      {
          {"Ctrl and Up held", "\x1b[57442;5u\x1b[1;5A\x1b[O",
           {down(0x11, 0x1D, 0, C), down(0x26, 0x48, 0, C | E), up(0x26, 0x48, 0, C | E), up(0x11, 0x1D, 0, 0),
            "focus 0"}},
          {"focus in", "\x1b[I", {"focus 1"}},
      },
      kKittyAllFlags);
  EXPECT_EQ((Records{down(0x41, 0x1E, 0x01, C), "focus 0", "focus 1"}), decode("\x01\x1b[O\x1b[I"))
      << "without release events nothing counts as held";
}

// Reports count cells from 1, records from 0. The button number holds flags: 32 is motion, 64 the
// wheel, and 4, 8 and 16 are Shift, Alt and Ctrl, so 28 is a left press with all three. Button 1
// is the middle one but has the console bit 4, and 2 is the right one with bit 2.
TEST(KeyDecode, Mouse) {
  // A report names one button while a record lists all that are down, so the decoder keeps them
  // between reports: right then middle gives 2, then 6, and 4 once right is let go. The wheel step
  // is the signed high word: 0x0078 is 120, 0xFF88 is -120. In the old encoding each byte is its
  // value plus 32, so '"' is row 2, and '#' is 3, a release that names no button.
  runCases({
      {"left press, drag, release", "\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<0;11;5m",
       {mouse(9, 4, 1, 0, 0), mouse(10, 4, 1, 0, MOUSE_MOVED), mouse(10, 4, 0, 0, 0)}},
      {"middle and right held together", "\x1b[<2;1;1M\x1b[<1;1;2M\x1b[<2;1;2m",
       {mouse(0, 0, 2, 0, 0), mouse(0, 1, 6, 0, 0), mouse(0, 1, 4, 0, 0)}},
      {"wheel up, down, left, right", "\x1b[<64;3;4M\x1b[<65;3;4M\x1b[<66;3;4M\x1b[<67;3;4M",
       {mouse(2, 3, 0x00780000, 0, MOUSE_WHEELED), mouse(2, 3, 0xFF880000, 0, MOUSE_WHEELED),
        mouse(2, 3, 0xFF880000, 0, MOUSE_HWHEELED), mouse(2, 3, 0x00780000, 0, MOUSE_HWHEELED)}},
      {"modifiers", "\x1b[<28;1;1M", {mouse(0, 0, 1, S | A | C, 0)}},
      {"old X10 encoding", "\x1b[M !\"\x1b[M#!\"", {mouse(0, 1, 1, 0, 0), mouse(0, 1, 0, 0, 0)}},
      {"position 0 is malformed", "\x1b[<0;0;1Ma", {down(0x41, 0x1E, 'a', 0)}},
      {"buttons 8 and up are not console buttons", "\x1b[<128;1;1M", {}},
  });
}

// In the first run the press at 300 ms is a double click, but the one at 400 is not, though it
// follows sooner: a double click uses up its pair. The other runs each break one condition: 501 ms
// is too late, the next column is another place, and button 2 is another button.
TEST(KeyDecode, DoubleClickComesFromTiming) {
  struct Click {
    std::string_view bytes;
    uint64_t ms;
    int flags;
  };
  const std::vector<std::vector<Click>> runs = {
      {{"\x1b[<0;5;5M", 0, 0}, {"\x1b[<0;5;5m", 40, 0}, {"\x1b[<0;5;5M", 300, DOUBLE_CLICK},
       {"\x1b[<0;5;5m", 340, 0}, {"\x1b[<0;5;5M", 400, 0}},
      {{"\x1b[<0;5;5M", 0, 0}, {"\x1b[<0;5;5M", 501, 0}},
      {{"\x1b[<0;5;5M", 0, 0}, {"\x1b[<0;6;5M", 100, 0}},
      {{"\x1b[<0;5;5M", 0, 0}, {"\x1b[<2;5;5M", 100, 0}},
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    // A new decoder for each run, since the last press is remembered and would otherwise pair with
    // the first one of the next run.
    InputDecoder d;
    for (const Click& c : runs[i]) {
      std::vector<INPUT_RECORD> out;
      d.feed(c.bytes, c.ms, out);
      // Stops the test before out[0] is read from an empty vector.
      ASSERT_EQ(1u, out.size());
      EXPECT_EQ(static_cast<DWORD>(c.flags), out[0].Event.MouseEvent.dwEventFlags) << "run " << i << " at " << c.ms;
    }
  }
}

// Pasted text must not act as keys: ESC and Tab are dropped, so a pasted Up sequence leaves the
// plain characters [ and A. A CR LF pair is one Enter, and a LF on its own is another.
TEST(KeyDecode, BracketedPaste) {
  // Bytes that could begin the end marker are held back until they differ from it, and then come
  // out as text without their ESC. In the last case "ESC [ 2" is still held when the timer runs
  // out: its characters are delivered first and the paste is then closed, so a begin record gets
  // its end.
  runCases({
      {"text, line ends, controls dropped", "\x1b[200~ab\r\ncd\r\n\ne\xc3\xa9\t\x1b[A\x1b[201~q",
       {kPasteBegin, pasted('a'), pasted('b'), down(0x0D, 0x1C, 0x0D, 0), pasted('c'), pasted('d'),
        down(0x0D, 0x1C, 0x0D, 0), down(0x0D, 0x1C, 0x0D, 0), pasted('e'), pasted(0xE9), pasted('['), pasted('A'),
        kPasteEnd, down(0x51, 0x10, 'q', 0)}},
      {"something like the end marker is text", "\x1b[200~\x1b[20x\x1b[201\x1b[201~",
       {kPasteBegin, pasted('['), pasted('2'), pasted('0'), pasted('x'), pasted('['), pasted('2'), pasted('0'),
        pasted('1'), kPasteEnd}},
      {"non-BMP and broken UTF-8", "\x1b[200~\xf0\x9f\x98\x80\xe2\x82\x1b[201~",
       {kPasteBegin, pasted(0xD83D), pasted(0xDE00), pasted(0xFFFD), pasted(0xFFFD), kPasteEnd}},
      {"a paste never ended is closed by the timer", "\x1b[200~ab\x1b[2",
       {kPasteBegin, pasted('a'), pasted('b'), pasted('['), pasted('2'), kPasteEnd}},
  });
}

// A lone ESC byte is either the Esc key or the start of something longer, and only time can tell.
// The deadline counts from the time given to feed and is inclusive: one millisecond earlier
// nothing comes out, at the deadline Esc does, and then no deadline is left.
TEST(KeyDecode, EscTimer) {
  InputDecoder d;
  std::vector<INPUT_RECORD> out;
  d.feed("\x1b", 1000, out);
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(d.pendingDeadline());
  EXPECT_EQ(1000u + kEscTimeoutMs, *d.pendingDeadline());
  d.flushPending(1000 + kEscTimeoutMs - 1, out);
  EXPECT_TRUE(out.empty());
  d.flushPending(1000 + kEscTimeoutMs, out);
  EXPECT_EQ(Records{down(0x1B, 0x01, 0x1B, 0)}, show(out));
  EXPECT_FALSE(d.pendingDeadline());

  struct Timed {
    const char* what;
    // Bytes and the time they arrive. An empty feed only moves the clock, which lets a pending
    // sequence expire.
    std::vector<std::pair<std::string_view, uint64_t>> feeds;
    Records want;
  };
  // A key 20 ms after ESC still joins it and one at 31 ms does not. Once [ has followed in time,
  // that first limit no longer applies: A at 40 ms completes the Up key. For ESC ESC the first is
  // settled by the second, which itself stays pending, so one record is expected. A byte that
  // cannot continue ESC [ or ESC O, such as Enter or a blank, settles it at once without the
  // timer.
  const std::vector<Timed> cases = {
      {"x within the timer is Alt+x", {{"\x1b", 0}, {"x", 20}}, {down(0x58, 0x2D, 'x', A)}},
      {"x after the timer is Esc, x", {{"\x1b", 0}, {"x", 31}}, {down(0x1B, 0x01, 0x1B, 0), down(0x58, 0x2D, 'x', 0)}},
      {"a sequence split by a slow link", {{"\x1b", 0}, {"[", 20}, {"A", 40}}, {down(0x26, 0x48, 0, E)}},
      {"ESC ESC gives Esc at once", {{"\x1b\x1b", 0}}, {down(0x1B, 0x01, 0x1B, 0)}},
      {"ESC [ alone is Alt+[", {{"\x1b[", 0}, {"", 100}}, {down(0xDB, 0x1A, '[', A)}},
      {"ESC O alone is Alt+O", {{"\x1bO", 0}, {"", 100}}, {down(0x4F, 0x18, 'O', S | A)}},
      {"ESC [ and Enter is Alt+[, Enter", {{"\x1b[\r", 0}}, {down(0xDB, 0x1A, '[', A), down(0x0D, 0x1C, 0x0D, 0)}},
      {"ESC O and a blank is Alt+O, blank", {{"\x1bO ", 0}}, {down(0x4F, 0x18, 'O', S | A), down(0x20, 0x39, ' ', 0)}},
  };
  for (const Timed& c : cases) {
    InputDecoder t;
    std::vector<INPUT_RECORD> got;
    for (const auto& [bytes, ms] : c.feeds) t.feed(bytes, ms, got);
    EXPECT_EQ(c.want, show(got)) << c.what;
  }

  // With the default timer a gap of 31 ms is already too long, so 150 ms joins only because of the
  // longer setting.
  InputDecoder slow;
  slow.setEscTimeout(200);
  std::vector<INPUT_RECORD> got;
  slow.feed("\x1b", 0, got);
  slow.feed("x", 150, got);
  EXPECT_EQ(Records{down(0x58, 0x2D, 'x', A)}, show(got)) << "a longer timer for slow links";
}

TEST(KeyDecode, CapabilityRepliesNeverBecomeKeys) {
  InputDecoder d;
  // Turns ESC ] and ESC P from Alt keys into the start of reply strings; without it their contents
  // would come out as typed text.
  d.expectReplies(true);
  std::vector<INPUT_RECORD> out;
  d.feed("\x1b[?1u\x1b]4;1;rgb:cdcd/0000/0000\x1b\\\x1b]4;15;rgb:ff/f/ffff\x07\x1b[?2026;2$y"
         "\x1bP>|kitty(0.26.5)\x1b\\\x1b[>4;2m\x1b[?12;40R\x1b[>1;10;0c\x1b[?62;22c",
         0, out);
  // The message is evaluated only when the check fails, so [0] is not applied to an empty list.
  EXPECT_TRUE(out.empty()) << show(out)[0];
  // Taking the replies also empties the decoder's list, as the second call further down shows.
  std::vector<ProbeReply> replies = d.takeProbeReplies();
  ASSERT_EQ(9u, replies.size());
  auto expect = [&](size_t i, ProbeKind kind, std::vector<int> values, std::string text = {}) {
    EXPECT_EQ(static_cast<int>(kind), static_cast<int>(replies[i].kind)) << i;
    EXPECT_EQ(values, replies[i].values) << i;
    EXPECT_EQ(text, replies[i].text) << i;
  };
  expect(0, ProbeKind::KittyFlags, {1});
  expect(1, ProbeKind::Colour, {1, 0xCD, 0, 0});
  expect(2, ProbeKind::Colour, {15, 0xFF, 0xFF, 0xFF});
  expect(3, ProbeKind::ModeReport, {2026, 2});
  expect(4, ProbeKind::Version, {}, "kitty(0.26.5)");
  expect(5, ProbeKind::ModifyKeys, {4, 2});
  expect(6, ProbeKind::CursorPosition, {12, 40});
  expect(7, ProbeKind::Other, {}, "[>1;10;0c");
  expect(8, ProbeKind::DeviceAttributes, {62, 22});
  EXPECT_EQ(1u, d.kittyFlags()) << "the decoder runs in the granted mode";
  EXPECT_FALSE(d.expectingReplies()) << "DA1 ends the probe";
  EXPECT_TRUE(d.takeProbeReplies().empty());

  // No flush is needed: with no reply expected, ESC ] cannot grow into anything and is settled at
  // once.
  d.feed("\x1b]", 0, out);
  EXPECT_EQ(Records{down(0xDD, 0x1B, ']', A)}, show(out)) << "after the probe ESC ] is a key again";

  // This decoder was never told to expect replies. "12;40R" is taken as a cursor position, while
  // "1;3R" in the legacy table is Alt+F3: the same final byte serves both, and the first parameter
  // differs.
  InputDecoder late;
  out.clear();
  late.feed("\x1b[?1;2c\x1b[12;40Rz", 0, out);
  EXPECT_EQ(Records{down(0x5A, 0x2C, 'z', 0)}, show(out)) << "late replies are still recognised";
  EXPECT_EQ(2u, late.takeProbeReplies().size());
}

// A sequence that is complete but unknown or malformed is swallowed through its final byte, and
// the key after it survives. One cut short by ESC, a control byte or a non-ASCII byte is dropped,
// and that byte is decoded afresh. Invalid UTF-8 gives one U+FFFD for each bad byte, so the
// encoded surrogate gives three.
TEST(KeyDecode, BadInputLosesNoKeys) {
  // Must outlive the table below, which holds only a view of it. The sequence is too long to keep,
  // yet its digits and the final A must still be skipped without becoming keys; only b remains.
  std::string longCsi = "\x1b[" + std::string(5000, '1') + "Ab";
  runCases({
      {"unknown CSI", "\x1b[99999z\x1b[5;5Yab", {down(0x41, 0x1E, 'a', 0), down(0x42, 0x30, 'b', 0)}},
      {"malformed parameters", "\x1b[1;<Ac", {down(0x43, 0x2E, 'c', 0)}},
      {"unknown SS3", "\x1bOzc", {down(0x43, 0x2E, 'c', 0)}},
      {"unknown kitty code", "\x1b[57999uc", {down(0x43, 0x2E, 'c', 0)}},
      {"truncated CSI before a sequence", "\x1b[1;\x1b[A", {down(0x26, 0x48, 0, E)}},
      {"truncated CSI before Enter", "\x1b[1;5\r", {down(0x0D, 0x1C, 0x0D, 0)}},
      {"truncated CSI before text", "\x1b[1\xc3\xa9", {text(0xE9)}},
      {"truncated SS3 before a key", "\x1bO5\x7f", {down(0x08, 0x0E, 0x08, 0)}},
      {"truncated mouse report", "\x1b[M!\r", {down(0x0D, 0x1C, 0x0D, 0)}},
      {"overlong CSI", longCsi, {down(0x42, 0x30, 'b', 0)}},
      {"lone continuation byte", "\x80x", {text(0xFFFD), down(0x58, 0x2D, 'x', 0)}},
      {"invalid bytes one by one", "\xff\xc0\xaf", {text(0xFFFD), text(0xFFFD), text(0xFFFD)}},
      {"truncated character", "\xe2\x82x", {text(0xFFFD), text(0xFFFD), down(0x58, 0x2D, 'x', 0)}},
      {"surrogate code point", "\xed\xa0\x80", {text(0xFFFD), text(0xFFFD), text(0xFFFD)}},
      {"unfinished character at the end", "\xe4\xb8", {text(0xFFFD), text(0xFFFD)}},
      {"unfinished character before a sequence", "\xe4\x1b[A", {text(0xFFFD), down(0x26, 0x48, 0, E)}},
      {"a 201 outside a paste", "\x1b[201~x", {down(0x58, 0x2D, 'x', 0)}},
  });

  InputDecoder d;
  std::vector<INPUT_RECORD> out;
  d.feed("\x1b[1;5", 0, out);
  ASSERT_TRUE(d.pendingDeadline());
  EXPECT_EQ(kSequenceTimeoutMs, *d.pendingDeadline());
  // The expired sequence has to be dropped before the new byte is looked at; otherwise 'a' would
  // be taken as its final byte and lost.
  d.feed("a", kSequenceTimeoutMs + 10, out);
  EXPECT_EQ(Records{down(0x41, 0x1E, 'a', 0)}, show(out)) << "an unfinished sequence is abandoned";

  InputDecoder strings;
  strings.expectReplies(true);
  out.clear();
  // The reply is far too long to be stored, but it is still skipped up to its BEL, so none of the
  // x characters turns into a key press.
  strings.feed("\x1b]4;1;" + std::string(kSequenceTimeoutMs * 2000, 'x') + "\x07q", 0, out);
  EXPECT_EQ(Records{down(0x51, 0x10, 'q', 0)}, show(out));
  EXPECT_TRUE(strings.takeProbeReplies().empty()) << "an overlong reply is dropped";
  // The ESC that breaks off the string also starts a sequence of its own, here Down. The output
  // was not cleared, so the q from the feed before is expected first.
  strings.feed("\x1b]4;1;rgb:00/00/00\x1b[Bq", 0, out);
  EXPECT_EQ((Records{down(0x51, 0x10, 'q', 0), down(0x28, 0x50, 0, E), down(0x51, 0x10, 'q', 0)}), show(out))
      << "ESC inside a string ends it";
}

TEST(KeyDecode, WindowSizeRecord) {
  // The width comes first and lands in X, the height in Y.
  EXPECT_EQ("size 120,40", show(inputWindowSizeRecord(120, 40)));
}

}  // namespace
