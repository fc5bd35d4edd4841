// The readers fed by terminal bytes through the decoder, the order of the key sources, Esc
// polling while busy, bracketed paste, and the modifier bars.
#include "keys_support.h"

#include <tuple>

#include "commands/macros.h"
#include "platform/keylayout.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/keybars.h"
#include "ui/hooks.h"

namespace {

using KeyRead = KeysTest;

// What a terminal sends for a key, and the key code the windows receive.
TEST_F(KeyRead, TerminalBytesBecomeKeyCodes) {
  struct Case {
    const char* name;
    std::string bytes;
    KEYCODE code;
  } cases[] = {
      {"a", "a", 0x61},
      {"A", "A", 0x41},
      {"digit", "7", 0x37},
      {"e acute", "\xc3\xa9", 0xE9},
      {"Enter", "\r", 0x0D},
      {"Tab", "\t", 0x09},
      {"Backspace", "\x7f", 0x08},
      {"Esc alone", "\x1b", 0x1B},
      {"Ctrl+A", "\x01", 0x441},
      {"Ctrl+Z", "\x1a", 0x45A},
      {"Ctrl+Space", std::string(1, '\0'), 0x420},
      {"Ctrl+\\", "\x1c", 0x41C},
      {"Ctrl+Enter", "\n", 0x40D},
      {"Ctrl+Backspace", "\x08", 0x408},
      {"Alt+x", "\x1bx", 0x858},
      {"Alt+X", "\x1bX", 0xA58},
      {"Alt+\\", "\x1b\\", 0x8DC},
      {"Alt+;", "\x1b;", 0x8BA},
      {"Alt+[ alone", "\x1b[", 0x8DB},
      {"Alt+]", "\x1b]", 0x8DD},
      {"Alt+5", "\x1b" "5", 0x835},
      {"Ctrl+Alt+A", "\x1b\x01", 0xC41},
      {"F1 (SS3)", "\x1bOP", 0x170},
      {"F1 (CSI 11~)", "\x1b[11~", 0x170},
      {"Shift+F1", "\x1b[1;2P", 0x270},
      {"Ctrl+F1", "\x1b[1;5P", 0x470},
      {"Alt+F1", "\x1b[1;3P", 0x870},
      {"Shift+F3", "\x1b[1;2R", 0x272},
      {"F5", "\x1b[15~", 0x174},
      {"Ctrl+F5", "\x1b[15;5~", 0x474},
      {"F12", "\x1b[24~", 0x17B},
      {"Alt+F12 in a window", "\x1b[24;3~", 0x87B},
      {"Up", "\x1b[A", 0x126},
      {"Up (application mode)", "\x1bOA", 0x126},
      {"Shift+Up", "\x1b[1;2A", 0x326},
      {"Ctrl+Up", "\x1b[1;5A", 0x426},
      {"Alt+Up", "\x1b[1;3A", 0x826},
      {"Ctrl+Shift+Left", "\x1b[1;6D", 0x625},
      {"Home (tmux)", "\x1b[1~", 0x124},
      {"End", "\x1b[4~", 0x123},
      {"PgDn", "\x1b[6~", 0x122},
      {"Ins", "\x1b[2~", 0x12D},
      {"Shift+Ins", "\x1b[2;2~", 0x32D},
      {"Ctrl+Del", "\x1b[3;5~", 0x42E},
      {"Shift+Tab", "\x1b[Z", 0x209},
      {"Ctrl+Tab (modifyOtherKeys)", "\x1b[27;5;9~", 0x409},
      {"Ctrl+Shift+Tab (CSI u)", "\x1b[9;6u", 0x609},
      {"Shift+Enter (CSI u)", "\x1b[13;2u", 0x20D},
      {"Ctrl+a (kitty)", "\x1b[97;5u", 0x441},
      {"Ctrl+1 (CSI u)", "\x1b[49;5u", 0x431},
  };
  for (const Case& c : cases) {
    typeBytes(c.bytes);
    EXPECT_EQ(std::vector<KEYCODE>{c.code}, windowKeys()) << c.name;
  }
}

TEST_F(KeyRead, CtrlShiftLettersGoToNoWindowButPromptsGetCtrlShiftQ) {
  typeBytes("\x1b[65;6u");
  EXPECT_EQ(0, nextWindowKey()) << "Ctrl+Shift+A in a window";
  typeBytes("\x1b[81;6u");
  EXPECT_EQ(0x651, kbdGetKey(0, 0)) << "Ctrl+Shift+Q in a prompt";
  typeBytes("\x1b[65;6u");
  EXPECT_EQ(0x441, kbdGetKey(0, 0)) << "Ctrl+Shift+A in a prompt";
}

TEST_F(KeyRead, CapsLockAndShiftedLettersInTheWindows) {
  typeRecords({keyDown('A', u'A', CAPSLOCK_ON), keyDown('A', u'a', SHIFT_PRESSED | CAPSLOCK_ON)});
  // Caps Lock is undone in the windows; Shift gives the capital whatever Caps Lock says.
  EXPECT_EQ((std::vector<KEYCODE>{0x61, 0x41}), windowKeys());
  typeRecords({keyDown('A', u'A', CAPSLOCK_ON)});
  EXPECT_EQ(0x41, kbdGetKey(0, 0)) << "prompts keep Caps Lock";
}

TEST_F(KeyRead, ShiftNumpadMinusInTheCommandLoops) {
  typeRecords({keyDown(VK_SUBTRACT, u'-', SHIFT_PRESSED)});
  DWORD detail = 0;
  EXPECT_EQ(0x26D, nextWindowKey(&detail));
  EXPECT_EQ(0x100u | KEY_SHIFT, detail & (0x100u | KEY_SHIFT)) << "numpad operator and Shift in the detail";
  gScreenState = SCREEN_AUTOVIEW;
  typeRecords({keyDown(VK_SUBTRACT, u'-', SHIFT_PRESSED)});
  EXPECT_EQ(u'-', nextWindowKey()) << "autoview keeps the minus";
}

// Unknown or unfinished sequences never take the keys after them.
TEST_F(KeyRead, BadSequencesDoNotEatFollowingKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<KEYCODE> keys;
  } cases[] = {
      {"unknown CSI", "\x1b[99;99;99Xa", {u'a'}},
      {"unknown CSI final", "\x1b[1;2;3Yb", {u'b'}},
      {"Esc Esc: two Esc keys", "\x1b\x1b", {KEY_ESC, KEY_ESC}},
      {"private reply", "\x1b[?62;22cc", {u'c'}},
      {"malformed mouse report", "\x1b[<0;;Md", {u'd'}},
      {"invalid UTF-8", "\xff" "e", {0xFFFD, u'e'}},
  };
  for (const Case& c : cases) {
    typeBytes(c.bytes);
    EXPECT_EQ(c.keys, windowKeys()) << c.name;
  }
  // A sequence cut short is abandoned after its time-out; the next key is whole.
  std::vector<INPUT_RECORD> records;
  decoder.feed("\x1b[1;5", clock, records);
  clock += kSequenceTimeoutMs + 1;
  decoder.flushPending(clock, records);
  decoder.feed("f", clock, records);
  typeRecords(records);
  EXPECT_EQ(std::vector<KEYCODE>{u'f'}, windowKeys());
}

