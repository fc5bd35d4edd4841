// qshell on the headless console: the menu's run on a thread of its own, keys typed once it
// waits, the screen read back; and recording stand-ins for the programs the actions start.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/temptree.h"
#include "platform/wintypes.h"

// Sets a variable in both environments for the test's life (null removes it).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::string old_;
  bool had_;
};

// The desktop's folders (XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CONFIG_HOME, XDG_CONFIG_DIRS) point
// into `desktop_`, empty unless a test fills it, so that the machine's own applications stay out.
class QShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts ShellHelperMain with these arguments and waits until it waits for input.
  void start(const std::vector<std::string>& args);
  // Types a key (virtual key and character) and, unless the run ends, waits for the next wait.
  void press(WORD vk, WCHAR c = 0);
  // A left click at a cell.
  void click(SHORT x, SHORT y);
  // The run's exit status (it must end within a few seconds).
  int status();
  // The screen's rows, blanks at their ends removed.
  std::vector<std::u16string> screen();
  // The row that holds `text`, -1 when none does.
  int rowWith(std::u16string_view text);

  std::future<int> run_;
  testing_fs::TempTree desktop_;
  std::vector<std::unique_ptr<ScopedEnv>> desktopEnv_;
};

// A folder of recording stand-ins, first on PATH while the fixture lives (the program's own
// environment and the C library's). Each stand-in writes its arguments, each ended by a NUL, and
// then what it read on standard input, to <folder>/<name>.args and <name>.in, complete files
// only (written under another name and moved into place).
class StandIns {
 public:
  explicit StandIns(const std::string& folder, const std::vector<std::string>& names);
  ~StandIns();
  // Waits (up to 10 s) for the record of a program's run: its arguments.
  std::vector<std::string> args(const std::string& name) const;
  // What it read on standard input.
  std::string input(const std::string& name) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string oldPath_;
};

// Runs a program with these arguments and this whole environment; its exit status and what it
// wrote on standard error. Standard input is /dev/null (no terminal).
struct RunResult {
  int status = -1;
  std::string errors;
};
RunResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool asNobody = false);
// The folder the programs were built into.
std::string buildFolder();
// Reads a whole file ("" when it is not there).
std::string readFile(const std::string& path);
