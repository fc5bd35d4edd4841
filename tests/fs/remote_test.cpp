/*
 * Tests the layer that shows a server as a drive letter: mounting, mapping of paths, wildcard
 * matching, the cache of folder listings, kept server messages and transfer progress. The fixture
 * mounts a TestServer on a temporary tree as drive X:, so entries made locally appear as remote
 * ones. The server counts its listings, and the tests read that counter to tell a cached answer
 * from a fetched one. Tests that call the cache and transfer functions directly hold gcsRemote
 * while they do so.
 */
#include "fs/remote.h"

#include <gtest/gtest.h>

#include "common/temptree.h"
#include "fs/qio.h"
#include "platform/handles.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "testprovider.h"

using namespace testing_fs;

namespace {

class RemoteDrive : public ::testing::Test {
 protected:
  RemoteDrive() { server.root = tree.path(); }
  // The destructor's body runs before the members are destroyed, so the drives are closed while
  // the server still exists.
  ~RemoteDrive() override { rdrvUnmountAll(); }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
  // without a drive.
  void mount(const WCHAR* start = u"/") { ASSERT_EQ(0u, mountTestServer('X', &server, start)); }
  // The table is indexed by letter counted from 'A', which puts X at 23. The entry is null-checked
  // nowhere here, so a test must mount first.
  REMOTEDRIVE* drive() { return gRemoteDrives['X' - 'A']; }

