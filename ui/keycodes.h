// The key codes of QDR64 by name, built from the one key-code scheme (KEYCODE) every part of the
// program receives. The option editor keeps its own key codes.
//
// KEYCODE: 0 no key; a character key is its UTF-16 code; a key without a character alone is
// KEY_SPECIAL + its virtual-key code; with modifiers KEY_SHIFT, KEY_CTRL and KEY_ALT (summed)
// replace KEY_SPECIAL, except that Shift on an enhanced key (the grey cursor block) keeps it
// (Shift+Up 0x326, Shift+numpad Left 0x225); letters and digits with Ctrl or Alt are coded by their
// virtual key, which is the upper-case letter or the digit (Ctrl+A 0x441); KEY_PSEUDO and up are
// commands put into the key stream by macros, the mouse and the program; KEY_STOP ends a macro text.
#pragma once

#include <cstdint>

#include "platform/keylayout.h"

using KEYCODE = int32_t;

// ---- The scheme ----

constexpr KEYCODE KEY_SPECIAL = 0x100;
constexpr KEYCODE KEY_SHIFT = 0x200;
constexpr KEYCODE KEY_CTRL = 0x400;
constexpr KEYCODE KEY_ALT = 0x800;
constexpr KEYCODE KEY_PSEUDO = 0x1000;
constexpr KEYCODE KEY_STOP = -1;
// The modifier part of a key code (0 for characters and KEY_SPECIAL keys without modifiers).
constexpr KEYCODE KEY_MODIFIERS = KEY_SHIFT | KEY_CTRL | KEY_ALT;

// A key without a character, alone.
constexpr KEYCODE keyAlone(BYTE vk) { return KEY_SPECIAL + vk; }
// Shift on an enhanced key (the grey cursor block) keeps KEY_SPECIAL.
constexpr KEYCODE keyShift(BYTE vk) { return KEY_SPECIAL + KEY_SHIFT + vk; }
// Shift on a key of the numeric pad or a function key.
constexpr KEYCODE keyShiftPad(BYTE vk) { return KEY_SHIFT + vk; }
constexpr KEYCODE keyCtrl(BYTE vk) { return KEY_CTRL + vk; }
constexpr KEYCODE keyAlt(BYTE vk) { return KEY_ALT + vk; }
constexpr KEYCODE keyCtrlShift(BYTE vk) { return KEY_CTRL + KEY_SHIFT + vk; }
constexpr KEYCODE keyCtrlAlt(BYTE vk) { return KEY_CTRL + KEY_ALT + vk; }
// Function key n (1 to 12), alone and with one modifier.
constexpr KEYCODE keyF(int n) { return keyAlone(BYTE(VK_F1 + n - 1)); }
constexpr KEYCODE keyShiftF(int n) { return keyShiftPad(BYTE(VK_F1 + n - 1)); }
constexpr KEYCODE keyCtrlF(int n) { return keyCtrl(BYTE(VK_F1 + n - 1)); }
constexpr KEYCODE keyAltF(int n) { return keyAlt(BYTE(VK_F1 + n - 1)); }
// Ctrl or Alt with a letter or digit ('A'..'Z', '0'..'9'; a lower-case letter counts as its upper).
constexpr KEYCODE keyCtrlChar(char16_t c) { return keyCtrl(BYTE(c >= u'a' && c <= u'z' ? c - 0x20 : c)); }
constexpr KEYCODE keyAltChar(char16_t c) { return keyAlt(BYTE(c >= u'a' && c <= u'z' ? c - 0x20 : c)); }

// ---- Keys with a character (their code is the character) ----

