// The Open command: the program's own file types, handler scripts and their argument slots, the
// desktop's association through a stand-in xdg-open, shortcuts and symbolic links followed, and
// the counted working copies of files on a remote drive (a test provider over a local folder).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "commands/launching.h"
#include "commands/qlist.h"
#include "commands/qlogdialog.h"
#include "commands/qlogfile.h"
#include "core/options.h"
#include "launch/opencopy.h"
#include "platform/shelllink.h"
#include "platform/winerror.h"
#include "tests/commands/launch_support.h"
#include "tests/fs/testprovider.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "viewer/external.h"
#include "viewer/viewerhooks.h"

namespace {

class OpenTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    loadMacro_ = gCommandHooks.loadMacro;
    if (IsSkipped()) return;
    saveVariable(u"QDR_ARGVDUMP", utf8ToWide(argvdump()));
    // The desktop's opener: records its arguments and exits with $XDG_STANDIN_EXIT.
    program("xdg-open", "\"$QDR_ARGVDUMP\" \"$@\"\nexit ${XDG_STANDIN_EXIT:-0}\n");
  }
  void TearDown() override {
    gCommandHooks.loadMacro = loadMacro_;
    rdrvUnmountAll();
    LaunchTest::TearDown();
  }
  // Waits until the stand-in recorded `n` calls (a detached opener writes on its own time).
  std::vector<Call> callsOnceThere(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls().size() < n && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return calls();
  }
  // Waits until no detached opener runs; the number still running after 10 s.
  static int openersEnded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gnShellOpenThreads.load() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return gnShellOpenThreads.load();
  }
  // A remote drive's server, mounted by a test (unmounted before the server goes).
  testing_fs::TempTree server;
  testing_fs::TestServer provider;
  int (*loadMacro_)(const WCHAR*) = nullptr;  // the program's loader, back after each test
};

std::u16string gLoadedMacro;

TEST_F(OpenTest, TheProgramsOwnTypesAreTakenIn) {
  // A keyboard macro goes to the macro loader as "@" and its path.
  const std::u16string macro = file("keys.qtm", "ALT_X");
  gCommandHooks.loadMacro = [](const WCHAR* text) {
    gLoadedMacro = text;
    return 1;
  };
  EXPECT_EQ(0, OpenFileCommand(-1, macro.c_str(), 0, 0));
  EXPECT_EQ(u"@T:\\keys.qtm", gLoadedMacro);

  // Without a macro layer a macro file beeps and nothing else runs.
  gCommandHooks.loadMacro = nullptr;
  const unsigned beeps = conHeadlessBeeps();
  EXPECT_EQ(0, OpenFileCommand(-1, macro.c_str(), 0, 0));
  EXPECT_GT(conHeadlessBeeps(), beeps);

  // A saved volume file is left for the volumes command, whose key comes back.
  const std::u16string volumes = file("disk.QLOG", "x");
  EXPECT_EQ(keyAltChar(u'Z'), OpenFileCommand(-1, volumes.c_str(), 0, 0));
  EXPECT_EQ(volumes, std::u16string(gszQlogFile));
  gszQlogFile[0] = 0;

  // A command list runs: its own result comes back (a list whose path holds nothing to log).
  const std::u16string list = file("none.qls", "L T:\\missing\\nothing\r\n");
  (void)OpenFileCommand(-1, list.c_str(), 0, 0);
  EXPECT_TRUE(calls().empty()) << "none of the program's own files reaches the desktop's opener";
}

TEST_F(OpenTest, TheHandlersSlotsKeepThePositionsItReads) {
  const struct {
    const char* script;
    const char16_t* slots;
  } cases[] = {
      {"echo nothing", u"%1"},
      {"x=\"$1\"", u"%1"},
      {"cd \"$3\"", u"1 2 %3"},
      {"cd \"${3}\"", u"1 2 %3"},
      {"a=$2 b=$5", u"1 %2 3 4 %5"},
      {"exec prog \"$@\"", u"%1 %2 %3 %4 %5 %6 %7 %8"},
      {"exec prog $*", u"%1 %2 %3 %4 %5 %6 %7 %8"},
      {"$9 is not a slot", u"%1"},
  };
  for (const auto& c : cases) EXPECT_EQ(HandlerParameterTemplate(c.script), c.slots) << c.script;
}