  TempTree tree;
  TestServer server;
};

TEST_F(RemoteDrive, MountingRefusesBadAndTakenLetters) {
  WCHAR message[300];
  // Cleared by hand so that the next, refused mount has to set it again.
  gfRemoteLockInit = 0;
  // '[' directly follows 'Z' in ASCII, so it tests the upper edge of the letter range; '1' lies
  // below 'A'.
  EXPECT_EQ(ERROR_ALREADY_ASSIGNED, rdrvMount('[', u"ftp://h", nullptr, message));
  EXPECT_EQ(1, gfRemoteLockInit) << "the lock is set up even by a refused mount";
  EXPECT_EQ(ERROR_ALREADY_ASSIGNED, rdrvMount('1', u"ftp://h", nullptr, message));
  // Mounted in lower case and then tried in upper case: both name the same slot, so the second
  // mount is refused and the count stays at 1.
  EXPECT_EQ(0u, mountTestServer('x', &server));
  EXPECT_EQ(ERROR_ALREADY_ASSIGNED, mountTestServer('X', &server)) << "a letter holds one drive";
  EXPECT_EQ(1, gnRemoteDrives.load());
  EXPECT_TRUE(rdrvIsRemoteLetter(u'x'));
  EXPECT_EQ(std::u16string(u"test://") + utf8ToWide(tree.path()), rdrvDriveUrl(u'X'));
  DWORD serial = 0;
  // Works out the expected serial on its own: each lower-cased character is added to 31 times the
  // sum so far, wrapping at 32 bits. For "ab" that is 97 * 31 + 98 = 3105.
  for (const WCHAR* p = drive()->wszUrl; *p; ++p) serial = serial * 31 + towlower(*p);
  EXPECT_EQ(serial, drive()->dwSerial);
  // Leading blanks and case do not matter, but the scheme has to come first: one further along in
  // the address does not count.
  EXPECT_TRUE(rdrvIsMtpUrl(u"  MTP://phone"));
  EXPECT_FALSE(rdrvIsMtpUrl(u"ftp://mtp://"));
  rdrvUnmount('x');
  EXPECT_EQ(0, gnRemoteDrives.load());
  EXPECT_EQ(u"closed", utf8ToWide(server.lastMessage));
}

TEST_F(RemoteDrive, PathsMapBelowTheStartFolder) {
  // The start folder and the path are joined with exactly one slash and trailing slashes are
  // dropped, so "/home/u/" and X:\docs give /home/u/docs. Both device prefixes, forward slashes
  // and a bare drive letter are accepted.
  const struct {
    const WCHAR* start;
    const WCHAR* path;
    const WCHAR* remote;
  } cases[] = {
      {u"/", u"X:\\", u"/"},           {u"/", u"X:\\a\\", u"/a"},          {u"/", u"x:", u"/"},
      {u"/home/u/", u"X:\\docs", u"/home/u/docs"}, {u"/pub", u"X:\\docs\\a.txt", u"/pub/docs/a.txt"},
      {u"/pub", u"X:", u"/pub"},       {u"/pub", u"\\\\?\\X:\\a", u"/pub/a"}, {u"/pub", u"\\\\.\\X:/a//", u"/pub/a"},
  };
  // Each case mounts anew because the start folder is given at mounting.
  for (const auto& c : cases) {
    mount(c.start);
    WCHAR out[RDRV_PATH_CHARS];
    ASSERT_EQ(drive(), rdrvMapPath(c.path, out)) << wideToUtf8(c.path);
    EXPECT_EQ(std::u16string(c.remote), out) << wideToUtf8(c.path);
    rdrvUnmount('X');
  }
  mount();
  EXPECT_EQ(nullptr, rdrvMapPath(u"Y:\\a", nullptr));
  EXPECT_EQ(nullptr, rdrvMapPath(u"\\\\server\\share", nullptr));
  EXPECT_EQ(drive(), rdrvDriveOfRootW(u"\\\\?\\X:"));
  EXPECT_EQ(drive(), rdrvDriveOfRootW(u"X:\\"));
  EXPECT_EQ(drive(), rdrvDriveOfRootA("x:\\"));
  EXPECT_EQ(nullptr, rdrvDriveOfRootW(u"\\\\.\\X:")) << "the root form takes only \\\\?\\";
  EXPECT_EQ(nullptr, rdrvDriveOfRootW(u"XY"));
  // 3000 characters and the leading slash are more than the result may hold, so it must be cut and
  // still end in a terminator.
  std::u16string longPath = u"X:\\" + std::u16string(3000, u'n');
  WCHAR out[RDRV_PATH_CHARS];
  (void)rdrvMapPath(longPath.c_str(), out);
  EXPECT_EQ(2047u, wcslen(out)) << "cut at 2047";
}

TEST_F(RemoteDrive, WildcardsFollowTheWindowsRules) {
  // A final dot in the pattern asks for a name without an extension, so "x*." takes "xyz" but not
  // "x.y". "*.*" also takes names without a dot, whereas "*.txt" needs the dot. '?' stands for
  // exactly one character and does not match an empty name.
  const struct {
    const WCHAR* pattern;
    const WCHAR* name;
    int match;
  } cases[] = {
      {u"*", u"abc", 1},       {u"*.*", u"abc", 1},   {u"*.txt", u"txt", 0}, {u"a?c", u"ABC", 1},
      {u"abc.*", u"abc", 1},   {u"abc.", u"abc", 1},  {u"x*.", u"xyz", 1},   {u"x*.", u"x.y", 0},
      {u"*.txt", u"a.TXT", 1}, {u"a*b*c", u"aXbYc", 1}, {u"a*b*c", u"aXbY", 0}, {u"?", u"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.match, rdrvWildcardMatch(c.pattern, c.name)) << wideToUtf8(c.pattern) << " " << wideToUtf8(c.name);
}

TEST_F(RemoteDrive, StatusQuestionsShareOneListingAndWildcardsRefreshIt) {
  writeFile(tree / "a.txt", "12345");
  mkdir((tree / "dir").c_str(), 0755);
  mount();
  // Held to the end of the test, since the listings looked at below belong to the drive's shared
  // cache.
  RemoteLock lock(gcsRemote);
  RDRVENTRY e;
  ASSERT_EQ(1, rdrvStat(drive(), u"/a.txt", &e));
  EXPECT_EQ(5u, e.qwSize);
  EXPECT_EQ(1, rdrvStat(drive(), u"/A.TXT", &e)) << "found without regard to case";
  EXPECT_EQ(1, rdrvStat(drive(), u"/dir", &e));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), e.dwAttributes);
  EXPECT_EQ(0, rdrvStat(drive(), u"/none", &e));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_EQ(1, server.listCalls) << "one listing answers every question";
  // The parent folder itself is missing, which gives "path not found" instead of "file not found".
  // Finding that out costs a second call to the server.
  EXPECT_EQ(0, rdrvStat(drive(), u"/nodir/x", &e));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_EQ(1, rdrvStat(drive(), u"/", &e)) << "the start folder is a folder before any listing";

  WIN32_FIND_DATAW fd;
  HANDLE h = rdrvFindFirst(drive(), u"/*", &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  (void)qioFindClose(h);
  EXPECT_EQ(2, server.listCalls) << "a young listing serves a wildcard find (the failed /nodir asked once)";
  // Makes the listing look older by moving its tick back, which spares the test a wait of three
  // seconds.
  rdrvFindCached(drive(), u"/")->dwTick -= 3000;
  h = rdrvFindFirst(drive(), u"/*", &fd);
  (void)qioFindClose(h);
  EXPECT_EQ(3, server.listCalls) << "a listing 3000 ms old is fetched again for a wildcard";
  ASSERT_EQ(1, rdrvStat(drive(), u"/a.txt", &e));
  EXPECT_EQ(3, server.listCalls);
}

TEST_F(RemoteDrive, TheCacheFollowsChangesAndDropsBranches) {
  for (const char* d : {"a", "a/b", "ab"}) mkdir((tree / d).c_str(), 0755);
  writeFile(tree / "a.txt", "x");
  mount();
  RemoteLock lock(gcsRemote);
  // Fills the cache with four listings, among them /ab, whose name merely begins like /a.
  for (const WCHAR* f : {u"/", u"/a", u"/a/b", u"/ab"}) ASSERT_NE(nullptr, rdrvGetListing(drive(), f, false));
  // Drops the listing of /a and those below it. The entry "a" in the root's listing stays, which
  // the count further down relies on.
  rdrvDropListing(drive(), u"/a");
  EXPECT_EQ(nullptr, rdrvFindCached(drive(), u"/a"));
  EXPECT_EQ(nullptr, rdrvFindCached(drive(), u"/a/b"));
  EXPECT_NE(nullptr, rdrvFindCached(drive(), u"/ab")) << "dropping /a keeps /ab";
  // The root held a, ab and a.txt, so this makes 4. Adding compares names exactly, although
  // rdrvStat finds them without regard to case.
  rdrvCacheAddEntry(drive(), u"/A.TXT", 3, nullptr, FILE_ATTRIBUTE_ARCHIVE);
  // This pointer stays usable while entries come and go, but not after the drop of "/" at the end.
  RDRVLISTCACHE* root = rdrvFindCached(drive(), u"/");
  EXPECT_EQ(4, root->nEntries) << "A.TXT is a second entry beside a.txt";
  rdrvCacheRemoveEntry(drive(), u"/ab");
  EXPECT_EQ(3, root->nEntries);
  EXPECT_EQ(nullptr, rdrvFindCached(drive(), u"/ab")) << "a removed folder's own listing goes too";
  rdrvDropListing(drive(), u"/");
  EXPECT_EQ(nullptr, drive()->pCache) << "dropping / drops every listing";
}

TEST_F(RemoteDrive, MessagesAreKeptAfterAFailedTransferNotASuccessfulOne) {
  writeFile(tree / "f", "data");
  mount();
  HANDLE local = rdrvCreateTempFile();
  ASSERT_NE(INVALID_HANDLE_VALUE, local);
  RemoteLock lock(gcsRemote);
  RDRVENTRY e;
  (void)rdrvStat(drive(), u"/f", &e);
  // Works for one transfer only: the second download succeeds without the field being reset, and
  // its success clears the kept text.
  server.failDownload = ERROR_ACCESS_DENIED;
  EXPECT_EQ(ERROR_ACCESS_DENIED, rdrvDownload(drive(), u"/f", &e, local, nullptr));
  EXPECT_STREQ("550 Transfer refused", rdrvMessageText());
  EXPECT_EQ(0u, rdrvDownload(drive(), u"/f", &e, local, nullptr));
  EXPECT_STREQ("", rdrvMessageText());
  // An FTP reply that starts with 2 reports success. It is therefore not kept as the reason for a
  // failure, even beside an error code, but it can still be read as the last message.
  server.lastMessage = "226 Transfer complete";
  rdrvKeepMessage(drive(), ERROR_GEN_FAILURE);
  EXPECT_STREQ("", rdrvMessageText()) << "a positive FTP reply is no reason";
  EXPECT_STREQ("226 Transfer complete", rdrvLastMessage());
  (void)CloseHandle(local);
  rdrvUnmount('X');
  EXPECT_STREQ("", rdrvLastMessage()) << "unmounting the last drive forgets it";
}

TEST_F(RemoteDrive, ProgressGoesThroughTheAdapter) {
  struct Seen {
    int calls = 0;
    // 99 is neither of the reasons checked below, so a routine that was not called would show.
    DWORD lastReason = 99;
    LONGLONG total = 0;
  } seen;
  // The routine must convert to a plain function pointer, which a lambda with captures cannot do.
  // A static pointer can be used without a capture.
  static Seen* current;
  current = &seen;
  auto routine = [](LARGE_INTEGER total, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD stream, DWORD reason,
                    HANDLE, HANDLE, LPVOID) -> DWORD {
    current->calls++;
    current->lastReason = reason;
    current->total = total.QuadPart;
    EXPECT_EQ(1u, stream);
    // The third call answers STOP: the start is call 1, the adapter makes calls 2 and 3, and the
    // second start, as call 4, is stopped as well.
    return current->calls >= 3 ? PROGRESS_STOP : PROGRESS_CONTINUE;
  };
  // Raised from the beginning, to show that it is ignored while a routine is set.
  BOOL cancel = TRUE;
  // With a routine, the routine alone answers: the copies' routine asks the user about the Esc
  // that raised their cancel flag.
  RDRVPROGRESS p{routine, nullptr, &cancel};
  EXPECT_TRUE(rdrvProgressStart(&p, 100));
  EXPECT_EQ(CALLBACK_STREAM_SWITCH, seen.lastReason);
  EXPECT_EQ(1, rdrvProgressAdapter(&p, 150, 100));
  EXPECT_EQ(CALLBACK_CHUNK_FINISHED, seen.lastReason);
  EXPECT_EQ(150, seen.total) << "the total is raised to what was done";
  EXPECT_EQ(0, rdrvProgressAdapter(&p, 200, 300)) << "STOP ends the transfer";
  EXPECT_FALSE(rdrvProgressStart(&p, 100)) << "STOP at the start: the transfer does not begin";
  // Without a routine the cancel flag decides, and the adapter returns 0 to end the transfer.
  RDRVPROGRESS cancelled{nullptr, nullptr, &cancel};
  EXPECT_EQ(0, rdrvProgressAdapter(&cancelled, 1, 2));
}

}  // namespace