constexpr KEYCODE KEY_BACKSPACE = 0x08;
constexpr KEYCODE KEY_TAB = 0x09;
constexpr KEYCODE KEY_LINEFEED = 0x0A;
constexpr KEYCODE KEY_ENTER = 0x0D;
constexpr KEYCODE KEY_ESC = 0x1B;
constexpr KEYCODE KEY_SPACE = 0x20;
// Shift, Ctrl and Alt with Backspace, Tab, Enter and Esc keep the character as the key.
constexpr KEYCODE KEY_SHIFT_BACKSPACE = KEY_SHIFT + KEY_BACKSPACE;
constexpr KEYCODE KEY_SHIFT_TAB = KEY_SHIFT + KEY_TAB;
constexpr KEYCODE KEY_SHIFT_ENTER = KEY_SHIFT + KEY_ENTER;
constexpr KEYCODE KEY_SHIFT_ESC = KEY_SHIFT + KEY_ESC;
constexpr KEYCODE KEY_CTRL_BACKSPACE = keyCtrl(VK_BACK);
constexpr KEYCODE KEY_CTRL_TAB = keyCtrl(VK_TAB);
constexpr KEYCODE KEY_CTRL_ENTER = keyCtrl(VK_RETURN);
// Ctrl+\ is coded by its control character 0x1C.
constexpr KEYCODE KEY_CTRL_BACKSLASH = KEY_CTRL + 0x1C;
// Alt with the punctuation keys (their virtual keys).
constexpr KEYCODE KEY_ALT_DOT = keyAlt(VK_OEM_PERIOD);
constexpr KEYCODE KEY_ALT_LEFT_BRACKET = keyAlt(VK_OEM_4);
constexpr KEYCODE KEY_ALT_RIGHT_BRACKET = keyAlt(VK_OEM_6);
// The numpad operators of macro texts: delivered as the character with 0x100 in the detail word.
constexpr KEYCODE KEY_NUM_PLUS = KEY_SPECIAL + u'+';
// Numpad minus with Shift.
constexpr KEYCODE KEY_SHIFT_NUM_MINUS = keyShiftPad(VK_SUBTRACT);

// ---- The cursor block: alone, Shift (grey key and numeric pad), Ctrl, Alt, Ctrl+Shift ----

