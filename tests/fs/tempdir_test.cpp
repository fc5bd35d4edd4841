#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/temptree.h"
#include "fs/pathsvc.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/wstr.h"

using namespace testing_fs;

namespace {

// QTEMP on a folder of its own, mapped to drive T:; the run's state is put back afterwards.
class RunTempFolder : public ::testing::Test {
 protected:
  RunTempFolder() : map_("T=" + tree.path()) {
    mkdir((tree / "tmp").c_str(), 0755);
    SetEnvironmentVariableW(u"QTEMP", u"T:\\tmp");
  }
  ~RunTempFolder() override {
    RemoveSessionTempDir();
    SetEnvironmentVariableW(u"QTEMP", nullptr);
  }
  // Forgets the run's folder without removing it, as another run would not know it.
  static void forgetRun() {
    gfdRunLock = -1;
    gszRunTempDir[0] = 0;
  }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::u16string env(const WCHAR* name) {
    WCHAR buf[300];
    DWORD n = GetEnvironmentVariableW(name, buf, 300);
    return std::u16string(buf, n);
  }

  TempTree tree;

 private:
  DriveMap map_;
};

TEST_F(RunTempFolder, TwoRunsGetTheirOwnFolders) {
  ASSERT_NE(0u, CreateSessionTempDir());
  EXPECT_EQ(u"T:\\tmp\\QTMP000", std::u16string(gszRunTempDir));
  EXPECT_EQ(u"T:\\tmp\\QTMP000", env(u"#QTTemp"));
  char pid[16];
  snprintf(pid, sizeof pid, "%04lx", static_cast<unsigned long>(getpid()));
  EXPECT_EQ(pid, readFile(tree / "tmp/QTMP000/QDR.PID"));

  int firstLock = gfdRunLock;
  forgetRun();  // a second run in the same process: its own open of the lock file
  ASSERT_NE(0u, CreateSessionTempDir());
  EXPECT_EQ(u"T:\\tmp\\QTMP001", std::u16string(gszRunTempDir));
  close(firstLock);
}

TEST_F(RunTempFolder, AFolderLockedByAnotherProcessIsPassedOver) {
  mkdir((tree / "tmp/QTMP000").c_str(), 0755);
  int ready[2], release[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(release));
  pid_t child = fork();
  if (child == 0) {
    int fd = open((tree / "tmp/QTMP000/QDR.PID").c_str(), O_WRONLY | O_CREAT, 0644);
    char c = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(release[0], &c, 1) < 0) _exit(3);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  ASSERT_EQ('y', c);
  ASSERT_NE(0u, CreateSessionTempDir());
  EXPECT_EQ(u"T:\\tmp\\QTMP001", std::u16string(gszRunTempDir));
  EXPECT_EQ(0, write(release[1], "x", 1) - 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(RunTempFolder, AStaleFolderOfADeadRunIsReused) {
  mkdir((tree / "tmp/QTMP000").c_str(), 0755);
  std::ofstream(tree / "tmp/QTMP000/QDR.PID") << "1234";
  std::ofstream(tree / "tmp/QTMP000/left.over") << "x";
  ASSERT_NE(0u, CreateSessionTempDir());
  EXPECT_EQ(u"T:\\tmp\\QTMP000", std::u16string(gszRunTempDir));
}

TEST_F(RunTempFolder, AFileInThePlaceOfTheFolderIsReplaced) {
  std::ofstream(tree / "tmp/QTMP000") << "x";
  ASSERT_NE(0u, CreateSessionTempDir());
  EXPECT_EQ(u"T:\\tmp\\QTMP000", std::u16string(gszRunTempDir));
  struct stat st;
  ASSERT_EQ(0, stat((tree / "tmp/QTMP000").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Copies, scripts and lists run from the run's folder: it is the user's alone, and a name in the
// shared temporary folder that someone else could have placed is passed over, never used.
TEST_F(RunTempFolder, TheFolderIsTheUsersAloneAndAPlantedOneIsPassedOver) {
  mkdir((tree / "elsewhere").c_str(), 0700);
  ASSERT_EQ(0, symlink((tree / "elsewhere").c_str(), (tree / "tmp/QTMP000").c_str()));
  mkdir((tree / "tmp/QTMP001").c_str(), 0777);
  chmod((tree / "tmp/QTMP001").c_str(), 0777);  // writable by others
  mkdir((tree / "tmp/QTMP002").c_str(), 0770);
  chmod((tree / "tmp/QTMP002").c_str(), 0770);  // writable by the group
  ASSERT_NE(0u, CreateSessionTempDir());
  EXPECT_EQ(u"T:\\tmp\\QTMP003", std::u16string(gszRunTempDir));
  struct stat st;
  ASSERT_EQ(0, lstat((tree / "tmp/QTMP003").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777u);
  EXPECT_NE(0, access((tree / "elsewhere/QDR.PID").c_str(), F_OK)) << "nothing written through the link";
}

// A second run in a process of its own, started at a chosen moment of the first run's removal of
// its folder. It takes a folder, writes a file there and says which folder (its host path, "-"
// for none); it holds its lock until it is let go.
struct SecondRun {
  int answer[2] = {-1, -1}, release[2] = {-1, -1}, atLock[2] = {-1, -1}, go[2] = {-1, -1};
  pid_t pid = -1;
  std::string folder;

  // Forks the run; with `pauseAtLock` it stops between its open of the first folder's lock file
  // and its lock, says so and waits to go on.
  void start(bool pauseAtLock) {
    for (int* p : {answer, release, atLock, go}) ASSERT_EQ(0, pipe(p));
    pid = fork();
    if (pid != 0) return;
    // The first run's descriptor is not this run's: a copy would keep its lock alive.
    close(gfdRunLock);
    gfdRunLock = -1;
    gszRunTempDir[0] = 0;
    if (pauseAtLock) {
      lowioLockPauseForTesting([] {
        lowioLockPauseForTesting(nullptr);
        char c = 'l';
        if (write(gSecond.atLock[1], &c, 1) != 1 || read(gSecond.go[0], &c, 1) != 1) _exit(2);
      });
    }
    (void)CreateSessionTempDir();
    std::string said = "-";
    HostPath host;
    if (gszRunTempDir[0] && pathToHost(gszRunTempDir, host) == 0) {
      said = host.path;
      std::ofstream(said + "/b.tmp") << "b";
    }
    if (write(answer[1], said.data(), said.size()) != ssize_t(said.size())) _exit(3);
    close(answer[1]);
    char c;
    if (read(release[0], &c, 1) < 0) _exit(4);
    _exit(0);
  }
  void waitAtLock() {
    char c = 0;
    ASSERT_EQ(1, read(atLock[0], &c, 1));
  }
  void goOn() { ASSERT_EQ(1, write(go[1], "g", 1)); }
  void readAnswer() {
    close(answer[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(answer[0], buf, sizeof buf)) > 0) folder.append(buf, size_t(n));
  }
  void finish() {
    if (pid > 0) {
      EXPECT_EQ(1, write(release[1], "x", 1));
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    for (int* p : {answer, release, atLock, go})
      for (int i : {0, 1})
        if (p[i] >= 0) close(p[i]);
  }
  static SecondRun gSecond;
};
SecondRun SecondRun::gSecond;

// Another run that starts while a run removes its folder at exit ends up with a folder of its
// own that stays, with its lock and what it wrote, whichever moment it came in: with the first
// folder emptied but for its lock file, with that lock file gone, or having opened the lock file
// just before the first run let go of it.
TEST_F(RunTempFolder, ARunStartingWhileAnotherRemovesItsFolderKeepsItsOwn) {
  static int gMoment;  // the removal's moment at which the second run starts (0: before it)
  for (int moment : {1, 2, 0}) {
    SCOPED_TRACE(moment);
    gMoment = moment;
    SecondRun& second = SecondRun::gSecond;
    second = SecondRun{};
    ASSERT_NE(0u, CreateSessionTempDir());
    const std::string first = tree / "tmp/QTMP000";
    ASSERT_EQ(u"T:\\tmp\\QTMP000", std::u16string(gszRunTempDir));
    std::ofstream(first + "/a.tmp") << "a";
    if (moment == 0) {
      second.start(true);
      second.waitAtLock();
    }
    runTempRemovalPauseForTesting([](int m) {
      if (m != gMoment) return;
      SecondRun::gSecond.start(false);
      SecondRun::gSecond.readAnswer();
    });
    RemoveSessionTempDir();
    runTempRemovalPauseForTesting(nullptr);
    if (moment == 0) {
      second.goOn();
      second.readAnswer();
    }

    ASSERT_NE("-", second.folder) << "the second run got no folder";
    EXPECT_EQ("b", readFile(second.folder + "/b.tmp")) << second.folder;
    char pid[16];
    snprintf(pid, sizeof pid, "%04lx", static_cast<unsigned long>(second.pid));
    EXPECT_EQ(pid, readFile(second.folder + "/QDR.PID"));
    const int probe = open((second.folder + "/QDR.PID").c_str(), O_RDONLY);
    EXPECT_NE(0, probe >= 0 ? flock(probe, LOCK_EX | LOCK_NB) : 0) << "the second run holds its lock";
    if (probe >= 0) close(probe);
    struct stat st;
    if (second.folder == first) EXPECT_NE(0, lstat((first + "/a.tmp").c_str(), &st)) << "the first run's file went";
    else EXPECT_NE(0, lstat(first.c_str(), &st)) << "the first run's folder went";
    second.finish();
    std::filesystem::remove_all(tree / "tmp");
    mkdir((tree / "tmp").c_str(), 0755);
  }
}

TEST_F(RunTempFolder, TheBaseFolderMustExist) {
  const struct {
    const char16_t* qtemp;
    bool ok;
  } cases[] = {{u"T:\\nowhere", false}, {u"T:\\tmp;", true}, {u"T:\\tmp\\", true}};
  for (const auto& c : cases) {
    SetEnvironmentVariableW(u"QTEMP", c.qtemp);
    EXPECT_EQ(c.ok, CreateSessionTempDir() != 0) << std::string(c.qtemp, c.qtemp + 9);
    EXPECT_EQ(c.ok, gszRunTempDir[0] != 0);
    RemoveSessionTempDir();
  }
  SetEnvironmentVariableW(u"QTEMP", (u"T:\\" + std::u16string(300, u'x')).c_str());
  EXPECT_EQ(0u, CreateSessionTempDir()) << "a base that leaves no room for the folder's name";
}

// QTEMP, and TMP or TEMP without it, may name the folder as this system writes paths.
TEST_F(RunTempFolder, TheVariablesTakePathsAsThisSystemWritesThem) {
  const std::u16string host = utf8ToWide(tree.path());
  const struct {
    const char16_t* name;
    std::u16string value;
  } cases[] = {
      {u"QTEMP", host + u"/tmp"},
      {u"QTEMP", host + u"/tmp/"},
      {u"QTEMP", host + u"/tmp;"},
      {u"QTEMP", u"~/tmp"},
      {u"TMP", host + u"/tmp"},
      {u"TEMP", host + u"/tmp"},
  };
  const char* oldHome = getenv("HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  SetEnvironmentVariableW(u"HOME", host.c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(std::u16string(c.name) + u"=" + c.value));
    SetEnvironmentVariableW(u"QTEMP", nullptr);
    SetEnvironmentVariableW(u"TMP", std::u16string(c.name) == u"TEMP" ? u"" : nullptr);
    SetEnvironmentVariableW(c.name, c.value.c_str());
    ASSERT_NE(0u, CreateSessionTempDir());
    EXPECT_EQ(u"T:\\tmp\\QTMP000", std::u16string(gszRunTempDir));
    struct stat st;
    EXPECT_EQ(0, stat((tree / "tmp/QTMP000/QDR.PID").c_str(), &st));
    RemoveSessionTempDir();
    SetEnvironmentVariableW(c.name, nullptr);
  }
  SetEnvironmentVariableW(u"TMP", nullptr);
  SetEnvironmentVariableW(u"HOME", oldHome ? utf8ToWide(keptHome).c_str() : nullptr);
}

// A value that names no usable folder is named below the message, and the run goes on without a
// temporary folder.
TEST_F(RunTempFolder, AValueThatCannotBeUsedIsNamed) {
  const std::string missing = tree / "nowhere";
  SetEnvironmentVariableW(u"QTEMP", utf8ToWide(missing).c_str());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(0u, CreateSessionTempDir());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("\nAn environment variable named QTEMP, TEMP or TMP must be created for archiving"
            "\nQTEMP=" + missing + " cannot be used"
            "\nSee README.TXT for more information...press [Enter] to continue",
            out);
  EXPECT_EQ(0, gszRunTempDir[0]);
}

TEST_F(RunTempFolder, RemovalStaysInsideTheFolder) {
  ASSERT_NE(0u, CreateSessionTempDir());
  std::string run = tree / "tmp/QTMP000";
  mkdir((tree / "outside").c_str(), 0755);
  std::ofstream(tree / "outside/keep.txt") << "precious";
  mkdir((run + "/sub").c_str(), 0755);
  std::ofstream(run + "/sub/a.tmp") << "a";
  std::ofstream(run + "/ro.tmp") << "r";
  chmod((run + "/ro.tmp").c_str(), 0444);
  ASSERT_EQ(0, symlink((tree / "outside").c_str(), (run + "/link").c_str()));
  ASSERT_EQ(0, symlink((tree / "outside/keep.txt").c_str(), (run + "/sub/filelink").c_str()));
  char cwdBefore[4096], cwdAfter[4096];
  ASSERT_TRUE(getcwd(cwdBefore, sizeof cwdBefore));

  RemoveSessionTempDir();
  struct stat st;
  EXPECT_NE(0, lstat(run.c_str(), &st)) << "the run's folder is gone";
  EXPECT_EQ("precious", readFile(tree / "outside/keep.txt")) << "links are removed, not followed";
  ASSERT_TRUE(getcwd(cwdAfter, sizeof cwdAfter));
  EXPECT_STREQ(cwdBefore, cwdAfter);
  EXPECT_EQ(-1, gfdRunLock);
  EXPECT_EQ(0, gszRunTempDir[0]);
}

TEST_F(RunTempFolder, ARunsFolderSwappedForALinkIsNotWalked) {
  ASSERT_NE(0u, CreateSessionTempDir());
  mkdir((tree / "outside").c_str(), 0755);
  std::ofstream(tree / "outside/keep.txt") << "precious";
  ASSERT_EQ(0, rename((tree / "tmp/QTMP000").c_str(), (tree / "moved").c_str()));
  ASSERT_EQ(0, symlink((tree / "outside").c_str(), (tree / "tmp/QTMP000").c_str()));
  RemoveSessionTempDir();
  EXPECT_EQ("precious", readFile(tree / "outside/keep.txt"));
  EXPECT_EQ(-1, gfdRunLock);
}

TEST_F(RunTempFolder, AFolderThatIsALinkGoesAsALink) {
  mkdir((tree / "target").c_str(), 0755);
  std::ofstream(tree / "target/keep.txt") << "k";
  ASSERT_EQ(0, symlink((tree / "target").c_str(), (tree / "tmp/linked").c_str()));
  EXPECT_EQ(0u, DeleteDirectoryTree(u"T:\\tmp\\linked"));
  EXPECT_EQ("k", readFile(tree / "target/keep.txt"));
  struct stat st;
  EXPECT_NE(0, lstat((tree / "tmp/linked").c_str(), &st));
}

}  // namespace
