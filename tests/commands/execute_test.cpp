// The eXecute screen on the headless console: folder changes (cd forms, %-parameters of the file
// window's folder, drive letters with and without a remembered folder), EXIT, the Enter and
// Ctrl+Enter closing rule, commands run in the working folder with the cursor file's parameters
// (in the archive file's folder in an archive window), and the header's figures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "archive/openarchive.h"
#include "commands/launching.h"
#include "commands/openarchive.h"
#include "core/tree.h"
#include "ui/hooks.h"
#include "tests/commands/launch_support.h"

namespace {

class ExecuteTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    if (IsSkipped()) return;
    mkdir((tree.path() + "/sub").c_str(), 0755);
    mkdir((tree.path() + "/sub/deep").c_str(), 0755);
    other = std::make_unique<testing_fs::TempTree>();
    map.reset();
    map = std::make_unique<testing_fs::DriveMap>("T=" + tree.path() + ";U=" + other->path());
    file("tool.sh", "#!/bin/sh\nexec \"$QDR_ARGVDUMP\" \"$@\"\n");
    chmod((tree.path() + "/tool.sh").c_str(), 0755);
    ASSERT_NO_FATAL_FAILURE(listDriveTRoot(1));
    gConfig.fExecuteCloses = 0;
    saveVariable(u"QDR_ARGVDUMP", utf8ToWide(argvdump()));
  }
  void TearDown() override {
    map.reset();
    other.reset();
    LaunchTest::TearDown();
  }
  static void ctrlEnter() { queueKeyDown(VK_RETURN, u'\r', LEFT_CTRL_PRESSED); }
  std::unique_ptr<testing_fs::TempTree> other;
};

TEST_F(ExecuteTest, FolderChangesMoveThePrompt) {
  const std::u16string home = hostToDrivePath(wideToUtf8(variable(u"HOME")));
  EXPECT_EQ(CmdCancelled(), run([] { return ExecuteCommand(-1, 0, nullptr); },
                                {{u"T:\\>", keys(u"cd sub\r")},
                                 {u"T:\\sub>", keys(u"cd /usr/share\r")},
                                 {u"C:\\usr\\share>", keys(u"T:\r")},
                                 {u"T:\\sub>", keys(u"U:\r")},
                                 {u"U:\\>", keys(u"cd ~\r")},
                                 {home + u">", keys(u"cd T:\\\r")},
                                 {u"T:\\>", keys(u"cd ..\r")},
                                 {u"T:\\>", keys(u"cd nowhere\r")},
                                 {u"T:\\>", keys(u"eXiT\r")}}));
}

