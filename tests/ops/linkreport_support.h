// A LinkReport that records what the link makers tell and asks, answering each question with a
// set answer: the makers are tested on real files without the screen.
#pragma once

#include <string>
#include <vector>

#include "ops/links.h"

struct RecordingLinkReport final : LinkReport {
  std::vector<std::string> refusals;
  int questions = 0;                // replace and force questions asked
  int replaceAnswer = 'N';          // the replace question's answer key
  bool replaceProtectedAnswer = false;
  StepAnswer errorAnswer = StepAnswer::Next;
  std::vector<int> errors;          // the codes reported

  void refused(const char* text) override { refusals.emplace_back(text); }
  bool replaceProtected(const WCHAR*, bool, bool, BYTE*, char) override {
    ++questions;
    return replaceProtectedAnswer;
  }
  int replaceExisting(const WCHAR*, WCHAR*, const DIRFILEREC&) override {
    ++questions;
    return replaceAnswer;
  }
  StepAnswer failed(WORD, int code, const WCHAR*) override {
    errors.push_back(code);
    return errorAnswer;
  }
  StepAnswer tooLong(WORD) override {
    errors.push_back(206);
    return errorAnswer;
  }
  void entry(LONG, const WCHAR*) override {}
  void linkPath(const std::u16string&) override {}
};
