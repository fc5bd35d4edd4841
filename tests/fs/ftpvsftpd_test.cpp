// The FTP client against the system's vsftpd (FTPS, explicit and implicit) on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temptree.h"
#include "fs/ftpsession.h"
#include "ftpfixtures.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

using namespace testing_ftp;

namespace {

// acceptAndCount is a plain function with no state of its own, so the count is global. It has to
// be zeroed before each use, as the suite runs every test once per TLS mode.
int gVsftpdPrompts = 0;
// Answers 1, which accepts the certificate, whatever it is shown.
int acceptAndCount(FTPSESSION*, const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*) {
  ++gVsftpdPrompts;
  return 1;
}

// The parameter is true for implicit TLS and false for explicit. The server is not a member
// because its certificate differs from test to test; each test starts its own and quits its own
// session.
class FtpVsftpd : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Has to come before the first connection: without the test CA the valid certificate would be
    // turned down like the self-signed one.
    trustTestCa();
    ftpSetTimeoutsForTesting(3000, 5000);
  }
  void TearDown() override { ftpSetTimeoutsForTesting(0, 0); }
  HANDLE open(const std::string& name, bool create) {
    std::u16string path = hostToDrivePath(tree.path() + "/" + name);
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                       0, nullptr);
  }
  testing_fs::TempTree tree;
};

TEST_P(FtpVsftpd, EveryOperationWithFilesEqualByteForByte) {
  bool implicitTls = GetParam();
  Vsftpd server(implicitTls, testCerts().valid);
  ASSERT_TRUE(server.running()) << "vsftpd did not start (scripts/deps.sh installs it)";
  // Mode 3 is implicit TLS and 2 explicit. The password is an unusual string so that the search at
  // the end of the test can't match anything else.
  FTPSESSION* s = newSession(server.port(), implicitTls ? 3 : 2, u"anonymous", u"quadrell-secret-pw");
  ASSERT_EQ(0u, ftpConnect(s)) << ftpLastMessage(s);
  EXPECT_EQ(u"FTPS", std::u16string(ftpFsName(s)));
  // The paths below are built on this folder, not on "/", because the server reports its place in
  // the host's file system.
  std::u16string root = s->wszFolder;
  EXPECT_EQ(utf8ToWide(server.root()), root) << "vsftpd's PWD gives the root's host path";
  std::u16string dir = root + u"/dir";
  ASSERT_EQ(0u, ftpCreateFolder(s, dir.c_str())) << ftpLastMessage(s);

  std::string data(1 << 20, 0);
  // Mixes the index so that neighbouring blocks differ and a misplaced one shows in the
  // comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::ofstream(tree.path() + "/up.bin", std::ios::binary) << data;
  HANDLE h = open("up.bin", false);
  std::u16string file = dir + u"/file.bin";
  ASSERT_EQ(0u, ftpStore(s, file.c_str(), h, static_cast<LONGLONG>(data.size()), nullptr, nullptr)) << ftpLastMessage(s);
  (void)CloseHandle(h);
  EXPECT_EQ(data, testing_fs::readFile(server.root() + "/dir/file.bin"));
  // A second store replaces the file.
  h = open("up.bin", false);
  // Uses a newly opened handle, so the second upload reads from the first byte again.
  ASSERT_EQ(0u, ftpStore(s, file.c_str(), h, static_cast<LONGLONG>(data.size()), nullptr, nullptr)) << ftpLastMessage(s);
  (void)CloseHandle(h);

  h = open("down.bin", true);
  ASSERT_EQ(0u, ftpRetrieve(s, file.c_str(), h, static_cast<LONGLONG>(data.size()), nullptr, nullptr))
      << ftpLastMessage(s);
  (void)CloseHandle(h);
  EXPECT_EQ(data, testing_fs::readFile(tree.path() + "/down.bin"));

  std::u16string renamed = dir + u"/renamed.bin";
  ASSERT_EQ(0u, ftpRename(s, file.c_str(), renamed.c_str())) << ftpLastMessage(s);
  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  ASSERT_EQ(0u, ftpListFolder(s, dir.c_str(), &entries, &count)) << ftpLastMessage(s);
  // One entry shows two things: the rename took the old name away, and neither store left anything
  // behind.
  ASSERT_EQ(1u, count) << "no temporary file is left";
  EXPECT_EQ(u"renamed.bin", std::u16string(entries[0].pszName));
  EXPECT_EQ(data.size(), entries[0].qwSize);
  EXPECT_EQ(32u, entries[0].dwAttributes);
  ftpFreeListing(entries, count);

  EXPECT_EQ(ERROR_NOT_SUPPORTED, ftpSetFileTime(s, renamed.c_str(), FILETIME{})) << "no MFMT announced";
  // Has to run while renamed.bin is still inside; after the delete below, the same call must
  // succeed.
  EXPECT_NE(0u, ftpRemoveFolder(s, dir.c_str())) << "a folder that holds a file stays";
  ASSERT_EQ(0u, ftpDeleteFile(s, renamed.c_str())) << ftpLastMessage(s);
  EXPECT_NE(0u, ftpDeleteFile(s, renamed.c_str()));
  ASSERT_EQ(0u, ftpRemoveFolder(s, dir.c_str())) << ftpLastMessage(s);

  // The control connection dropped under the session: the next listing logs in again.
  ftpDropConnection(s);
  // The root is empty again after the removals, and count still holds 1 from the earlier listing,
  // so the 0 checked below comes from this call.
  ASSERT_EQ(0u, ftpListFolder(s, root.c_str(), &entries, &count)) << ftpLastMessage(s);
  EXPECT_EQ(0u, count);
  ftpQuit(s);

  // The password is in no file the run wrote.
  for (const auto& f : std::filesystem::recursive_directory_iterator(tree.path())) {
    if (!f.is_regular_file()) continue;
    EXPECT_EQ(std::string::npos, testing_fs::readFile(f.path()).find("quadrell-secret-pw")) << f.path();
  }
}