constexpr KEYCODE KEY_PGUP = keyAlone(VK_PRIOR);
constexpr KEYCODE KEY_SHIFT_PGUP = keyShift(VK_PRIOR);
constexpr KEYCODE KEY_SHIFT_PGUP_PAD = keyShiftPad(VK_PRIOR);
constexpr KEYCODE KEY_CTRL_PGUP = keyCtrl(VK_PRIOR);
constexpr KEYCODE KEY_ALT_PGUP = keyAlt(VK_PRIOR);
constexpr KEYCODE KEY_CTRL_SHIFT_PGUP = keyCtrlShift(VK_PRIOR);
constexpr KEYCODE KEY_PGDN = keyAlone(VK_NEXT);
constexpr KEYCODE KEY_SHIFT_PGDN = keyShift(VK_NEXT);
constexpr KEYCODE KEY_SHIFT_PGDN_PAD = keyShiftPad(VK_NEXT);
constexpr KEYCODE KEY_CTRL_PGDN = keyCtrl(VK_NEXT);
constexpr KEYCODE KEY_ALT_PGDN = keyAlt(VK_NEXT);
constexpr KEYCODE KEY_CTRL_SHIFT_PGDN = keyCtrlShift(VK_NEXT);
constexpr KEYCODE KEY_END = keyAlone(VK_END);
constexpr KEYCODE KEY_SHIFT_END = keyShift(VK_END);
constexpr KEYCODE KEY_SHIFT_END_PAD = keyShiftPad(VK_END);
constexpr KEYCODE KEY_CTRL_END = keyCtrl(VK_END);
constexpr KEYCODE KEY_ALT_END = keyAlt(VK_END);
constexpr KEYCODE KEY_CTRL_SHIFT_END = keyCtrlShift(VK_END);
constexpr KEYCODE KEY_HOME = keyAlone(VK_HOME);
constexpr KEYCODE KEY_SHIFT_HOME = keyShift(VK_HOME);
constexpr KEYCODE KEY_SHIFT_HOME_PAD = keyShiftPad(VK_HOME);
constexpr KEYCODE KEY_CTRL_HOME = keyCtrl(VK_HOME);
constexpr KEYCODE KEY_ALT_HOME = keyAlt(VK_HOME);
constexpr KEYCODE KEY_CTRL_SHIFT_HOME = keyCtrlShift(VK_HOME);
constexpr KEYCODE KEY_LEFT = keyAlone(VK_LEFT);
constexpr KEYCODE KEY_SHIFT_LEFT = keyShift(VK_LEFT);
constexpr KEYCODE KEY_SHIFT_LEFT_PAD = keyShiftPad(VK_LEFT);
constexpr KEYCODE KEY_CTRL_LEFT = keyCtrl(VK_LEFT);
constexpr KEYCODE KEY_ALT_LEFT = keyAlt(VK_LEFT);
constexpr KEYCODE KEY_CTRL_SHIFT_LEFT = keyCtrlShift(VK_LEFT);
constexpr KEYCODE KEY_UP = keyAlone(VK_UP);
constexpr KEYCODE KEY_SHIFT_UP = keyShift(VK_UP);
constexpr KEYCODE KEY_SHIFT_UP_PAD = keyShiftPad(VK_UP);
constexpr KEYCODE KEY_CTRL_UP = keyCtrl(VK_UP);
constexpr KEYCODE KEY_ALT_UP = keyAlt(VK_UP);
constexpr KEYCODE KEY_CTRL_SHIFT_UP = keyCtrlShift(VK_UP);
constexpr KEYCODE KEY_RIGHT = keyAlone(VK_RIGHT);
constexpr KEYCODE KEY_SHIFT_RIGHT = keyShift(VK_RIGHT);
constexpr KEYCODE KEY_SHIFT_RIGHT_PAD = keyShiftPad(VK_RIGHT);
constexpr KEYCODE KEY_CTRL_RIGHT = keyCtrl(VK_RIGHT);
constexpr KEYCODE KEY_ALT_RIGHT = keyAlt(VK_RIGHT);
constexpr KEYCODE KEY_CTRL_SHIFT_RIGHT = keyCtrlShift(VK_RIGHT);
constexpr KEYCODE KEY_DOWN = keyAlone(VK_DOWN);
constexpr KEYCODE KEY_SHIFT_DOWN = keyShift(VK_DOWN);
constexpr KEYCODE KEY_SHIFT_DOWN_PAD = keyShiftPad(VK_DOWN);
constexpr KEYCODE KEY_CTRL_DOWN = keyCtrl(VK_DOWN);
constexpr KEYCODE KEY_ALT_DOWN = keyAlt(VK_DOWN);
constexpr KEYCODE KEY_CTRL_SHIFT_DOWN = keyCtrlShift(VK_DOWN);
constexpr KEYCODE KEY_INSERT = keyAlone(VK_INSERT);
constexpr KEYCODE KEY_SHIFT_INSERT = keyShift(VK_INSERT);
constexpr KEYCODE KEY_SHIFT_INSERT_PAD = keyShiftPad(VK_INSERT);
constexpr KEYCODE KEY_CTRL_INSERT = keyCtrl(VK_INSERT);
constexpr KEYCODE KEY_ALT_INSERT = keyAlt(VK_INSERT);
constexpr KEYCODE KEY_CTRL_SHIFT_INSERT = keyCtrlShift(VK_INSERT);
constexpr KEYCODE KEY_DELETE = keyAlone(VK_DELETE);
constexpr KEYCODE KEY_SHIFT_DELETE = keyShift(VK_DELETE);
constexpr KEYCODE KEY_SHIFT_DELETE_PAD = keyShiftPad(VK_DELETE);
constexpr KEYCODE KEY_CTRL_DELETE = keyCtrl(VK_DELETE);
constexpr KEYCODE KEY_ALT_DELETE = keyAlt(VK_DELETE);
constexpr KEYCODE KEY_CTRL_SHIFT_DELETE = keyCtrlShift(VK_DELETE);

// ---- Function keys: alone, Shift, Ctrl, Alt ----