TEST_F(KeyRead, KeysTypedFasterThanReadAreAllDelivered) {
  std::string burst;
  std::vector<KEYCODE> expected;
  for (int i = 0; i < 2000; ++i) {
    char c = char('a' + i % 26);
    burst += c;
    expected.push_back(c);
    if (i % 100 == 0) {
      burst += "\x1b[A";
      expected.push_back(0x126);
    }
  }
  typeBytes(burst);
  EXPECT_EQ(expected, windowKeys());
}

// Pushed keys first (last pushed first), then the macro queue, then the console. A key typed
// while a macro plays is taken off at the end of the pass and dropped.
TEST_F(KeyRead, KeySourcesInTheirOrder) {
  typeBytes("cd");
  {
    std::lock_guard lock(gMacroKeysLock);
    MacroKeyStack[0] = u'n';  // a macro's keys, last key first
    MacroKeyStack[1] = u'm';
    gnMacroKeys = gnQueuedKeys = 2;
  }
  kbdPushKey(u'1');
  kbdPushKey(u'2');
  EXPECT_EQ((std::vector<KEYCODE>{u'2', u'1', u'm', u'n', u'd'}), windowKeys());

  // The prompts' reader serves the same order.
  typeBytes("cd");
  {
    std::lock_guard lock(gMacroKeysLock);
    MacroKeyStack[0] = u'm';
    gnMacroKeys = gnQueuedKeys = 1;
  }
  kbdPushKey(u'p');
  EXPECT_EQ(u'p', kbdGetKey(0, 0));
  EXPECT_EQ(u'm', kbdGetKey(0, 0));
  EXPECT_EQ(u'D', kbdGetKey(0, 1)) << "raised to upper case";
}