TEST_F(OpenTest, AHandlerScriptGetsTheFileInItsSlots) {
  mkdir((tree.path() + "/sub dir").c_str(), 0755);
  const std::u16string note = file("sub dir/note.txt", "text");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(0));
  // Found without regard to case, in the data folder before the program folder.
  testing_fs::writeFile(tree.path() + "/data/txt.bat", "\"$QDR_ARGVDUMP\" \"$#\" \"${3}\"\n");
  testing_fs::writeFile(tree.path() + "/prog/TXT.BAT", "\"$QDR_ARGVDUMP\" never\n");
  EXPECT_EQ(0x1018, OpenFileCommand(-1, note.c_str(), 0, 0)) << "the folder is read again after a handler";
  std::vector<Call> got = calls();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ((std::vector<std::string>{"3", tree.path() + "/sub dir/"}), got[0].args) << "1, 2 and the file's folder";
  EXPECT_EQ(tree.path() + "/sub dir", got[0].folder);

  // "$@" takes all eight, the first the file's host path.
  testing_fs::writeFile(tree.path() + "/data/txt.bat", "\"$QDR_ARGVDUMP\" \"$@\"\n");
  unlink(dump.c_str());
  gConfig.bAutoRefresh = 1;
  EXPECT_EQ(0, OpenFileCommand(-1, note.c_str(), 0, 0)) << "no re-read when the option says No";
  gConfig.bAutoRefresh = 0;
  got = calls();
  ASSERT_EQ(1u, got.size());
  ASSERT_FALSE(got[0].args.empty());
  EXPECT_EQ(tree.path() + "/sub dir/note.txt", got[0].args[0]);
}

TEST_F(OpenTest, WithoutAHandlerTheDesktopsOpenerRunsWaitedInTheTerminal) {
  const std::u16string picture = file("it's a $picture.png", "png");
  EXPECT_EQ(0, OpenFileCommand(-1, picture.c_str(), 0, 0));
  std::vector<Call> got = calls();
  ASSERT_EQ(1u, got.size()) << "waited for: its call is there when the command returns";
  EXPECT_EQ(std::vector<std::string>{tree.path() + "/it's a $picture.png"}, got[0].args);

  // Nothing opens the type: the opener's 3 is told.
  saveVariable(u"XDG_STANDIN_EXIT", u"3");
  EXPECT_EQ(0, answering([&] { return int(OpenFileCommand(-1, picture.c_str(), 0, 0)); },
                         {{u"Unable to open file: [1155]", u"\r"}}));
}

TEST_F(OpenTest, WithADisplayTheOpenerIsDetachedAndItsFailureToldByTheMainThread) {
  saveVariable(u"DISPLAY", u":99");
  const std::u16string page = file("page.html", "<p>");
  EXPECT_EQ(0, OpenFileCommand(-1, page.c_str(), 0, 0));
  std::vector<Call> got = callsOnceThere(1);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(std::vector<std::string>{tree.path() + "/page.html"}, got[0].args);
  EXPECT_EQ(tree.path(), got[0].folder);

  // The failure is told once: within the open's own wait, or, when the opener took longer than
  // that, by the next open before it starts its own.
  saveVariable(u"XDG_STANDIN_EXIT", u"4");
  EXPECT_EQ(0, answering([&] {
              (void)OpenFileCommand(-1, page.c_str(), 0, 0);
              openersEnded();
              saveVariable(u"XDG_STANDIN_EXIT", u"0");
              return int(OpenFileCommand(-1, page.c_str(), 0, 0));
            }, {{u"Unable to open file: [1155]", u"\r"}}));
  EXPECT_EQ(3u, callsOnceThere(3).size());
  EXPECT_EQ(0, openersEnded());
}

