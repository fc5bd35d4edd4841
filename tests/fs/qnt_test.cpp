/*
 * Exercises the path, link, delete and disk-space primitives against real temporary folders that
 * stand in for drives T and U. Each test prepares the disk with plain POSIX calls, runs a
 * primitive on a drive path, then checks the returned error and often the result on disk. Volume
 * properties that a temporary folder cannot supply, such as a file system name or a fixed amount
 * of free space, are injected per drive letter. Where a primitive would ask the user, the test
 * scripts the expected box text and the key that answers it. Injected facts and the model hook are
 * global state, so the fixture resets them after each test.
 */
#include "fs/qnt.h"

#include <gtest/gtest.h>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "testprovider.h"
#include "ui/busy.h"
#include "ui/errors.h"

using namespace testing_fs;

namespace {

class Primitives : public ConsoleUiTest {
 protected:
  // The map is built from the paths of both trees, so it has to be declared after them: members
  // are initialised in declaration order, whatever the order written here.
  Primitives() : map_("T=" + tree.path() + ";U=" + other.path()) {}
  ~Primitives() override {
    // This runs even when an ASSERT has left a test early, so injected facts and a replaced hook
    // do not reach the next test.
    volInjectFacts(u'T', nullptr);
    gModelHooks.hasFileList = installedHasFileList_;
  }
  std::string host(const std::string& rel) const { return tree / rel; }
  static std::u16string T(const char16_t* rel) { return std::u16string(u"T:\\") + rel; }

  TempTree tree, other;
  bool (*const installedHasFileList_)() = gModelHooks.hasFileList;  // the model's, put back after

 private:
  DriveMap map_;
};

// The limit is inclusive. With 1,024 as the limit, "T:\" plus 1,021 letters passes the length
// check and fails in the file system, because that single name is too long; one letter more is
// refused with a different error, which tells the two stages apart.
TEST_F(Primitives, PathsOverTheLimitAreRefusedWith161) {
  std::u16string base = u"T:\\";
  std::u16string at = base + std::u16string(QDR_MAX_PATH - base.size(), u'a');
  ASSERT_EQ(QDR_MAX_PATH, at.size());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, qioGetAttributes(at.c_str()));
  EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, GetLastError()) << "1,024 characters reach the file system (name too long)";
  std::u16string over = at + u"a";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, qioGetAttributes(over.c_str()));
  EXPECT_EQ(ERROR_BAD_PATHNAME, GetLastError());
  EXPECT_FALSE(qioSetAttributes(over.c_str(), 0));
  EXPECT_EQ(ERROR_BAD_PATHNAME, GetLastError());
  EXPECT_EQ(ERROR_BAD_PATHNAME, qioCreateDirectory(over.c_str()));
  // The source does not exist either, so this result also shows that the target's length is judged
  // before a missing source is reported.
  EXPECT_EQ(ERROR_BAD_PATHNAME, qioMovePath(T(u"x").c_str(), over.c_str()));
  WCHAR out[QDR_MAX_PATH + 1];
  EXPECT_EQ(0, qioTruePathName(over.c_str(), out, true));
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(INVALID_HANDLE_VALUE, qioFindFirstFileW(u"T:\\*", &fd)) << "nothing was made";
}

TEST_F(Primitives, SinglePathOperations) {
  EXPECT_EQ(0u, qioCreateDirectory(T(u"d").c_str()));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, qioCreateDirectory(T(u"d").c_str()));
  writeFile(host("a"), "12345");
  writeFile(host("b"), "");
  EXPECT_EQ(ERROR_ALREADY_EXISTS, qioMovePath(T(u"a").c_str(), T(u"b").c_str())) << "an existing target is an error";
  // Moving the file into the folder and out again leaves the folder empty for its deletion at the
  // end of the test.
  EXPECT_EQ(0u, qioMovePath(T(u"a").c_str(), T(u"d\\a").c_str()));
  EXPECT_EQ(0u, qioMovePath(T(u"d\\a").c_str(), u"U:\\a")) << "to another drive";
  EXPECT_EQ("12345", readFile(other / "a"));

  DIRFILEREC rec{};
  EXPECT_EQ(0u, qioGetFileInfo(u"U:\\a", &rec));
  EXPECT_EQ(5u, rec.qwSize);
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, rec.wAttributes) << "taken as they are";
  EXPECT_GT(rec.dateWritten, 512u);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, qioGetFileInfo(u"U:\\none", &rec));

  FILETIME w{}, c{}, a{};
  EXPECT_EQ(1, qioGetFileTimes(u"U:\\a", &w, &c, &a));
  EXPECT_NE(0u, w.dwHighDateTime);
  // A null path yields the success value and needs no scripted answer, unlike the missing file
  // that follows.
  EXPECT_EQ(1, qioGetFileTimes(nullptr, &w, &c, &a));
  EXPECT_EQ(0, answering([&] { return qioGetFileTimes(u"U:\\none", &w, &c, &a); }, {{u"File Not Found", u"\x1b"}}));
  EXPECT_EQ(0, int(seen.at(0)[gyMsg].find(u"Error: [02] File Not Found"))) << "reported on the message line";

  EXPECT_EQ(0u, qioDeletePath(T(u"b").c_str(), false, false));
  EXPECT_EQ(0u, qioDeletePath(T(u"d").c_str(), false, true));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, qioDeletePath(T(u"b").c_str(), false, false));
}

