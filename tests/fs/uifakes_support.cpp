// Scripted stand-ins for the console's placeholders (see uifakes.h).
#include "uifakes.h"

#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/progress.h"
#include "ui/questions.h"

namespace testing_fs {

UiScript& uiScript() {
  static UiScript script;
  return script;
}

void resetUiScript() {
  uiScript() = UiScript{};
  gfAbort = 0;
}

}  // namespace testing_fs

using testing_fs::uiScript;

namespace {
// The next scripted answer of a report (Cancel when none is left); the report consumes the path.
int nextAnswer(std::deque<int>& answers) {
  gszErrorPath[0] = 0;
  if (answers.empty()) return ERR_ANSWER_CANCEL;
  int answer = answers.front();
  answers.pop_front();
  return answer;
}
}  // namespace

int ReportError(WORD, int nError) {
  auto& s = uiScript();
  s.reportedCodes.push_back(nError);
  s.reportedPaths.emplace_back(gszErrorPath);
  return nextAnswer(s.reportAnswers);
}

int ErrorBox(WORD, int nError, bool fOfferSkip) {
  auto& s = uiScript();
  s.boxCodes.push_back(nError);
  s.boxSkipOffered.push_back(fOfferSkip);
  return nextAnswer(s.boxAnswers);
}

void ShowProgress(int nMode, LONGLONG llValue) {
  auto& s = uiScript();
  if (nMode == 1) {
    s.progressUnits += llValue;
    // The per-file units the copy adds at its end (65,535 and 69,999 or 70,000) are not bytes.
    if (llValue != 65535 && llValue != 69999 && llValue != 70000) s.bytesReported += llValue;
  } else if (nMode == 3) {
    s.progressUnits -= llValue;
    s.bytesReported -= llValue;
  }
  if (s.actAtUnits && s.progressUnits >= s.actAtUnits && s.act) {
    auto act = std::move(s.act);
    s.act = nullptr;
    act();
  }
}

void RestartProgressTimer() {}

int AskCancelOrSkip() {
  if (!gfAbort) return 0;
  auto& s = uiScript();
  s.cancelQuestions++;
  int answer = ERR_ANSWER_CANCEL;
  if (!s.cancelAnswers.empty()) {
    answer = s.cancelAnswers.front();
    s.cancelAnswers.pop_front();
  }
  if (answer != ERR_ANSWER_CANCEL) gfAbort = 0;
  return answer;
}

namespace {
int encryptionKey() {
  auto& s = uiScript();
  s.encryptionQuestions++;
  if (s.encryptionKeys.empty()) return 27;
  int key = s.encryptionKeys.front();
  s.encryptionKeys.pop_front();
  return key;
}
}  // namespace

int uiAskCopyUnencrypted() { return encryptionKey(); }
int uiAskCopyDecrypted() { return encryptionKey(); }