TEST_F(OpenTest, SixTaggedFilesAskFirstAndEscStopsTheRest) {
  for (int i = 0; i < 6; ++i) file("f" + std::to_string(i) + ".txt", "x");
  logAndTagAll(6);
  testing_fs::writeFile(tree.path() + "/data/TXT.BAT", "\"$QDR_ARGVDUMP\" \"$1\"\n");
  answering([] {
    OpenTaggedFiles();
    return 0;
  }, {{u"Open application program for each tagged file?", u"n"}});
  EXPECT_TRUE(calls().empty());
  answering([] {
    OpenTaggedFiles();
    return 0;
  }, {{u"Open application program for each tagged file?", u"y"}});
  // Each handler is started, not waited for: with no graphical session it runs in the terminal.
  EXPECT_EQ(6u, callsOnceThere(6).size());
}

TEST_F(OpenTest, ASymbolicLinkIsFollowedToItsTarget) {
  mkdir((tree.path() + "/dir").c_str(), 0755);
  file("dir/target.txt", "x");
  ASSERT_EQ(0, symlink("dir/target.txt", (tree.path() + "/to-file").c_str()));
  ASSERT_EQ(0, symlink("dir/gone.txt", (tree.path() + "/to-missing-file").c_str()));
  ASSERT_EQ(0, symlink("nowhere/gone", (tree.path() + "/to-nothing").c_str()));
  file("plain.txt", "x");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(4));
  auto follow = [&](const char16_t* name) {
    LONG index = -1;
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR shown[300];
      GetEntryDisplayName(shown, gView.list->apEntries[i]);
      if (std::u16string(shown) == name) index = i;
    }
    gszJumpPath[0] = gszPendingCursorName[0] = 0;
    return FollowShortcut(index);
  };
  const struct {
    const char16_t* name;
    KEYCODE key;
    const char16_t* folder;
    const char16_t* cursor;
  } cases[] = {
      {u"to-file", 0x1039, u"T:\\dir", u"target.txt"},       // relative to the link's folder
      {u"to-missing-file", 0x1039, u"T:\\dir", u""},         // a missing file: its folder
      {u"to-nothing", 0, u"", u""},                           // neither there: nothing
      {u"plain.txt", 0, u"", u""},                            // no link
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.name));
    EXPECT_EQ(c.key, follow(c.name));
    EXPECT_EQ(std::u16string(c.folder), std::u16string(gszJumpPath));
    EXPECT_EQ(std::u16string(c.cursor), std::u16string(gszPendingCursorName));
  }
  gszJumpPath[0] = gszPendingCursorName[0] = 0;
}