TEST_F(KeyRead, PendingStackKeepsItsCapacity) {
  for (int i = 0; i < kPendingKeyCapacity + 10; ++i) kbdPushKey(0x1000 + i);
  EXPECT_EQ(kPendingKeyCapacity, gnPendingKeys);
  EXPECT_EQ(0x1000 + kPendingKeyCapacity - 1, kbdReadKeyEvent(1, nullptr));
}

// While busy the clock thread polls: keys typed meanwhile wait behind the queued ones, in typing
// order; Esc is never queued.
TEST_F(KeyRead, TypeAheadWhileBusy) {
  {
    std::lock_guard lock(gMacroKeysLock);
    MacroKeyStack[0] = u'r';
    MacroKeyStack[1] = u'q';
    gnMacroKeys = gnQueuedKeys = 2;
  }
  SetBusy(1);
  typeBytes("xy");
  EXPECT_EQ(u'x', kbdPoll(0));
  EXPECT_EQ(u'y', kbdPoll(0));
  EXPECT_EQ(0, kbdPoll(0)) << "nothing waits";
  typeBytes("z");
  EXPECT_EQ(u'z', kbdPoll(0));
  typeBytes("\x1bw");
  EXPECT_EQ(0x857, kbdPoll(0)) << "ESC followed by a key is Alt+W, not Esc";
  typeRecords({keyDown(VK_ESCAPE, 0x1B), keyDown('K', u'k')});
  EXPECT_EQ(KEY_ESC, kbdPoll(0));
  EXPECT_EQ(0u, waitingEvents()) << "Esc flushes the input";
  typeBytes("v");
  EXPECT_EQ(u'v', kbdReadKeyEvent(1, nullptr)) << "while busy the windows read the console, not the queue";
  SetBusy(0);
  EXPECT_EQ((std::vector<KEYCODE>{u'q', u'r', u'x', u'y', u'z', 0x857}), windowKeys());
}

// Keys typed ahead while busy and the keys typed after them all reach the prompt after the busy
// spell, in typing order: the queue running dry is no macro's end, which drops a key.
TEST_F(KeyRead, TypeAheadThenTypingLosesNoKey) {
  SetBusy(1);
  typeBytes("d");
  EXPECT_EQ(u'd', kbdPoll(0));
  SetBusy(0);
  typeBytes("oc");
  EXPECT_EQ(u'd', kbdGetKey(0, 0));
  ASSERT_EQ(2u, waitingEvents()) << "the keys typed after it still wait";
  EXPECT_EQ(u'o', kbdGetKey(0, 0));
  EXPECT_EQ(u'c', kbdGetKey(0, 0));
}

TEST_F(KeyRead, QueueFullDropsTheTypedKey) {
  {
    std::lock_guard lock(gMacroKeysLock);
    gnQueuedKeys = kMacroKeyCapacity;
  }
  kbdQueueInsert(u'x');
  EXPECT_EQ(kMacroKeyCapacity, gnQueuedKeys);
  kbdEndMacro();
}

// ---- Bracketed paste ----

int gRoom = 0;
int roomLeft() { return gRoom; }

TEST_F(KeyRead, PasteOutsideAFieldIsDroppedWithABeep) {
  unsigned beeps = conHeadlessBeeps();
  typeBytes("\x1b[200~rm -rf x\r\x1b[201~k");
  EXPECT_EQ(std::vector<KEYCODE>{u'k'}, windowKeys()) << "only the key typed after the paste";
  EXPECT_EQ(beeps + 1, conHeadlessBeeps());
}

