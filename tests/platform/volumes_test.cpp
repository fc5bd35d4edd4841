// Volumes, moves across file systems, mount points and the Trash, on file systems mounted by the
// test where the machine allows it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "common/temptree.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

using namespace testing_fs;

namespace {

// Gives each test a temporary tree as drive T: and its subfolder m as drive M:, so that mounting
// something on m puts the two drives on different file systems. Until then M: is just a folder of
// T:.
class Volumes : public ::testing::Test {
 protected:
  Volumes() : map_("T=" + tree.path() + ";M=" + tree.path() + "/m") {}
  std::string host(const std::string& rel) const { return tree / rel; }
  // A small tmpfs on T:\m (drive M:); skips the test where it cannot be mounted.
  bool mountSmall() {
    // The size is kept small so that a test can fill the volume with a single file.
    if (tree.mountFs("m", "tmpfs", "size=256k")) return true;
    return false;
  }

  // Has to stay above map_: members are built in order of declaration, and the drive map is made
  // from this tree's path. It also outlives the map when the fixture is destroyed.
  TempTree tree;

 private:
  DriveMap map_;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body.
#define REQUIRE_MOUNT()                                                            \
  if (!mountSmall()) GTEST_SKIP() << "needs root and a private mount namespace to mount tmpfs"

TEST_F(Volumes, AMoveAcrossFileSystemsCopiesVerifiesAndKeepsTheSourceOnFailure) {
  REQUIRE_MOUNT();
  writeFile(host("small"), "small");
  mkdir(host("dir").c_str(), 0755);
  writeFile(host("dir/a"), "a");
  symlink("a", host("dir/link").c_str());
  // 1 MiB, four times the size of the volume it will be moved to, so the copy must run out of
  // space.
  writeFile(host("big"), std::string(1 << 20, 'b'));

  EXPECT_FALSE(MoveFileExW(u"T:\\small", u"M:\\small", 0));
  EXPECT_EQ(ERROR_NOT_SAME_DEVICE, GetLastError()) << "without COPY_ALLOWED";
  ASSERT_TRUE(MoveFileExW(u"T:\\small", u"M:\\small", MOVEFILE_COPY_ALLOWED));
  EXPECT_FALSE(exists(host("small")));
  EXPECT_EQ("small", readFile(host("m/small")));

  // MoveFileW takes no flags, yet it must carry a whole folder to the other volume.
  ASSERT_TRUE(MoveFileW(u"T:\\dir", u"M:\\dir"));
  EXPECT_FALSE(exists(host("dir")));
  EXPECT_EQ("a", readFile(host("m/dir/a")));
  // readlink writes no terminating nul; the zeroed buffer supplies it.
  char text[16] = {};
  readlink(host("m/dir/link").c_str(), text, sizeof text);
  EXPECT_STREQ("a", text) << "a link is moved as a link";

  // The target exists from the first move and no replace flag is given, so the call must fail and
  // leave the old contents there.
  writeFile(host("small"), "again");
  EXPECT_FALSE(MoveFileExW(u"T:\\small", u"M:\\small", MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_EQ("small", readFile(host("m/small")));

  EXPECT_FALSE(MoveFileExW(u"T:\\big", u"M:\\big", MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(ERROR_DISK_FULL, GetLastError());
  EXPECT_EQ(std::string(1 << 20, 'b'), readFile(host("big"))) << "the source survives";
  // Lists the volume after the failed move. The exact set shows that the half-written copy was
  // removed, and also that a drive root lists no "." or ".." entries.
  std::set<std::string> left;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"M:\\*", &fd);
  do left.insert(wideToUtf8(fd.cFileName));
  while (FindNextFileW(h, &fd));
  (void)FindClose(h);
  EXPECT_EQ((std::set<std::string>{"small", "dir"}), left) << "no partial copy is left";
}

// Looks at the same directory by two routes: as the entry m on T:, where it is a mount point, and
// as the root of M:, where it is a plain folder.
TEST_F(Volumes, AMountPointIsAReparsePointButNotItsOwnDriveRoot) {
  REQUIRE_MOUNT();
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, GetFileAttributesW(u"T:\\m"));
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(u"M:\\"));
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"T:\\m*", &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  (void)FindClose(h);
  // For a reparse point the find data carries the tag in dwReserved0.
  EXPECT_EQ(IO_REPARSE_TAG_MOUNT_POINT, fd.dwReserved0);
  // Folders beside the mount and inside it, listed from their folders, are plain folders.
  mkdir(host("plain").c_str(), 0755);
  mkdir(host("m/sub").c_str(), 0755);
  for (const char16_t* pattern : {u"T:\\pl*", u"M:\\s*"}) {
    h = FindFirstFileW(pattern, &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << wideToUtf8(pattern);
    (void)FindClose(h);
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_DIRECTORY), fd.dwFileAttributes) << wideToUtf8(pattern);
  }
  // Backup semantics are needed to open a directory, and the reparse flag opens the mount point
  // itself instead of going through it to the mounted root.
  h = CreateFileW(u"T:\\m", FILE_READ_EA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Aligned because the bytes are read through a REPARSE_DATA_BUFFER pointer below.
  alignas(8) BYTE buffer[1024];
  DWORD got;
  ASSERT_TRUE(DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr));
  (void)CloseHandle(h);
  auto* r = reinterpret_cast<REPARSE_DATA_BUFFER*>(buffer);
  EXPECT_EQ(IO_REPARSE_TAG_MOUNT_POINT, r->ReparseTag);
  // The name length is in bytes, so half of it is the number of UTF-16 units.
  std::u16string sub(r->MountPointReparseBuffer.PathBuffer, r->MountPointReparseBuffer.SubstituteNameLength / 2);
  EXPECT_EQ(u"\\??\\Volume{", sub.substr(0, 11)) << "names another volume";
  EXPECT_EQ(0u, r->MountPointReparseBuffer.PrintNameLength);
  // The list of paths ends with an empty string: the written \0 ends the only path, and the
  // literal's own terminator ends the list.
  SHFILEOPSTRUCTW op{nullptr, FO_DELETE, u"T:\\m\0", nullptr, FOF_SILENT};
  // A file inside the mount, to show that the refused delete did not empty the volume before it
  // failed.
  writeFile(host("m/keep"), "k");
  EXPECT_EQ(static_cast<int>(ERROR_ACCESS_DENIED), SHFileOperationW(&op)) << "a delete never crosses a mount";
  EXPECT_EQ("k", readFile(host("m/keep")));
}

TEST_F(Volumes, VolumeFactsComeFromTheMountTableAndCanBeInjected) {
  REQUIRE_MOUNT();
  WCHAR fs[32], label[32];
  DWORD serial = 0, serial2 = 0, maxName = 0, flags = 0;
  ASSERT_TRUE(GetVolumeInformationW(u"M:\\", label, 32, &serial, &maxName, &flags, fs, 32));
  EXPECT_EQ(std::u16string(u"tmpfs"), fs);
  EXPECT_EQ(255u, maxName);
  EXPECT_EQ(0x8Fu, flags);
  // Outputs the caller does not want may be null, with a length of 0 for the text buffers.
  ASSERT_TRUE(GetVolumeInformationW(u"M:\\", nullptr, 0, &serial2, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(serial, serial2) << "the serial is stable";
  EXPECT_EQ(DRIVE_RAMDISK, GetDriveTypeW(u"M:\\"));
  ULARGE_INTEGER freeBytes, total, totalFree;
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"M:\\", &freeBytes, &total, &totalFree));
  // 262144 bytes, exactly the size the tmpfs was mounted with.
  EXPECT_EQ(256u * 1024, total.QuadPart);

  // Injected facts replace what is reported for the drive while the real tmpfs stays mounted, so
  // other kinds of volume can be tried without the hardware.
  VolumeFacts facts;
  facts.fsName = u"FAT32";
  facts.driveType = DRIVE_REMOVABLE;
  facts.freeBytes = 1ULL << 30;
  facts.totalBytes = 4ULL << 30;
  volInjectFacts(u'M', &facts);
  char fsA[16];
  ASSERT_TRUE(GetVolumeInformationA("M:\\", nullptr, 0, nullptr, nullptr, nullptr, fsA, sizeof fsA));
  EXPECT_STREQ("FAT32", fsA);
  EXPECT_EQ(DRIVE_REMOVABLE, GetDriveTypeA("M:\\"));
  DWORD spc, bps, freeC, totalC;
  ASSERT_TRUE(GetDiskFreeSpaceW(u"M:\\", &spc, &bps, &freeC, &totalC));
  // 8 sectors of 512 bytes make clusters of 4096 bytes, so 1 GiB free is 2^30 / 4096 = 262144
  // clusters.
  EXPECT_EQ(8u, spc);
  EXPECT_EQ(512u, bps);
  EXPECT_EQ((1u << 30) / 4096, freeC);
  // An error set here makes the space query fail with that code, even though the sizes are still
  // filled in.
  facts.spaceError = ERROR_ACCESS_DENIED;
  volInjectFacts(u'M', &facts);
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"M:\\", &freeBytes, nullptr, nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  // A null pointer removes the injected facts, and the real mount shows through again.
  volInjectFacts(u'M', nullptr);
  EXPECT_EQ(DRIVE_RAMDISK, GetDriveTypeW(u"M:\\"));
  EXPECT_EQ(DRIVE_NO_ROOT_DIR, GetDriveTypeW(u"R:\\"));
  // Bit 0 stands for A:, so M: is bit 12.
  EXPECT_NE(0u, GetLogicalDrives() & (1u << ('M' - 'A')));
}

TEST_F(Volumes, StoredAttributesWhereTheFileSystemHasNoneFailWith50) {
  if (!tree.mountFs("m", "ramfs", nullptr)) GTEST_SKIP() << "needs root to mount ramfs";
  // The test needs a file system with nowhere to store the extra attributes, and some kernels give
  // ramfs that ability.
  if (hasUserXattrs(host("m"))) GTEST_SKIP() << "this ramfs takes user extended attributes";
  writeFile(host("m/f"), "");
  EXPECT_FALSE(SetFileAttributesW(u"M:\\f", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
  // The refused call must not leave the hidden bit set in part: the file still reads as normal.
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesW(u"M:\\f"));
  EXPECT_TRUE(SetFileAttributesW(u"M:\\f", FILE_ATTRIBUTE_READONLY)) << "read-only needs no stored bits";
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesW(u"M:\\f"));
  // Creating with an attribute that cannot be stored fails as a whole rather than making a file
  // without it.
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(u"M:\\h", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_HIDDEN, nullptr));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
  EXPECT_FALSE(exists(host("m/h"))) << "a refused create leaves no file";
}

// A FUSE mount whose server never answers: every request on it waits, as on a network share
// whose server went away, until the test closes the device, which ends the connection.
class HungMount : public Volumes {
 protected:
  // Runs before the base class's members are destroyed, so the connection has ended by the time
  // the tree is cleaned up. A device that returnsInTime already closed is marked -1 and is not
  // closed twice. The deadline is global, so it is set back from the tests' short value.
  ~HungMount() override {
    if (device_ >= 0) close(device_);
    volSetNetworkDeadline(2000);
  }
  bool mountHung() {
    device_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device_ < 0) return false;
    // The kernel takes the open device as a number in the mount options. rootmode is octal, and
    // 40000 is the file type bits of a directory.
    std::string options = "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=0,group_id=0";
    return tree.mountFs("m", "fuse", options.c_str());
  }
  // Whether `call` returns within ten seconds. One that is still waiting on the mount then is
  // released by closing the device, which ends the connection.
  bool returnsInTime(const std::function<void()>& call) {
    std::packaged_task<void()> task(call);
    // The future must be taken before the task is moved into the thread.
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    bool inTime = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!inTime) {
      // Ending the connection makes the kernel fail the waiting requests, so the blocked call
      // returns and the join below can finish.
      close(device_);
      device_ = -1;
    }
    // Joined in both cases, because `call` may refer to locals of the test that must not go away
    // while it runs.
    worker.join();
    return inTime;
  }

 private:
  int device_ = -1;
};

