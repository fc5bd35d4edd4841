// Format, undelete, the menu of a path and the restart in a new terminal window: the user's
// scripts and the helper programs get each path as one argument of their own, whatever it holds;
// without them the commands refuse or tell where to look.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "commands/launching.h"
#include "platform/fileapi.h"
#include "tests/commands/launch_support.h"

namespace {

class SysHooksTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    if (IsSkipped()) return;
    saveVariable(u"QDR_ARGVDUMP", utf8ToWide(argvdump()));
    scripts = tree.path() + "/tools &$x";
    mkdir(scripts.c_str(), 0755);
    saveVariable(u"PATH", utf8ToWide(scripts + ":") + variable(u"PATH"));
  }
  // A script of the folder with a blank, '&' and '$' in its name that hands its arguments on.
  void script(const std::string& name) {
    const std::string path = scripts + "/" + name;
    testing_fs::writeFile(path, "#!/bin/sh\n\"$QDR_ARGVDUMP\" \"$@\"\n");
    chmod(path.c_str(), 0755);
  }
  void programFolderStandIn(const std::string& name) {
    const std::string path = tree.path() + "/prog/" + name;
    testing_fs::writeFile(path, "#!/bin/sh\n\"$QDR_ARGVDUMP\" \"$@\"\n");
    chmod(path.c_str(), 0755);
  }
  std::vector<Call> callsOnceThere(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls().size() < n && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return calls();
  }
  std::string scripts;
};

TEST_F(SysHooksTest, QformatGetsTheDriveAsOneArgumentForEveryDrive) {
  script("QFORMAT.BAT");
  for (WCHAR letter : {u'C', u'T', u'A'}) EXPECT_EQ(1, FormatDrive(letter));
  const std::vector<Call> got = calls();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(std::vector<std::string>{"C:"}, got[0].args) << "the system drive too";
  EXPECT_EQ(std::vector<std::string>{"T:"}, got[1].args);
  EXPECT_EQ(std::vector<std::string>{"A:"}, got[2].args);
}

TEST_F(SysHooksTest, WithoutQformatTheSystemsAndOtherDrivesAreRefusedBeforeAnyQuestion) {
  // The system drive, the home folder's and the program's; a folder that is no volume of its own,
  // a letter not in use.
  saveVariable(u"HOME", utf8ToWide(tree.path()));
  const std::u16string quadrell = u"Error: Quadrell cannot be used to format drive ";
  for (WCHAR letter : {u'C', u'T', gszProgramDir[0]})
    EXPECT_EQ(0, run([letter] { return FormatDrive(letter); }, {{quadrell + letter + u":", keys(u"\r")}}));
  saveVariable(u"HOME", u"/");
  wcscpy(gszProgramDir, u"C:\\prog\\");
  const struct {
    WCHAR letter;
    const char16_t* text;
  } cases[] = {{u'T', u"Error: Cannot format drive T: a folder, not a volume of its own"},
               {u'A', u"Error: Cannot format drive A: not in use"}};
  for (const auto& c : cases)
    EXPECT_EQ(0, run([&c] { return FormatDrive(c.letter); }, {{c.text, keys(u"\r")}})) << char(c.letter);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SysHooksTest, AnImageBackedVolumeIsFormattedAfterTheQuestionAndMountedAgain) {
  // T: is the mount point of a loop device backed by an image file.
  saveVariable(u"HOME", u"/");
  wcscpy(gszProgramDir, u"C:\\prog\\");
  const std::string loop = tree.path() + "/sys/devices/virtual/block/loop3";
  mkdir((tree.path() + "/sys").c_str(), 0755);
  for (const char* folder : {"/sys/dev", "/sys/dev/block", "/sys/devices", "/sys/devices/virtual",
                             "/sys/devices/virtual/block", "/sys/devices/virtual/block/loop3",
                             "/sys/devices/virtual/block/loop3/loop"})
    mkdir((tree.path() + folder).c_str(), 0755);
  testing_fs::writeFile(loop + "/loop/backing_file", "/images/stick.img\n");
  ASSERT_EQ(0, symlink(loop.c_str(), (tree.path() + "/sys/dev/block/7:3").c_str()));
  const MountSource source{"20 1 7:3 / " + tree.path() + " rw - ext4 /dev/loop3 rw\n", tree.path() + "/sys"};
  volInjectMountTable(&source);
  for (const char* tool : {"umount", "mkfs", "mount"}) program(tool, std::string("\"$QDR_ARGVDUMP\" ") + tool + " \"$@\"\n");
  const std::u16string question = u"Are you sure you want to format drive T:";
  EXPECT_EQ(0, run([] { return FormatDrive(u't'); }, {{question, keys(u"n")}}));
  EXPECT_TRUE(calls().empty()) << "No formats nothing";
  EXPECT_EQ(1, run([] { return FormatDrive(u'T'); }, {{question, keys(u"y")}}));
  volInjectMountTable(nullptr);
  const std::vector<Call> got = calls();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ((std::vector<std::string>{"umount", tree.path()}), got[0].args);
  EXPECT_EQ((std::vector<std::string>{"mkfs", "-t", "ext4", "/dev/loop3"}), got[1].args);
  EXPECT_EQ((std::vector<std::string>{"mount", "/dev/loop3", tree.path()}), got[2].args);
}

