/*
 * Resets the process-wide console state before a test, feeds it input records and reads back what
 * the screen shows. To see a screen before answering it, the call under test goes to a second
 * thread while the test thread polls the console for a text, keeps the rows and then types or
 * clicks. The rows land in shown, and answerWaits also gathers them per wait in seen. The searches
 * for a text give up at a deadline and fail the test.
 */
#include "console_ui_support.h"

#include <chrono>
#include <future>
#include <thread>

#include "commands/macros.h"
#include "platform/console.h"
#include "platform/keylayout.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/hooks.h"
#include "ui/errors.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"

void ConsoleUiTest::openSized(SHORT cols, SHORT rows) {
  open(cols, rows);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  kbdOpenInput(1);
  // The clock's window check has seen this size (an earlier test's size would wake the reader).
  conCheckWindowChanges();
  // Emptied after the input is opened, so that waitingInput counts only what the test queues. The
  // globals below outlive a test: a gfBusy or gfAbort left set would carry over into the next one.
  FlushConsoleInputBuffer(ghConIn);
  gfWakeForSize = 0;
  gBusyDepth = 0;
  gfBusy = 0;
  gfAbort = 0;
  gTaskbarState = TBPF_NOPROGRESS;
  gfTaggedOperation = 0;
  gfTaggedSearch = 0;
  gfLoggingDrives = 0;
  gErrorSkipCodes = ERRORSKIPCODES{};
  gErrorOptions = ERROROPTIONS{};
  gnErrorTimeout = 0;
  gaUiPane[0].autoview = gaUiPane[1].autoview = 0;
  gchOperationDrive = 0;
  gScreenState = SCREEN_NONE;
  gnPendingKeys = 0;
  gProgressOptions = {};
  gfProgressRunning = 0;
  gdwKiloDivisor = 1024;
  gfCopyUnencryptedAll = gfCopyDecryptedAll = 0;
  gViewHooks.paneFacts = nullptr;
  gUi.pane = 0;
  gafDirEntries[0] = gafDirEntries[1] = 0;
  gUi.split = 0;
  gKeyOptions.fMouse = 1;
  gfAutoRefresh = 0;
  gfBrowsing = 0;
  gfCursorVisible = 0;
  gwModifierBar = 0;
  keyboardState().clear();
  kbdEndMacro();
  gKeyLog.fRecording = 0;
  uiClearHotSpots(0);
  ClockForget();
}

void ConsoleUiTest::TearDown() {
  SetClockRunning(0);
  ghConIn = nullptr;
}

void ConsoleUiTest::type(std::u16string_view chars) {
  for (WCHAR c : chars) {
    // A letter's virtual key is its capital's code: 'a' is 97, and 97 - 32 = 65, the code of 'A'.
    // Digits or a backslash keep virtual key 0 and are told by their character.
    WORD vk = c >= u'a' && c <= u'z' ? WORD(c - 32) : c >= u'A' && c <= u'Z' ? c : 0;
    if (c == 13 || c == 27 || c == 9 || c == 8) vk = c;
    pressVk(vk, c);
  }
}

void queueKeyDown(WORD vk, WCHAR c, DWORD state) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = TRUE;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.uChar.UnicodeChar = c;
  // The range runs from Page Up to Delete, so Shift+Insert without a character carries both
  // SHIFT_PRESSED and ENHANCED_KEY. No key-up record follows: one key adds one to waitingInput.
  if (vk >= 0x21 && vk <= 0x2E && !c) state |= ENHANCED_KEY;
  r.Event.KeyEvent.dwControlKeyState = state;
  DWORD written;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &r, 1, &written);
}

void ConsoleUiTest::pressVk(WORD vk, WCHAR c) { queueKeyDown(vk, c, c >= u'A' && c <= u'Z' ? SHIFT_PRESSED : 0); }

DWORD ConsoleUiTest::waitingInput() {
  DWORD n = 0;
  GetNumberOfConsoleInputEvents(GetStdHandle(STD_INPUT_HANDLE), &n);
  return n;
}

void ConsoleUiTest::typeEscWhileBusy() {
  if (!gfBusy) SetBusy(1);
  type(u"\x1b");
}

void ConsoleUiTest::clockPass() { ClockTick(timeAt(2026, 3, 5, 10, 0, 0), 100); }

