/*
 * Starts each prompt test with default options, empty history and no waiting keys, and clears the
 * same state again afterwards.
 */
#include "common/prompt_support.h"

#include "core/options.h"
#include "ui/history.h"

void PromptTest::openPrompt(SHORT cols, SHORT rows) {
  open(cols, rows);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  gConfig = {};
  gnPendingKeys = 0;
  histFreeAll();
}

void PromptTest::TearDown() {
  gnPendingKeys = 0;
  gConfig = {};
  histFreeAll();
}

void PromptTest::push(const std::vector<KEYCODE>& keys) {
  // Stored in reverse because reads take from the end: pushing A, B appends B, A, and A comes out
  // first.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) gPendingKeys[gnPendingKeys++] = *it;
}

std::vector<std::u16string> PromptTest::entries(WORD kind) {
  std::vector<std::u16string> out;
  HISTLIST* list = histListOfKind(kind);
  for (WORD i = 0; i < list->n; ++i) out.emplace_back(list->items[i]);
  return out;
}

void PromptTest::add(WORD kind, std::initializer_list<const char16_t*> texts) {
  for (auto t : texts) histAddItem(kind, t);
}