TEST_F(Primitives, TruePathNameRebuildsThePathFromTheDisk) {
  mkdir(host("Dir").c_str(), 0755);
  writeFile(host("Dir/File.txt"), "");
  WCHAR out[QDR_MAX_PATH + 1];
  // The result is the length without the terminator: 3 for the root, 3 for the folder, 1 for the
  // backslash and 8 for the file name make 15.
  EXPECT_EQ(15, qioTruePathName(T(u"Dir\\File.txt").c_str(), out, true));
  EXPECT_EQ(T(u"Dir\\File.txt"), out);
  EXPECT_EQ(6, qioTruePathName(T(u"Dir\\").c_str(), out, false)) << "a trailing backslash is dropped";
  EXPECT_EQ(T(u"Dir"), out);
  // A root keeps its backslash, since "T:" alone would not name the root folder.
  EXPECT_EQ(3, qioTruePathName(u"T:\\", out, true));
  // The long-path prefix is kept and counted, so 4 and 6 characters make 10.
  EXPECT_EQ(10, qioTruePathName(u"\\\\?\\T:\\Dir", out, true));
  EXPECT_EQ(std::u16string(u"\\\\?\\T:\\Dir"), out);
  EXPECT_EQ(0, qioTruePathName(T(u"Dir\\none").c_str(), out, true));
  EXPECT_EQ(0, qioTruePathName(u"\\\\server\\share", out, true)) << "drive paths only";
}

TEST_F(Primitives, ToTheRecycleBinAFileInUseOrProtectedIsRefusedFirst) {
  VolumeFacts fixed;
  fixed.driveType = DRIVE_FIXED;
  volInjectFacts(u'T', &fixed);
  mkdir(host("data").c_str(), 0755);
  const char* old = getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer that getenv returned. An empty string
  // later means the variable is removed again.
  std::string oldData = old ? old : "";
  // Points the trash into the temporary tree, so deleted files can be inspected there and stay out
  // of the user's own trash.
  setenv("XDG_DATA_HOME", host("data").c_str(), 1);
  writeFile(host("ro"), "x");
  chmod(host("ro").c_str(), 0444);
  // On Unix a file's own mode does not stop it from being removed or renamed, so this refusal
  // comes from a test made before the move.
  EXPECT_EQ(ERROR_ACCESS_DENIED, qioDeletePath(T(u"ro").c_str(), true, false));
  EXPECT_TRUE(exists(host("ro")));
  writeFile(host("f"), "x");
  EXPECT_EQ(0u, qioDeletePath(T(u"f").c_str(), true, false));
  EXPECT_EQ("x", readFile(host("data/Trash/files/f")));
  symlink("missing", host("dangling").c_str());
  EXPECT_EQ(0u, qioDeletePath(T(u"dangling").c_str(), true, false)) << "a link is tested itself";
  if (oldData.empty()) unsetenv("XDG_DATA_HOME");
  else setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

TEST_F(Primitives, JunctionsAndLinksOfEachKind) {
  mkdir(host("target").c_str(), 0755);
  EXPECT_EQ(0u, qioCreateJunction(T(u"target\\").c_str(), T(u"j").c_str()));
  WCHAR path[QDR_MAX_PATH + 1];
  wcscpy(path, T(u"j").c_str());
  EXPECT_EQ(T(u"target"), qioGetReparseTarget(path)) << "stored without the trailing backslash";
  // Zero-filled because readlink writes no terminator.
  char text[256] = {};
  readlink(host("j").c_str(), text, sizeof text);
  EXPECT_EQ(host("target"), text);
  EXPECT_EQ(ERROR_NOT_SUPPORTED, qioCreateJunction(u"\\\\srv\\share", T(u"k").c_str()));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, qioCreateJunction(T(u"target").c_str(), T(u"j").c_str()));

  writeFile(host("file"), "f");
  EXPECT_EQ(0u, qioCreateLink(1, T(u"file").c_str(), T(u"sym").c_str(), false));
  EXPECT_EQ(0u, qioCreateLink(2, T(u"target").c_str(), T(u"j2").c_str(), true));
  EXPECT_EQ(0u, qioCreateLink(3, T(u"file").c_str(), T(u"hard").c_str(), false));
  struct stat st;
  stat(host("file").c_str(), &st);
  // The symbolic link made above does not raise the count, so the second name can only be the hard
  // link.
  EXPECT_EQ(2u, st.st_nlink) << "a real hard link";
  EXPECT_EQ(ERROR_INVALID_PARAMETER, qioCreateLink(4, T(u"file").c_str(), T(u"x").c_str(), false));
  EXPECT_EQ(ERROR_PRIVILEGE_NOT_HELD, qioCreateLinkElevated(T(u"file").c_str(), T(u"x").c_str(), false));
  wcscpy(path, T(u"file").c_str());
  EXPECT_EQ(T(u"file"), qioGetReparseTarget(path)) << "not a link: unchanged";
  // A small buffer bounds the copy.
  WCHAR small[5];
  wcscpy(small, u"T:\\j");
  // Five units hold four characters and the terminator, so the target "T:\target" is cut to
  // "T:\t".
  qioGetReparseTarget(small, 5);
  EXPECT_EQ(std::u16string(u"T:\\t"), small);
}

