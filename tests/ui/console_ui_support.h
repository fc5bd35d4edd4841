// A headless console with the screen's geometry, the console input open and the console layer's
// busy, error and question state reset; keys are queued as input records before the call that
// reads them.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "screen_support.h"
#include "ui/services.h"

class ConsoleUiTest : public ScreenTest {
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
  // Runs `call` (which waits for keys) on a thread of its own, waits until `row` shows `text`,
  // keeps the rows of the screen as they are then, types `keys` and returns the call's result.
  int whenShown(const std::function<int()>& call, WORD row, std::u16string_view text, std::u16string_view keys);
  // The same, answering with `answer` (a click, for example) in place of typed keys.
  int whenShown(const std::function<int()>& call, WORD row, std::u16string_view text,
                const std::function<void()>& answer);
  // A left click (press and release) at column x, row y.
  static void click(WORD x, WORD y);
  // The screen's rows as whenShown found them.
  std::vector<std::u16string> shown;
  std::vector<std::vector<WORD>> shownAttrs;

  // A whole row as the console shows it.
  std::u16string rowText(WORD row);
  // The column where `text` starts on a row, or -1.
  int findOnRow(WORD row, std::u16string_view text);
};