std::u16string ConsoleUiTest::rowText(WORD row) { return consoleText(row, 0, gnCols); }

int ConsoleUiTest::findOnRow(WORD row, std::u16string_view text) {
  size_t at = rowText(row).find(text);
  return at == std::u16string::npos ? -1 : int(at);
}

int ConsoleUiTest::whenShown(const std::function<int()>& call, WORD row, std::u16string_view text,
                             std::u16string_view keys) {
  // The lambda copies the view, not the characters: the text behind keys must live until this call
  // returns.
  return whenShown(call, row, text, [keys] { type(keys); });
}

void ConsoleUiTest::click(WORD x, WORD y) {
  INPUT_RECORD r[2]{};
  // Both records start zeroed at the same position; only the first gets a button below, so the
  // second is the release.
  for (INPUT_RECORD& e : r) {
    e.EventType = MOUSE_EVENT;
    e.Event.MouseEvent.dwMousePosition = {SHORT(x), SHORT(y)};
  }
  r[0].Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  DWORD written;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), r, 2, &written);
}

void ConsoleUiTest::markBottomRows() {
  // Kept because gnCols changes with the terminal while the marks stay put: at 100 columns RIGHT
  // takes columns 90 to 94.
  markedCols_ = gnCols;
  conPutText(3, 0, "ABOVE", gAttrNormal);
  conPutText(gyCmd1, 0, "COPYING: a", gAttrFrames);
  conPutText(gyCmd2, WORD(gnCols - 10), "RIGHT", gAttrFrames);
  conPutText(gyMsg, 0, "PROGRESS", gAttrFrames);
}

void ConsoleUiTest::expectBottomRowsBack() {
  EXPECT_EQ(u"ABOVE", consoleText(3, 0, 5));
  EXPECT_EQ(u"COPYING: a", consoleText(gyCmd1, 0, 10));
  EXPECT_EQ(u"RIGHT", consoleText(gyCmd2, WORD(markedCols_ - 10), 5));
  EXPECT_EQ(u"PROGRESS", consoleText(gyMsg, 0, 8));
  EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr)) << "the windows draw the new size next";
  // Without new columns there is nothing more to check. Going from 100 to 120 columns, 20 blanks
  // are expected from column 100 on.
  if (gnCols <= markedCols_) return;
  for (WORD row : {gyCmd1, gyCmd2, gyMsg}) {
    EXPECT_EQ(std::u16string(gnCols - markedCols_, u' '), consoleText(row, markedCols_, gnCols - markedCols_))
        << "nothing past the width the rows had, row " << row;
  }
}

int ConsoleUiTest::findRow(std::u16string_view text) {
  for (WORD row = 0; row < gnRows; ++row)
    if (findOnRow(row, text) >= 0) return row;
  return -1;
}