TEST_F(Primitives, OtherVolumeIsSeenThroughLinksAndBusyModeIsLeft) {
  mkdir(host("local").c_str(), 0755);
  symlink(other.path().c_str(), host("toU").c_str());
  EXPECT_EQ(1, qioIsOtherVolume(u"T:\\x", u"U:\\y"));
  EXPECT_EQ(0, qioIsOtherVolume(u"T:\\x", T(u"local\\y").c_str()));
  EXPECT_EQ(0, gBusyDepth.load());
  // Neither "sub" nor "y" exists below the link, so the answer has to come from the part of the
  // path that does.
  EXPECT_EQ(1, qioIsOtherVolume(u"T:\\x", T(u"toU\\sub\\y").c_str())) << "a link to drive U";
  EXPECT_EQ(0, gBusyDepth.load()) << "busy mode is left";
}

TEST_F(Primitives, OtherVolumeThroughAMountPoint) {
  if (!tree.mountFs("m", "tmpfs", "size=64k")) GTEST_SKIP() << "needs root to mount tmpfs";
  WCHAR path[QDR_MAX_PATH + 1];
  wcscpy(path, T(u"m").c_str());
  qioGetReparseTarget(path);
  EXPECT_EQ(u"Volume{", std::u16string(path).substr(0, 7)) << "the substitute name without \\??\\";
  EXPECT_EQ(1, qioIsOtherVolume(u"T:\\", T(u"m\\f").c_str()));
}

