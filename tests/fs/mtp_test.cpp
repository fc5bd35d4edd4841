// Phones and cameras: the names a folder lists, the choice of a device, and a device on a drive
// letter through the wrappers, over the fake device (folders on disk) and with the switches of
// the cases a real phone shows; the libmtp side as far as it goes without a device.
#include "fs/mtp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/temptree.h"
#include "fs/mtpdevice.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "platform/dynlib.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

using Text = std::u16string;
using Names = std::vector<Text>;

namespace {

// Names are compared without regard to case, and a repeat gets a number before its extension. In
// the first case NAME.JPG would become "NAME (2).JPG", but "name (2).jpg" already holds that name,
// so the next number is added to the numbered name: "NAME (2) (3).JPG".
TEST(MtpNames, AFolderListsEachNameOnceAndNeverDotsOrSeparators) {
  // Each pair holds the names given and the names wanted. Separators, the colon and the tab turn
  // into "_" first, so "a/b" and "a\b" collide only after that step. The dot of ".hidden" starts
  // no extension, so the number goes at the end. An empty name takes its object id as text, which
  // makes the real "65537" after it the repeat.
  const std::vector<std::pair<Names, Names>> cases = {
      {{u"Name.jpg", u"name.jpg", u"NAME.JPG"}, {u"Name.jpg", u"name (2).jpg", u"NAME (2) (3).JPG"}},
      {{u"a:b.txt", u"a/b", u"a\\b", u"tab\there"}, {u"a_b.txt", u"a_b", u"a_b (2)", u"tab_here"}},
      {{u".", u"..", u"...", u" .."}, {u"...", u" .."}},
      {{u"noext", u"NOEXT", u".hidden", u".HIDDEN"}, {u"noext", u"NOEXT (2)", u".hidden", u".HIDDEN (2)"}},
      {{u"", u"65537"}, {u"65537", u"65537 (2)"}},
  };
  // The ids run parallel to the given names; the list may be longer than the names, as in most
  // cases here. Only the empty name of the last case shows its id in the result.
  std::vector<uint32_t> ids = {65537, 65538, 65539, 65540};
  for (const auto& [given, want] : cases) EXPECT_EQ(want, mtpListedNames(given, &ids, nullptr)) << wideToUtf8(given[0]);
  // The third argument receives the positions of the surviving names in the given list, so a
  // caller can match names back to objects after some were dropped. Of ".", "x" and ".." only
  // position 1 stays.
  std::vector<size_t> kept;
  mtpListedNames({u".", u"x", u".."}, nullptr, &kept);
  EXPECT_EQ(std::vector<size_t>{1}, kept);
  // A bare letter with a colon counts, with or without one trailing backslash. Anything after that
  // backslash makes it a path, and a colon without a letter is no drive.
  for (const auto& [name, drive] : std::vector<std::pair<Text, bool>>{
           {u"E:", true}, {u"E:\\", true}, {u"E:\\x", false}, {u"Phone", false}, {u":", false}})
    EXPECT_EQ(drive, mtpIsDriveLetterName(name)) << wideToUtf8(name);
}

// The environment variable points the device layer at a temporary folder: each folder in it acts
// as a device, and each folder inside a device as a storage. The switches in gMtpFake are global,
// so they are set back both before and after every test.
class MtpFake : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QDR_MTP_FAKE", tree.path().c_str(), 1);
    gMtpFake = MTPFAKESWITCHES();
  }
  // The drive is unmounted while the variable and the folder still exist. The variable must go
  // afterwards, or the library test at the end would meet the fake instead of libmtp.
  void TearDown() override {
    rdrvUnmountAll();
    unsetenv("QDR_MTP_FAKE");
    gMtpFake = MTPFAKESWITCHES();
  }
  // Returns the device's folder on the host, so that tests can place or inspect files behind the
  // mounted drive's back.
  std::string device(const std::string& name) {
    std::string d = tree / name;
    std::filesystem::create_directories(d + "/Internal storage/DCIM");
    std::filesystem::create_directories(d + "/SD card");
    return d;
  }
  // The text is emptied first, so a message left by an earlier mount cannot satisfy a later check.
  DWORD mount(const Text& url) {
    message[0] = 0;
    return rdrvMount('P', url.c_str(), nullptr, message);
  }
  // The slot is the letter's distance from A, here 15. Use it only after a successful mount, as
  // the callers dereference the result.
  REMOTEDRIVE* drive() { return gRemoteDrives['P' - 'A']; }
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // the next call. An existing file is replaced, not appended to.
  static void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  testing_fs::TempTree tree, local;
  WCHAR message[300];
};

