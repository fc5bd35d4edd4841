// FTP drives: the address grammar and its display form, the trusted-certificate file, the free
// letters, and sites mounted as drives against vsftpd (FTPS and plain) and pyftpdlib on loopback.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/temptree.h"
#include "fs/ftp.h"
#include "fs/ftpnet.h"
#include "fs/ftpsession.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "ftpfixtures.h"
#include "platform/dynlib.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/errors.h"
#include "ui/hooks.h"

using namespace testing_ftp;
using Text = std::u16string;

namespace {

// When valid is false the loop never reads the field members, so they are null. A null display
// means the exact display text is not compared, though a valid address must still parse again from
// it.
struct ParseCase {
  const char16_t* url;
  bool valid;
  const char16_t *user, *password, *host;
  int port, mode;
  const char16_t *path, *display;
};

TEST(FtpAddress, ParsesFieldsAndShowsThemWithoutThePassword) {
  // Each pair straddles a limit by one character: a user of 127 passes and 128 fails, and a path
  // of 1023 with its slash passes and 1024 fails.
  Text longUser(128, u'u'), fitUser(127, u'u'), longPath = u"/" + Text(1023, u'p'), fitPath = u"/" + Text(1022, u'p');
  Text longUserUrl = u"ftp://" + longUser + u"@h", fitUserUrl = u"ftp://" + fitUser + u"@h";
  Text longPathUrl = u"ftp://h" + longPath, fitPathUrl = u"ftp://h" + fitPath;
  Text longHostUrl = u"ftp://" + Text(256, u'h');
  // Bytes that are not UTF-8 read as U+FFFD, three bytes where the escape was one: the limit on
  // the decoded bytes counts the text as it reads, so that the display form reads back.
  Text euros(680, u'\u20AC');
  // The slash, 680 euro signs of three bytes each and one U+FFFD make 1 + 2040 + 3 = 2044 bytes,
  // which fits. A second %C1 makes 2047 and is refused, although the raw decoded bytes would be
  // just 2043.
  Text notUtf8FitUrl = u"ftp://h/" + euros + u"%C1", notUtf8FitPath = u"/" + euros + u"\uFFFD";
  Text notUtf8LongUrl = u"ftp://h/" + euros + u"%C1%C1";
  // Modes are 1 for ftp or no scheme, 2 for ftpes and 3 for ftps, where the default port becomes
  // 990. A port of 0 or one that is not a number falls back to the default, while 70000 and -1
  // refuse the address. A trailing slash is dropped from "/pub/" but a lone "/" stays. A stray '%'
  // is kept as text and displayed as %25, so that it decodes to itself again.
  const ParseCase cases[] = {
      {u"ftps://host", true, u"", u"", u"host", 990, 3, u"", u"ftps://host"},
      {u"ftpes://host:2121/pub/", true, u"", u"", u"host", 2121, 2, u"/pub", u"ftpes://host:2121/pub"},
      {u"host/dir", true, u"", u"", u"host", 21, 1, u"/dir", u"ftp://host/dir"},
      {u"  FTP://u:pw@h/a%20b", true, u"u", u"pw", u"h", 21, 1, u"/a b", u"ftp://u@h/a b"},
      {u"[::1]:2121", true, u"", u"", u"::1", 2121, 1, u"", u"ftp://[::1]:2121"},
      {u"ftp://a%40b:p%3aw@h@x/d", true, u"a@b", u"p:w@h", u"x", 21, 1, u"/d", u"ftp://a%40b@x/d"},
      {u"ftp://h:0", true, u"", u"", u"h", 21, 1, u"", u"ftp://h"},
      {u"ftp://h:abc/", true, u"", u"", u"h", 21, 1, u"/", u"ftp://h/"},
      {u"ftp://h  /x", true, u"", u"", u"h", 21, 1, u"/x", u"ftp://h/x"},
      {u"ftp://h/%E2%82%AC%", true, u"", u"", u"h", 21, 1, u"/\u20AC%", u"ftp://h/\u20AC%25"},
      {u"ftp://bob@h:65535", true, u"bob", u"", u"h", 65535, 1, u"", u"ftp://bob@h:65535"},
      // A host that opens with '[' keeps its brackets in the display, which reads back as the same host.
      {u"ftp://[[2.]", true, u"", u"", u"[2.", 21, 1, u"", u"ftp://[[2.]"},
      {u"[[h]:99/x", true, u"", u"", u"[h", 99, 1, u"/x", u"ftp://[[h]:99/x"},
      // A '/' in a password ends the user part: this is host "u" with the path "/w@h".
      {u"ftp://u:p/w@h", true, u"", u"", u"u", 21, 1, u"/w@h", u"ftp://u/w@h"},
      {fitUserUrl.c_str(), true, fitUser.c_str(), u"", u"h", 21, 1, u"", nullptr},
      {fitPathUrl.c_str(), true, u"", u"", u"h", 21, 1, fitPath.c_str(), nullptr},
      {notUtf8FitUrl.c_str(), true, u"", u"", u"h", 21, 1, notUtf8FitPath.c_str(), nullptr},
      {u"sftp://host", false, nullptr, nullptr, nullptr, 0, 0, nullptr, u"sftp://host"},
      {u"ftp://h:70000", false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
      {u"ftp://h:-1", false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
      {u"ftp://", false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
      {u"ftp://u@  /x", false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
      {u"ftp://[::1/x]", false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
      {u"ftp://[::1]x", false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
      {u"ftp://h/a%00b", false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},  // would name "/a"
      {longUserUrl.c_str(), false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
      {longPathUrl.c_str(), false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
      {longHostUrl.c_str(), false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
      {notUtf8LongUrl.c_str(), false, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
  };
  for (const ParseCase& c : cases) {
    WCHAR user[FTP_USER_CHARS], password[FTP_USER_CHARS], host[FTP_HOST_CHARS], path[FTP_PATH_CHARS];
    int port = -1, mode = -1;
    Text url(c.url);
    // The limit cases run to more than a thousand characters, so the trace shows only the start of
    // the address.
    SCOPED_TRACE(wideToUtf8(url.substr(0, 60)));
    // This must be an ASSERT: the buffers above are uninitialised, and the comparisons below would
    // read them if a valid address failed to parse.
    ASSERT_EQ(c.valid ? 1 : 0, ftpParseUrl(c.url, user, password, host, &port, &mode, path));
    if (c.valid) {
      EXPECT_EQ(Text(c.user), user);
      EXPECT_EQ(Text(c.password), password);
      EXPECT_EQ(Text(c.host), host);
      EXPECT_EQ(c.port, port);
      EXPECT_EQ(c.mode, mode);
      EXPECT_EQ(Text(c.path), path);
    }
    WCHAR display[FTP_DISPLAY_CHARS];
    ftpDisplayUrl(c.url, display);
    if (c.display) {
      EXPECT_EQ(Text(c.display), display);
    }
    if (c.valid) {
      // An empty password has to be skipped, because find() locates an empty string at position 0
      // and the check would fail.
      if (c.password[0]) {
        EXPECT_EQ(Text::npos, Text(display).find(c.password));
      }
      WCHAR host2[FTP_HOST_CHARS], path2[FTP_PATH_CHARS];
      // The outputs that are not wanted are passed as null, which the parser accepts. Only host
      // and path are compared, since the display has deliberately lost the password.
      ASSERT_EQ(1, ftpParseUrl(display, nullptr, nullptr, host2, nullptr, nullptr, path2))
          << "the display form is an address again";
      EXPECT_EQ(Text(host), host2);
      EXPECT_EQ(Text(path), path2);
    }
  }
}

TEST(FtpAddress, APasswordIsAskedForNamedUsersOnly) {
  // A password is wanted when a user is named without one, and "bob:" with nothing after the colon
  // counts as without. The names anonymous and ftp, in either case, need none, nor does an address
  // without a user or with an unknown scheme.
  const std::pair<const char16_t*, int> cases[] = {
      {u"ftp://bob@h", 1},   {u"bob@h/x", 1},        {u"ftp://bob:x@h", 0}, {u"ftp://ANONYMOUS@h", 0},
      {u"ftp://Ftp@h", 0},   {u"ftp://h", 0},        {u"sftp://bob@h", 0},  {u"ftps://bob:@h", 1},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(want, ftpUrlNeedsPassword(url)) << wideToUtf8(url);
}

TEST(FtpCertStore, LinesMatchWholeIgnoringCaseAndTrailingBlanks) {
  const std::string line = "127.0.0.1 AB:CD:EF";
  // The host and the single space after it must match exactly; a leading blank, a doubled space or
  // a longer fingerprint does not match. Lines too long to be read do not hide a good line after
  // them. The entry is 18 characters, so 494 blanks after it make 512, one more than is read.
  const std::pair<std::string, bool> cases[] = {
      {"127.0.0.1 AB:CD:EF\r\n", true},
      {"127.0.0.1 ab:cd:ef\n", true},
      {"\r\n\r\nother 11:22\r\n127.0.0.1 AB:CD:EF  \t", true},
      {"localhost AB:CD:EF\r\n", false},
      {" 127.0.0.1 AB:CD:EF\r\n", false},
      {"127.0.0.1 AB:CD:EF:00\r\n", false},
      {"127.0.0.1  AB:CD:EF\r\n", false},
      {std::string(600, 'x') + "\r\n127.0.0.1 AB:CD:EF\r\n", true},
      {std::string(520, ' ') + "\r\n127.0.0.1 AB:CD:EF", true},
      {std::string(497, 'y') + "127.0.0.1 AB:CD:EF", false},  // 515 characters: ignored whole
      {"127.0.0.1 AB:CD:EF" + std::string(494, ' ') + "\n", false},
      {"", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(want, ftpCertTextHolds(text, line)) << text.substr(0, 40);
  // 511 - 18 leaves 493 blanks, which gives the longest line that still counts. Together with the
  // 512-character case above this pins the limit from both sides.
  std::string fits(511 - line.size(), ' ');
  EXPECT_TRUE(ftpCertTextHolds(line + fits + "\r\n", line)) << "511 characters are read";
}

// Drives of the drive table (QDRDRIVES) and remote drives both take letters.
class FreeLetters : public ::testing::Test {
 protected:
  // The body runs before the tree member is destroyed, so the drives are let go while their
  // folders still exist. The variable belongs to the whole process and would otherwise carry this
  // table into later tests.
  ~FreeLetters() override {
    rdrvUnmountAll();
    unsetenv("QDRDRIVES");
    drvReloadTable();
  }
  // The spec is a list of "letter=host folder" entries joined by ';'. Each call replaces the whole
  // previous table, and the reload is needed for a changed variable to take effect.
  void table(const std::string& spec) {
    setenv("QDRDRIVES", spec.c_str(), 1);
    drvReloadTable();
  }
  testing_fs::TempTree tree;
};

// Stands in for a real login: it reports success with the FTP operations and no session, so that a
// letter is held without a server.
DWORD connectNothing(const WCHAR*, const WCHAR*, REMOTEDRIVE* drive, WCHAR*) {
  drive->pOps = &gFtpOps;
  drive->pCtx = nullptr;
  return 0;
}

TEST_F(FreeLetters, TheHighestLetterNeitherTheTableNorARemoteDriveHolds) {
  // Z and Y are in the table, so X is the highest free letter. Mounting a remote drive on X then
  // moves the answer down to W.
  table("Z=" + tree.path() + ";Y=" + tree.path());
  EXPECT_EQ('X', rdrvFreeDriveLetter());
  WCHAR message[300];
  ASSERT_EQ(0u, rdrvMountWith('X', connectNothing, u"ftp://h", nullptr, message));
  EXPECT_EQ('W', rdrvFreeDriveLetter());
  std::string all;
  // The table now holds D to W and Y, and the remote drive still holds X, so Z is the only letter
  // left. Adding Z as well leaves nothing to give, which is reported as 0.
  for (char c = 'D'; c <= 'W'; ++c) all += std::string(1, c) + "=" + tree.path() + ";";
  table(all + "Y=" + tree.path());
  EXPECT_EQ('Z', rdrvFreeDriveLetter());
  table(all + "Y=" + tree.path() + ";Z=" + tree.path());
  EXPECT_EQ(0, rdrvFreeDriveLetter()) << "A, B and C are never chosen";
}

// ---- Sites mounted as drives ----

struct PromptLog {
  int calls = 0;
  // What recordPrompt returns: 0 refuses the certificate, 1 accepts it for this connection and 2
  // accepts and saves it. A fresh log therefore refuses.
  int answer = 0;
  Text host, subject, issuer, fingerprint, reason;
  std::vector<Text> notices;
};
// The hooks are free functions without a context argument, so their log has to be global. SetUp
// resets it for each test.
PromptLog gPrompt;

// The texts are copied into the log, so that a test can read them after the mount has returned
// whatever became of the caller's buffers.
int recordPrompt(const WCHAR* host, const WCHAR* subject, const WCHAR* issuer, const WCHAR* fp, const WCHAR* reason) {
  ++gPrompt.calls;
  gPrompt.host = host;
  gPrompt.subject = subject;
  gPrompt.issuer = issuer;
  gPrompt.fingerprint = fp;
  gPrompt.reason = reason;
  return gPrompt.answer;
}
int recordNotice(const WCHAR* text) {
  gPrompt.notices.push_back(text);
  return 0;
}

// Gives each test its own certificate store inside a temporary tree and puts the recording hooks
// in place of the program's. Store, hooks and timeouts are process-wide, so TearDown has to undo
// whatever SetUp changes.
class FtpDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    ftpSetTimeoutsForTesting(3000, 5000);
    gPrompt = PromptLog();
    // The store is only named here, not created, so its existence later shows that something was
    // saved. Tests read it by this host path, while the program is given the drive path.
    store = tree / "QDRFTP.CRT";
    // The copy must be taken before the two assignments below, or TearDown would put the recording
    // functions back as if they were the program's.
    installed_ = gFileUpHooks;
    gFileUpHooks.certPrompt = recordPrompt;
    gFileUpHooks.remoteNotify = recordNotice;
    ftpSetCertStore(hostToDrivePath(store).c_str());
  }
  void TearDown() override {
    // Drives go first, while the test's hooks, store and timeouts are still in force for whatever
    // the unmounting does.
    rdrvUnmountAll();
    gFileUpHooks = installed_;
    ftpSetCertStore(u"");
    ftpSetTimeoutsForTesting(0, 0);
  }
  DWORD mount(char letter, const Text& url, const WCHAR* password = nullptr) {
    // Cleared so that a text left by an earlier mount in the same test cannot pass for this one's.
    message[0] = 0;
    return rdrvMount(letter, url.c_str(), password, message);
  }
  static Text urlOf(const char* scheme, const char* host, int port, const char* rest = "/") {
    return utf8ToWide(std::string(scheme) + host + ":" + std::to_string(port) + rest);
  }
  std::string storeText() { return testing_fs::readFile(store); }

  testing_fs::TempTree tree;
  std::string store;
  WCHAR message[300];
  FILEUPHOOKS installed_;  // the program's, put back after
};

TEST_F(FtpDrive, AnUntrustedCertificateIsRefusedAcceptedOnceOrSavedForTheHost) {
  Vsftpd server(false, testCerts().selfSigned);
  ASSERT_TRUE(server.running()) << "vsftpd did not start (scripts/deps.sh installs it)";
  Text url = urlOf("ftpes://", "127.0.0.1", server.port());

  // 1223 is ERROR_CANCELLED. The answer is still 0 from SetUp, so the prompt refuses. Prompt calls
  // are not reset between the steps of this test; the later counts are running totals.
  EXPECT_EQ(1223u, mount('Q', url));
  EXPECT_EQ(u"The server's certificate was refused", Text(message));
  EXPECT_EQ(1, gPrompt.calls);
  EXPECT_EQ(u"127.0.0.1", gPrompt.host);
  // Twenty pairs of hex digits and the nineteen colons between them make 40 + 19 = 59 characters.
  EXPECT_EQ(59u, gPrompt.fingerprint.size());
  EXPECT_NE(Text::npos, gPrompt.reason.find(u"issuer")) << wideToUtf8(gPrompt.reason);
  EXPECT_FALSE(std::filesystem::exists(store));

  gPrompt.answer = 1;
  ASSERT_EQ(0u, mount('Q', url)) << wideToUtf8(message);
  // The ASSERT above guards this line: the slot for the letter would hold no drive after a failed
  // mount. An ftpes site also calls itself FTPS.
  EXPECT_EQ(u"FTPS", Text(gRemoteDrives['Q' - 'A'].load()->pOps->pfnFsName(gRemoteDrives['Q' - 'A'].load()->pCtx)));
  EXPECT_EQ(url, Text(rdrvDriveUrl(u'Q')));
  rdrvUnmount('Q');
  EXPECT_FALSE(std::filesystem::exists(store)) << "accepted once: nothing saved";
  // The second mount asked again, so the refusal before it was not remembered either.
  EXPECT_EQ(2, gPrompt.calls);

  gPrompt.answer = 2;
  ASSERT_EQ(0u, mount('Q', url)) << wideToUtf8(message);
  rdrvUnmount('Q');
  // One line per certificate, host, space, fingerprint and CRLF, which is the form
  // ftpCertTextHolds matches.
  EXPECT_EQ("127.0.0.1 " + wideToUtf8(gPrompt.fingerprint) + "\r\n", storeText());
  struct stat st;
  ASSERT_EQ(0, stat(store.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777) << "readable by the user only";

  // With the answer back at 0, a prompt would make this mount fail. Its success and the unchanged
  // count both show that the store was used.
  gPrompt.answer = 0;
  ASSERT_EQ(0u, mount('Q', url)) << wideToUtf8(message);
  rdrvUnmount('Q');
  EXPECT_EQ(3, gPrompt.calls) << "a saved certificate is not asked about again";

  EXPECT_EQ(1223u, mount('Q', urlOf("ftpes://", "localhost", server.port())));
  EXPECT_EQ(4, gPrompt.calls) << "another name of the same server asks again";
  EXPECT_EQ(u"localhost", gPrompt.host);
}

TEST_F(FtpDrive, ACertificateThatCannotBeSavedIsToldAndExpiredOnesNameTheirReason) {
  Vsftpd server(true, testCerts().expired);
  ASSERT_TRUE(server.running());
  trustTestCa();  // its issuer is trusted: the expiry is the reason
  // The folder "missing" is never made, so writing the store must fail. The mount has to succeed
  // all the same, since the user accepted the certificate, and the failure is told in a notice.
  ftpSetCertStore(hostToDrivePath(tree / "missing/QDRFTP.CRT").c_str());
  gPrompt.answer = 2;
  ASSERT_EQ(0u, mount('Q', urlOf("ftps://", "127.0.0.1", server.port()))) << wideToUtf8(message);
  EXPECT_NE(Text::npos, gPrompt.reason.find(u"expired")) << wideToUtf8(gPrompt.reason);
  ASSERT_EQ(1u, gPrompt.notices.size());
  EXPECT_NE(Text::npos, gPrompt.notices[0].find(u"could not be saved")) << wideToUtf8(gPrompt.notices[0]);
  // OpenSSL takes its default trusted certificates from this variable, and it would stay set for
  // the tests that follow in this process.
  unsetenv("SSL_CERT_FILE");
}

// Every file call on the site mounted on `letter`, whose start folder is `folder` on the host
// (holding sub/ and readme.txt): both ways, rename, folders, a working copy sent back at close,
// delete; the files equal and the drive's listings equal to the server's folder after each step.
void exerciseSite(char letter, const std::string& folder, const std::string& localFolder) {
  // Both folders must be fresh, because copies are made with "fail if it exists". An ASSERT in
  // here returns only to the calling test, which then carries on.
  const Text drive = Text(1, char16_t(letter)) + u":\\";
  auto on = [&](const char16_t* path) { return drive + path; };
  EXPECT_EQ(DRIVE_REMOTE, qioGetDriveTypeW(drive.c_str()));

  std::string data(300000, 0);
  // 7 is odd, so every 256 bytes run through all byte values. Byte 1 is already a line feed (7 + 3
  // = 10), and carriage returns and zeros occur too, so a transfer that converts line ends or
  // stops at a zero is caught.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + 3);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the copy reads the file.
  std::ofstream(localFolder + "/up.bin", std::ios::binary) << data;
  Text local = hostToDrivePath(localFolder);
  ASSERT_TRUE(qioCopyFileW((local + u"\\up.bin").c_str(), on(u"sub\\up.bin").c_str(), TRUE));
  EXPECT_EQ(data, testing_fs::readFile(folder + "/sub/up.bin"));
  ASSERT_TRUE(qioCopyFileW(on(u"readme.txt").c_str(), (local + u"\\readme.txt").c_str(), TRUE));
  EXPECT_EQ("hello", testing_fs::readFile(localFolder + "/readme.txt"));
  ASSERT_TRUE(qioMoveFileW(on(u"sub\\up.bin").c_str(), on(u"sub\\moved.bin").c_str()));
  EXPECT_TRUE(std::filesystem::exists(folder + "/sub/moved.bin"));
  ASSERT_TRUE(qioCreateDirectoryW(on(u"made").c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/made"));

  // A file written on the drive is sent when it is closed.
  HANDLE h = qioCreateFileW(on(u"made\\note.txt").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD written = 0;
  ASSERT_TRUE(qioWriteFile(h, "written", 7, &written));
  // The result of the close matters as much as that of the write, since a failed upload can only
  // show here.
  ASSERT_TRUE(qioCloseHandle(h));
  EXPECT_EQ("written", testing_fs::readFile(folder + "/made/note.txt"));

  // A listing that fails gives an empty vector, the same as an empty folder. The folders compared
  // below therefore each hold at least one entry at that moment.
  auto listed = [&](const char16_t* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE f = qioFindFirstFileW(on(pattern).c_str(), &fd);
    if (f == INVALID_HANDLE_VALUE) return names;
    // The find call has already filled in the first entry, so it is stored before the next one is
    // asked for.
    do names.push_back(wideToUtf8(fd.cFileName));
    while (qioFindNextFileW(f, &fd));
    (void)qioFindClose(f);
    std::sort(names.begin(), names.end());
    return names;
  };
  // directory_iterator leaves out "." and "..", so the drive's listing must not contain them
  // either. Both sides are sorted because neither promises an order.
  auto onServer = [&](const std::string& below) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder + below))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(onServer("/sub"), listed(u"sub\\*"));
  EXPECT_EQ(onServer("/made"), listed(u"made\\*"));
  // The file goes first because only an empty folder can be removed.
  ASSERT_TRUE(qioDeleteFileW(on(u"made\\note.txt").c_str()));
  ASSERT_TRUE(qioRemoveDirectoryW(on(u"made").c_str()));
  EXPECT_EQ(onServer(""), listed(u"*"));
}

TEST_F(FtpDrive, ASiteIsADriveForEveryFileCallAndThePasswordStaysInMemory) {
  PlainFtpd server;
  ASSERT_TRUE(server.running()) << "scripts/deps.sh installs python3-pyftpdlib";
  std::filesystem::create_directories(server.root() + "/pub/sub");
  std::ofstream(server.root() + "/pub/readme.txt") << "hello";
  Text url = urlOf("ftp://", "user@127.0.0.1", server.port(), "/pub/");

  // 1326 is ERROR_LOGON_FAILURE, and the message is the reply text without its code. The letter
  // stays free after a failed login, as the mounts below use it again.
  EXPECT_EQ(1326u, mount('R', url, u"wrong"));
  EXPECT_EQ(u"Login incorrect", Text(message));
  EXPECT_EQ(ERROR_BAD_NETPATH, mount('R', u"sftp://127.0.0.1"));
  ASSERT_EQ(0u, mount('R', url, u"secret")) << wideToUtf8(message);
  // The drive's address has lost the password and the trailing slash of "/pub/".
  EXPECT_EQ(urlOf("ftp://", "user@127.0.0.1", server.port(), "/pub"), Text(rdrvDriveUrl(u'R')));
  exerciseSite('R', server.root() + "/pub", tree.path());
  rdrvUnmount('R');

  // Searched after the unmount, so that files written during the session or at its end are
  // covered, the certificate store included.
  for (const auto& e : std::filesystem::recursive_directory_iterator(tree.path()))
    if (e.is_regular_file()) {
      EXPECT_EQ(std::string::npos, testing_fs::readFile(e.path()).find("secret")) << e.path();
    }
}

// Without the TLS library an "ftp://" site logs in in plain text and the TLS schemes are refused
// at once. The library is bound at the first question and stays bound for the process, so the
// machine without it is played in a fresh start of this program, which prints what it got.
TEST_F(FtpDrive, WithoutTheTlsLibraryFtpIsPlainAndTheTlsSchemesAreRefused) {
  // The server is the fresh start's own, ended before it exits (the output's pipe closes then).
  auto run = [this] {
    // This has to come before ftpBindLibraries, since a library that is already bound stays bound.
    dynlibRefuseForTesting({"libssl.so.3"});
    int tls = -1;
    const int sockets = ftpBindLibraries(&tls);
    unsigned got[3] = {};
    {
      PlainFtpd server;
      const char* schemes[3] = {"ftp://", "ftpes://", "ftps://"};
      // The letters are T, U and V. One plain server is enough for all three, because the TLS
      // schemes are refused for want of the library and not by the server.
      for (int i = 0; i < 3; ++i)
        got[i] = mount(char('T' + i), urlOf(schemes[i], "anonymous@127.0.0.1", server.port()));
      rdrvUnmountAll();
    }
    // The death test matches its pattern against stderr, so the results are printed there and not
    // to stdout.
    fprintf(stderr, "sockets %d tls %d ftp %u ftpes %u ftps %u\n", sockets, tls, got[0], got[1], got[2]);
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The "threadsafe" style starts the test program anew for the child, where the default style may
  // fork with the libraries already bound. The flag is global, so the old style is put back below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        run();
        _exit(0);
      },
      testing::ExitedWithCode(0),
      "sockets 1 tls 0 ftp 0 ftpes " + std::to_string(ERROR_NOT_SUPPORTED) + " ftps " +
          std::to_string(ERROR_NOT_SUPPORTED) + "\n");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(FtpDrive, AnAnonymousSiteOnVsftpdTakesEveryFileCall) {
  Vsftpd server(false, testCerts().valid, false);
  ASSERT_TRUE(server.running()) << "vsftpd did not start (scripts/deps.sh installs it)";
  // The server runs as nobody without a root of its own: its folders are named by host paths.
  const std::string folder = server.root() + "/pub";
  std::filesystem::create_directories(folder + "/sub");
  std::ofstream(folder + "/readme.txt") << "hello";
  // The files were made by the user running the test, and the server could not write to them as
  // nobody. Giving them away with chown needs root.
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nullptr, nobody);
  for (const std::string& p : {folder, folder + "/sub", folder + "/readme.txt"})
    ASSERT_EQ(0, chown(p.c_str(), nobody->pw_uid, nobody->pw_gid)) << p;
  ASSERT_EQ(0u, mount('V', urlOf("ftp://", "127.0.0.1", server.port(), (folder + "/").c_str())))
      << wideToUtf8(message);
  // The folder begins with a slash, so it follows the port directly. The slash added for the mount
  // is gone from the drive's address.
  EXPECT_EQ(urlOf("ftp://", "127.0.0.1", server.port(), folder.c_str()), Text(rdrvDriveUrl(u'V')));
  exerciseSite('V', folder, tree.path());
}

TEST_F(FtpDrive, ADownloadCutOffLeavesNothingUnderTheTargetsName) {
  ScriptServer server;
  server.listing = "type=file;size=5000;modify=20200101000000; photo.jpg\r\n";
  server.files["/photo.jpg"] = std::string(5000, 'p');
  // Sends 1000 of the 5000 bytes the listing promises, closes the data connection and only then
  // reports the failure.
  server.setVerb("RETR", [](ScriptConn& c, const std::string&) {
    c.reply("150 Sending");
    if (!c.acceptData()) return false;
    c.sendData(std::string(1000, 'p'));
    c.closeData();
    c.reply("426 Connection closed; transfer aborted");
    return true;
  });
  ASSERT_EQ(0u, mount('S', urlOf("ftp://", "me:secret@127.0.0.1", server.port()))) << wideToUtf8(message);
  Text target = hostToDrivePath(tree / "photo.jpg");
  EXPECT_FALSE(qioCopyFileW(u"S:\\photo.jpg", target.c_str(), TRUE));
  std::vector<std::string> left;
  // The tree starts empty and a plain site saves no certificate, so whatever is found here was
  // left by the copy.
  for (const auto& e : std::filesystem::directory_iterator(tree.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{}, left) << "neither the target nor a temporary file";
}

// The names in a host folder.
std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string bytePattern(size_t size) {
  std::string data(size, 0);
  // i * 7 alone repeats every 256 bytes, so a lost or doubled block would go unseen. i / 4096
  // shifts each block by one: byte 0 is 0 and byte 4096 is 1.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  return data;
}

// A transfer the server cuts short (and calls complete), aborts with 426, resets or lets stall,
// each way, plain and over TLS, into a folder without the file and over an old one: the copy
// fails with a reason for the error box, and the target's name holds nothing new: no file where
// there was none, the old file where there was one, and no temporary file beside it.
TEST_F(FtpDrive, ATransferCutShortFailsAndLeavesNothingNewUnderTheTargetsName) {
  using Fault = ScriptServer::Fault;
  // A stalled transfer ends only by a timeout and eight of the runs below stall, so the second
  // limit is cut from the fixture's 5000.
  ftpSetTimeoutsForTesting(3000, 1000);
  trustTestCa();
  const std::string down = bytePattern(1048576), up = bytePattern(8 << 20);
  const std::string broke = "The data connection broke off";
  const std::string aborted = "426 Connection closed; transfer aborted";
  // A short download is found out by the size in the listing, a short upload by the size the
  // server holds afterwards. An aborted upload reports the broken connection and not the 426
  // reply, unlike an aborted download.
  struct Case {
    Fault fault;
    bool upload;
    std::string reason;
  } cases[] = {
      {Fault::Short, false, "The transfer ended after 300000 of 1048576 bytes"},
      {Fault::Abort, false, aborted},
      {Fault::Reset, false, broke},
      {Fault::Stall, false, broke},
      {Fault::Short, true, "The server holds 300000 of the 8388608 bytes sent"},
      {Fault::Abort, true, broke},
      {Fault::Reset, true, broke},
      {Fault::Stall, true, broke},
  };
  // The downloads get a folder of their own, so that its listing shows only the target and
  // leftovers, never the upload's source.
  const Text local = hostToDrivePath(tree / "got"), source = hostToDrivePath(tree / "big.bin");
  std::filesystem::create_directory(tree / "got");
  testing_fs::writeFile(tree / "big.bin", up);
  // One server and one mount serve all sixteen failing copies of a round, so the session must also
  // recover after each fault.
  for (bool tls : {false, true}) {
    ScriptServer server(tls ? &testCerts().valid : nullptr);
    server.faultAfter = 300000;
    ASSERT_EQ(0u, mount('S', urlOf(tls ? "ftps://" : "ftp://", "me:secret@127.0.0.1", server.port())))
        << wideToUtf8(message);
    for (const Case& c : cases)
      for (bool over : {false, true}) {
        SCOPED_TRACE(std::string(tls ? "TLS " : "plain ") + (c.upload ? "upload " : "download ") +
                     std::to_string(int(c.fault)) + (over ? " over an old file" : ""));
        // The fault stays off while the server's files and listing are reset, and is armed again
        // just before the copy.
        server.fault = Fault::None;
        server.files.clear();
        server.listing.clear();
        std::filesystem::remove(tree / "got/big.bin");
        if (c.upload && over) {
          server.files["/big.bin"] = "old";
          server.listing = "type=file;size=3; big.bin\r\n";
        }
        if (!c.upload) {
          server.files["/big.bin"] = down;
          server.listing = "type=file;size=1048576; big.bin\r\n";
          if (over) testing_fs::writeFile(tree / "got/big.bin", "old");
        }
        // The server's files were changed without the drive's knowledge, so a listing kept from
        // the previous run would give wrong sizes.
        rdrvDropListing(gRemoteDrives['S' - 'A'], u"/");
        server.fault = c.fault;
        BOOL ok = c.upload ? qioCopyFileW(source.c_str(), u"S:\\big.bin", FALSE)
                           : qioCopyFileW(u"S:\\big.bin", (local + u"\\big.bin").c_str(), FALSE);
        // Read straight after the copy, before another call can change it. 59 is
        // ERROR_UNEXP_NET_ERR.
        DWORD error = GetLastError();
        server.fault = Fault::None;
        EXPECT_FALSE(ok);
        EXPECT_EQ(59u, error);
        EXPECT_EQ(c.reason, std::string(rdrvMessageText()));
        if (c.upload) {
          std::vector<std::string> names;
          for (const auto& [name, bytes] : server.files) names.push_back(name);
          EXPECT_EQ(over ? std::vector<std::string>{"/big.bin"} : std::vector<std::string>{}, names);
          if (over) {
            // Compared inside EXPECT_TRUE so that a failure prints a size and not megabytes of
            // data. The names were collected first, because operator[] adds an entry that is
            // missing.
            EXPECT_TRUE(server.files["/big.bin"] == "old") << server.files["/big.bin"].size() << " bytes";
          }
        } else {
          EXPECT_EQ(over ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{}, folderNames(tree / "got"));
          if (over) {
            EXPECT_TRUE(testing_fs::readFile(tree / "got/big.bin") == "old")
                << testing_fs::readFile(tree / "got/big.bin").size() << " bytes";
          }
        }
      }
    // A copy that fails before anything goes over keeps no reason of the transfer before it.
    ASSERT_STRNE("", rdrvMessageText());
    // The target's folder does not exist, so the copy fails on the local side. The reason left by
    // the last fault must then be gone, or the error box would blame the network.
    EXPECT_FALSE(qioCopyFileW(u"S:\\big.bin", hostToDrivePath(tree / "missing/big.bin").c_str(), FALSE));
    EXPECT_STREQ("", rdrvMessageText());
    // The same site takes a whole file each way afterwards.
    server.files["/big.bin"] = down;
    server.listing = "type=file;size=1048576; big.bin\r\n";
    rdrvDropListing(gRemoteDrives['S' - 'A'], u"/");
    ASSERT_TRUE(qioCopyFileW(u"S:\\big.bin", (local + u"\\big.bin").c_str(), FALSE)) << rdrvMessageText();
    EXPECT_TRUE(down == testing_fs::readFile(tree / "got/big.bin"));
    ASSERT_TRUE(qioCopyFileW(source.c_str(), u"S:\\up.bin", FALSE)) << rdrvMessageText();
    EXPECT_TRUE(up == server.files["/up.bin"]);
    rdrvUnmount('S');
  }
}

// A site that went away after it was logged: the listing that cannot reconnect fails, and the
// session's own reason is what the error box adds to the drive's error.
TEST_F(FtpDrive, AListingThatCannotReachTheSiteKeepsTheReasonForTheErrorBox) {
  // Held by pointer so that the server can be ended in the middle of the test. The port is read
  // beforehand, as the expected message needs it afterwards.
  auto server = std::make_unique<PlainFtpd>();
  ASSERT_TRUE(server->running()) << "scripts/deps.sh installs python3-pyftpdlib";
  std::filesystem::create_directories(server->root() + "/pub");
  const int port = server->port();
  ASSERT_EQ(0u, mount('R', urlOf("ftp://", "anonymous@127.0.0.1", port, "/pub/"))) << wideToUtf8(message);
  server.reset();
  // Without this the listing could be answered from what the drive already holds, and the lost
  // site would not be noticed.
  rdrvDropListing(gRemoteDrives['R' - 'A'], u"/");

  WIN32_FIND_DATAW fd;
  EXPECT_EQ(INVALID_HANDLE_VALUE, qioFindFirstFileW(u"R:\\*", &fd));
  // A hook that is not set gives null as well, and the ASSERT stops the test before a string is
  // built from it.
  const char* reason = gRemoteDriveHooks.message ? gRemoteDriveHooks.message(u'R') : nullptr;
  ASSERT_NE(nullptr, reason) << "the error box has no reason to show";
  EXPECT_EQ("Could not connect to 127.0.0.1:" + std::to_string(port) + " - refused", std::string(reason));
}

}  // namespace
