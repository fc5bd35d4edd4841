// A headless console with the screen geometry set and every key source empty, and ways to put
// input into it: console records as a terminal's decoder makes them from bytes, or made by hand.
#pragma once

#include <string>
#include <vector>

#include "platform/keydecode.h"
#include "common/screen_support.h"
#include "ui/keys.h"

class KeysTest : public ScreenTest {
 protected:
  void SetUp() override { openKeys(100, 30); }
  void TearDown() override;
  // A console of cols x rows with the geometry derived, the input open and the key state reset.
  void openKeys(SHORT cols, SHORT rows);

  // Terminal bytes through the decoder into the console input; whatever waits on the Esc timer
  // is settled afterwards.
  void typeBytes(const std::string& bytes);
  // Records into the console input.
  void typeRecords(const std::vector<INPUT_RECORD>& records);
  DWORD waitingEvents();
  // Every non-zero key (with its detail) the command loops' reader gives for what waits.
  std::vector<std::pair<KEYCODE, DWORD>> readAll();
  std::vector<KEYCODE> windowKeys();
  // The first of them, or 0.
  KEYCODE nextWindowKey(DWORD* detail = nullptr);


 public:
  // A key-down record as the console gives it (scan code from the layout).
  static INPUT_RECORD keyDown(WORD vk, WCHAR ch, DWORD state = 0);
  // A mouse record at column x, row y.
  static INPUT_RECORD mouse(SHORT x, SHORT y, DWORD buttons, DWORD flags = 0, DWORD state = 0);

 protected:
  InputDecoder decoder;
  uint64_t clock = 1000;
};