// A shortcut in the binary form a Windows shell writes, with only its relative target and its
// arguments (header flags 0x8 and 0x20, Unicode strings).
std::string handMadeShortcut(const std::u16string& relative, const std::u16string& arguments) {
  std::string s;
  auto put16 = [&](unsigned v) { s += char(v & 0xFF), s += char(v >> 8); };
  auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
  put32(0x4C);
  const unsigned char id[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  s.append(reinterpret_cast<const char*>(id), 16);
  put32(0x8 | 0x20 | 0x80);
  s.append(0x4C - s.size(), '\0');
  for (const std::u16string* text : {&relative, &arguments}) {
    put16(unsigned(text->size()));
    for (char16_t c : *text) put16(c);
  }
  put32(0);
  return s;
}

TEST_F(OpenTest, AShortcutIsFollowedToItsTargetOrTheFolderItsBrowserOpens) {
  mkdir((tree.path() + "/dir").c_str(), 0755);
  file("dir/target.txt", "x");
  // One made by the program's link command (the desktop-entry form), two by hand.
  IShellLinkW made;
  ASSERT_EQ(S_OK, made.SetPath(u"T:\\dir\\target.txt"));
  ASSERT_EQ(S_OK, made.Save(u"T:\\made.lnk", TRUE));
  testing_fs::writeFile(tree.path() + "/relative.LNK", handMadeShortcut(u"dir\\target.txt", u""));
  testing_fs::writeFile(tree.path() + "/browser.lnk", handMadeShortcut(u"Windows\\explorer.exe", u"T:\\dir"));
  testing_fs::writeFile(tree.path() + "/damaged.lnk", "not a shortcut");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(4));
  const struct {
    const char16_t* name;
    KEYCODE key;
    const char16_t* folder;
    const char16_t* cursor;
  } cases[] = {
      {u"made.lnk", 0x1039, u"T:\\dir", u"target.txt"},
      {u"relative.LNK", 0x1039, u"T:\\dir", u"target.txt"},
      {u"browser.lnk", 0x1039, u"T:\\dir", u""},  // the browser's folder argument
      {u"damaged.lnk", 0, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.name));
    LONG index = -1;
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR shown[300];
      GetEntryDisplayName(shown, gView.list->apEntries[i]);
      if (std::u16string(shown) == c.name) index = i;
    }
    gszJumpPath[0] = gszPendingCursorName[0] = 0;
    EXPECT_EQ(c.key, FollowShortcut(index));
    EXPECT_EQ(std::u16string(c.folder), std::u16string(gszJumpPath));
    EXPECT_EQ(std::u16string(c.cursor), std::u16string(gszPendingCursorName));
  }
  gszJumpPath[0] = gszPendingCursorName[0] = 0;
}