TEST_F(KeyRead, PasteIsTypedIntoTheFieldUpToItsRoom) {
  gpfnPasteRoom = roomLeft;
  gRoom = 3;
  unsigned beeps = conHeadlessBeeps();
  typeBytes("\x1b[200~hello\x1b[201~k");
  std::u16string typed;
  for (int i = 0; i < 4; ++i) {
    KEYCODE key = kbdGetKey(1, 0);
    typed += char16_t(key);
    if (key != u'k') --gRoom;
  }
  EXPECT_EQ(u"helk", typed);
  EXPECT_EQ(beeps + 1, conHeadlessBeeps()) << "the cut is told once";

  gRoom = 100;
  beeps = conHeadlessBeeps();
  typeBytes("\x1b[200~ab\r\ncd\x1b[201~");
  typed.clear();
  typeBytes("k");
  for (int i = 0; i < 3; ++i) typed += char16_t(kbdGetKey(1, 0));
  EXPECT_EQ(u"abk", typed) << "a line break ends what is typed";
  EXPECT_EQ(beeps + 1, conHeadlessBeeps());

  gRoom = 100;
  beeps = conHeadlessBeeps();
  typeBytes("\x1b[200~ok\x1b[201~");
  EXPECT_EQ(u'o', kbdGetKey(1, 0));
  EXPECT_EQ(u'k', kbdGetKey(1, 0));
  typeBytes("z");
  EXPECT_EQ(u'z', kbdGetKey(1, 0));
  EXPECT_EQ(beeps, conHeadlessBeeps()) << "a paste that fits is not a fault";
}

// A large refused paste is read off in bounded batches: every read returns soon.
TEST_F(KeyRead, LargePasteIsReadOffInBoundedSteps) {
  typeBytes("\x1b[200~" + std::string(200000, 'x') + "\x1b[201~k");
  DWORD before = waitingEvents();
  EXPECT_EQ(0, kbdReadKeyEvent(1, nullptr));
  DWORD taken = before - waitingEvents();
  EXPECT_GT(taken, 0u);
  EXPECT_LE(taken, 4097u) << "one batch per read";
  EXPECT_EQ(std::vector<KEYCODE>{u'k'}, windowKeys());
}

// ---- Modifier bars ----

TEST_F(KeyRead, ModifierKeysAloneShowTheirBar) {
  decoder.setKittyFlags(kKittyAllFlags);
  gScreenState = SCREEN_TREE;
  typeBytes("\x1b[57442;5u");  // left Ctrl pressed
  EXPECT_EQ(0, nextWindowKey());
  EXPECT_EQ(1, gwModifierBar) << "the Ctrl bar";
  EXPECT_EQ(u"CTRL TREE", consoleText(gyCmd1, 0, 9));
  typeBytes("\x1b[57442;1:3u");  // and released
  EXPECT_EQ(0, nextWindowKey());
  EXPECT_EQ(0, gwModifierBar);
  EXPECT_EQ(u"TREE ", consoleText(gyCmd1, 0, 5));

  // Ctrl held and Up: Ctrl+Up; Ctrl released while Up is held leaves the Ctrl bar.
  typeBytes("\x1b[57442;5u");
  EXPECT_EQ(0, nextWindowKey());
  typeBytes("\x1b[1;5A");
  EXPECT_EQ(0x426, nextWindowKey());
  typeBytes("\x1b[57442;1:3u");
  EXPECT_EQ(0, nextWindowKey());
  EXPECT_EQ(1, gwModifierBar);
  typeBytes("\x1b[1;1:3A");

  // While busy no bar appears.
  ShowKeyBar(0, 1);
  SetBusy(1);
  typeBytes("\x1b[57443;3u\x1b[57443;1:3u");  // Alt pressed and released
  EXPECT_EQ(0, nextWindowKey());
  EXPECT_EQ(0, gwModifierBar);
  SetBusy(0);
}