// The same session object is used throughout: refused while no decision function is set, accepted
// once there is one, then dropped and reconnected on that one answer.
TEST_P(FtpVsftpd, ASelfSignedCertificateIsRefusedUnlessTheUserAcceptsItOnce) {
  bool implicitTls = GetParam();
  Vsftpd server(implicitTls, testCerts().selfSigned);
  ASSERT_TRUE(server.running());
  FTPSESSION* s = newSession(server.port(), implicitTls ? 3 : 2);
  // 1223 is the Windows code for a cancelled operation, so a refused certificate can be told from
  // a refused login, which gives 1326.
  EXPECT_EQ(1223u, ftpConnect(s));
  EXPECT_EQ(0, s->fConnected);
  s->pfnCertDecision = acceptAndCount;
  gVsftpdPrompts = 0;
  ASSERT_EQ(0u, ftpConnect(s)) << ftpLastMessage(s);
  EXPECT_EQ(1, gVsftpdPrompts);
  std::ofstream(server.root() + "/seen.txt") << "seen";
  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  // The listing opens a data connection with its own TLS handshake, which must not ask again.
  ASSERT_EQ(0u, ftpListFolder(s, s->wszFolder, &entries, &count)) << ftpLastMessage(s);
  EXPECT_EQ(1u, count);
  ftpFreeListing(entries, count);
  ftpDropConnection(s);
  ASSERT_EQ(0u, ftpListFolder(s, s->wszFolder, &entries, &count)) << ftpLastMessage(s);
  ftpFreeListing(entries, count);
  EXPECT_EQ(1, gVsftpdPrompts) << "data links and the reconnection pass without a second question";
  ftpQuit(s);
}

TEST_P(FtpVsftpd, ALoginTheServerRefusesGives1326) {
  bool implicitTls = GetParam();
  // The certificate is valid here, so the failure can come only from the login and not from TLS.
  Vsftpd server(implicitTls, testCerts().valid);
  ASSERT_TRUE(server.running());
  FTPSESSION* s = newSession(server.port(), implicitTls ? 3 : 2, u"someone", u"wrong");
  EXPECT_EQ(1326u, ftpConnect(s));
  ftpQuit(s);
}

// The function turns the parameter into the end of the test's name, so a failure reads
// ".../Implicit" or ".../Explicit" and not a bare index.
INSTANTIATE_TEST_SUITE_P(ExplicitAndImplicit, FtpVsftpd, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Implicit" : "Explicit"; });

}  // namespace
