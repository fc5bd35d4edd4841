// A headless console with the screen's geometry for prompts, empty history lists and default
// options; keys pushed for the next reads, and the entries of a history list.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "common/screen_support.h"
#include "ui/keys.h"

class PromptTest : public ScreenTest {
 protected:
  void SetUp() override { openPrompt(100, 30); }
  void TearDown() override;
  void openPrompt(SHORT cols, SHORT rows);

  // Pushes the keys so that the first is read first.
  static void push(const std::vector<KEYCODE>& keys);
  // The entries of a kind's list, newest first, each with its mark.
  static std::vector<std::u16string> entries(WORD kind);
  static void add(WORD kind, std::initializer_list<const char16_t*> texts);
};
