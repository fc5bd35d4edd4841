// A view run through the headless console on a thread of its own, answered step by step, over
// files of a temporary tree (optionally logged as drive T with every file tagged).
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/logging.h"
#include "tests/viewer/viewer_support.h"
#include "core/model.h"
#include "core/ring.h"
#include "core/neighbours.h"
#include "fs/readdir.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "tests/common/console_ui_support.h"
#include "tests/common/temptree.h"
#include "ui/history.h"
#include "viewer/commands.h"
#include "viewer/load.h"
#include "viewer/paint.h"
#include "viewer/search.h"
#include "views/filelist.h"
#include "views/tagging.h"

// A view run on a thread of its own, answered step by step: each step waits until the screen
// shows its text and every key typed before was read, keeps the rows, then types its keys.
class ViewerKeysTest : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    // The toggles a view's keys change (the mask, wrap, line mode) stay for the next view.
    resetViewer();
    gbSearchMode = 0;
    gViewSearch.byHit = 0;
    gszViewSearchText[0] = 0;
    gViewSearch.regex = 0;
    gConfig.bSearchHitOffset = 0;
    gConfig.fNoEditReadOnly = 0;
    histFreeAll();
  }
  void TearDown() override {
    vwFreeFile();
    vwSetRegexSearch(0, nullptr, 0, 0);
    gszViewSearchText[0] = 0;
    gViewSearch.nSlots = 0;
    ConsoleUiTest::TearDown();
  }
  testing_fs::TempTree tree;
  std::u16string file(const std::string& name, const std::string& content) {
    std::string host = tree.path() + "/" + name;
    testing_fs::writeFile(host, content);
    return hostToDrivePath(host);
  }
  struct Step {
    std::u16string waitFor;
    std::function<void()> keys;
  };
  // The rows of each step's screen.
  std::vector<std::vector<std::u16string>> screens;
  // The attribute of each row's first text column, per step.
  std::vector<std::vector<WORD>> rowAttrs;
  int run(const std::function<int()>& call, const std::vector<Step>& steps) {
    screens.clear();
    rowAttrs.clear();
    auto result = std::async(std::launch::async, call);
    for (const Step& s : steps) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!(findRow(s.waitFor) >= 0 && conHeadlessReaderWaiting() && waitingInput() == 0) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      if (findRow(s.waitFor) < 0) {
        std::string screen;
        for (WORD r = 0; r < gnRows; ++r) screen += wideToUtf8(rowText(r)) + "\n";
        ADD_FAILURE() << "never shown: step " << screens.size() << "\n" << screen;
      }
      std::vector<std::u16string> rows;
      for (WORD r = 0; r < gnRows; ++r) rows.push_back(rowText(r));
      screens.push_back(rows);
      std::vector<WORD> attrs;
      for (WORD r = 0; r < gnRows; ++r) attrs.push_back(consoleAttr(r, 0));
      rowAttrs.push_back(attrs);
      s.keys();
    }
    return result.get();
  }
  // The same for a command that says how it ended.
  CmdResult run(const std::function<CmdResult()>& call, const std::vector<Step>& steps) {
    CmdResult result;
    run([&] {
      result = call();
      return 0;
    }, steps);
    return result;
  }
  std::function<int()> view(const std::u16string& path) {
    return [path] { return ViewFile(0, 0, 0, -1, path.c_str(), 0, 0); };
  }
  // The text is kept by the step: a caller's temporary is gone before the step types it.
  static std::function<void()> keys(std::u16string text) {
    return [text = std::move(text)] { type(text); };
  }
  static std::function<void()> vk(WORD key) {
    return [key] { pressVk(key); };
  }
  // Logs drive T (mapped by the test to the temporary tree), lists its root in the left pane's
  // file window and tags all `count` files there.
  void logAndTagAll(LONG count) {
    ASSERT_NO_FATAL_FAILURE(listDriveTRoot(count));
    for (LONG i = 0; i < count; ++i) TagEntry(nullptr, i);
  }
  bool shows(size_t step, std::u16string_view text) {
    for (const auto& row : screens[step])
      if (row.find(text) != std::u16string::npos) return true;
    return false;
  }
};
