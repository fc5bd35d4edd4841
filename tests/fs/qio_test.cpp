/*
 * Checks the file wrappers that send a path either to a mounted remote drive or to the local
 * platform. A folder on disk plays the server behind drive X, drive T is a local folder, and the
 * test server's counters and failure switches show what was sent and when. An opened remote file
 * is a local working copy that is fetched when needed and uploaded when it is closed. Listings
 * come from a cache that each change through the wrappers must keep in step with the server. The
 * lists of open files and searches are global and must be empty once the handles are closed.
 */
#include "fs/qio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "common/temptree.h"
#include "fs/pathsvc.h"
#include "platform/handles.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "testprovider.h"

using namespace testing_fs;

namespace {

// A server folder on remote drive X: and a local folder on drive T:.
class Wrappers : public ::testing::Test {
 protected:
  // TMPDIR is changed after the mount and before any file is opened, so the working copies land in
  // this test's own folder. An expectation is used instead of an assertion, because a constructor
  // cannot return early from one.
  Wrappers() : map_("T=" + local.path()) {
    server.root = remote.path();
    EXPECT_EQ(0u, mountTestServer('X', &server));
    // Working copies go to a folder of this test, where they can be counted.
    mkdir((local / "tmp").c_str(), 0755);
    const char* old = getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    setenv("TMPDIR", (local / "tmp").c_str(), 1);
  }
  ~Wrappers() override {
    // The mounted drive refers to the server object of this fixture, so it has to go before the
    // members are destroyed.
    rdrvUnmountAll();
    if (oldTmp_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTmp_.c_str(), 1);
  }
  // A set makes the order of the listing irrelevant. The loop must end with "no more files", so a
  // listing that breaks off with another error is noticed. A search that finds nothing gives an
  // empty set.
  std::set<std::u16string> list(const WCHAR* pattern) {
    std::set<std::u16string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = qioFindFirstFileW(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.insert(fd.cFileName);
    while (qioFindNextFileW(h, &fd));
    EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
    EXPECT_TRUE(qioFindClose(h));
    return names;
  }
  std::string onServer(const std::string& rel) { return readFile(remote / rel); }

  TempTree local, remote;
  TestServer server;

 private:
  DriveMap map_;
  std::string oldTmp_;
};

TEST_F(Wrappers, RouteEveryPathFormOfARemoteLetterToItsProvider) {
  writeFile(remote / "a", "A");
  // The two device prefixes, a small drive letter and forward slashes all have to reach the same
  // file on the server.
  for (const WCHAR* path : {u"X:\\a", u"\\\\?\\X:\\a", u"\\\\.\\X:\\a", u"x:/a"}) {
    EXPECT_EQ(0u, qioGetFileAttributesW(path)) << "a plain file is listed with 0";
    EXPECT_EQ(0, qioAccess(path));
  }
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), qioGetFileAttributesW(u"X:\\"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, qioGetFileAttributesW(u"X:\\none"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_EQ(DRIVE_REMOTE, qioGetDriveTypeW(u"X:\\"));
  // Bit 0 stands for A, so X is bit 23.
  EXPECT_NE(0u, qioGetLogicalDrives() & (1u << ('X' - 'A')));
  WCHAR label[8], fs[8];
  DWORD serial, maxName, flags;
  ASSERT_TRUE(qioGetVolumeInformationW(u"X:\\", label, 8, &serial, &maxName, &flags, fs, 8));
  // The buffer holds 8 characters including the closing zero, which leaves seven of the label.
  EXPECT_EQ(std::u16string(u"testhos"), label) << "cut to the caller's size";
  EXPECT_EQ(std::u16string(u"TESTFS"), fs);
  EXPECT_EQ(7u, flags);
  EXPECT_EQ(255u, maxName);
  EXPECT_FALSE(qioSetCurrentDirectoryW(u"X:\\"));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
  WCHAR buf[64];
  WCHAR* name;
  // The path keeps its "..", hence 9 characters, where a local path would be shortened. The name
  // pointer still points at the last part.
  EXPECT_EQ(9u, qioGetFullPathNameW(u"X:\\d\\..\\f", 64, buf, &name)) << "a remote path is taken as it is";
  EXPECT_EQ(std::u16string(u"f"), name);
  ULARGE_INTEGER freeBytes;
  EXPECT_FALSE(qioGetDiskFreeSpaceExW(u"X:\\", &freeBytes, nullptr, nullptr));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError()) << "a provider without free space";
  // And a local path next to it goes to the platform.
  writeFile(local / "l", "L");
  // A plain local file reports the "normal" attribute, while a plain remote one reports 0, as
  // checked above.
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, qioGetFileAttributesW(u"T:\\l"));
}

TEST_F(Wrappers, OpeningARemoteFileGivesTheWindowsCodes) {
  writeFile(remote / "f", "F");
  mkdir((remote / "dir").c_str(), 0755);
  // A folder cannot be opened as a file, and a missing parent folder is told apart from a missing
  // file. Opening for reading does not create a file, even with OPEN_ALWAYS.
  const struct {
    const WCHAR* path;
    DWORD access, disposition, error;
  } cases[] = {
      {u"X:\\dir", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {u"X:\\f", GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
      {u"X:\\none", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {u"X:\\none", GENERIC_READ, OPEN_ALWAYS, ERROR_FILE_NOT_FOUND},
      {u"X:\\nodir\\f", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(INVALID_HANDLE_VALUE, qioCreateFileW(c.path, c.access, 0, c.disposition, 0)) << wideToUtf8(c.path);
    EXPECT_EQ(c.error, GetLastError()) << wideToUtf8(c.path);
  }
  // An open that fails must not leave a record behind in the list of open remote files.
  EXPECT_EQ(nullptr, gpRemoteOpenFiles.load());
}

TEST_F(Wrappers, AWorkingCopyIsFetchedWhenNeededAndSentAtClose) {
  writeFile(remote / "f", "0123456789");
  HANDLE h = qioCreateFileW(u"X:\\f", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  char buf[32] = {};
  DWORD n;
  // The handle is a real one on the working copy, so the platform's own read works on it without a
  // wrapper.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr)) << "the caller reads the working copy directly";
  EXPECT_EQ("0123456789", std::string(buf, n));
  EXPECT_TRUE(qioCloseHandle(h));
  EXPECT_EQ(0, server.uploads) << "a file opened for reading is never sent";

  // Write access only: nothing is fetched or sent until it is written.
  h = qioCreateFileW(u"X:\\f", GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  // The count is still the one from the reading above; opening for writing did not add to it.
  EXPECT_EQ(1, server.downloads);
  LARGE_INTEGER size;
  ASSERT_TRUE(qioGetFileSizeEx(h, &size));
  EXPECT_EQ(10, size.QuadPart) << "the server's size until the first write";
  EXPECT_TRUE(qioCloseHandle(h));
  EXPECT_EQ(0, server.uploads);

  h = qioCreateFileW(u"X:\\f", GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  (void)SetFilePointer(h, 4, nullptr, FILE_BEGIN);
  ASSERT_TRUE(qioWriteFile(h, "AB", 2, &n));
  // The write replaces two bytes, but the upload sends the whole file, so the other eight must be
  // fetched first. The position 4, set before the fetch, must still hold after it.
  EXPECT_EQ(2, server.downloads) << "the content is fetched before the first change";
  // Starts at a value that is wrong for a small file, so the check shows that the wrapper really
  // sets the high part.
  DWORD high = 7;
  EXPECT_EQ(10u, qioGetFileSize(h, &high));
  EXPECT_EQ(0u, high);
  EXPECT_TRUE(qioCloseHandle(h));
  EXPECT_EQ(1, server.uploads);
  EXPECT_EQ("0123AB6789", onServer("f")) << "uploaded whole";

  // Nothing is written here, yet closing must create the file on the server, because the caller
  // asked for a new one.
  h = qioCreateFileW(u"X:\\new", GENERIC_WRITE, 0, CREATE_NEW, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_TRUE(qioCloseHandle(h));
  EXPECT_TRUE(exists(remote / "new")) << "a new file is sent even when empty";
  EXPECT_EQ(nullptr, gpRemoteOpenFiles.load());
}

TEST_F(Wrappers, ATimeSetOnAFileNeverWrittenGoesAloneAtClose) {
  writeFile(remote / "f", "data");
  FILETIME t{0x12345600, 0x01D00000};
  HANDLE h = qioCreateFileW(u"X:\\f", GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  // The time is kept with the open file and goes to the server at close. As the content did not
  // change, no upload is needed to carry it.
  ASSERT_TRUE(qioSetFileTime(h, nullptr, nullptr, &t));
  EXPECT_TRUE(qioCloseHandle(h));
  EXPECT_EQ(0, server.uploads);
  EXPECT_EQ(1, server.timeSets);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(qioGetFileAttributesExW(u"X:\\f", GetFileExInfoStandard, &data));
  EXPECT_EQ(t.dwHighDateTime, data.ftLastWriteTime.dwHighDateTime) << "the cache has the new time";
  // With read access the call reports success but has no effect on the server, so the count of
  // time changes stays at one.
  h = qioCreateFileW(u"X:\\f", GENERIC_READ, 0, OPEN_EXISTING, 0);
  EXPECT_TRUE(qioSetFileTime(h, nullptr, nullptr, &t));
  (void)qioCloseHandle(h);
  EXPECT_EQ(1, server.timeSets) << "a file opened for reading changes nothing on the server";
}

TEST_F(Wrappers, AFailedUploadAtCloseIsReportedAndTheHandleStillCloses) {
  // The hook is a plain function pointer, so its lambda can capture nothing and needs a static
  // variable to pass the text out.
  static std::u16string notified;
  // The hooks are global; the installed set is kept and put back at the end of the test.
  const FILEUPHOOKS installed = gFileUpHooks;
  gFileUpHooks.remoteNotify = [](const WCHAR* text) {
    notified = text;
    return 0;
  };
  HANDLE h = qioCreateFileW(u"X:\\f", GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  DWORD n;
  EXPECT_TRUE(qioWriteFile(h, "x", 1, &n));
  // The failure is set after the write, so it strikes at the upload during close, the last point
  // at which the caller can learn of it.
  server.failUpload = ERROR_DISK_FULL;
  EXPECT_FALSE(qioCloseHandle(h));
  EXPECT_EQ(ERROR_DISK_FULL, GetLastError());
  // The text names the path on the server and adds the server's own reply.
  EXPECT_EQ(u"Not sent to the server: /f - 552 Quota exceeded", notified);
  // Closing a second time must fail, which shows that the failed upload did not leave the handle
  // open.
  EXPECT_FALSE(CloseHandle(h)) << "the handle is closed all the same";
  gFileUpHooks = installed;
}

TEST_F(Wrappers, FindingOnARemoteFolderHandsOutSnapshots) {
  // The names are chosen for the patterns: "*.*" also matches names without a dot, and "x*."
  // matches just those x names that have none, so xb.txt drops out.
  for (const char* n : {"xa", "xb.txt", "xc", "y"}) writeFile(remote / n, "");
  using S = std::set<std::u16string>;
  EXPECT_EQ((S{u"xa", u"xb.txt", u"xc", u"y"}), list(u"X:\\*"));
  EXPECT_EQ(list(u"X:\\*"), list(u"X:\\*.*"));
  EXPECT_EQ((S{u"xa", u"xc"}), list(u"X:\\x*."));
  EXPECT_EQ((S{u"y"}), list(u"X:\\y"));
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(INVALID_HANDLE_VALUE, qioFindFirstFileW(u"X:\\none", &fd));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  // A path that ends at the root has no name to look for, so nothing is found.
  EXPECT_EQ(INVALID_HANDLE_VALUE, qioFindFirstFileExW(u"X:\\", FindExInfoBasic, &fd, FindExSearchNameMatch));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  // Finished and failed searches alike must leave no snapshot in the list.
  EXPECT_EQ(nullptr, gpRemoteFinds.load());
}

TEST_F(Wrappers, FoldersAndDeletesKeepTheCacheTrue) {
  ASSERT_TRUE(qioCreateDirectoryW(u"X:\\d"));
  EXPECT_FALSE(qioCreateDirectoryW(u"X:\\d"));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), qioGetFileAttributesW(u"X:\\d"));
  // The file is put on the server directly, so the cached listing does not know it; the delete
  // must go to the server all the same.
  writeFile(remote / "d/f", "");
  EXPECT_TRUE(qioDeleteFileW(u"X:\\d\\f")) << "deleting what the cache never listed";
  EXPECT_TRUE(qioRemoveDirectoryW(u"X:\\d"));
  // After the successful removal the last error must read zero and not hold a code from an earlier
  // step.
  EXPECT_EQ(0u, GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, qioGetFileAttributesW(u"X:\\d"));
  EXPECT_FALSE(exists(remote / "d"));
  EXPECT_FALSE(qioRemoveDirectoryW(u"X:\\d"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(Wrappers, MovesOnOneDriveRenameAndElseCopyAndDelete) {
  writeFile(remote / "a", "A");
  writeFile(remote / "b", "B");
  // Without the replace flag an existing target stops the move, and both files stay for the next
  // call.
  EXPECT_FALSE(qioMoveFileExW(u"X:\\a", u"X:\\b", 0));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  ASSERT_TRUE(qioMoveFileExW(u"X:\\a", u"X:\\b", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ("A", onServer("b"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, qioGetFileAttributesW(u"X:\\a"));

  // The target matches the source itself when case is ignored. It must not count as an existing
  // file, although the replace flag is missing.
  ASSERT_TRUE(qioMoveFileExW(u"X:\\b", u"X:\\B", 0)) << "a case-only rename";
  RDRVLISTCACHE* root;
  {
    // The cache is shared, so it is read under the lock. The inner block frees the lock before the
    // next wrapper is called.
    RemoteLock lock(gcsRemote);
    root = rdrvFindCached(gRemoteDrives['X' - 'A'], u"/");
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1, root->nEntries) << "the folder holds the new name alone";
    EXPECT_EQ(std::u16string(u"B"), root->pEntries[0].pszName);
  }

  // The provider now cannot rename, so the move has to copy the content and then delete the
  // source.
  server.canRename = false;
  ASSERT_TRUE(qioMoveFileExW(u"X:\\B", u"X:\\c", 0)) << "no rename: copy and delete";
  EXPECT_EQ("A", onServer("c"));
  EXPECT_FALSE(exists(remote / "B"));
  server.canRename = true;
  // For a name that differs in case alone, copying and deleting could destroy the one file there
  // is, so the refusal is passed on instead.
  server.refuseCaseRename = true;
  EXPECT_FALSE(qioMoveFileExW(u"X:\\c", u"X:\\C", 0));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError()) << "a refused case-only rename is not copied over itself";

  // Between two drives no rename is possible; the source may go only after the copy has arrived.
  ASSERT_TRUE(qioMoveFileW(u"X:\\c", u"T:\\c")) << "remote to local";
  EXPECT_EQ("A", readFile(local / "c"));
  EXPECT_FALSE(exists(remote / "c"));
  ASSERT_TRUE(qioMoveFileExW(u"T:\\c", u"X:\\d", 0)) << "local to remote";
  EXPECT_EQ("A", onServer("d"));
  EXPECT_FALSE(exists(local / "c"));
}

// A move onto an existing file of the same drive that the provider will not do leaves both files
// as they were: the old target goes only once the new one stands under its name.
TEST_F(Wrappers, AMoveOntoAnExistingFileThatFailsKeepsBothFiles) {
  // Looks at the server's folder directly, so leftovers are found even if the cached listing does
  // not show them.
  auto onServerNames = [&] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(remote.path())) names.insert(e.path().filename().string());
    return names;
  };
  writeFile(remote / "a", "A");
  writeFile(remote / "b", "B");
  // A file that happens to have the name the replaced file would step aside to stays as it is.
  const std::string asideName = "b.qdr-old-" + std::to_string(getpid());
  writeFile(remote / asideName, "C");
  // The rename of the source is refused, after the target may already have stepped aside. The
  // target must then be back under its own name with content "B", and no extra file may remain.
  server.refuseRenameOf = u"/a";
  EXPECT_FALSE(qioMoveFileExW(u"X:\\a", u"X:\\b", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_EQ("A", onServer("a"));
  EXPECT_EQ("B", onServer("b"));
  EXPECT_EQ((std::set<std::string>{"a", "b", asideName}), onServerNames());
  server.refuseRenameOf.clear();
  ASSERT_TRUE(qioMoveFileExW(u"X:\\a", u"X:\\b", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ("A", onServer("b"));
  EXPECT_EQ("C", onServer(asideName));
  EXPECT_EQ((std::set<std::string>{"b", asideName}), onServerNames()) << "nothing else is left on the server";
  // The cached listing has to agree with the server after the successful replacement, without the
  // moved name or a temporary one.
  EXPECT_EQ((std::set<std::u16string>{u"b", utf8ToWide(asideName)}), list(u"X:\\*"));
}

TEST_F(Wrappers, CopiesCarryProgressAndAFailedDownloadKeepsTheLocalFile) {
  writeFile(remote / "src", std::string(10000, 's'));
  mkdir((remote / "dir").c_str(), 0755);
  writeFile(local / "keep", "precious");
  // The existing file is replaced only by a complete download, so it keeps its content here. The
  // setting is not cleared below, yet a later copy succeeds: it makes a single download fail.
  server.failDownload = ERROR_GEN_FAILURE;
  EXPECT_FALSE(qioCopyFileExW(u"X:\\src", u"T:\\keep", nullptr, nullptr, nullptr, 0));
  EXPECT_EQ("precious", readFile(local / "keep"));
  EXPECT_EQ((std::set<std::u16string>{u"keep", u"tmp"}), list(u"T:\\*")) << "no partial download is left";
  // The last argument forbids overwriting, so the copy stops at the existing file.
  EXPECT_FALSE(qioCopyFileW(u"X:\\src", u"T:\\keep", TRUE));
  EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());

  static std::atomic<int> calls;  // counted by a routine that can capture nothing
  calls = 0;
  auto routine = [](LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE,
                    LPVOID) -> DWORD { return ++calls, PROGRESS_CONTINUE; };
  ASSERT_TRUE(qioCopyFileExW(u"X:\\src", u"T:\\keep", routine, nullptr, nullptr, 0));
  EXPECT_EQ(std::string(10000, 's'), readFile(local / "keep"));
  // More than one call shows that progress is reported during the copy and not just once.
  EXPECT_GT(calls, 1);
  ASSERT_TRUE(qioCopyFileExW(u"X:\\src", u"X:\\copy", nullptr, nullptr, nullptr, 0)) << "remote to remote";
  EXPECT_EQ(std::string(10000, 's'), onServer("copy"));
  EXPECT_FALSE(qioCopyFileExW(u"X:\\src", u"X:\\copy", nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS));
  EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
  // A folder cannot be copied as a file and is refused with the same code as opening one.
  EXPECT_FALSE(qioCopyFileW(u"X:\\dir", u"T:\\dir", FALSE));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

TEST_F(Wrappers, StreamsAndStatOnARemoteDrive) {
  writeFile(remote / "f", "stream");
  mkdir((remote / "d").c_str(), 0755);
  // The stream reads a temporary local copy of the remote file, which must disappear when the
  // stream is closed.
  FILE* f = qioFopen(u"X:\\f", u"rb");
  ASSERT_NE(nullptr, f);
  char buf[16] = {};
  EXPECT_EQ(6u, fread(buf, 1, sizeof buf, f));
  EXPECT_STREQ("stream", buf);
  fclose(f);
  WCHAR tmpWide[MAX_PATH];
  (void)GetTempPathW(MAX_PATH, tmpWide);
  // The temporary folder belongs to this test, so a match could only be a copy made here.
  std::u16string pattern = std::u16string(tmpWide) + u"QTF*.TMP";
  EXPECT_TRUE(list(pattern.c_str()).empty()) << "the stream's copy is gone after fclose";
  // A mode that allows writing is refused, because changes to the stream's copy would not reach
  // the server.
  EXPECT_EQ(nullptr, qioFopen(u"X:\\f", u"r+"));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ(nullptr, qioFopen(u"X:\\d", u"r"));
  EXPECT_EQ(ENOENT, errno);
  struct _stat64 st;
  ASSERT_EQ(0, qioStat(u"X:\\d", &st));
  // The mode values are those of Unix: 0x41ED is a folder with permissions 0755, and 0x81A4 below
  // is a plain file with 0644.
  EXPECT_EQ(0x41ED, st.st_mode);
  ASSERT_EQ(0, qioStat(u"X:\\f", &st));
  EXPECT_EQ(0x81A4, st.st_mode);
  EXPECT_EQ(6, st.st_size);
  EXPECT_EQ(-1, qioStat(u"X:\\none", &st));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(-1, qioAccess(u"X:\\none"));
}

TEST(WrappersWithoutRemoteDrives, CloseAnyHandleDirectly) {
  // Depends on earlier tests having unmounted their drives; with none mounted the wrappers have no
  // remote records to consult.
  ASSERT_EQ(0, gnRemoteDrives.load());
  TempTree t;
  DriveMap map("T=" + t.path());
  HANDLE h = qioCreateFileW(u"T:\\f", GENERIC_WRITE, 0, CREATE_NEW, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  HANDLE find;
  WIN32_FIND_DATAW fd;
  // The folder is listed while the file in it is still open, so two different kinds of handle are
  // open at once.
  find = qioFindFirstFileW(u"T:\\*", &fd);
  EXPECT_TRUE(qioCloseHandle(h));
  EXPECT_TRUE(qioFindClose(find));
  // The handle was closed above, so a second close must report it as invalid.
  EXPECT_FALSE(qioCloseHandle(h));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

}  // namespace