TEST_F(MtpFake, TheDeviceIsChosenByNameOrAsTheOnlyOne) {
  // The tree is still empty here, so there is nothing to choose from.
  EXPECT_EQ(ERROR_BAD_NETPATH, mount(u"mtp://"));
  EXPECT_EQ(u"No phone or camera is connected (unlocked, and this computer trusted?)", Text(message));
  device("Phone");
  // This folder stands for a device that is named like a drive letter. It is not counted, so Phone
  // remains the only choice and the mount without a name succeeds.
  std::filesystem::create_directories(tree / "E:");
  // Leading blanks and the case of the scheme do not matter; the drive then reports the address
  // with the chosen device filled in.
  ASSERT_EQ(0u, mount(u"  MTP://")) << wideToUtf8(message);
  EXPECT_EQ(u"mtp://Phone", Text(rdrvDriveUrl(u'P')));
  EXPECT_EQ(u"MTP", Text(drive()->pOps->pfnFsName(drive()->pCtx)));
  rdrvUnmount('P');
  // With two candidates an empty name is ambiguous, and the message lists both in sorted order.
  device("Camera");
  EXPECT_EQ(ERROR_BAD_NETPATH, mount(u"mtp://"));
  EXPECT_EQ(u"Which device? mtp://Camera, Phone", Text(message)) << "a drive-like name is never offered";
  EXPECT_EQ(ERROR_BAD_NETPATH, mount(u"mtp://Tablet"));
  EXPECT_EQ(u"No device \"Tablet\" - connected: Camera, Phone", Text(message));
  // The device is found without regard to case and the trailing slash is dropped. The address read
  // back has the device's own spelling, and wszRoot keeps the folder part alone.
  ASSERT_EQ(0u, mount(u"mtp://phone/Internal storage/DCIM/")) << wideToUtf8(message);
  EXPECT_EQ(u"mtp://Phone/Internal storage/DCIM", Text(rdrvDriveUrl(u'P')));
  EXPECT_EQ(u"/Internal storage/DCIM", Text(drive()->wszRoot));
  rdrvUnmount('P');
  // The start folder is looked up during the mount, so a wrong one fails here and not at the first
  // listing.
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, mount(u"mtp://Phone/Nowhere/deep"));
  EXPECT_EQ(u"/Nowhere/deep: not there", Text(message));
  gMtpFake.held = true;
  EXPECT_NE(0u, mount(u"mtp://Phone"));
  EXPECT_NE(Text::npos, Text(message).find(u"in use by another program")) << wideToUtf8(message);
}