TEST_F(Primitives, TheFatLimitAndTheSpaceCheck) {
  VolumeFacts facts;
  facts.fsName = u"FAT32";
  facts.freeBytes = 1ULL << 30;
  facts.totalBytes = 100ULL << 30;
  facts.driveType = DRIVE_REMOVABLE;
  volInjectFacts(u'T', &facts);
  const ULONGLONG GB = 1ULL << 30;
  EXPECT_EQ(0, CheckFatLimit(T(u"big").c_str(), 5 * GB / 10)) << "fits";
  EXPECT_EQ(ERR_NOT_ENOUGH_SPACE, CheckFatLimit(T(u"big").c_str(), 2 * GB)) << "no file list: no FAT test";
  gModelHooks.hasFileList = [] { return true; };
  // 5 GB exceeds both the 1 GB free and the FAT32 file limit of just under 4 GB; the FAT error
  // takes precedence.
  EXPECT_EQ(ERR_FAT_FILE_TOO_LARGE, CheckFatLimit(T(u"big").c_str(), 5 * GB));
  EXPECT_EQ(0, CheckFatLimit(u"\\\\server\\share\\big", 5 * GB)) << "a UNC target is never checked";

  facts.fsName = u"ext4";
  volInjectFacts(u'T', &facts);
  int fd = ::open(host("existing").c_str(), O_CREAT | O_WRONLY, 0644);
  // Extending the file this way gives it a size of 3 GB without writing that much data.
  ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(3 * GB)));
  close(fd);
  // 1 GB free plus the 3 GB being replaced allows 4 GB: 3.5 GB passes and the 4.5 GB below does
  // not.
  EXPECT_EQ(0, CheckFatLimit(T(u"existing").c_str(), 35 * GB / 10)) << "the replaced file's space counts";
  EXPECT_EQ(ERR_NOT_ENOUGH_SPACE, CheckFatLimit(T(u"existing").c_str(), 45 * GB / 10));

  DISKSPACE space{};
  // The starting value 7 is neither expected result, so a call that leaves the variable untouched
  // is noticed.
  ULONGLONG freeBytes = 7;
  EXPECT_EQ(0, qioGetDiskSpace("T:\\existing", &space, &freeBytes));
  EXPECT_EQ(GB, freeBytes);
  EXPECT_EQ(8u, space.dwSectorsPerCluster);
  EXPECT_EQ(512u, space.dwBytesPerSector);
  // A cluster is 8 sectors of 512 bytes, so 100 GB gives 26,214,400 clusters.
  EXPECT_EQ(100 * GB / 4096, space.qwTotalClusters);
  facts.spaceError = ERROR_ACCESS_DENIED;
  volInjectFacts(u'T', &facts);
  freeBytes = 7;
  EXPECT_EQ(0, qioGetDiskSpace("T", &space, &freeBytes)) << "no access counts as no space, without a question";
  EXPECT_EQ(0u, freeBytes);
  facts.spaceError = ERROR_NOT_READY;
  volInjectFacts(u'T', &facts);
  EXPECT_EQ(ERR_ANSWER_CANCEL, answering([&] { return qioGetDiskSpace("T:\\", &space, &freeBytes); },
                                         {{u"Device not ready [21]", u"r"}, {u"Device not ready [21]", u"c"}}))
      << "other errors ask the error box, and Retry asks the disk again";
  EXPECT_TRUE(seenText(1, u"Disk drive T:"));
  // Even one byte is not approved when the disk cannot be asked: the cancelled box is passed on to
  // the caller.
  EXPECT_EQ(ERR_ANSWER_CANCEL, answering([&] { return CheckFatLimit(T(u"x").c_str(), 1); },
                                         {{u"Device not ready [21]", u"\x1b"}}));
}

TEST_F(Primitives, RemoteDrivesAnswerSpaceThroughTheirProvider) {
  TestServer server;
  server.root = other.path();
  ASSERT_EQ(0u, mountTestServer('X', &server));
  EXPECT_EQ(0, CheckFatLimit(u"X:\\big", 100ULL << 30)) << "a provider without free space passes";
  DISKSPACE space{};
  ULONGLONG freeBytes = 0;
  EXPECT_EQ(0, qioGetDiskSpace("X:", &space, &freeBytes));
  EXPECT_EQ(~0ULL, freeBytes) << "unknown";
  // The drive is mounted afresh after the provider's ability changes, so both halves start from a
  // new mount.
  rdrvUnmountAll();
  server.hasFreeSpace = true;
  ASSERT_EQ(0u, mountTestServer('X', &server));
  EXPECT_EQ(ERR_NOT_ENOUGH_SPACE, CheckFatLimit(u"X:\\big", 2ULL << 30));
  EXPECT_EQ(0, CheckFatLimit(u"X:\\big", 1ULL << 29));
  EXPECT_EQ(0, qioGetDiskSpace("X:", &space, &freeBytes));
  EXPECT_EQ(1ULL << 30, freeBytes);
  EXPECT_EQ((4ULL << 30) / 4096, space.qwTotalClusters);
  DWORD spc, bps, freeC, totalC;
  ASSERT_TRUE(qioGetDiskFreeSpaceW(u"X:\\", &spc, &bps, &freeC, &totalC));
  // 1 GB in clusters of 4,096 bytes is 262,144.
  EXPECT_EQ((1u << 30) / 4096, freeC);
  ULARGE_INTEGER f, t, tf;
  ASSERT_TRUE(qioGetDiskFreeSpaceExW(u"X:\\dir", &f, &t, &tf));
  EXPECT_EQ(f.QuadPart, tf.QuadPart);
  // The mount was given the address of a local server object, so it is removed before that object
  // goes out of scope.
  rdrvUnmountAll();
}

TEST_F(Primitives, HandleSizeFollowsTheFile) {
  writeFile(host("f"), "123456");
  HANDLE h = qioCreateFileW(T(u"f").c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  ULONGLONG size = 0;
  EXPECT_EQ(0u, qioGetHandleSize(h, &size));
  EXPECT_EQ(6u, size);
  (void)qioCloseHandle(h);
  // The closed handle is used on purpose: it must give an error, not the size read earlier.
  EXPECT_EQ(ERROR_INVALID_HANDLE, qioGetHandleSize(h, &size));
}

}  // namespace