TEST_F(KeyRead, ABarShownWithoutItsKeyModifiesTheNextKey) {
  gScreenState = SCREEN_TREE;
  ShowKeyBar(2, 1);  // chosen with F4 or a caption click
  typeBytes("b");
  EXPECT_EQ(0x842, nextWindowKey()) << "b counts as Alt+B";
  EXPECT_EQ(0, gwModifierBar);
  EXPECT_EQ(u"TREE ", consoleText(gyCmd1, 0, 5)) << "the plain bar is back";

  ShowKeyBar(1, 1);
  typeBytes("\x1bOS");  // F4 keeps the bar
  EXPECT_EQ(0x173, nextWindowKey());
  EXPECT_EQ(1, gwModifierBar);
  typeBytes("\x1b[1;2A");  // a key with a modifier of its own is not changed
  EXPECT_EQ(0x326, nextWindowKey());

  gScreenState = SCREEN_VIEWER;
  ShowKeyBar(3, 1);
  typeBytes("\x1b");
  EXPECT_EQ(0, nextWindowKey()) << "Esc on the Shift bar only takes the bar away";
  EXPECT_EQ(0, gwModifierBar);
}

// Ctrl with a punctuation key is the key's Ctrl code, whether typed under the Ctrl bar, sent as
// a kitty key report, or given by a console with the key's plain character.
TEST_F(KeyRead, CtrlPunctuationKeysGiveTheKeysCtrlCodes) {
  struct Case {
    char typed;
    BYTE vk;
  } cases[] = {
      {'-', VK_OEM_MINUS}, {'=', VK_OEM_PLUS}, {'.', VK_OEM_PERIOD}, {',', VK_OEM_COMMA},
      {'/', VK_OEM_2},     {';', VK_OEM_1},    {'\'', VK_OEM_7},    {'`', VK_OEM_3},
  };
  gScreenState = SCREEN_FILES;
  for (const Case& c : cases) {
    ShowKeyBar(1, 1);
    typeBytes(std::string(1, c.typed));
    EXPECT_EQ(std::vector<KEYCODE>{keyCtrl(c.vk)}, windowKeys()) << c.typed << " under the Ctrl bar";
    typeBytes("\x1b[" + std::to_string(int(c.typed)) + ";5u");
    EXPECT_EQ(std::vector<KEYCODE>{keyCtrl(c.vk)}, windowKeys()) << "Ctrl+" << c.typed << " (kitty)";
    typeRecords({keyDown(c.vk, WCHAR(c.typed), LEFT_CTRL_PRESSED)});
    EXPECT_EQ(std::vector<KEYCODE>{keyCtrl(c.vk)}, windowKeys()) << "Ctrl+" << c.typed << " with its character";
  }
}

TEST_F(KeyRead, FocusLossTakesAwayTheCtrlBar) {
  gScreenState = SCREEN_TREE;
  ShowKeyBar(1, 1);
  typeBytes("\x1b[O");
  EXPECT_EQ(0, nextWindowKey());
  EXPECT_EQ(0, gwModifierBar);
}

TEST_F(KeyRead, CtrlUpDownTagInTheFileWindows) {
  gKeyOptions.fCtrlUpDownTags = 1;
  gScreenState = SCREEN_FILES;
  typeBytes("\x1b[1;5A\x1b[1;5B");
  EXPECT_EQ((std::vector<KEYCODE>{KEY_TAG_UP, KEY_TAG_DOWN}), windowKeys());
  gScreenState = SCREEN_TREE;
  typeBytes("\x1b[1;5A");
  EXPECT_EQ(std::vector<KEYCODE>{KEY_CTRL_UP}, windowKeys()) << "the tree keeps Ctrl+Up";
}

// Ctrl+F12 asks the recorder (the macro layer's hook) to start recording, then to end it.
TEST_F(KeyRead, CtrlF12TogglesRecording) {
  gCommandHooks.keyLogRecorder = [](int operation, KEYCODE, DWORD, const char*) {
    if (operation == 1) gKeyLog.fRecording = 1;
    if (operation == 5) gKeyLog.fRecording = 0;
    return 0;
  };
  typeBytes("\x1b[24;5~");
  EXPECT_EQ(0, nextWindowKey());
  EXPECT_EQ(1, gKeyLog.fRecording);
  typeBytes("\x1b[24;5~");
  EXPECT_EQ(0, kbdGetKey(0, 0));
  EXPECT_EQ(0, gKeyLog.fRecording);
  gCommandHooks.keyLogRecorder = nullptr;
}