TEST_F(MtpFake, StoragesFoldersAndFilesThroughTheWrappers) {
  std::string phone = device("Phone");
  write(phone + "/Internal storage/DCIM/a:b.jpg", "colon");
  write(phone + "/Internal storage/DCIM/IMG.jpg", std::string(200000, 'i'));
  ASSERT_EQ(0u, mount(u"mtp://")) << wideToUtf8(message);
  // Sorting makes the result independent of the device's order; capitals sort first, so IMG.jpg
  // precedes a_b.jpg. A search that cannot start also gives an empty list.
  auto names = [](const WCHAR* pattern) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW fd;
    HANDLE f = qioFindFirstFileW(pattern, &fd);
    if (f == INVALID_HANDLE_VALUE) return out;
    do out.push_back(wideToUtf8(fd.cFileName));
    while (qioFindNextFileW(f, &fd));
    (void)qioFindClose(f);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ((std::vector<std::string>{"Internal storage", "SD card"}), names(u"P:\\*"));
  // The file is called a:b.jpg on the device; the listing shows the cleaned name.
  EXPECT_EQ((std::vector<std::string>{"IMG.jpg", "a_b.jpg"}), names(u"P:\\Internal storage\\DCIM\\*"));

  // The wrappers take drive paths, so the host folder has to be translated before it can be joined
  // with a file name.
  Text here = hostToDrivePath(local.path());
  ASSERT_TRUE(qioCopyFileW(u"P:\\Internal storage\\DCIM\\IMG.jpg", (here + u"\\IMG.jpg").c_str(), TRUE));
  EXPECT_EQ(std::string(200000, 'i'), testing_fs::readFile(local / "IMG.jpg"));
  write(local / "up.txt", "sent");
  ASSERT_TRUE(qioCopyFileW((here + u"\\up.txt").c_str(), u"P:\\SD card\\up.txt", TRUE));
  EXPECT_EQ("sent", testing_fs::readFile(phone + "/SD card/up.txt"));
  ASSERT_TRUE(qioCreateDirectoryW(u"P:\\SD card\\new"));
  ASSERT_TRUE(qioMoveFileW(u"P:\\SD card\\up.txt", u"P:\\SD card\\new\\moved.txt"));
  EXPECT_EQ("sent", testing_fs::readFile(phone + "/SD card/new/moved.txt"));
  // The refusal must leave the folder and its file alone, since the next two calls delete the file
  // and then the folder successfully.
  EXPECT_FALSE(qioRemoveDirectoryW(u"P:\\SD card\\new")) << "not empty";
  ASSERT_TRUE(qioDeleteFileW(u"P:\\SD card\\new\\moved.txt"));
  ASSERT_TRUE(qioRemoveDirectoryW(u"P:\\SD card\\new"));
  EXPECT_FALSE(std::filesystem::exists(phone + "/SD card/new"));
  EXPECT_EQ(std::vector<std::string>{}, names(u"P:\\SD card\\*"));
  // The first level of the drive holds storages, which are not objects that can be removed.
  EXPECT_FALSE(qioDeleteFileW(u"P:\\SD card")) << "a storage is not deleted";
}

TEST_F(MtpFake, AShortDeliveryIsTriedFourTimesAndLeavesNothingBehind) {
  std::string phone = device("Phone");
  std::string photo(100000, 'p');
  write(phone + "/Internal storage/DCIM/photo.jpg", photo);
  ASSERT_EQ(0u, mount(u"mtp://Phone/Internal storage/DCIM")) << wideToUtf8(message);
  write(local / "target", "keep");
  Text target = hostToDrivePath(local / "target");
  // The handle is moved to the end of the four bytes already there before the download starts. A
  // retry therefore has to go back to that starting position, not to zero, and cut off what the
  // short attempt wrote.
  auto fetch = [&] {
    HANDLE h = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER end{};
    (void)SetFilePointerEx(h, end, nullptr, FILE_END);
    DWORD err = drive()->pOps->pfnDownload(drive()->pCtx, u"/Internal storage/DCIM/photo.jpg", h, LONGLONG(photo.size()),
                                           nullptr, nullptr);
    (void)CloseHandle(h);
    return err;
  };
  // Three attempts fall short and the fourth delivers, giving 4 + 100000 bytes in the target.
  gMtpFake.shortDeliveries = 3;
  ASSERT_EQ(0u, fetch()) << "the fourth attempt delivers";
  EXPECT_EQ("keep" + photo, testing_fs::readFile(local / "target")) << "no bytes of the failed attempts";
  // The successful fetch appended the photo, so the target is put back before the case in which
  // all four attempts fail.
  write(local / "target", "keep");
  gMtpFake.shortDeliveries = 4;
  EXPECT_EQ(30u, fetch());
  EXPECT_STREQ("Device locked, or the photo only in iCloud?", drive()->pOps->pfnLastMessage(drive()->pCtx));
  EXPECT_EQ("keep", testing_fs::readFile(local / "target"));
}

