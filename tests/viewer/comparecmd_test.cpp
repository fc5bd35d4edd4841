// COMPARE: the second name from what was typed, the prompt's default and its Tab states, three
// tagged files refused, one file by two names, and the compare programs with the arguments they
// get and the exit codes they give.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/ring.h"
#include "settings/options.h"
#include "ui/clipboard.h"
#include "ui/screen.h"
#include "viewer/compare.h"
#include "views/filelist.h"
#include "views/tagging.h"
#include "platform/clipboard.h"
#include "platform/process.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "viewer/comparecmd.h"
#include "fs/pathsvc.h"
#include "launch/opencopy.h"
#include "tests/fs/testprovider.h"
#include "tests/viewer/viewer_support.h"

namespace {

TEST(CompareName, TheSecondFileFromWhatWasTyped) {
  struct Case {
    const char16_t* first;
    const char16_t* typed;
    const char16_t* second;
  } cases[] = {
      {u"C:\\w\\a.txt", u"", u"C:\\w\\a.BAK"},
      {u"C:\\w\\a.txt", u"C:\\w\\", u"C:\\w\\a.BAK"},
      {u"C:\\w.d\\Makefile", u"", u"C:\\w.d\\Makefile.BAK"},  // no dot in the name: appended
      {u"C:\\w\\a.txt", u"b.txt", u"C:\\w\\b.txt"},
      {u"C:\\w\\a.txt", u".\\b.txt", u"C:\\w\\b.txt"},
      {u"C:\\w\\a.txt", u"D:\\other\\", u"D:\\other\\a.txt"},
      {u"C:\\w\\a.txt", u"D:\\other\\c.txt", u"D:\\other\\c.txt"},
      {u"C:\\w\\a.txt", u"/srv/c.txt", u"C:\\srv\\c.txt"},  // a path as this system writes it
      {u"C:\\w\\a.txt", u"/srv/", u"C:\\srv\\a.txt"},
      {u"C:\\w\\a.txt", u"/", u"C:\\a.txt"},
      {u"C:\\w\\a.txt", u"~report.txt", u"C:\\w\\~report.txt"},  // a name that begins with '~'
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveCompareName(c.first, c.typed), c.second) << wideToUtf8(c.typed);
}

class CompareFilesOnDisk : public ConsoleUiTest {
 protected:
  testing_fs::TempTree tree;
  testing_fs::DriveMap map{"T=" + tree.path()};
};

TEST_F(CompareFilesOnDisk, OneFileByTwoNamesIsDecidedByIdentity) {
  testing_fs::writeFile(tree / "a.txt", "x");
  testing_fs::writeFile(tree / "A.TXT", "x");
  ASSERT_EQ(symlink("a.txt", (tree / "link.txt").c_str()), 0);
  ASSERT_EQ(link((tree / "a.txt").c_str(), (tree / "hard.txt").c_str()), 0);
  EXPECT_FALSE(SameFile(u"T:\\a.txt", u"T:\\A.TXT")) << "two files whose names differ in case";
  EXPECT_TRUE(SameFile(u"T:\\a.txt", u"T:\\link.txt"));
  EXPECT_TRUE(SameFile(u"T:\\a.txt", u"T:\\hard.txt"));
  EXPECT_FALSE(SameFile(u"T:\\a.txt", u"T:\\missing.txt"));
}

std::vector<std::string> dumpedArguments(const std::string& path) {
  std::string data = testing_fs::readFile(path);
  std::vector<std::string> args;
  for (size_t at = 0; at < data.size();) {
    size_t nul = data.find('\0', at);
    std::string tag = data.substr(at, nul - at);
    at = nul + 1;
    if (tag == "CALL") continue;
    nul = data.find('\0', at);
    if (tag == "ARG") args.push_back(data.substr(at, nul - at));
    at = nul + 1;
  }
  return args;
}

class CompareProgramTest : public CompareFilesOnDisk {
 protected:
  void TearDown() override {
    if (remote_) {
      rdrvUnmountAll();
      RemoveSessionTempDir();
      SetEnvironmentVariableW(u"QTEMP", nullptr);
    }
    gszCompareCmd[0] = 0;
    SetEnvironmentVariableW(u"ARGVDUMP_OUT", nullptr);
    CompareFilesOnDisk::TearDown();
  }
  // Drive R:, a test server whose folders a and b each hold a same.txt (`a` and `b` their
  // contents), and the run's temporary folder in T:\tmp, where the Open folder of working copies
  // goes; both go again when the test ends.
  void mountRemoteTwins(const char* a, const char* b) {
    provider_.root = server_.path();
    mkdir((server_ / "a").c_str(), 0755);
    mkdir((server_ / "b").c_str(), 0755);
    testing_fs::writeFile(server_ / "a/same.txt", a);
    testing_fs::writeFile(server_ / "b/same.txt", b);
    mkdir((tree / "tmp").c_str(), 0755);
    SetEnvironmentVariableW(u"QTEMP", u"T:\\tmp");
    remote_ = true;
    ASSERT_NE(0u, CreateSessionTempDir());
    ASSERT_EQ(0u, testing_fs::mountTestServer('R', &provider_));
  }
  static std::string toolsFolder() {
    std::string self = platformExecutablePath();
    return self.substr(0, self.rfind('/') + 1);
  }

