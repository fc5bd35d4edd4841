// The FTP client against a plain FTP server (pyftpdlib: MLSD, MFMT, EPSV, UTF8) on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temptree.h"
#include "fs/ftpsession.h"
#include "ftpfixtures.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

using namespace testing_ftp;

namespace {

// Holds what note() was told: calls adds up over a transfer, while last and total keep the latest
// report. It has to be reset before it serves a second transfer.
struct Progress {
  int calls = 0;
  LONGLONG last = 0, total = 0;
};
// pv is the Progress handed to ftpStore or ftpRetrieve along with this function. The transfers
// that get 1 back from each report run to their end.
int note(void* pv, LONGLONG done, LONGLONG total) {
  auto* p = static_cast<Progress*>(pv);
  ++p->calls;
  p->last = done;
  p->total = total;
  return 1;
}

// Each test gets its own server, local folder and session pointer. The server's files are also
// read straight from disk, so a result doesn't rest on the client's word alone.
class FtpPlain : public ::testing::Test {
 protected:
  void SetUp() override {
    // Takes no session, so the setting outlives a test unless TearDown calls it again with zeros.
    ftpSetTimeoutsForTesting(3000, 5000);
    ASSERT_TRUE(server.running()) << "the plain FTP server did not start (scripts/deps.sh installs python3-pyftpdlib)";
  }
  void TearDown() override {
    ftpQuit(session);
    ftpSetTimeoutsForTesting(0, 0);
  }
  // Serves both directions: with create the file is made or emptied to receive a download, without
  // it an existing file is opened for upload.
  HANDLE open(const std::string& name, bool create) {
    std::u16string path = hostToDrivePath(tree.path() + "/" + name);
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                       0, nullptr);
  }
  // Reads the disk, not an FTP listing, so names with a leading dot, such as temporary upload
  // names, show up too. The order is unspecified, and an empty folder name means the server's
  // root.
  std::vector<std::string> serverNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(server.root() + folder))
      names.push_back(e.path().filename().string());
    return names;
  }

  PlainFtpd server;
  testing_fs::TempTree tree;
  // TearDown quits only the session held last, so a test that logs in again calls ftpQuit before
  // it assigns a new one.
  FTPSESSION* session = nullptr;
};

// The steps build on each other: the file uploaded as "up ü.bin" is downloaded, gets a new time,
// is renamed to moved.bin and is then deleted.
TEST_F(FtpPlain, EveryOperationWithMlsdNamesTimesAndFilesEqualByteForByte) {
  mkdir((server.root() + "/dir").c_str(), 0755);
  std::ofstream(server.root() + "/dir/caf\xc3\xa9 \xc3\xbc.txt") << "accents";
  std::ofstream(server.root() + "/dir/a:b.txt") << "colon";
  session = newSession(server.port(), 1, u"user", u"secret");
  ASSERT_EQ(0u, ftpConnect(session)) << ftpLastMessage(session);
  EXPECT_EQ(u"FTP", std::u16string(ftpFsName(session))) << "no TLS offered: ftp:// logs in in plain text";
  EXPECT_EQ(1, session->fMlst);
  EXPECT_EQ(1, session->fMfmt);
  EXPECT_EQ(1, session->fUtf8);
  EXPECT_EQ(u"/", std::u16string(session->wszFolder));

  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  ASSERT_EQ(0u, ftpListFolder(session, u"/dir", &entries, &count)) << ftpLastMessage(session);
  ASSERT_EQ(2u, count);
  std::map<std::u16string, RDRVENTRY> byName;
  // The map copies the entries but not their names, so pszName in a copy is good only until
  // ftpFreeListing. The keys are strings of their own.
  for (DWORD i = 0; i < count; ++i) byName[entries[i].pszName] = entries[i];
  ASSERT_EQ(1u, byName.count(u"caf\u00e9 \u00fc.txt"));
  ASSERT_EQ(1u, byName.count(u"a\uF03Ab.txt")) << "':' takes its alias";
  EXPECT_EQ(5u, byName[u"a\uF03Ab.txt"].qwSize);
  struct stat st;
  stat((server.root() + "/dir/a:b.txt").c_str(), &st);
  // The nanoseconds are dropped, as the time from the listing is in whole seconds.
  FILETIME want = fileTimeFromUnix(st.st_mtim.tv_sec, 0);
  EXPECT_EQ(fileTimeToTicks(want), fileTimeToTicks(byName[u"a\uF03Ab.txt"].ftModified));
  ftpFreeListing(entries, count);

  HANDLE h = open("colon", true);
  ASSERT_EQ(0u, ftpRetrieve(session, u"/dir/a\uF03Ab.txt", h, 5, nullptr, nullptr)) << ftpLastMessage(session);
  (void)CloseHandle(h);
  EXPECT_EQ("colon", testing_fs::readFile(tree.path() + "/colon"));

  std::string data(2 << 20, 0);
  // The bytes vary along the file, so a lost, repeated or swapped block would break the
  // comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 40503u) >> 7);
  std::ofstream(tree.path() + "/up.bin", std::ios::binary) << data;
  h = open("up.bin", false);
  Progress progress;
  ASSERT_EQ(0u, ftpStore(session, u"/dir/up \u00fc.bin", h, static_cast<LONGLONG>(data.size()), note, &progress))
      << ftpLastMessage(session);
  (void)CloseHandle(h);
  EXPECT_EQ(data, testing_fs::readFile(server.root() + "/dir/up \xc3\xbc.bin"));
  EXPECT_EQ(static_cast<LONGLONG>(data.size()), progress.last);
  EXPECT_EQ(static_cast<LONGLONG>(data.size()), progress.total);
  // 2 MiB in blocks of 64 KiB makes 2097152 / 65536 = 32 reports at least.
  EXPECT_GE(progress.calls, 32) << "64 KiB blocks";
  // An upload first goes under a temporary name containing ".qdr-"; none may be left once the
  // store has succeeded.
  for (const std::string& name : serverNames("/dir")) EXPECT_EQ(std::string::npos, name.find(".qdr-")) << name;

  h = open("down.bin", true);
  progress = Progress();
  ASSERT_EQ(0u, ftpRetrieve(session, u"/dir/up \u00fc.bin", h, static_cast<LONGLONG>(data.size()), note, &progress));
  (void)CloseHandle(h);
  EXPECT_EQ(data, testing_fs::readFile(tree.path() + "/down.bin"));
  EXPECT_EQ(static_cast<LONGLONG>(data.size()), progress.last);

  // The third field is the day of the week, which the conversion ignores: this is 6 May 2020,
  // 07:08:09. Milliseconds are 0 because the check compares whole seconds.
  SYSTEMTIME when{2020, 5, 0, 6, 7, 8, 9, 0};
  FILETIME ft;
  (void)SystemTimeToFileTime(&when, &ft);
  ASSERT_EQ(0u, ftpSetFileTime(session, u"/dir/up \u00fc.bin", ft)) << ftpLastMessage(session);
  stat((server.root() + "/dir/up \xc3\xbc.bin").c_str(), &st);
  EXPECT_EQ(unixFromFileTime(ft).sec, st.st_mtim.tv_sec);

  EXPECT_EQ(0u, ftpRename(session, u"/dir/up \u00fc.bin", u"/dir/moved.bin"));
  // 2 is the Windows code for a file not found; deleting moved.bin a second time and listing a
  // missing folder give it as well.
  EXPECT_EQ(2u, ftpRename(session, u"/dir/gone.bin", u"/dir/x.bin"));
  EXPECT_EQ(0u, ftpCreateFolder(session, u"/dir/sub"));
  EXPECT_NE(0u, ftpCreateFolder(session, u"/dir/sub"));
  EXPECT_EQ(0u, ftpRemoveFolder(session, u"/dir/sub"));
  EXPECT_EQ(0u, ftpDeleteFile(session, u"/dir/moved.bin"));
  EXPECT_EQ(2u, ftpDeleteFile(session, u"/dir/moved.bin"));
  EXPECT_EQ(2u, ftpListFolder(session, u"/nowhere", &entries, &count)) << "550 \"No such file or directory\"";
}