// A file opened for writing only is fetched at its first change, whatever place the caller went
// to first: the change lands on the device's content, which stays whole around it.
TEST_F(MtpFake, AChangeAfterASeekKeepsTheRestOfTheFile) {
  std::string phone = device("Phone");
  const std::string path = phone + "/SD card/notes.txt";
  // Both cases act at offset 4 of "0123456789". Writing replaces "45" and leaves "6789" behind it;
  // cutting leaves "0123".
  const struct {
    const char* what;
    bool truncate;  // cut there, else write "XY" there
    const char* result;
  } cases[] = {
      {"written in the middle", false, "0123XY6789"},
      {"cut in the middle", true, "0123"},
  };
  ASSERT_EQ(0u, mount(u"mtp://Phone")) << wideToUtf8(message);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(path, "0123456789");
    HANDLE h = qioCreateFileW(u"P:\\SD card\\notes.txt", GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LARGE_INTEGER at{};
    at.QuadPart = 4;
    // The position is set with the platform call, not through a wrapper. The later fetch fills the
    // working copy through the same file, so it must leave the caller's position at 4.
    ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
    DWORD n = 0;
    EXPECT_TRUE(c.truncate ? qioSetEndOfFile(h) : qioWriteFile(h, "XY", 2, &n));
    // The changed copy goes to the device when the handle closes, so the file is compared only
    // after this call.
    EXPECT_TRUE(qioCloseHandle(h));
    EXPECT_EQ(c.result, testing_fs::readFile(path));
  }
}