TEST_F(OpenTest, TheSearchTermsFileIsReplacedNeverWrittenThroughALink) {
  histFreeAll();
  histAddSearchItem(u"needle");
  testing_fs::writeFile(tree.path() + "/victim", "precious");
  ASSERT_EQ(0, symlink((tree.path() + "/victim").c_str(), (tree.path() + "/tmp/qsrch.$$$").c_str()));
  const std::u16string table = file("data.dbf", "x");
  (void)OpenFileCommand(-1, table.c_str(), 0, 0);
  EXPECT_EQ("precious", testing_fs::readFile(tree.path() + "/victim"));
  struct stat st;
  ASSERT_EQ(0, lstat((tree.path() + "/tmp/qsrch.$$$").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(std::string::npos, testing_fs::readFile(tree.path() + "/tmp/qsrch.$$$").find("needle"));
  histFreeAll();
}

// The temporary folder's variable may name it as this system writes paths, as the run's own
// temporary folder takes it: the search terms go to that folder all the same.
TEST_F(OpenTest, TheSearchTermsFileGoesToAFolderNamedAsAHostPath) {
  histFreeAll();
  histAddSearchItem(u"needle");
  mkdir((tree.path() + "/host").c_str(), 0755);
  const struct {
    const char16_t* variable;
    std::string value;
  } cases[] = {
      {u"QTEMP", tree.path() + "/host"},
      {u"QTEMP", tree.path() + "/host/"},
      {u"QTEMP", tree.path() + "/host;"},
      {u"QTEMP", "~/host"},
      {u"QTEMP", "~/host/"},
      {u"TEMP", "~/host"},
  };
  saveVariable(u"HOME", utf8ToWide(tree.path()));
  saveVariable(u"TEMP", u"");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    for (const char16_t* name : {u"QTEMP", u"TEMP"})
      SetEnvironmentVariableW(name, name == std::u16string_view(c.variable) ? utf8ToWide(c.value).c_str() : nullptr);
    unlink((tree.path() + "/host/qsrch.$$$").c_str());
    const std::u16string table = file("data.dbf", "x");
    (void)OpenFileCommand(-1, table.c_str(), 0, 0);
    EXPECT_NE(std::string::npos, testing_fs::readFile(tree.path() + "/host/qsrch.$$$").find("needle"));
  }
  histFreeAll();
}

// Working copies of a remote drive's files: shared while in use, counted across the viewer and
// Open, deleted at the last release; a copy in use sends a new one of the same name to "1".
TEST_F(OpenTest, RemoteFilesOpenThroughCountedWorkingCopies) {
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(0));
  provider.root = server.path();
  mkdir((server.path() + "/other").c_str(), 0755);
  testing_fs::writeFile(server.path() + "/report.txt", "remote text");
  testing_fs::writeFile(server.path() + "/other/report.txt", "another text");
  ASSERT_EQ(0u, testing_fs::mountTestServer('R', &provider));
  const std::string open = tree.path() + "/tmp/QTMP000/Open";

  // A detached opener keeps its copy's use for the run.
  saveVariable(u"DISPLAY", u":99");
  EXPECT_EQ(0, OpenFileCommand(-1, u"R:\\report.txt", 0, 0));
  std::vector<Call> got = callsOnceThere(1);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(std::vector<std::string>{open + "/report.txt"}, got[0].args);
  EXPECT_EQ("remote text", testing_fs::readFile(open + "/report.txt"));
  const WCHAR* copy = u"T:\\tmp\\QTMP000\\Open\\report.txt";
  EXPECT_EQ(1, LocalWorkingCopyUses(copy));

  // A second open of the same file shares the copy.
  const int downloads = provider.downloads;
  EXPECT_EQ(0, OpenFileCommand(-1, u"r:\\REPORT.txt", 0, 0));
  EXPECT_EQ(2u, callsOnceThere(2).size());
  EXPECT_EQ(2, LocalWorkingCopyUses(copy));
  EXPECT_EQ(downloads, provider.downloads) << "not copied again";

  // The external viewer, waited for, takes a use of the same copy and gives it back.
  InstallViewerHooks();
  const std::string savedViewer = gszViewer;
  std::snprintf(gszViewer, TOOL_COMMAND_CHARS, "%s", argvdump().c_str());
  EXPECT_EQ(0, RunExternalViewer(1, 0, u"R:\\report.txt", -1, 0));
  std::snprintf(gszViewer, TOOL_COMMAND_CHARS, "%s", savedViewer.c_str());
  got = calls();
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(std::vector<std::string>{open + "/report.txt"}, got[2].args);
  EXPECT_EQ(2, LocalWorkingCopyUses(copy));

  // Another file of that name while the copy is in use goes to "1"; the copy in use stays.
  WCHAR target[PATH_BUFFER_CHARS], folder[PATH_BUFFER_CHARS];
  ASSERT_EQ(1, CopyToOpenFolder(u"R:\\other\\report.txt", target, folder, nullptr));
  EXPECT_EQ(u"T:\\tmp\\QTMP000\\Open\\1\\report.txt", std::u16string(target));
  EXPECT_EQ(u"T:\\tmp\\QTMP000\\Open\\1", std::u16string(folder));
  EXPECT_EQ("remote text", testing_fs::readFile(open + "/report.txt"));
  EXPECT_EQ("another text", testing_fs::readFile(open + "/1/report.txt"));

  // Uses go back one by one; the last one deletes the copy, and its name is free again.
  EXPECT_FALSE(ReleaseLocalWorkingCopy(copy));
  EXPECT_EQ(0, access((open + "/report.txt").c_str(), F_OK));
  EXPECT_TRUE(ReleaseLocalWorkingCopy(copy));
  EXPECT_NE(0, access((open + "/report.txt").c_str(), F_OK));
  EXPECT_TRUE(ReleaseLocalWorkingCopy(target));
  ASSERT_EQ(1, CopyToOpenFolder(u"R:\\other\\report.txt", target, nullptr, nullptr));
  EXPECT_EQ(u"T:\\tmp\\QTMP000\\Open\\report.txt", std::u16string(target));
  // A name passed over by the caller (the other file of a pair) is skipped as well.
  WCHAR second[PATH_BUFFER_CHARS];
  ASSERT_EQ(1, CopyToOpenFolder(u"R:\\report.txt", second, nullptr, u"T:\\TMP\\QTMP000\\OPEN\\1\\REPORT.TXT"));
  EXPECT_EQ(u"T:\\tmp\\QTMP000\\Open\\2\\report.txt", std::u16string(second));
  (void)ReleaseLocalWorkingCopy(target);
  (void)ReleaseLocalWorkingCopy(second);

  // An opener waited for (no graphical session) gives its copy back.
  saveVariable(u"DISPLAY", u"");
  unlink(dump.c_str());
  EXPECT_EQ(0, OpenFileCommand(-1, u"R:\\other\\report.txt", 0, 0));
  ASSERT_EQ(1u, calls().size());
  EXPECT_EQ(std::vector<std::string>{open + "/report.txt"}, calls()[0].args);
  EXPECT_NE(0, access((open + "/report.txt").c_str(), F_OK));

  // A copy that cannot be made is told with Retry; anything else ends the command.
  provider.failDownload = ERROR_NOT_READY;
  saveVariable(u"DISPLAY", u"");
  EXPECT_EQ(0, answering([] { return int(OpenFileCommand(-1, u"R:\\other\\report.txt", 0, 0)); },
                         {{u"Retry", u"\x1b"}}));
}

