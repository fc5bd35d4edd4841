// A headless console with the screen's geometry, the console input open and the console layer's
// busy, error and question state reset; keys are queued as input records before the call that
// reads them, or typed while a call that runs on a thread of its own waits for them.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "screen_support.h"
#include "ui/cmdresult.h"
#include "ui/services.h"

// Queues one key-down record: its virtual key, character and control-key state (the grey cursor
// block without a character counts as enhanced).
void queueKeyDown(WORD vk, WCHAR c = 0, DWORD state = 0);

class ConsoleUiTest : public ScreenTest {
 public:
  // One wait of a call: a text the screen shows while the call waits, and the keys that answer.
  struct Answer {
    std::u16string_view waitFor;
    std::u16string_view keys;
  };

 protected:
  void SetUp() override { openSized(100, 30); }
  void TearDown() override;
  // A terminal of cols x rows with the geometry of its size and the input open.
  void openSized(SHORT cols, SHORT rows);

  // Queues key-down records: characters as typed (letters also give their virtual key), or a
  // virtual key without a character.
  static void type(std::u16string_view chars);
  static void pressVk(WORD vk, WCHAR c = 0);
  static DWORD waitingInput();
  // Esc typed while a command works in busy mode (begun here when it is off).
  static void typeEscWhileBusy();
  // One pass of the clock thread as it makes them while busy: it polls the keyboard and raises
  // gfAbort on Esc.
  static void clockPass();
  // Runs `call` (which waits for keys) on a thread of its own, waits until `row` shows `text`,
  // keeps the rows of the screen as they are then, types `keys` and returns the call's result.
  int whenShown(const std::function<int()>& call, WORD row, std::u16string_view text, std::u16string_view keys);
  // The same, answering with `answer` (a click, for example) in place of typed keys.
  int whenShown(const std::function<int()>& call, WORD row, std::u16string_view text,
                const std::function<void()>& answer);
  // The same two for a command that says how it ended.
  CmdResult whenShown(const std::function<CmdResult()>& call, WORD row, std::u16string_view text,
                      std::u16string_view keys);
  CmdResult whenShown(const std::function<CmdResult()>& call, WORD row, std::u16string_view text,
                      const std::function<void()>& answer);

  // Runs `call` on a thread of its own and answers its waits in order: each once its text shows
  // anywhere on the screen and every key typed before is read, keeping the screen's rows as they
  // stand then in `seen`. A wait after the first is known by its beep (every box and error line
  // beeps as it begins to wait). A wait that no answer foresees fails the test and is answered
  // with Esc until the call returns, so that a call that asks more than expected never hangs.
  int answering(const std::function<int()>& call, const std::vector<Answer>& answers);
  // The same for a command that says how it ended.
  CmdResult answering(const std::function<CmdResult()>& call, const std::vector<Answer>& answers);
  // The same for a call whose waits follow one another without a beep (one prompt after another):
  // each wait is known by its text alone, so each text must be one the wait before it does not
  // show.
  int answeringInTurn(const std::function<int()>& call, const std::vector<Answer>& answers);
  CmdResult answeringInTurn(const std::function<CmdResult()>& call, const std::vector<Answer>& answers);
  // The rows of every wait that `answering` answered, in order.
  std::vector<std::vector<std::u16string>> seen;
  // Whether the `n`th wait showed `text` on any row.
  bool seenText(size_t n, std::u16string_view text) const;
  // A left click (press and release) at column x, row y.
  static void click(WORD x, WORD y);
  // The screen's rows as whenShown found them.
  std::vector<std::u16string> shown;
  std::vector<std::vector<WORD>> shownAttrs;

  // A whole row as the console shows it.
  std::u16string rowText(WORD row);
  // The column where `text` starts on a row, or -1.
  int findOnRow(WORD row, std::u16string_view text);
  // The first row that shows `text`, or -1.
  int findRow(std::u16string_view text);
  // Marks the rows a question at the bottom stands over: a row above them, the two command rows
  // (one mark at the right, past 80 columns) and the message row.
  void markBottomRows();
  // After the terminal took a new size while a question waited: the marks as they stood, the
  // command and message rows at the new bottom, nothing written past the width they had, and the
  // redraw of the new size the windows read next (read here).
  void expectBottomRowsBack();

 private:
  WORD markedCols_ = 0;  // the screen's width when markBottomRows ran
  // Keeps the screen's rows in `shown` once the call waits for input (the headless console's
  // reader-waiting signal) with nothing left to read.
  void captureWhenWaiting(std::chrono::steady_clock::time_point deadline);
  int answerWaits(const std::function<int()>& call, const std::vector<Answer>& answers, bool knownByBeep);
};