 private:
  testing_fs::TempTree server_;
  testing_fs::TestServer provider_;
  bool remote_ = false;
};

TEST_F(CompareProgramTest, EachFileIsOneArgumentWhateverItsName) {
  const std::string names[2] = {"two words 'quoted' $HOME.txt", "semi;colon it's $(x) & more.txt"};
  for (const std::string& n : names) testing_fs::writeFile(tree / n, n);
  std::string dump = tree / "dump";
  SetEnvironmentVariableW(u"ARGVDUMP_OUT", utf8ToWide(dump).c_str());
  std::snprintf(gszCompareCmd, sizeof gszCompareCmd, "%s %%4 %%5", (toolsFolder() + "argvdump").c_str());
  std::u16string first = u"T:\\" + utf8ToWide(names[0]), second = u"T:\\" + utf8ToWide(names[1]);
  WORD result = RunCompareProgram(-1, first.c_str(), second.c_str(), 0);
  EXPECT_EQ(result, 0xFFFF) << "a program that is not WFC";
  std::vector<std::string> args = dumpedArguments(dump);
  ASSERT_EQ(args.size(), 2u) << ::testing::PrintToString(args);
  EXPECT_EQ(args[0], tree / names[0]);
  EXPECT_EQ(args[1], tree / names[1]);
}

// Files of a remote drive go to the program as local working copies: two of one name in
// different folders of the Open folder, both deleted once the program was waited for.
TEST_F(CompareProgramTest, RemoteFilesArriveAsTwoWorkingCopies) {
  ASSERT_NO_FATAL_FAILURE(mountRemoteTwins("one", "two"));
  const std::string dump = tree / "dump";
  SetEnvironmentVariableW(u"ARGVDUMP_OUT", utf8ToWide(dump).c_str());
  std::snprintf(gszCompareCmd, sizeof gszCompareCmd, "%s %%4 %%5", (toolsFolder() + "argvdump").c_str());
  RunCompareProgram(-1, u"R:\\a\\same.txt", u"R:\\b\\same.txt", 0);
  const std::string open = tree / "tmp/QTMP000/Open";
  EXPECT_EQ(dumpedArguments(dump), (std::vector<std::string>{open + "/same.txt", open + "/1/same.txt"}));
  EXPECT_NE(0, access((open + "/same.txt").c_str(), F_OK));
  EXPECT_NE(0, access((open + "/1/same.txt").c_str(), F_OK));
}

// A compare program that cannot be found was waited for by nothing, though a program waited for
// ran before: the remote files' working copies stay.
TEST_F(CompareProgramTest, RemoteCopiesStayWhenTheProgramDidNotRun) {
  ASSERT_NO_FATAL_FAILURE(mountRemoteTwins("one", "two"));
  SetEnvironmentVariableW(u"ARGVDUMP_OUT", utf8ToWide(tree / "dump").c_str());
  std::snprintf(gszCompareCmd, sizeof gszCompareCmd, "%s %%4 %%5", (toolsFolder() + "argvdump").c_str());
  RunCompareProgram(-1, u"R:\\a\\same.txt", u"R:\\b\\same.txt", 0);
  std::snprintf(gszCompareCmd, sizeof gszCompareCmd, "no-such-compare-program %%4 %%5");
  int r = answering([] { return int(RunCompareProgram(-1, u"R:\\a\\same.txt", u"R:\\b\\same.txt", 0)); },
                    {{u"Unable to find no-such-compare-program", u"\r"}});
  EXPECT_EQ(r, 0);
  const std::string open = tree / "tmp/QTMP000/Open";
  EXPECT_EQ(0, access((open + "/same.txt").c_str(), F_OK));
  EXPECT_EQ(0, access((open + "/1/same.txt").c_str(), F_OK));
  // The copies stay in use for the run; this test's run ends here, and the next one's copies of
  // the same names must find the Open folder free.
  for (const WCHAR* copy : {u"T:\\tmp\\QTMP000\\Open\\same.txt", u"T:\\tmp\\QTMP000\\Open\\1\\same.txt"})
    while (LocalWorkingCopyUses(copy) > 0) (void)ReleaseLocalWorkingCopy(copy);
}

// Without a compare program the built-in compare gets the remote files as local copies too, and
// gives them back when it is over.
TEST_F(CompareProgramTest, TheBuiltInCompareTakesRemoteFilesAsLocalCopies) {
  ASSERT_NO_FATAL_FAILURE(mountRemoteTwins("one\n", "one\n"));
  gszCompareCmd[0] = 0;
  const int r = whenShown([] { return int(RunCompareProgram(-1, u"R:\\a\\same.txt", u"R:\\b\\same.txt", 0)); },
                          gyMsg, u"Files are identical", u"\r");
  EXPECT_EQ(0, r);
  const std::string open = tree / "tmp/QTMP000/Open";
  struct stat second;
  EXPECT_EQ(0, stat((open + "/1").c_str(), &second)) << "the second copy of the same name had a folder of its own";
  EXPECT_NE(0, access((open + "/same.txt").c_str(), F_OK));
  EXPECT_NE(0, access((open + "/1/same.txt").c_str(), F_OK));
}

TEST_F(CompareProgramTest, WfcExitCodesAreReported) {
  testing_fs::writeFile(tree / "a.txt", "a");
  testing_fs::writeFile(tree / "b.txt", "b");
  const std::string wfc = tree / "WFC64.EXE";
  testing_fs::writeFile(wfc, "#!/bin/sh\nexit $WFC_EXIT\n");
  chmod(wfc.c_str(), 0755);
  std::snprintf(gszCompareCmd, sizeof gszCompareCmd, "%s %%4 %%5", wfc.c_str());
  struct Case {
    const char16_t* exit;
    const char16_t* message;
  } cases[] = {{u"2", u"(WFC) File not found"}, {u"3", u"(WFC) Out of memory"}};
  for (const Case& c : cases) {
    SetEnvironmentVariableW(u"WFC_EXIT", c.exit);
    int r = answering([] { return int(RunCompareProgram(-1, u"T:\\a.txt", u"T:\\b.txt", 0)); }, {{c.message, u"\x1b"}});
    EXPECT_EQ(r, c.exit[0] - u'0');
  }
  SetEnvironmentVariableW(u"WFC_EXIT", u"0");
  EXPECT_EQ(RunCompareProgram(-1, u"T:\\a.txt", u"T:\\b.txt", 0), 0);
  SetEnvironmentVariableW(u"WFC_EXIT", nullptr);
}

TEST_F(CompareProgramTest, AProgramThatIsNotThereIsNamed) {
  std::snprintf(gszCompareCmd, sizeof gszCompareCmd, "no-such-compare-program %%4 %%5");
  int r = answering([] { return int(RunCompareProgram(-1, u"T:\\a.txt", u"T:\\b.txt", 0)); },
                    {{u"Unable to find no-such-compare-program", u"\r"}});
  EXPECT_EQ(r, 0);
}

TEST(WfcBatch, TheOneLineRewrite) {
  std::string program, arguments;
  SplitWfcLine("C:\\TOOLS\\WFC64.EXE %1 %2 %3 %6", &program, &arguments);
  EXPECT_EQ(program, "C:\\TOOLS\\WFC64.EXE");
  EXPECT_EQ(arguments, "%1 %2 %3 %6");
  SplitWfcLine("\"C:\\My Tools\\WFC.EXE\" -x %4 %5", &program, &arguments);
  EXPECT_EQ(program, "\"C:\\My Tools\\WFC.EXE\"");
  EXPECT_EQ(arguments, "-x %4 %5");
  std::u16string line = RewriteWfcArguments("%1 %2 %3 %6 50%", u"/tmp/a b", u"/tmp/c", 25, 80);
  EXPECT_EQ(line, u"-z '/tmp/a b' /tmp/c -a25,80 50%");
}

// A logged folder of real files with a file list, for the command as the file window calls it.
class CompareCommandTest : public CompareFilesOnDisk {
 protected:
  void SetUp() override {
    CompareFilesOnDisk::SetUp();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) testing_fs::writeFile(tree / name, name);
    ASSERT_NO_FATAL_FAILURE(listDriveTRoot(3));
  }
  void TearDown() override {
    gConfig.fHighlightDefault = 0;
    CompareFilesOnDisk::TearDown();
  }
  // The COMPARE field's text as the prompt shows it.
  std::u16string field() {
    std::u16string row = rowText(gyCmd2).substr(14);
    return row.substr(0, row.find_last_not_of(u' ') + 1);
  }
  // Waits until the field shows `text`; false after five seconds.
  bool fieldBecomes(std::u16string_view text) {
    for (int i = 0; i < 500; ++i) {
      if (field() == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(CompareCommandTest, ThePromptOffersTheFolderAndTabStepsThroughTheSuggestions) {
  TagEntry(nullptr, 1);  // b.txt: the tagged file is a suggestion
  std::vector<std::u16string> steps;
  const CmdResult r = whenShown([] { return CompareFileCommand(0, 0, 0); }, gyCmd1, u"COMPARE file:", [&] {
    steps.push_back(field());
    for (const char16_t* next : {u"T:\\a.BAK", u"T:\\a.txt", u"T:\\b.txt", u"T:\\a.BAK"}) {
      pressVk(VK_TAB, u'\t');
      steps.push_back(fieldBecomes(next) ? next : u"not " + std::u16string(next) + u": " + field());
    }
    pressVk(VK_ESCAPE, 0x1B);
  });
  EXPECT_EQ(r, CmdCancelled());
  std::vector<std::u16string> want = {u"T:\\", u"T:\\a.BAK", u"T:\\a.txt", u"T:\\b.txt", u"T:\\a.BAK"};
  EXPECT_EQ(steps, want) << "the folder first; Tab: the backup name, the name in the folder, the tagged file, around";

  // With the highlighted default the backup name is offered first.
  gConfig.fHighlightDefault = 1;
  std::u16string first;
  EXPECT_EQ(CmdCancelled(), whenShown([] { return CompareFileCommand(0, 0, 0); }, gyCmd1, u"COMPARE file:", [&] {
    first = field();
    pressVk(VK_ESCAPE, 0x1B);
  }));
  EXPECT_EQ(first, u"T:\\a.BAK");
}

// A path typed as this system writes it, typed or pasted first into the field, takes the place of
// the folder or the highlighted default there (which a name typed first only adds to or replaces
// in part), and names the second file.
TEST_F(CompareCommandTest, APathAsThisSystemWritesItTakesTheWholeField) {
  clipUseDesktopTools(false);
  const std::u16string host = utf8ToWide(tree.path());
  const char* oldHome = getenv("HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  SetEnvironmentVariableW(u"HOME", host.c_str());
  mkdir((tree / "sub").c_str(), 0755);
  testing_fs::writeFile(tree / "sub/a.txt", "a.txt");
  const std::u16string itself = u"File was compared with itself", identical = u"Files are identical";
  const struct {
    int highlight;
    std::u16string keys;  // typed before Enter; "\x16" pastes `pasted`
    std::u16string pasted;
    const std::u16string& outcome;
  } cases[] = {
      {0, host + u"/a.txt", u"", itself},
      {1, host + u"/a.txt", u"", itself},
      {0, host + u"/sub/", u"", identical},  // a folder: the first file's name in it
      {1, u"~/sub/a.txt", u"", identical},
      {0, u"\x16", host + u"/sub/a.txt", identical},
      {1, u"\x16", host + u"/a.txt", itself},
      {0, u"a.txt", u"", itself},            // a name typed first goes on the folder shown
      {1, u"a.txt", u"", itself},            // or in place of the highlighted name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.keys + c.pasted) + (c.highlight ? " highlighted" : ""));
    gConfig.fHighlightDefault = BYTE(c.highlight);
    if (!c.pasted.empty()) ::ClipboardText(1, c.pasted.c_str(), int(c.pasted.size()) + 1, 0, nullptr);
    for (WCHAR k : c.keys) {
      if (k == u'\x16')
        queueKeyDown('V', k, LEFT_CTRL_PRESSED);
      else
        type(std::u16string(1, k));
    }
    type(u"\r");
    const CmdResult r = answering([] { return CompareFileCommand(0, 0, 0); }, {{c.outcome, u"\r"}});
    EXPECT_EQ(r, CmdDone());
  }
  SetEnvironmentVariableW(u"HOME", oldHome ? utf8ToWide(keptHome).c_str() : nullptr);
  clipUseDesktopTools(true);
}

// The tagged compare ends on an error: failed when the compare program reports one or a file's
// error is answered OK, cancelled when it is answered Esc.
TEST_F(CompareCommandTest, TheTaggedCompareEndsOnAnError) {
  TagEntry(nullptr, 0);
  TagEntry(nullptr, 1);
  const std::string wfc = tree / "WFC64.EXE";
  testing_fs::writeFile(wfc, "#!/bin/sh\nexit 2\n");
  chmod(wfc.c_str(), 0755);
  std::snprintf(gszCompareCmd, sizeof gszCompareCmd, "%s %%4 %%5", wfc.c_str());
  EXPECT_EQ(CmdFailed(ERROR_GEN_FAILURE),
            answering([] { return CompareFileCommand(1, 0, 0); }, {{u"(WFC) File not found", u"\r"}}));
  gszCompareCmd[0] = 0;
  ASSERT_EQ(0, unlink((tree / "b.txt").c_str()));
  EXPECT_EQ(CmdFailed(ERROR_FILE_NOT_FOUND),
            answering([] { return CompareFileCommand(1, 0, 0); }, {{u"File Not Found", u"\r"}}));
  EXPECT_EQ(CmdCancelled(), answering([] { return CompareFileCommand(1, 0, 0); }, {{u"File Not Found", u"\x1b"}}));
}

TEST_F(CompareCommandTest, ThreeTaggedFilesAreRefused) {
  for (LONG i = 0; i < 3; ++i) TagEntry(nullptr, i);
  const CmdResult r = whenShown([] { return CompareFileCommand(1, 0, 0); }, gyMsg,
                                u"Cannot compare more than two tagged files", u"\x1b");
  EXPECT_EQ(r, CmdSkipped());
}

}  // namespace

