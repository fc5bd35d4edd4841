// Stand-ins for the error box, the questions and the progress line while the file layer's tests
// run: they answer from a script and record what they were asked. They take the place of the
// console's placeholders (which are weak) in the file layer's test program.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace testing_fs {

struct UiScript {
  // ReportError: the answers in order (Cancel when none is left), and what was reported.
  std::deque<int> reportAnswers;
  std::vector<int> reportedCodes;
  std::vector<std::u16string> reportedPaths;
  // ErrorBox: the answers in order (Cancel when none is left), the codes shown and whether Skip
  // was offered.
  std::deque<int> boxAnswers;
  std::vector<int> boxCodes;
  std::vector<bool> boxSkipOffered;
  // AskCancelOrSkip, asked only while gfAbort is set: the answers in order (Cancel when none).
  std::deque<int> cancelAnswers;
  int cancelQuestions = 0;
  // The encryption questions: the keys in order (Esc when none).
  std::deque<int> encryptionKeys;
  int encryptionQuestions = 0;
  // The progress line: units added less units taken back.
  long long progressUnits = 0;
  long long bytesReported = 0;  // the same without the per-file units the copy adds at its end
  // Once the units reach `actAtUnits` (0: never), `act` runs once: a test presses Esc there
  // (raises gfAbort) or changes the file being copied.
  long long actAtUnits = 0;
  std::function<void()> act;
};

// The script of the running test; reset by resetUiScript (which also clears gfAbort).
UiScript& uiScript();
void resetUiScript();

}  // namespace testing_fs