TEST_F(FtpPlain, LoginsAndRightsTheServerRefuses) {
  session = newSession(server.port(), 1, u"user", u"wrong");
  EXPECT_EQ(1326u, ftpConnect(session));
  // The message is the server's text without the reply code in front.
  EXPECT_EQ("Login incorrect", std::string(ftpLastMessage(session)));
  ftpQuit(session);
  session = newSession(server.port(), 2, u"user", u"secret");
  EXPECT_EQ(50u, ftpConnect(session)) << "ftpes:// needs AUTH TLS";
  ftpQuit(session);

  std::ofstream(server.root() + "/keep.txt") << "keep";
  std::ofstream(tree.path() + "/new.txt") << "new bytes";
  session = newSession(server.port(), 1, u"anonymous", u"guest@");
  ASSERT_EQ(0u, ftpConnect(session)) << ftpLastMessage(session);
  HANDLE h = open("new.txt", false);
  // 9 is the length of "new bytes". This login may neither store nor delete, so keep.txt must keep
  // its content and the root must hold no other name, a temporary one included.
  EXPECT_NE(0u, ftpStore(session, u"/keep.txt", h, 9, nullptr, nullptr));
  (void)CloseHandle(h);
  EXPECT_NE(0u, ftpDeleteFile(session, u"/keep.txt"));
  EXPECT_EQ("keep", testing_fs::readFile(server.root() + "/keep.txt"));
  EXPECT_EQ(std::vector<std::string>{"keep.txt"}, serverNames(""));
  ftpQuit(session);

  // A user who may store but neither rename nor delete: the plain store, and the temporary file
  // the server keeps is named.
  session = newSession(server.port(), 1, u"limited", u"secret");
  ASSERT_EQ(0u, ftpConnect(session));
  h = open("new.txt", false);
  EXPECT_EQ(0u, ftpStore(session, u"/stored.txt", h, 9, nullptr, nullptr));
  (void)CloseHandle(h);
  EXPECT_EQ("new bytes", testing_fs::readFile(server.root() + "/stored.txt"));
  std::string message = ftpLastMessage(session);
  // Only the start of the temporary name is compared, since more follows after ".qdr-".
  EXPECT_NE(std::string::npos, message.find("/.stored.txt.qdr-")) << message;
  // Shows that this login really lacks the right to rename, without which the store above would
  // not have taken the path being tested.
  EXPECT_NE(0u, ftpRename(session, u"/stored.txt", u"/other.txt"));
  EXPECT_EQ("new bytes", testing_fs::readFile(server.root() + "/stored.txt"));
}

}  // namespace