TEST_F(SysHooksTest, UndeleteHandsThePathToVevidAsOneArgument) {
  script("VEVID.BAT");
  mkdir((tree.path() + "/dir a&$b ^c").c_str(), 0755);
  EXPECT_EQ(1, OpenUndelete(u"T:\\dir a&$b ^c"));
  const std::vector<Call> got = calls();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(std::vector<std::string>{tree.path() + "/dir a&$b ^c"}, got[0].args);
}

TEST_F(SysHooksTest, UndeleteWithoutVevidOpensTheTrashOrNamesIt) {
  // No display: the message row names the Trash folder.
  EXPECT_EQ(1, run([] { return OpenUndelete(u"T:\\"); }, {{u"Deleted files are in ", keys(u"\r")}}));
  EXPECT_NE(std::u16string::npos, screens[0][gyMsg].find(u"Trash"));
  EXPECT_TRUE(calls().empty());
  // A display: the desktop's file manager on trash:///.
  program("gio", "\"$QDR_ARGVDUMP\" \"$@\"\n");
  saveVariable(u"DISPLAY", u":77");
  EXPECT_EQ(1, OpenUndelete(u"T:\\"));
  const std::vector<Call> got = callsOnceThere(1);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ((std::vector<std::string>{"open", "trash:///"}), got[0].args);
}

TEST_F(SysHooksTest, TheMenuOfAPathRunsQshellWithThePathAsOneArgument) {
  programFolderStandIn("qshell");
  struct Case {
    const char16_t* path;
    std::string expected;
  };
  const Case cases[] = {
      {u"T:\\a b&$c.txt", tree.path() + "/a b&$c.txt"},
      {u"T:\\it's #1", tree.path() + "/it's #1"},
      {u"T:\\", tree.path() + "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(1, ShowShellContextMenu(c.path, 0));
  const std::vector<Call> got = calls();
  ASSERT_EQ(std::size(cases), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(std::vector<std::string>{cases[i].expected}, got[i].args);
}

TEST_F(SysHooksTest, WithoutQshellTheMenuTellsItCannotBeFound) {
  EXPECT_EQ(1, run([] { return ShowShellContextMenu(u"T:\\x", 1); }, {{u"Unable to find:", keys(u"\r")}}));
  EXPECT_NE(std::u16string::npos, screens[0][gyCmd2].find(u"qshell"));
}

TEST_F(SysHooksTest, RestartOpensANewTerminalWindowOnlyWithADisplay) {
  programFolderStandIn("qdr64");
  EXPECT_EQ(0, run(
                   [] {
                     RestartInConsoleHost();
                     return 0;
                   },
                   {{u"Error: No terminal window can be opened without a graphical session", keys(u"\r")}}));
  EXPECT_TRUE(calls().empty());
  // The terminal named by $TERMINAL gets the program to run after its "-e".
  program("term-standin", "\"$QDR_ARGVDUMP\" \"$@\"\n");
  saveVariable(u"TERMINAL", utf8ToWide(tree.path() + "/bin/term-standin"));
  saveVariable(u"DISPLAY", u":77");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(0));
  RestartInConsoleHost();
  const std::vector<Call> got = callsOnceThere(1);
  ASSERT_EQ(1u, got.size());
  // The new terminal enters the current folder and runs qdr64 of the program folder.
  EXPECT_EQ((std::vector<std::string>{"-e", "/bin/sh", "-c",
                                      "cd " + tree.path() + " && exec " + tree.path() + "/prog/qdr64"}),
            got[0].args);
}

}  // namespace
