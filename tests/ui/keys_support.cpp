/*
 * Puts the key tests on a headless console in a known state and plays input into it. Records go
 * into the console's own input queue, and terminal bytes first pass through a decoder that turns
 * them into records. The program's reader then takes them out again, and readAll collects the
 * codes until nothing typed is left. The state is global, so a test calls openKeys before it sets
 * values of its own.
 */
#include "keys_support.h"

#include "commands/macros.h"
#include "core/model.h"
#include "platform/keylayout.h"
#include "ui/busy.h"
#include "ui/keybars.h"
#include "ui/hooks.h"

void KeysTest::openKeys(SHORT cols, SHORT rows) {
  open(cols, rows);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  kbdOpenInput(1);
  keyboardState().clear();
  decoder = InputDecoder();
  gnPendingKeys = 0;
  kbdEndMacro();
  gfMacroStopOnError = gfMacroStopOnHome = gfMacroStopOnEnd = 0;
  gwModifierBar = 0;
  gfRedrawKeyBar = 0;
  gScreenState = SCREEN_NONE;
  gfCursorVisible = 0;
  gfAutoRefresh = gfBrowsing = gfSizingScreen = 0;
  gUi.split = 0;
  gfStatsPanel = 1;
  gUi.pane = gwPaneSide = 0;
  gnDisks = 1;
  gafDirEntries[0] = gafDirEntries[1] = FALSE;
  gabPaneLayout[0] = gabPaneLayout[1] = 0;
  gKeyOptions = {};
  gViewHooks.paneFacts = nullptr;
  gpfnPasteRoom = nullptr;
  gKeyLog.fRecording = 0;
  uiClearHotSpots(1);
  uiAddErrorHotSpot(0, 0, 0, 0);
}

// SetBusy calls may nest, so a single SetBusy(0) might not end the busy state, and the next test
// would inherit it.
void KeysTest::TearDown() {
  while (gfBusy) SetBusy(0);
}

void KeysTest::typeRecords(const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(ghConIn, records.data(), DWORD(records.size()), &written));
}

void KeysTest::typeBytes(const std::string& bytes) {
  std::vector<INPUT_RECORD> records;
  decoder.feed(bytes, clock, records);
  // Moves the test's own clock past the timeout, so that flushPending gives out a sequence still
  // waiting for more bytes, without a real wait.
  clock += kSequenceTimeoutMs + 1;
  decoder.flushPending(clock, records);
  typeRecords(records);
}

DWORD KeysTest::waitingEvents() {
  DWORD n = 0;
  EXPECT_TRUE(GetNumberOfConsoleInputEvents(ghConIn, &n));
  return n;
}

// The reader goes on reading past events that mean nothing, so a key no test types ends what was
// typed: Shift+F24, which no sticky modifier bar changes.
constexpr KEYCODE kEndOfInput = KEY_SHIFT + 0x87;

std::vector<std::pair<KEYCODE, DWORD>> KeysTest::readAll() {
  std::vector<std::pair<KEYCODE, DWORD>> keys;
  // A code of 0 stands for an event that gave no key. It is not collected but still returned, so
  // that the loop below can go on.
  auto read = [&keys] {
    DWORD detail = 0;
    KEYCODE key = kbdReadKeyEvent(1, &detail);
    if (key) keys.emplace_back(key, detail);
    return key;
  };
  // The pushed keys and the queue first: they never wait for the console (but the end of a
  // macro pass takes a typed key off it).
  while (gnPendingKeys || (gnQueuedKeys && (!gfBusy || gfAutoRefresh))) read();
  if (!waitingEvents()) return keys;
  INPUT_RECORD end = keyDown(0x87, 0, SHIFT_PRESSED);
  typeRecords({end});
  while (read() != kEndOfInput) {
  }
  // The end key was collected like the others, so it is taken off again.
  keys.pop_back();
  return keys;
}

KEYCODE KeysTest::nextWindowKey(DWORD* detail) {
  // Reads everything typed, so keys after the first are dropped. Without any key, detail is left
  // untouched.
  auto keys = readAll();
  if (keys.empty()) return 0;
  if (detail) *detail = keys[0].second;
  return keys[0].first;
}

std::vector<KEYCODE> KeysTest::windowKeys() {
  std::vector<KEYCODE> codes;
  for (auto [key, detail] : readAll()) codes.push_back(key);
  return codes;
}

INPUT_RECORD KeysTest::keyDown(WORD vk, WCHAR ch, DWORD state) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = TRUE;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.wVirtualScanCode = keyScanCode(BYTE(vk));
  r.Event.KeyEvent.uChar.UnicodeChar = ch;
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

INPUT_RECORD KeysTest::mouse(SHORT x, SHORT y, DWORD buttons, DWORD flags, DWORD state) {
  INPUT_RECORD r{};
  r.EventType = MOUSE_EVENT;
  r.Event.MouseEvent.dwMousePosition = {x, y};
  r.Event.MouseEvent.dwButtonState = buttons;
  r.Event.MouseEvent.dwEventFlags = flags;
  r.Event.MouseEvent.dwControlKeyState = state;
  return r;
}