// Without a temporary folder of the run the copies go to "QDR-Open" in the system's temporary
// folder, made closed to others; one there that others may write into is refused.
TEST_F(OpenTest, WithoutARunFolderCopiesGoToTheSystemsTemporaryFolder) {
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(0));
  provider.root = server.path();
  testing_fs::writeFile(server.path() + "/report.txt", "remote text");
  ASSERT_EQ(0u, testing_fs::mountTestServer('R', &provider));
  RemoveSessionTempDir();
  mkdir((tree.path() + "/systmp").c_str(), 0755);
  saveVariable(u"TMP", u"T:\\systmp");
  const std::string open = tree.path() + "/systmp/QDR-Open";

  WCHAR target[PATH_BUFFER_CHARS], folder[PATH_BUFFER_CHARS];
  ASSERT_EQ(1, CopyToOpenFolder(u"R:\\report.txt", target, folder, nullptr));
  EXPECT_EQ(u"T:\\systmp\\QDR-Open\\report.txt", std::u16string(target));
  EXPECT_EQ(u"T:\\systmp\\QDR-Open", std::u16string(folder));
  EXPECT_EQ("remote text", testing_fs::readFile(open + "/report.txt"));
  struct stat st;
  ASSERT_EQ(0, stat(open.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777u);
  EXPECT_TRUE(ReleaseLocalWorkingCopy(target));

  chmod(open.c_str(), 0777);
  EXPECT_EQ(0, answering([] { return CopyToOpenFolder(u"R:\\report.txt", nullptr, nullptr, nullptr); },
                         {{u"Retry", u"\x1b"}}));
  EXPECT_NE(0, access((open + "/report.txt").c_str(), F_OK));
}

// A volumes file on a remote drive is read from a working copy, given back once it was read.
TEST_F(OpenTest, AVolumesFileOnARemoteDriveGivesItsCopyBack) {
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(0));
  provider.root = server.path();
  testing_fs::writeFile(server.path() + "/disk.QLOG", "not a volumes file");
  ASSERT_EQ(0u, testing_fs::mountTestServer('R', &provider));
  const WCHAR* copy = u"T:\\tmp\\QTMP000\\Open\\disk.QLOG";
  EXPECT_EQ(keyAltChar(u'Z'), OpenFileCommand(-1, u"R:\\disk.QLOG", 0, 0));
  EXPECT_EQ(std::u16string(copy), std::u16string(gszQlogFile));
  EXPECT_EQ(1, LocalWorkingCopyUses(copy));
  EXPECT_EQ(0, answering([] { return LoadQlogFile(nullptr, nullptr, 1); }, {{u"Invalid volumes file", u"\x1b"}}));
  EXPECT_EQ(0, LocalWorkingCopyUses(copy));
  EXPECT_NE(0, access((tree.path() + "/tmp/QTMP000/Open/disk.QLOG").c_str(), F_OK));
  EXPECT_EQ("not a volumes file", testing_fs::readFile(server.path() + "/disk.QLOG"));
}

}  // namespace
