// The companion program stood in for by a recorder: what the viewer tells it, kept for a test.
#pragma once

#include <string>
#include <vector>

#include "commands/qaap.h"
#include "platform/wintypes.h"
#include "ui/hooks.h"

// One exchange with the companion program, as the viewer makes it.
struct CompanionCall {
  int mode;
  char modeLetter, stateLetter;
  BYTE command;
  int index;
  std::u16string text;
  bool operator==(const CompanionCall&) const = default;
};

// While it lives the companion program counts as present and every exchange with it is kept in
// `calls()`; each is answered by `answer` of its state letter (0 without one).
class CompanionRecorder {
 public:
  explicit CompanionRecorder(int (*answer)(char stateLetter) = nullptr)
      : savedExchange_(gCommandHooks.qaapExchange), savedActive_(gQaapMode.fActive) {
    answer_ = answer;
    calls().clear();
    gCommandHooks.qaapExchange = &exchange;
    gQaapMode.fActive = 1;
  }
  ~CompanionRecorder() {
    gCommandHooks.qaapExchange = savedExchange_;
    gQaapMode.fActive = savedActive_;
  }
  CompanionRecorder(const CompanionRecorder&) = delete;
  CompanionRecorder& operator=(const CompanionRecorder&) = delete;
  static std::vector<CompanionCall>& calls() {
    static std::vector<CompanionCall> kept;
    return kept;
  }

 private:
  static int exchange(int mode, char modeLetter, char stateLetter, BYTE command, int index, const WCHAR* text) {
    calls().push_back({mode, modeLetter, stateLetter, command, index, text ? text : u""});
    return answer_ ? answer_(stateLetter) : 0;
  }
  static inline int (*answer_)(char) = nullptr;
  decltype(gCommandHooks.qaapExchange) savedExchange_;
  int savedActive_;
};