// If the deadline passes first, the rows are kept as they stand and no failure is added here.
void ConsoleUiTest::captureWhenWaiting(std::chrono::steady_clock::time_point deadline) {
  // The text can appear before the rest of the screen is drawn: the rows are kept once the call
  // waits for input with every key typed before read.
  while (!(conHeadlessReaderWaiting() && waitingInput() == 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  auto capture = [this] {
    shown.clear();
    shownAttrs.clear();
    for (WORD r = 0; r < gnRows; ++r) {
      shown.push_back(rowText(r));
      std::vector<WORD> attrs;
      for (WORD c = 0; c < gnCols; ++c) attrs.push_back(consoleAttr(r, c));
      shownAttrs.push_back(attrs);
    }
  };
  capture();
}

int ConsoleUiTest::whenShown(const std::function<int()>& call, WORD row, std::u16string_view text,
                             const std::function<void()>& answer) {
  // A deferred call would start only inside get(), after the polling below had waited in vain, so
  // the async policy is required.
  auto result = std::async(std::launch::async, call);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Looked at once per pass: the call may redraw the row (cleared, then written) between two looks.
  int at = -1;
  while ((at = findOnRow(row, text)) < 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // A miss does not end the test here: the answer is still given, since get() blocks until the
  // call returns and the call may need it to end.
  EXPECT_GE(at, 0) << "never shown on row " << row;
  captureWhenWaiting(deadline);
  answer();
  return result.get();
}

CmdResult ConsoleUiTest::whenShown(const std::function<CmdResult()>& call, WORD row, std::u16string_view text,
                                   std::u16string_view keys) {
  return whenShown(call, row, text, [keys] { type(keys); });
}

CmdResult ConsoleUiTest::whenShown(const std::function<CmdResult()>& call, WORD row, std::u16string_view text,
                                   const std::function<void()>& answer) {
  CmdResult result;
  // The 0 only satisfies the int form. The inner whenShown returns after get(), so result has been
  // written by the time it is read.
  whenShown([&] {
    result = call();
    return 0;
  }, row, text, answer);
  return result;
}

int ConsoleUiTest::answering(const std::function<int()>& call, const std::vector<Answer>& answers) {
  return answerWaits(call, answers, true);
}

CmdResult ConsoleUiTest::answering(const std::function<CmdResult()>& call, const std::vector<Answer>& answers) {
  CmdResult result;
  answering([&] {
    result = call();
    return 0;
  }, answers);
  return result;
}

int ConsoleUiTest::answeringInTurn(const std::function<int()>& call, const std::vector<Answer>& answers) {
  return answerWaits(call, answers, false);
}

CmdResult ConsoleUiTest::answeringInTurn(const std::function<CmdResult()>& call, const std::vector<Answer>& answers) {
  CmdResult result;
  answerWaits(
      [&] {
        result = call();
        return 0;
      },
      answers, false);
  return result;
}

// Each answer has ten seconds of its own. If the beep count is 5 when the first keys are typed,
// the second wait is taken only at 6 or more with its text showing; without knownByBeep, the text
// and an empty input queue are enough.
int ConsoleUiTest::answerWaits(const std::function<int()>& call, const std::vector<Answer>& answers,
                               bool knownByBeep) {
  using Clock = std::chrono::steady_clock;
  seen.clear();
  auto result = std::async(std::launch::async, call);
  auto done = [&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  bool first = true;
  unsigned beeps = 0;  // the beeps when the keys of the wait before were typed
  for (const Answer& a : answers) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // A wait has begun once the keys before are read and its text shows; a wait after the first
    // also once it beeped (where waits are known so), so that the rows of the one before, still
    // standing, are never taken for it.
    auto waiting = [&] {
      return waitingInput() == 0 && (first || !knownByBeep || conHeadlessBeeps() > beeps) && findRow(a.waitFor) >= 0;
    };
    // A call that returns early ends the polling through done(), so the failure comes without
    // waiting out the deadline.
    bool began = false;
    while (!(began = waiting()) && !done() && Clock::now() < deadline) std::this_thread::yield();
    if (!began) {
      ADD_FAILURE() << "no wait showed \"" << wideToUtf8(std::u16string(a.waitFor)) << "\"";
      break;
    }
    captureWhenWaiting(deadline);
    seen.push_back(shown);
    // Counted before typing: the next wait can beep as soon as the keys are read, and a later
    // count could include that beep and leave the wait unrecognised.
    beeps = conHeadlessBeeps();
    type(a.keys);
    first = false;
  }
  // Whatever waits now was not foreseen: it is shown in the failure and ended with Esc.
  for (auto deadline = Clock::now() + std::chrono::seconds(10); !done();) {
    // A call that needs no more keys also has these ten seconds to return. After that an Esc is
    // typed about once a second, each with its own failure, so that nested waits end one by one.
    if (Clock::now() < deadline) {
      std::this_thread::yield();
      continue;
    }
    std::string rows;
    for (WORD r = 0; r < gnRows; ++r) rows += wideToUtf8(rowText(r)) + "\n";
    ADD_FAILURE() << "the call waits for more than was answered; the screen:\n" << rows;
    type(u"\x1b");
    deadline = Clock::now() + std::chrono::seconds(1);
  }
  EXPECT_EQ(0u, waitingInput()) << "keys were typed for a wait that never came";
  return result.get();
}

bool ConsoleUiTest::seenText(size_t n, std::u16string_view text) const {
  // Waits count from 0, and one that was never reached shows nothing. A text broken across two
  // rows is not found.
  if (n >= seen.size()) return false;
  for (const std::u16string& row : seen[n])
    if (row.find(text) != std::u16string::npos) return true;
  return false;
}
