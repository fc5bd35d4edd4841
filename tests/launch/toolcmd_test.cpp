// Tool commands rewritten once when read: the program as its quoted host path, the markers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "common/temptree.h"
#include "core/neighbours.h"
#include "fs/pathsvc.h"
#include "launch/toolcmd.h"
#include "platform/process.h"
#include "platform/wstr.h"

namespace {

using testing_fs::DriveMap;
using testing_fs::TempTree;

// Gives NormalizeToolCommand a world of its own: executables in a temporary tree on drive T:, the
// tree's bin folder first on PATH, and gszProgramDir pointing at Apps\Main. The function rewrites
// the command inside the caller's buffer and answers non-null when it found the program, so the
// table checks both. PATH and gszProgramDir are process-wide, hence the destructor puts them back.
class ToolCommandTest : public ::testing::Test {
 protected:
  ToolCommandTest() : map_("T=" + tree_.path()) {
    // mkdir makes one level at a time, so Apps has to come before its two subfolders.
    for (const char* dir : {"bin", "my tools", "Apps", "Apps/Main", "Apps/Tools"}) mkdir((tree_ / dir).c_str(), 0755);
    for (const char* prog : {"bin/myed", "my tools/ed", "Apps/Tools/view"}) {
      testing_fs::writeFile(tree_ / prog, "#!/bin/sh\n");
      chmod((tree_ / prog).c_str(), 0755);
    }
    WCHAR path[4096];
    DWORD n = GetEnvironmentVariableW(u"PATH", path, 4096);
    oldPath_ = std::u16string(path, n < 4096 ? n : 0);
    SetEnvironmentVariableW(u"PATH", utf8ToWide(tree_ / "bin" + ":" + wideToUtf8(oldPath_)).c_str());
    wcscpy(oldProgramDir_, gszProgramDir);
    wcscpy(gszProgramDir, u"T:\\Apps\\Main\\");
  }
  ~ToolCommandTest() override {
    SetEnvironmentVariableW(u"PATH", oldPath_.c_str());
    wcscpy(gszProgramDir, oldProgramDir_);
  }
  TempTree tree_;
  DriveMap map_;
  std::u16string oldPath_;
  WCHAR oldProgramDir_[PATH_BUFFER_CHARS];
};

TEST_F(ToolCommandTest, CommandsBecomeTheirProgramsHostPath) {
  const std::string bin = tree_ / "bin/myed";
  struct Case {
    std::string command;
    std::string result;
    bool found;
  };
  const Case cases[] = {
      {"myed -n %1", bin + " -n %1", true},
      {"START myed x", "START " + bin + " x", true},
      {"myed %1 [SFN]", bin + " %1 %8", true},
      {"myed -n [LFN] /x", bin + " -n", true},
      {"T:\\bin\\myed -x", bin + " -x", true},
      {"..\\Tools\\view %1", tree_ / "Apps/Tools/view %1", true},
      {"'T:\\my tools\\ed' x", "'" + (tree_ / "my tools/ed") + "' x", true},
      {"\"" + (tree_ / "my tools/ed") + "\" -R", "'" + (tree_ / "my tools/ed") + "' -R", true},
      {"nosuch %1 [SFN] y", "nosuch %1 %8", false},
      {"nosuch -a [LFN] b", "nosuch -a", false},
  };
  for (const Case& c : cases) {
    char command[1040];
    std::strcpy(command, c.command.c_str());
    const char* program = NormalizeToolCommand(command, sizeof command);
    EXPECT_EQ(program != nullptr, c.found) << c.command;
    EXPECT_EQ(std::string(command), c.result) << c.command;
    // Normalising again changes nothing.
    std::string once = command;
    (void)NormalizeToolCommand(command, sizeof command);
    EXPECT_EQ(std::string(command), once) << c.command;
  }
}

TEST_F(ToolCommandTest, ARewriteTooLongForTheFieldLeavesTheCommand) {
  // Even without the tree's own path, /bin/myed -n x takes 14 characters and a terminating zero,
  // 15 bytes against 12, so the answer is null and nothing is cut short.
  char command[12] = "myed -n x";
  EXPECT_EQ(NormalizeToolCommand(command, sizeof command), nullptr);
  EXPECT_STREQ(command, "myed -n x");
}

TEST_F(ToolCommandTest, TheOptionReaderNormalisesThroughCoresHook) {
  // Nothing in this fixture sets the hook, so it must already be in place when the tests start.
  ASSERT_EQ(gCoreUpHooks.normalizeToolCommand, &NormalizeToolCommand) << "installed before the option files are read";
}

}  // namespace