// The terminal reports a new size: the reader resizes the screen and asks for a redraw.
TEST_F(KeyRead, NewTerminalSizeGivesRedraw) {
  conHeadlessResize(120, 40);
  typeBytes("a");
  EXPECT_EQ((std::vector<KEYCODE>{KEY_REDRAW, u'a'}), windowKeys());
  EXPECT_EQ(120, gnCols);
  EXPECT_EQ(40, gnRows);
  conHeadlessResize(120, 40);
  typeRecords({inputWindowSizeRecord(120, 40)});
  EXPECT_TRUE(windowKeys().empty()) << "the same size again";

  // Reported while a prompt reads: the screen takes the size at once, the prompt's rows move to
  // the new bottom rows, and the windows redraw at their next read.
  conPutText(gyCmd1, 0, "PROMPT ROW", gAttrFrames);
  conPutText(gyMsg, 0, "MESSAGE ROW", gAttrFrames);
  conSetCursorPos(gyCmd1, 7);
  conHeadlessResize(110, 35);
  typeBytes("b");
  EXPECT_EQ(u'b', kbdGetKey(0, 0));
  EXPECT_EQ(110, gnCols);
  EXPECT_EQ(35, gnRows);
  EXPECT_EQ(u"PROMPT ROW", consoleText(gyCmd1, 0, 10));
  EXPECT_EQ(u"MESSAGE ROW", consoleText(gyMsg, 0, 11));
  EXPECT_EQ(gyCmd1, gyCursor) << "the cursor moves with its row";
  EXPECT_EQ(7, gxCursor);
  EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr));
  EXPECT_EQ(110, gnCols);
  // A reader that draws the whole screen itself gets the redraw key.
  gfPromptRedrawKey = 1;
  conHeadlessResize(105, 33);
  EXPECT_EQ(KEY_REDRAW, kbdGetKey(0, 0));
  gfPromptRedrawKey = 0;
  EXPECT_EQ(105, gnCols);
  EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr)) << "and the windows after it";

  // Taken by the busy poll (a log runs): the windows resize at their next read all the same.
  conHeadlessResize(100, 30);
  SetBusy(1);
  EXPECT_EQ(0, kbdPoll(0));
  SetBusy(0);
  EXPECT_EQ(0u, waitingEvents());
  typeBytes("c");
  EXPECT_EQ((std::vector<KEYCODE>{KEY_REDRAW, u'c'}), windowKeys());
  EXPECT_EQ(100, gnCols);
  EXPECT_EQ(30, gnRows);
}