TEST_F(MtpFake, AReplacedFileIsLostNeitherByAFailedSendNorByARefusedRename) {
  std::string phone = device("Phone");
  std::string folder = phone + "/SD card";
  write(folder + "/doc.txt", "old");
  write(local / "new.txt", "the new text");
  ASSERT_EQ(0u, mount(u"mtp://Phone")) << wideToUtf8(message);
  // Calls the provider directly, without the wrappers. The length 12 is that of "the new text" and
  // has to match the source file.
  auto send = [&](const WCHAR* to) {
    HANDLE h = CreateFileW(hostToDrivePath(local / "new.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD err = drive()->pOps->pfnUpload(drive()->pCtx, to, h, 12, nullptr, nullptr);
    (void)CloseHandle(h);
    return err;
  };
  // Reads the host folder, not the drive, so leftover temporary objects show up whatever the drive
  // lists.
  auto listing = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  // The send breaks off after 5 of the 12 bytes. The old document must survive, and a name that
  // did not exist before must not appear half written.
  gMtpFake.failUploadAfter = 5;
  EXPECT_NE(0u, send(u"/SD card/doc.txt"));
  EXPECT_EQ(std::vector<std::string>{"doc.txt"}, listing()) << "no partial object stays";
  EXPECT_EQ("old", testing_fs::readFile(folder + "/doc.txt"));
  EXPECT_NE(0u, send(u"/SD card/fresh.txt"));
  EXPECT_EQ(std::vector<std::string>{"doc.txt"}, listing());

  // A negative value turns the failure off.
  gMtpFake.failUploadAfter = -1;
  ASSERT_EQ(0u, send(u"/SD card/doc.txt")) << drive()->pOps->pfnLastMessage(drive()->pCtx);
  EXPECT_EQ("the new text", testing_fs::readFile(folder + "/doc.txt"));
  EXPECT_EQ(std::vector<std::string>{"doc.txt"}, listing());

  // The new content arrives under a temporary name and takes the final name by a rename after the
  // old file is gone. When that rename is refused, the temporary object is the one complete copy,
  // so it is kept.
  gMtpFake.refuseRename = true;
  write(folder + "/doc.txt", "old");
  EXPECT_NE(0u, send(u"/SD card/doc.txt"));
  // The temporary name is a dot, the final name and the process id, which keeps it predictable
  // here.
  std::string kept = std::string(".doc.txt.qdr-") + std::to_string(getpid());
  EXPECT_EQ(std::vector<std::string>{kept}, listing());
  EXPECT_EQ("the new text", testing_fs::readFile(folder + "/" + kept));
  // The message has to carry the temporary name, as the user could not otherwise tell where the
  // content went.
  EXPECT_NE(std::string::npos, std::string(drive()->pOps->pfnLastMessage(drive()->pCtx)).find(kept));
}

TEST_F(MtpFake, TimesWithinTwoSecondsAndFreeSpaceKeptTwoSeconds) {
  std::string phone = device("Phone");
  write(phone + "/SD card/t.txt", "t");
  struct stat st;
  stat((phone + "/SD card/t.txt").c_str(), &st);
  ASSERT_EQ(0u, mount(u"mtp://Phone")) << wideToUtf8(message);
  const RDRVOPS* ops = drive()->pOps;
  // A file's time cannot be set on the device. A wanted time within two seconds of the present one
  // counts as done; ten seconds away is reported as unsupported.
  FILETIME near = fileTimeFromUnix(st.st_mtime + 1, 0), far = fileTimeFromUnix(st.st_mtime + 10, 0);
  EXPECT_EQ(0u, ops->pfnSetFileTime(drive()->pCtx, u"/SD card/t.txt", near)) << "one second away changes nothing";
  EXPECT_EQ(ERROR_NOT_SUPPORTED, ops->pfnSetFileTime(drive()->pCtx, u"/SD card/t.txt", far));

  ULONGLONG freeAll = 0, totalAll = 0, freeOne = 0, totalOne = 0;
  ASSERT_EQ(0u, ops->pfnFreeSpace(drive()->pCtx, u"/", &freeAll, &totalAll));
  // The last part "x" does not exist. The storage is picked by the first part of the path, so the
  // question still has an answer.
  ASSERT_EQ(0u, ops->pfnFreeSpace(drive()->pCtx, u"/SD card/x", &freeOne, &totalOne));
  // Other programs write to that disk between the two questions: its free figure may move a little.
  EXPECT_NEAR(double(2 * freeOne), double(freeAll), double(64 << 20))
      << "both storages are on the same disk here: the top sums them";
  // The total size does not move while the test runs, so unlike the free space it can be compared
  // exactly.
  EXPECT_EQ(2 * totalOne, totalAll);
  // The counter is read after the SD card has been asked once; an unchanged value shows that the
  // repeated question used the kept answer.
  int asked = gMtpFake.storageQuestions;
  ASSERT_EQ(0u, ops->pfnFreeSpace(drive()->pCtx, u"/SD card", &freeOne, &totalOne));
  EXPECT_EQ(asked, gMtpFake.storageQuestions) << "the same storage within two seconds is not asked again";
}

// The libmtp side on a machine without a phone: without the library the drive says so; with it
// the library loads and finds none. (A real phone was not tried here.) The library is bound at
// the first question that finds it and stays bound for the process, so the missing library is
// asked about in a fresh start of this program (whatever ran before in this one), which prints
// the answer's code and message.
TEST(MtpLibrary, WithoutTheLibraryItSaysSoAndWithItFindsNoDevice) {
  // The style is a setting of the whole test program, so it is saved here and put back after the
  // child has ended.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child writes to standard error because that is the stream the pattern is matched against.
  // It leaves with _exit, so no exit handlers of the test program run in it.
  EXPECT_EXIT(
      {
        dynlibRefuseForTesting({"libmtp.so.9"});
        WCHAR refused[300];
        const DWORD rc = rdrvMount('P', u"mtp://", nullptr, refused);
        fprintf(stderr, "[%u] %s\n", unsigned(rc), wideToUtf8(refused).c_str());
        _exit(0);
      },
      testing::ExitedWithCode(0),
      "\\[" + std::to_string(ERROR_NOT_SUPPORTED) + "\\] The portable-device library libmtp\\.so\\.9 is not installed\n");
  GTEST_FLAG_SET(death_test_style, style);

  WCHAR message[300];
  std::vector<std::string> names;
  std::string why;
  // The library was refused in the child process alone, so this process can still load it. Finding
  // no device is a success with an empty list, while the mount below turns the same state into an
  // error.
  ASSERT_EQ(0u, mtpLibDetect(names, why)) << why << " (scripts/deps.sh installs libmtp9)";
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(ERROR_BAD_NETPATH, rdrvMount('P', u"mtp://", nullptr, message));
  EXPECT_EQ(u"No phone or camera is connected (unlocked, and this computer trusted?)", Text(message));
}

}  // namespace