TEST_F(HungMount, ReadsThatGetNoAnswerAreNotReadyInsteadOfBlocking) {
  writeFile(host("local"), "x");
  if (!mountHung()) GTEST_SKIP() << "needs root, /dev/fuse and a private mount namespace";
  // A short deadline, so that the calls below give up quickly instead of holding up the test run.
  volSetNetworkDeadline(100);
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(u"M:\\*.*", &fd));
  EXPECT_EQ(ERROR_NOT_READY, GetLastError());
  // The same mount reached through T: instead of its own letter, so the stuck state must belong to
  // the mount and not to the drive.
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(u"T:\\m\\*", &fd)) << "still stuck: answered at once";
  EXPECT_EQ(ERROR_NOT_READY, GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(u"M:\\"));
  EXPECT_EQ(ERROR_NOT_READY, GetLastError());
  EXPECT_EQ(UINT(DRIVE_REMOTE), GetDriveTypeW(u"M:\\")) << "the kind from the mount table";
  // The folder that holds the mount point lists it without asking the mount.
  HANDLE h = FindFirstFileW(u"T:\\*", &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  std::set<std::u16string> names;
  do {
    names.insert(fd.cFileName);
    if (std::u16string(fd.cFileName) == u"m") {
      // The entry keeps its mount point attributes although the mounted root cannot be asked for
      // its own.
      EXPECT_EQ(DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
                fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    }
  } while (FindNextFileW(h, &fd));
  (void)FindClose(h);
  EXPECT_EQ((std::set<std::u16string>{u"local", u"m"}), names);
}

// Making a folder of the mount current, and reading the drive table again while QDRDRIVES maps
// M: onto the mount point, wait at most the deadline too.
TEST_F(HungMount, MakingAFolderCurrentDoesNotWaitOnAMountThatDoesNotAnswer) {
  if (!mountHung()) GTEST_SKIP() << "needs root, /dev/fuse and a private mount namespace";
  volSetNetworkDeadline(100);
  // Starts as TRUE, so a false value afterwards can come only from the call.
  BOOL changed = TRUE;
  DWORD error = 0;
  ASSERT_TRUE(returnsInTime([&] {
    changed = SetCurrentDirectoryW(u"M:\\");
    // Read inside the lambda, because the last error belongs to the thread that made the call.
    error = GetLastError();
  })) << "SetCurrentDirectoryW waited on the mount";
  EXPECT_FALSE(changed);
  EXPECT_EQ(DWORD(ERROR_NOT_READY), error);
}

TEST_F(HungMount, TheDriveTableDoesNotWaitOnAMountThatDoesNotAnswer) {
  if (!mountHung()) GTEST_SKIP() << "needs root, /dev/fuse and a private mount namespace";
  volSetNetworkDeadline(100);
  // N: is a folder inside the mount: its links are resolved by asking the mount (the fixture's
  // map comes back when the test ends).
  const std::string spec = "T=" + tree.path() + ";M=" + host("m") + ";N=" + host("m/folder");
  setenv("QDRDRIVES", spec.c_str(), 1);
  ASSERT_TRUE(returnsInTime([] { drvReloadTable(); })) << "the drive table waited on the mount";
  EXPECT_EQ(host("m/folder"), drvHostRoot(u'N')) << "the letter keeps its root as written";
}

// A listing on a network or FUSE mount that answers is read whole on a worker and gives the
// same entries and facts as any other.
TEST_F(Volumes, AListingOnAFuseMountThatAnswersIsServedWhole) {
  // A line in the format of Linux's mountinfo: ids, device, root, mount point and options, then
  // after the dash the type, source and further options. It declares the test's own folder to be
  // an sshfs mount, so the library treats it as a network volume while the local disk answers.
  MountSource source{"36 35 0:50 / " + tree.path() + " rw - fuse.sshfs host:/x rw\n", ""};
  volInjectMountTable(&source);
  writeFile(host("a.txt"), "abc");
  mkdir(host("sub").c_str(), 0755);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(u"T:\\*.txt", &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(std::u16string(u"a.txt"), fd.cFileName);
  EXPECT_EQ(3u, fd.nFileSizeLow);
  // The folder `sub` does not match the pattern, so the listing ends after one entry.
  EXPECT_FALSE(FindNextFileW(h, &fd));
  EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
  (void)FindClose(h);
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesW(u"T:\\sub") & FILE_ATTRIBUTE_DIRECTORY);
  // Takes the made-up table away again, so that later tests see the real mounts.
  volInjectMountTable(nullptr);
}

// The Trash: the home trash for the home file system, the volume's own elsewhere.
class Trash : public Volumes {
 protected:
  // Points the data folder into the temporary tree, so that recycled items do not land in the real
  // trash of the user running the tests.
  Trash() {
    mkdir(host("data").c_str(), 0755);
    const char* old = getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned. An
    // empty string stands for an unset variable, and the destructor then removes the variable.
    oldData_ = old ? old : "";
    setenv("XDG_DATA_HOME", host("data").c_str(), 1);
  }
  ~Trash() override {
    if (oldData_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
  }
  int recycle(const char16_t* path) {
    // Adds one nul to the path; together with the string's own terminator that gives the double
    // nul that ends the list.
    std::u16string list = std::u16string(path) + u'\0';
    // FOF_ALLOWUNDO is the flag that asks for the trash instead of a permanent delete.
    SHFILEOPSTRUCTW op{nullptr, FO_DELETE, list.c_str(), nullptr,
                       FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NO_CONNECTED_ELEMENTS | FOF_WANTNUKEWARNING};
    return SHFileOperationW(&op);
  }

 private:
  std::string oldData_;
};

TEST_F(Trash, MovesTheItemAndWritesItsInfoEntry) {
  writeFile(host("my file%.txt"), "x");
  writeFile(host("other/my file%.txt"), "");
  mkdir(host("other").c_str(), 0755);
  writeFile(host("other/my file%.txt"), "y");
  ASSERT_EQ(0, recycle(u"T:\\my file%.txt"));
  ASSERT_EQ(0, recycle(u"T:\\other\\my file%.txt"));
  EXPECT_FALSE(exists(host("my file%.txt")));
  EXPECT_EQ("x", readFile(host("data/Trash/files/my file%.txt")));
  // Both items have the same name but come from different folders, so the second gets a suffix and
  // the first is not overwritten.
  EXPECT_EQ("y", readFile(host("data/Trash/files/my file%.txt.2"))) << "a second item of the same name";
  std::string info = readFile(host("data/Trash/info/my file%.txt.trashinfo"));
  // The path is stored percent-encoded: the space becomes %20 and the percent sign itself %25,
  // which keeps the entry readable without doubt.
  EXPECT_EQ(0u, info.find("[Trash Info]\nPath=" + tree.path() + "/my%20file%25.txt\nDeletionDate=")) << info;
  // The newline after the date is the last character, so nothing follows the DeletionDate line.
  EXPECT_EQ(info.size(), info.find("\n", info.find("DeletionDate=")) + 1);
  EXPECT_EQ(static_cast<int>(ERROR_FILE_NOT_FOUND), recycle(u"T:\\none"));
}

// A new user's data folder does not exist yet: an item on the home file system still goes to
// the home trash, whose folders are made.
TEST_F(Trash, TheHomeTrashIsMadeWhereTheDataFolderIsMissing) {
  setenv("XDG_DATA_HOME", host("fresh/.local/share").c_str(), 1);
  mkdir(host("work").c_str(), 0755);
  writeFile(host("work/f"), "f");
  ASSERT_EQ(0, recycle(u"T:\\work\\f"));
  EXPECT_EQ("f", readFile(host("fresh/.local/share/Trash/files/f")));
  struct stat st;
  ASSERT_EQ(0, stat(host("fresh/.local").c_str(), &st));
  // Parent folders that are made on the way are open to the owner only.
  EXPECT_EQ(0700u, st.st_mode & 0777);
}

TEST_F(Trash, OnAnotherVolumeUsesThatVolumesTrash) {
  REQUIRE_MOUNT();
  writeFile(host("m/f"), "f");
  ASSERT_EQ(0, recycle(u"M:\\f"));
  // On another volume the trash is a folder at its top, named after the user id, so the item is
  // not copied to the home file system.
  std::string trash = host("m/.Trash-" + std::to_string(getuid()));
  EXPECT_EQ("f", readFile(trash + "/files/f"));
  // The home trash records absolute paths, while a volume's own trash records them from the top of
  // the volume, so they still fit when it is mounted somewhere else.
  EXPECT_NE(std::string::npos, readFile(trash + "/info/f.trashinfo").find("\nPath=f\n")) << "relative to the top";
}

}  // namespace