constexpr KEYCODE KEY_F1 = keyF(1);
constexpr KEYCODE KEY_F2 = keyF(2);
constexpr KEYCODE KEY_F3 = keyF(3);
constexpr KEYCODE KEY_F4 = keyF(4);
constexpr KEYCODE KEY_F5 = keyF(5);
constexpr KEYCODE KEY_F6 = keyF(6);
constexpr KEYCODE KEY_F7 = keyF(7);
constexpr KEYCODE KEY_F8 = keyF(8);
constexpr KEYCODE KEY_F9 = keyF(9);
constexpr KEYCODE KEY_F10 = keyF(10);
constexpr KEYCODE KEY_F11 = keyF(11);
constexpr KEYCODE KEY_F12 = keyF(12);
constexpr KEYCODE KEY_SHIFT_F1 = keyShiftF(1);
constexpr KEYCODE KEY_SHIFT_F2 = keyShiftF(2);
constexpr KEYCODE KEY_SHIFT_F3 = keyShiftF(3);
constexpr KEYCODE KEY_SHIFT_F4 = keyShiftF(4);
constexpr KEYCODE KEY_SHIFT_F5 = keyShiftF(5);
constexpr KEYCODE KEY_SHIFT_F6 = keyShiftF(6);
constexpr KEYCODE KEY_SHIFT_F7 = keyShiftF(7);
constexpr KEYCODE KEY_SHIFT_F8 = keyShiftF(8);
constexpr KEYCODE KEY_SHIFT_F9 = keyShiftF(9);
constexpr KEYCODE KEY_SHIFT_F10 = keyShiftF(10);
constexpr KEYCODE KEY_SHIFT_F11 = keyShiftF(11);
constexpr KEYCODE KEY_SHIFT_F12 = keyShiftF(12);
constexpr KEYCODE KEY_CTRL_F1 = keyCtrlF(1);
constexpr KEYCODE KEY_CTRL_F2 = keyCtrlF(2);
constexpr KEYCODE KEY_CTRL_F3 = keyCtrlF(3);
constexpr KEYCODE KEY_CTRL_F4 = keyCtrlF(4);
constexpr KEYCODE KEY_CTRL_F5 = keyCtrlF(5);
constexpr KEYCODE KEY_CTRL_F6 = keyCtrlF(6);
constexpr KEYCODE KEY_CTRL_F7 = keyCtrlF(7);
constexpr KEYCODE KEY_CTRL_F8 = keyCtrlF(8);
constexpr KEYCODE KEY_CTRL_F9 = keyCtrlF(9);
constexpr KEYCODE KEY_CTRL_F10 = keyCtrlF(10);
constexpr KEYCODE KEY_CTRL_F11 = keyCtrlF(11);
constexpr KEYCODE KEY_CTRL_F12 = keyCtrlF(12);
constexpr KEYCODE KEY_ALT_F1 = keyAltF(1);
constexpr KEYCODE KEY_ALT_F2 = keyAltF(2);
constexpr KEYCODE KEY_ALT_F3 = keyAltF(3);
constexpr KEYCODE KEY_ALT_F4 = keyAltF(4);
constexpr KEYCODE KEY_ALT_F5 = keyAltF(5);
constexpr KEYCODE KEY_ALT_F6 = keyAltF(6);
constexpr KEYCODE KEY_ALT_F7 = keyAltF(7);
constexpr KEYCODE KEY_ALT_F8 = keyAltF(8);
constexpr KEYCODE KEY_ALT_F9 = keyAltF(9);
constexpr KEYCODE KEY_ALT_F10 = keyAltF(10);
constexpr KEYCODE KEY_ALT_F11 = keyAltF(11);
constexpr KEYCODE KEY_ALT_F12 = keyAltF(12);

// ---- Keys no keyboard produces (KEY_PSEUDO and up) ----

// Commands no keyboard produces.
constexpr KEYCODE SPLIT = 0x1020;
constexpr KEYCODE UNSPLIT = 0x1021;
constexpr KEYCODE DESCEND = 0x1022;
constexpr KEYCODE ASCEND = 0x1023;
constexpr KEYCODE KEY_TAG_UP = 0x1024;
constexpr KEYCODE KEY_TAG_DOWN = 0x1025;
constexpr KEYCODE KEY_UNTAG_UP = 0x1026;
constexpr KEYCODE KEY_UNTAG_DOWN = 0x1027;
constexpr KEYCODE KEY_REDRAW = 0x1029;  // the screen size changed: redraw everything
constexpr KEYCODE DMODE = 0x103B;       // the file window shows directory entries
constexpr KEYCODE FMODE = 0x103C;       // the file window shows files

