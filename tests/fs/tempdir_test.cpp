#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/temptree.h"
#include "fs/pathsvc.h"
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