TEST_F(ExecuteTest, CdParametersNameTheFileWindowsFolderNotThePrompts) {
  gView.psi = FindNodeByPath(u"T:\\sub\\deep", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  EXPECT_EQ(CmdCancelled(), run([] { return ExecuteCommand(-1, 0, nullptr); },
                                {{u"T:\\sub\\deep>", keys(u"cd \\\r")},
                                 {u"T:\\>", keys(u"cd %p\r")},
                                 {u"T:\\sub>", keys(u"cd %p\\deep\r")},
                                 {u"T:\\sub\\deep>", keys(u"exit\r")}}));
}

// A variable's value names the folder of a cd, as a drive path or as a host path.
TEST_F(ExecuteTest, CdTakesTheFolderAVariableNames) {
  saveVariable(u"QDR_EXEC_DRIVE", u"T:\\sub");
  saveVariable(u"QDR_EXEC_HOST", utf8ToWide(tree.path() + "/sub/deep"));
  EXPECT_EQ(CmdCancelled(), run([] { return ExecuteCommand(-1, 0, nullptr); },
                                {{u"T:\\>", keys(u"cd %QDR_EXEC_DRIVE%\r")},
                                 {u"T:\\sub>", keys(u"cd %QDR_EXEC_HOST%\r")},
                                 {u"T:\\sub\\deep>", keys(u"exit\r")}}));
}

TEST_F(ExecuteTest, CommandsRunInTheWorkingFolderWithTheCursorFilesParameters) {
  // The cursor file is a program: proposed as ./name, run with the name and the path after it.
  EXPECT_EQ(CmdDone(), run([] { return ExecuteCommand(0, 0, nullptr); },
                           {{u"./tool.sh", [] {
                              type(u" %4.%5 %1");
                              ctrlEnter();
                            }}}));
  const std::vector<Call> got = calls();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ((std::vector<std::string>{"tool.sh", tree.path() + "/tool.sh"}), got[0].args);
  EXPECT_EQ(tree.path(), got[0].folder);
}

// In an archive window the entries and folders are the archive's own: commands run in the
// archive file's folder, whether the screen was opened on an entry or on the archive's tree.
TEST_F(ExecuteTest, InAnArchiveWindowCommandsRunInTheArchivesFolder) {
  struct ArchiveWindow {
    ArchiveWindow() {
      gOpenArchive.fWindow = 1;
      wcscpy(gszArcWorkDir, u"T:\\sub\\");
    }
    ~ArchiveWindow() {
      gOpenArchive.fWindow = 0;
      gszArcWorkDir[0] = 0;
    }
  } archive;
  gView.psi = FindNodeByPath(u"T:\\sub\\deep", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  for (const LONG cursor : {LONG(0), LONG(-1)}) {
    SCOPED_TRACE(cursor);
    EXPECT_EQ(CmdDone(), run([cursor] { return ExecuteCommand(cursor, 0, nullptr); },
                             {{u"T:\\sub>", keys(u"\"$QDR_ARGVDUMP\" here\r")}, {u"T:\\sub>", keys(u"exit\r")}}));
  }
  const std::vector<Call> got = calls();
  ASSERT_EQ(2u, got.size());
  for (const Call& call : got) EXPECT_EQ(tree.path() + "/sub", call.folder);
}

TEST_F(ExecuteTest, EnterAndCtrlEnterCloseAsTheOptionSays) {
  // Off: Enter keeps the screen, Ctrl+Enter closes it after the run.
  EXPECT_EQ(CmdDone(), run([] { return ExecuteCommand(-1, 0, nullptr); },
                           {{u"T:\\>", keys(u"\"$QDR_ARGVDUMP\" one\r")},
                            {u"T:\\>", [] {
                               type(u"\"$QDR_ARGVDUMP\" two");
                               ctrlEnter();
                             }}}));
  EXPECT_EQ(2u, calls().size());
  // On: Enter closes, Ctrl+Enter keeps.
  gConfig.fExecuteCloses = 1;
  EXPECT_EQ(CmdDone(), run([] { return ExecuteCommand(-1, 0, nullptr); },
                           {{u"T:\\>", [] {
                               type(u"\"$QDR_ARGVDUMP\" three");
                               ctrlEnter();
                             }},
                            {u"T:\\>", keys(u"\"$QDR_ARGVDUMP\" four\r")}}));
  EXPECT_EQ(4u, calls().size());
  gConfig.fExecuteCloses = 0;
}

TEST_F(ExecuteTest, TheHeaderShowsTheDateTimeMemoryAndDiskSpace) {
  EXPECT_EQ(CmdCancelled(), run([] { return ExecuteCommand(-1, 0, nullptr); }, {{u"Free Mem", keys(u"\x1b")}}));
  const std::u16string row = screens[0][1];
  EXPECT_NE(std::u16string::npos, row.find(u"MB")) << wideToUtf8(row);
  EXPECT_NE(std::u16string::npos, row.find(u" Disk Space")) << wideToUtf8(row);
  EXPECT_EQ(u':', row[23]);
  EXPECT_EQ(u'\u2502', row[32]);
  // "Tue 15 Dec, 2026": the weekday, the day, the month and the year.
  EXPECT_EQ(u',', row[12]) << wideToUtf8(row);
  EXPECT_EQ(u'\u250C', screens[0][0][0]);
  EXPECT_EQ(u'\u252C', screens[0][0][19]);
}

// Leaving puts the screen back with today's date on its title row, unless the screen is split or
// the viewer called (its rows have no date there).
TEST_F(ExecuteTest, LeavingWritesTheDateOnTheScreenPutBack) {
  const struct {
    BOOL split;
    ScreenState caller;
    bool dated;
  } cases[] = {{FALSE, SCREEN_TREE, true}, {TRUE, SCREEN_TREE, false}, {FALSE, SCREEN_VIEWER, false}};
  char date[32];
  uiDateString(date);
  for (const auto& c : cases) {
    gUi.split = c.split;
    gScreenState = c.caller;
    conPutText(0, WORD(gxLast - 20), "stale-date-", gAttrFrames);
    EXPECT_EQ(CmdCancelled(), run([] { return ExecuteCommand(-1, 0, nullptr); }, {{u"Free Mem", keys(u"\x1b")}}));
    gUi.split = FALSE;
    const std::u16string dateText = utf8ToWide(date);
    const std::u16string shown = consoleText(0, WORD(gxLast - 20), int(dateText.size()));
    EXPECT_EQ(c.dated ? dateText : std::u16string(u"stale-date-").substr(0, dateText.size()), shown)
        << c.split << " " << int(c.caller);
  }
  gScreenState = SCREEN_FILES;
}

TEST_F(ExecuteTest, ACommandEndedByASignalIsNamed) {
  EXPECT_EQ(CmdDone(), run([] { return ExecuteCommand(-1, 0, nullptr); },
                           {{u"T:\\>", keys(u"kill -TERM $$\r")},
                            {u"Command ended by signal 15 (SIGTERM)", keys(u"exit\r")}}));
}

// %NAME% in a typed command stands for the variable's value, as one literal word piece: a value
// with blanks or shell syntax stays one argument and runs nothing, a #QT path is a host path, a
// name that is not set stays as typed, and the values of %-parameters (a file name holding
// "%HOME%") are never searched for references.
TEST_F(ExecuteTest, EnvironmentReferencesInATypedCommand) {
  mkdir((tree.path() + "/sub dir").c_str(), 0755);
  saveVariable(u"QDR_EXEC_WORDS", u"a b;touch hacked");
  saveVariable(u"#QTExecuteTest", u"T:\\sub dir");
  saveVariable(u"#QTLine", u"42");
  saveVariable(u"QDR_EXEC_UNSET", u"");
  const std::string home = wideToUtf8(variable(u"HOME"));
  ASSERT_FALSE(home.empty());
  const struct {
    std::u16string typed;  // after the program's word
    std::vector<std::string> args;
  } cases[] = {
      {u"%HOME%", {home}},
      {u"[%HOME%] [%#QTLine%]", {"[" + home + "]", "[42]"}},
      {u"\"in quotes: %HOME%\"", {"in quotes: " + home}},
      {u"%QDR_EXEC_WORDS%", {"a b;touch hacked"}},
      {u"%#QTExecuteTest%", {tree.path() + "/sub dir"}},
      {u"%#QTExecuteTest%\\inner.txt", {tree.path() + "/sub dir/inner.txt"}},
      {u"%QDR_EXEC_UNSET% 100% %%HOME%%", {"%QDR_EXEC_UNSET%", "100%", "%HOME%"}},
      {u"%1", {tree.path() + "/%HOME%.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.typed));
    unlink(dump.c_str());
    const std::u16string line = u"\"$QDR_ARGVDUMP\" " + c.typed + u"\r";
    EXPECT_EQ(CmdDone(), run([] { return ExecuteCommand(-1, 0, u"T:\\%HOME%.txt"); },
                             {{u"T:\\>", keys(line)}, {u"T:\\>", keys(u"exit\r")}}));
    const std::vector<Call> got = calls();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(c.args, got[0].args);
  }
  EXPECT_NE(0, access((tree.path() + "/hacked").c_str(), F_OK)) << "a value ran as a command";
}

}  // namespace
