// The program runners on the headless console: exit codes, signals, failed starts, the working
// folder and environment a child gets, START and hidden runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/options.h"
#include "fs/pathsvc.h"
#include "launch/argvdump.h"
#include "launch/run.h"
#include "launch/shellwords.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/keycodes.h"
#include "ui/keys.h"

namespace {

using testing_fs::DriveMap;
using testing_fs::TempTree;

using argv_test::standIn;

using Dump = argv_test::Call;

// Every call of the stand-in as one: their arguments in order, the last working folder.
Dump readDump(const std::string& path) {
  Dump d;
  for (const argv_test::Call& c : argv_test::readCalls(path)) {
    d.args.insert(d.args.end(), c.args.begin(), c.args.end());
    d.folder = c.folder;
    d.env.insert(d.env.end(), c.env.begin(), c.env.end());
  }
  return d;
}

class RunTest : public ::testing::Test {
 protected:
  RunTest() : map_("T=" + tree_.path()) {
    conHeadlessReset(80, 25);
    dump_ = tree_ / "dump";
    SetEnvironmentVariableW(u"ARGVDUMP_OUT", utf8ToWide(dump_).c_str());
  }
  ~RunTest() override {
    for (const char16_t* name : {u"ARGVDUMP_OUT", u"ARGVDUMP_EXIT", u"DISPLAY", u"WAYLAND_DISPLAY", u"TERMINAL"})
      SetEnvironmentVariableW(name, nullptr);
    gnPendingKeys = 0;
  }
  WORD shell(const std::string& line, const WCHAR* folder = nullptr) {
    return RunShellCommand(1, 1, 1, 0, lineFromHost(line).c_str(), folder);
  }
  TempTree tree_;
  DriveMap map_;
  std::string dump_;
};

TEST_F(RunTest, ResultsAreExitCodesAndSignalsNeverSuccess) {
  struct Case {
    std::string line;
    WORD result;
  };
  const Case cases[] = {{"true", 0}, {"false", 1}, {"exit 7", 7}, {"sh -c 'exit 300'", 300 & 0xFF},
                        {"kill -TERM $$", 128 + 15}, {"kill -KILL $$", 128 + 9}};
  for (const Case& c : cases) {
    EXPECT_EQ(shell(c.line), c.result) << c.line;
    EXPECT_EQ(RunProgram(0, 0, 1, 0, lineFromHost(c.line).c_str(), nullptr), c.result) << c.line;
    EXPECT_EQ(gfProgramWaited, 1);
  }
  EXPECT_FALSE(conTerminalHandedOver());
}

TEST_F(RunTest, AProgramThatCannotStartIsToldAndAnswersItsCode) {
  kbdPushKey(KEY_ESC);
  EXPECT_EQ(shell("no-such-program-here x"), WORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(gnPendingKeys, 0) << "the Unable to find box waits for a key";
  // A file that is not a program and may not run: its start fails with its own code.
  std::string file = tree_ / "data.bin";
  testing_fs::writeFile(file, "\x7f" "ELF garbage");
  chmod(file.c_str(), 0644);
  EXPECT_NE(RunProgram(0, 0, 1, 0, lineFromHost(file).c_str(), nullptr), 0);
}

// After the configuration program, a QDR.INI kept under the system's programs folder is looked
// for again (the program saved it in the user's folder instead); one elsewhere is kept.
TEST_F(RunTest, AnOptionFileUnderTheProgramsFolderIsLookedForAgain) {
  const std::u16string savedIni = gszIniPath, savedPrograms = gszProgramFilesDir;
  wcscpy(gszProgramFilesDir, u"T:\\usr");
  for (const char16_t* ini : {u"T:\\usr\\bin\\QDR.INI", u"T:\\home\\QDR.INI"}) {
    wcscpy(gszIniPath, ini);
    kbdPushKey(KEY_ESC);  // the configuration program is not beside the tests: its box is answered
    (void)RunConfigProgram(-1);
    EXPECT_EQ(std::u16string(gszIniPath), ini[3] == u'u' ? u"" : ini);
  }
  wcscpy(gszIniPath, savedIni.c_str());
  wcscpy(gszProgramFilesDir, savedPrograms.c_str());
}

TEST_F(RunTest, ScriptsWithoutTheExecuteBitRunThroughSh) {
  std::string script = tree_ / "tool.sh";
  testing_fs::writeFile(script, "exit 42\n");
  chmod(script.c_str(), 0644);
  EXPECT_EQ(shell(script), 42);
  std::string plain = tree_ / "plain";
  testing_fs::writeFile(plain, "exit 43\n");
  chmod(plain.c_str(), 0755);
  EXPECT_EQ(shell(plain), 43) << "neither ELF nor #!: sh reads it";
}

TEST_F(RunTest, TheChildGetsItsFolderArgumentsAndHostEnvironment) {
  if (access(standIn().c_str(), X_OK) != 0) GTEST_SKIP() << "needs argvdump";
  mkdir((tree_ / "sub dir").c_str(), 0755);
  SetEnvironmentVariableW(u"#QTLaunchTest", u"T:\\sub dir");
  // No shell between: sh would drop a variable whose name is not an identifier.
  std::string line = standIn() + " 'a b' \"c\\$d\" ''";
  EXPECT_EQ(RunProgram(1, 1, 1, 0, lineFromHost(line).c_str(), u"T:\\sub dir"), 0);
  Dump d = readDump(dump_);
  EXPECT_EQ(d.args, (std::vector<std::string>{"a b", "c$d", ""}));
  EXPECT_EQ(d.folder, tree_ / "sub dir");
  EXPECT_NE(std::find(d.env.begin(), d.env.end(), "#QTLaunchTest=" + (tree_ / "sub dir")), d.env.end())
      << ::testing::PrintToString(d.env);
  // " >NUL" is the null device.
  unlink(dump_.c_str());
  EXPECT_EQ(shell(standIn() + " quiet >NUL"), 0);
  EXPECT_EQ(readDump(dump_).args, std::vector<std::string>{"quiet"});
  SetEnvironmentVariableW(u"#QTLaunchTest", nullptr);

  // A folder that cannot be entered: the run takes place in the current one.
  unlink(dump_.c_str());
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  EXPECT_EQ(RunProgram(1, 1, 1, 0, lineFromHost(standIn()).c_str(), u"T:\\missing"), 0);
  EXPECT_EQ(readDump(dump_).folder, cwd);
}

// A POSIX shell passes on only names that are identifiers: each #QT variable reaches a program
// started through sh under its name without the '#', a drive path in host form, and an outside
// value of that name gives way to it.
TEST_F(RunTest, ProgramsStartedThroughShSeeTheQTVariables) {
  if (access(standIn().c_str(), X_OK) != 0) GTEST_SKIP() << "needs argvdump";
  mkdir((tree_ / "sub dir").c_str(), 0755);
  SetEnvironmentVariableW(u"#QTLaunchPath", u"T:\\sub dir");
  SetEnvironmentVariableW(u"#QTLaunchText", u"5 words; and $signs");
  SetEnvironmentVariableW(u"QTLaunchText", u"from outside");
  // The stand-in's path goes to the inner shell as its $0, quoted as one word for the outer one.
  std::string program;
  ASSERT_TRUE(QuoteShellValue(standIn(), ShellScanner{}, false, program));
  const std::string line = "/bin/sh -c 'exec \"$0\"' " + program;
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden" : "in the terminal");
    unlink(dump_.c_str());
    EXPECT_EQ(RunProgram(hidden ? 0 : 1, 1, 1, 0, lineFromHost(line).c_str(), nullptr), 0);
    const Dump d = readDump(dump_);
    EXPECT_EQ(std::count(d.env.begin(), d.env.end(), "QTLaunchPath=" + (tree_ / "sub dir")), 1)
        << ::testing::PrintToString(d.env);
    EXPECT_EQ(std::count(d.env.begin(), d.env.end(), "QTLaunchText=5 words; and $signs"), 1);
    EXPECT_EQ(std::count(d.env.begin(), d.env.end(), "QTLaunchText=from outside"), 0);
  }
  for (const char16_t* name : {u"#QTLaunchPath", u"#QTLaunchText", u"QTLaunchText"}) SetEnvironmentVariableW(name, nullptr);
}

TEST_F(RunTest, HiddenRunsHaveNoTerminal) {
  std::string out = tree_ / "fds";
  // The shell's own descriptors and session, written where the test can read them.
  std::string line = "readlink /proc/$$/fd/0 /proc/$$/fd/2 > " + out + "; echo $(cut -d' ' -f6 /proc/$$/stat) $$ >> " + out;
  EXPECT_EQ(RunProgram(0, 0, 1, 0, lineFromHost(line).c_str(), nullptr), 0);
  std::string text = testing_fs::readFile(out);
  EXPECT_NE(text.find("/dev/null\n/dev/null\n"), std::string::npos) << text;
  std::string ids = text.substr(text.rfind("/dev/null\n") + 10);
  std::string sid = ids.substr(0, ids.find(' ')), pid = ids.substr(ids.find(' ') + 1);
  EXPECT_EQ(sid + "\n", pid) << "a session of its own";
  EXPECT_FALSE(conTerminalHandedOver());
}

// Polls for a file the detached child writes (it runs on its own).
bool waitForFile(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (testing_fs::exists(path) && !testing_fs::readFile(path).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(RunTest, StartOpensANewTerminalWindowOrWaitsWithoutADisplay) {
  if (access(standIn().c_str(), X_OK) != 0) GTEST_SKIP() << "needs argvdump";
  SetEnvironmentVariableW(u"DISPLAY", u":99");
  SetEnvironmentVariableW(u"TERMINAL", utf8ToWide(standIn()).c_str());
  EXPECT_EQ(RunProgram(1, 1, 1, 0, u"START \"title\" /MIN true x", nullptr), 0);
  ASSERT_TRUE(waitForFile(dump_));
  Dump d = readDump(dump_);
  ASSERT_EQ(d.args.size(), 3u);
  EXPECT_EQ(d.args[0], "-e");
  EXPECT_EQ(d.args[2], "x");
  EXPECT_EQ(gfProgramWaited, 0);

  // Without a display START waits in the program's terminal.
  SetEnvironmentVariableW(u"DISPLAY", nullptr);
  EXPECT_EQ(RunProgram(1, 1, 1, 0, u"START sh -c 'exit 5'", nullptr), 5);

  // /B: detached, not waited for.
  unlink(dump_.c_str());
  EXPECT_EQ(RunProgram(1, 1, 1, 0, lineFromHost("START /B " + standIn() + " detached").c_str(), nullptr), 0);
  ASSERT_TRUE(waitForFile(dump_));
  EXPECT_EQ(readDump(dump_).args, std::vector<std::string>{"detached"});
}

// With a display, a shown program that is not waited for gets a terminal window of its own; the
// ARJ archiver stays in the program's terminal and is waited for.
TEST_F(RunTest, TheArjArchiverRunsInTheProgramsTerminal) {
  if (access(standIn().c_str(), X_OK) != 0) GTEST_SKIP() << "needs argvdump";
  SetEnvironmentVariableW(u"DISPLAY", u":99");
  SetEnvironmentVariableW(u"TERMINAL", utf8ToWide(standIn()).c_str());
  for (const char* name : {"arj", "ARJ32", "other"}) {
    SCOPED_TRACE(name);
    const std::string program = tree_.path() + "/" + name;
    testing_fs::writeFile(program, "#!/bin/sh\nexit 7\n");
    chmod(program.c_str(), 0755);
    unlink(dump_.c_str());
    const bool arj = std::string(name) != "other";
    EXPECT_EQ(RunProgram(1, 1, 0, 0, lineFromHost(program + " x").c_str(), nullptr), arj ? 7 : 0);
    EXPECT_EQ(gfProgramWaited, arj ? 1 : 0);
    if (!arj) {
      EXPECT_TRUE(waitForFile(dump_)) << "a window of its own";
    }
  }
}

}  // namespace

namespace {

using UnableToFind = ConsoleUiTest;

// The terminal takes a new size while "Unable to find:" waits for its key: the rows it covered
// come back as they stood, at the new bottom.
TEST_F(UnableToFind, ANewTerminalSizeWhileItWaitsLeavesTheScreenWhole) {
  markBottomRows();
  EXPECT_EQ(WORD(ERROR_FILE_NOT_FOUND),
            whenShown([] { return int(RunProgram(0, 0, 1, 0, u"no-such-program-here", nullptr)); }, gyCmd1,
                      u"Unable to find:", [] {
                        conHeadlessResize(120, 36);
                        type(u"\r");
                      }));
  ASSERT_EQ(36, gnRows);
  expectBottomRowsBack();
  EXPECT_EQ(-1, findRow(u"Unable to find"));
}

}  // namespace