// The windows behind a waiting prompt are drawn at the new size at once, before the prompt's
// rows go to the new bottom; not during a run over tagged items, nor for a reader that draws the
// whole screen itself.
TEST_F(KeyRead, ANewSizeUnderAPromptDrawsTheWindowsBehindIt) {
  // The size and the screen state the windows were drawn at.
  static std::vector<std::tuple<int, int, int>> drawnAt;
  drawnAt.clear();
  gWindowHooks.redrawBehindPrompt = [] {
    drawnAt.push_back({gnCols, gnRows, int(gScreenState.load())});
    conClearBox(0, 0, WORD(gyCmd1 - 1), gxLast, gAttrFrames);
    conPutText(0, WORD(gxLast - 6), "WINDOWS", gAttrFrames);
    return true;
  };
  // A prompt of a file window: the windows see the file window's state, not the editor's.
  gScreenState = SCREEN_FILES;
  conPutText(gyCmd1, 0, "PROMPT ROW", gAttrFrames);
  conPutText(gyMsg, 0, "MESSAGE ROW", gAttrFrames);
  WCHAR field[14] = u"abc         ";
  conHeadlessResize(120, 40);
  typeRecords({keyDown(VK_ESCAPE, u'\x1b')});
  EXPECT_EQ(KEY_ESC, EditInputLine(gyCmd1, 11, field, 'x', 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(SCREEN_FILES, gScreenState.load());
  EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{120, 40, SCREEN_FILES}}), drawnAt);
  EXPECT_EQ(u"WINDOWS", consoleText(0, 113, 7));
  EXPECT_EQ(u"PROMPT ROW", consoleText(gyCmd1, 0, 10));
  EXPECT_EQ(u"MESSAGE ROW", consoleText(gyMsg, 0, 11));
  gScreenState = SCREEN_NONE;

  conHeadlessResize(100, 30);
  gfTaggedOperation = 1;
  typeBytes("c");
  EXPECT_EQ(u'c', kbdGetKey(0, 0));
  gfTaggedOperation = 0;
  EXPECT_EQ(1u, drawnAt.size()) << "a tagged run's windows wait for its end";
  EXPECT_EQ(100, gnCols);

  gfPromptRedrawKey = 1;
  conHeadlessResize(110, 35);
  EXPECT_EQ(KEY_REDRAW, kbdGetKey(0, 0));
  gfPromptRedrawKey = 0;
  EXPECT_EQ(1u, drawnAt.size());
  EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr)) << "the windows' own redraw follows all the same";

  // Another screen behind the prompt, which the windows do not draw: the rows the prompt left are
  // blanked.
  gWindowHooks.redrawBehindPrompt = [] { return false; };
  const WORD oldCmd1 = gyCmd1;
  conPutText(gyCmd1, 0, "PROMPT ROW", gAttrFrames);
  conHeadlessResize(120, 40);
  typeBytes("d");
  EXPECT_EQ(u'd', kbdGetKey(0, 0));
  EXPECT_EQ(std::u16string(10, u' '), consoleText(oldCmd1, 0, 10));
  EXPECT_EQ(u"PROMPT ROW", consoleText(gyCmd1, 0, 10));
  EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr));
  gWindowHooks.redrawBehindPrompt = nullptr;
}

}  // namespace

namespace {

using KeyInput = KeysTest;

TEST_F(KeyInput, InputModeWithAndWithoutTheMouse) {
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(ghConIn, &mode));
  EXPECT_EQ(0u, mode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE));
  EXPECT_EQ(DWORD(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS),
            mode & (ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS));
  gKeyOptions.fMouse = 0;
  ASSERT_TRUE(kbdSetInputMode());
  ASSERT_TRUE(GetConsoleMode(ghConIn, &mode));
  EXPECT_EQ(0u, mode & ENABLE_MOUSE_INPUT);
  EXPECT_EQ(DWORD(ENABLE_WINDOW_INPUT), mode & ENABLE_WINDOW_INPUT);
}

TEST_F(KeyInput, AfterTheRestoreAKeyReadIsEscAtOnce) {
  conRestore();
  EXPECT_EQ(nullptr, ghConIn);
  EXPECT_EQ(KEY_ESC, kbdGetKey(0, 0));
  EXPECT_EQ(KEY_ESC, kbdReadKeyEvent(1, nullptr));
  EXPECT_EQ(0, kbdPoll(0));
  kbdOpenInput(1);
}

TEST_F(KeyInput, WaitingLooksAtKeyDownsOnly) {
  EXPECT_EQ(0, kbdWaitKey(0)) << "nothing waits";
  INPUT_RECORD up = keyDown('A', u'a');
  up.Event.KeyEvent.bKeyDown = FALSE;
  typeRecords({up, mouse(3, 3, 0, MOUSE_MOVED)});
  EXPECT_EQ(0, kbdWaitKey(0));
  EXPECT_EQ(0u, waitingEvents()) << "key-ups and plain moves are taken away";
  typeRecords({up, keyDown('A', u'a')});
  EXPECT_EQ(1, kbdWaitKey(0));
  EXPECT_EQ(1u, waitingEvents()) << "the key-down stays for the reader";
  EXPECT_EQ(u'a', nextWindowKey());
  kbdPushKey(u'p');
  EXPECT_EQ(1, kbdWaitKey(0)) << "a pushed key";
  gnPendingKeys = 0;
}

}  // namespace