// What a command tells its window to do next. A command returns one of these (or a plain key)
// to the loop that ran it; the loop acts on it as on a key, hands what it cannot do to the window
// below it, and may push one back into the key stream, so every action is a key code.
namespace WindowAction {
// Redraw the window, the cursor kept on its entry; the tree also makes the directory under its
// bar current and brings its panels and counter in step.
inline constexpr KEYCODE Refresh = 0x1017;
// Read again: the file window its cursor entry's directory, the tree its disk from the root.
inline constexpr KEYCODE Reread = 0x1018;
inline constexpr KEYCODE SearchStep = 0x1019;   // one step of the typed search (one character: from the next line)
inline constexpr KEYCODE SearchAgain = 0x101A;  // the next match of the typed search
inline constexpr KEYCODE SwitchPane = 0x101B;   // the other pane of split screen (pushed twice: refresh it)
inline constexpr KEYCODE LetterJump = 0x101C;   // the next entry whose name starts with a letter
inline constexpr KEYCODE Refilter = 0x101F;     // the pane's filter applied again
// The tree's directory commands: delete after a prune emptied the directory, make, delete, and
// delete without questions (graft and prune queue it).
inline constexpr KEYCODE DeleteAfterPrune = 0x1028;
inline constexpr KEYCODE MakeDir = 0x102E;
inline constexpr KEYCODE DeleteDir = 0x1031;
inline constexpr KEYCODE DeleteSilently = 0x1069;
inline constexpr KEYCODE LogDisk = 0x102D;      // the log-disk prompt
inline constexpr KEYCODE SwitchDisk = 0x102F;   // the log-disk prompt, to switch to a logged disk
inline constexpr KEYCODE RelogBranch = 0x1030;  // the current directory and its branch logged again
inline constexpr KEYCODE AllMatching = 0x1032;  // a tagged-only list shows all matching entries again
inline constexpr KEYCODE Quit = 0x1035;         // leave the program, as 'q'
// The directory window of the tree's current directory, its files read first when they are not.
inline constexpr KEYCODE EnterDirectory = 0x1036;
inline constexpr KEYCODE ShowShortcutTarget = 0x1039;  // the tree goes to the shortcut's target (gszJumpPath)
inline constexpr KEYCODE GoToJumpPath = 0x103A;        // the tree goes to the place a command file named
inline constexpr KEYCODE FindAndLog = 0x103D;          // Find and Log, what it found shown in a file window
// The file windows the tree opens; the odd one after each shows the tagged entries only.
inline constexpr KEYCODE DirWindow = 0x1060;
inline constexpr KEYCODE DirWindowTagged = 0x1061;
inline constexpr KEYCODE BranchWindow = 0x1062;
inline constexpr KEYCODE BranchWindowTagged = 0x1063;
inline constexpr KEYCODE ShowallWindow = 0x1064;
inline constexpr KEYCODE ShowallWindowTagged = 0x1065;
inline constexpr KEYCODE GlobalWindow = 0x1066;
inline constexpr KEYCODE GlobalWindowTagged = 0x1067;
}  // namespace WindowAction

// Keys of the mouse translator (detail word: column << 16 | row).
constexpr KEYCODE KEY_MOUSE_RIGHT = 0x0E;
constexpr KEYCODE KEY_MOUSE_EDGE = 0x1015;
constexpr KEYCODE KEY_MOUSE_CLICK = 0x1016;
constexpr KEYCODE KEY_MOUSE_ABOVE = 0x102A;
constexpr KEYCODE KEY_MOUSE_BELOW = 0x102B;
constexpr KEYCODE KEY_MOUSE_DOUBLE = 0x102C;
constexpr KEYCODE KEY_MOUSE_RDOUBLE = 0x1033;
constexpr KEYCODE KEY_MOUSE_CAPTION = 0x1068;

// Macro control codes, run by kbdMacroStep and never delivered.
constexpr KEYCODE STOP_IF_DW = 0x1070;
constexpr KEYCODE STOP_IF_FW = 0x1071;
constexpr KEYCODE STOP_IF_MATCH = 0x1072;
constexpr KEYCODE STOP_IF_NOMATCH = 0x1073;
constexpr KEYCODE STOP_IF_TAGS = 0x1074;
constexpr KEYCODE STOP_IF_NOTAGS = 0x1075;
constexpr KEYCODE STOP_IF_SPLIT = 0x1076;
constexpr KEYCODE STOP_IF_UNSPLIT = 0x1077;
constexpr KEYCODE STOP_IF_DMODE = 0x1078;
constexpr KEYCODE STOP_IF_FMODE = 0x1079;
constexpr KEYCODE STOP_IF_NOT_VIEWER = 0x107A;
constexpr KEYCODE STOP_ON_ERROR = 0x107B;
constexpr KEYCODE STOP_ON_HOME = 0x107C;
constexpr KEYCODE STOP_ON_END = 0x107D;
constexpr KEYCODE WHILE_NOT_ERROR = 0x107E;
constexpr KEYCODE WHILE_NOT_HOME = 0x107F;
constexpr KEYCODE WHILE_NOT_END = 0x1080;
constexpr KEYCODE PAUSE = 0x1081;
constexpr KEYCODE SLEEP = 0x1082;
constexpr KEYCODE BEEP = 0x1083;
