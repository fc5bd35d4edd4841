// The FTP client against the scripted server (plain and TLS) on loopback.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "common/temptree.h"
#include "fs/ftpparse.h"
#include "fs/ftpsession.h"
#include "fs/pathsvc.h"
#include "fs/remote.h"
#include "ftpfixtures.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

using namespace testing_ftp;

namespace {

// Drives the FTP client against a server whose greeting, feature list and verb handlers the test
// scripts, then checks the returned Windows error code, the last message, the session's flags, and
// the commands and files the server recorded. Whatever should affect the login has to be scripted
// before login() runs; handlers set later act on the next command. A failed login keeps its
// session, so message() and fConnected can still be read afterwards. The certificate test at the
// end stands outside the fixture and makes its own servers and sessions, sharing with the fixture
// just the time-out setting, which belongs to no session.
class FtpClient : public ::testing::Test {
 protected:
  void SetUp() override { ftpSetTimeoutsForTesting(2000, 2000); }
  // Runs before the members are destroyed, so the session says goodbye while its server is still
  // there. The zeros keep the shortened time-outs from carrying over into the next test.
  void TearDown() override {
    ftpQuit(session);
    ftpSetTimeoutsForTesting(0, 0);
  }
  // Replaces the session, so pointers into the old one are dead after this call. The first call
  // hands the initial null session to ftpQuit and relies on it being accepted. Mode 1 goes on in
  // plain text when AUTH TLS is refused, while mode 2 fails instead; the TLS tests use mode 3.
  DWORD login(DWORD mode = 1, const char16_t* password = u"secret") {
    ftpQuit(session);
    session = newSession(server.port(), mode, u"user", password);
    return ftpConnect(session);
  }
  std::string message() { return ftpLastMessage(session); }
  // With create set, the file starts out empty even if it existed; without it, the file has to
  // exist already, so an upload test needs an earlier download or write to supply it. The share
  // mode is 0, hence the tests close one handle before opening the same file again.
  HANDLE open(const std::string& name, bool create) {
    std::u16string path = hostToDrivePath(tree.path() + "/" + name);
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                       0, nullptr);
  }
  // A file that cannot be opened yields an empty string rather than an error, so this proves
  // something only when compared with non-empty contents.
  std::string readLocal(const std::string& name) {
    std::ifstream f(tree.path() + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  testing_fs::TempTree tree;
  ScriptServer server;
  FTPSESSION* session = nullptr;
};

TEST_F(FtpClient, LoginOutcomes) {
  EXPECT_EQ(1326u, login(1, u"wrong"));
  EXPECT_EQ("Login incorrect", message());
  EXPECT_EQ(0, session->fConnected);

  // 230 in answer to USER means the login is already complete, so the client has to skip PASS
  // instead of waiting to be asked.
  server.setVerb("USER", [](ScriptConn& c, const std::string&) {
    c.reply("230 No password needed");
    return true;
  });
  // The command log also holds the PASS of the refused login above. Searching from this offset
  // looks at the new login alone.
  size_t before = server.commands().size();
  ASSERT_EQ(0u, login(1, u"unused"));
  EXPECT_EQ(std::string::npos, server.commands().find("PASS", before)) << "PASS is sent only when asked for";
  EXPECT_EQ(1, session->fMlst);
  EXPECT_EQ(1, session->fMfmt);
  EXPECT_EQ(u"FTP", std::u16string(ftpFsName(session))) << "AUTH TLS refused: ftp:// goes on in plain text";
  server.setVerb("USER", nullptr);

  // The same refusal of AUTH TLS that mode 1 tolerated is final here: 50 is ERROR_NOT_SUPPORTED.
  EXPECT_EQ(50u, login(2));
  EXPECT_EQ("The server does not offer FTPS (AUTH TLS)", message());

  // A 421 greeting counts as a lost connection (64), whereas a 530 greeting counts as a refused
  // logon (1326). The step table in the next test shows that 421 in answer to USER gives 1326
  // instead.
  server.greeting = "421 Too many users";
  EXPECT_EQ(64u, login(1));
  server.greeting = "530-Not here\r\n530 Go away";
  EXPECT_EQ(1326u, login(1));
  // A reply of several lines keeps its codes and has CR LF turned into LF, while a single-line
  // reply, as in "Login incorrect" above, is shown without its code.
  EXPECT_EQ("530-Not here\n530 Go away", message());
  // 120 is a preliminary reply, so the client must read on to the 220 before it sends USER. Taking
  // the 120 as the answer would leave each later reply one command behind.
  server.greeting = "120 Wait\r\n220 Now";
  EXPECT_EQ(0u, login(1));

  // Expects nothing to listen on port 1, so the connection is refused at once and the test need
  // not wait for a time-out.
  FTPSESSION* closed = newSession(1, 1);
  EXPECT_EQ(1231u, ftpConnect(closed));
  EXPECT_EQ("Could not connect to 127.0.0.1:1 - refused", std::string(ftpLastMessage(closed)));
  ftpQuit(closed);
}

TEST_F(FtpClient, EachLoginStepThatFailsGivesItsError) {
  // An error of 0 means the login carries on despite the reply. FEAT, OPTS and PWD may be refused,
  // since the client can work without what they offer; a connection that ends at one of the tested
  // steps is 64, and a refusal of USER or PASS is 1326.
  struct Step {
    const char* verb;
    const char* reply;  // null: the connection ends without a reply
    DWORD error;
  } steps[] = {
      {"USER", "530 Not you", 1326},
      {"USER", "421 Closing", 1326},
      {"USER", nullptr, 64},
      {"PASS", nullptr, 64},
      {"PASS", "332 Need account", 1326},
      {"FEAT", "500 What?", 0},
      {"OPTS", "501 No", 0},
      {"TYPE", nullptr, 64},
      {"PWD", "550 No folder", 0},
      {"PWD", nullptr, 64},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.verb) + " " + (step.reply ? step.reply : "(drop)"));
    server.clearVerbs();
    // The handler copies this pointer, which stays valid because it points to a string literal.
    // Null makes the handler return false, which ends the connection without a reply.
    const char* reply = step.reply;
    server.setVerb(step.verb, [reply](ScriptConn& c, const std::string&) {
      if (!reply) return false;
      c.reply(reply);
      return true;
    });
    EXPECT_EQ(step.error, login());
    EXPECT_EQ(step.error == 0 ? 1 : 0, session->fConnected);
    if (std::string(step.verb) == "FEAT") {
      EXPECT_EQ(0, session->fMlst) << "FEAT refused: no MLSD";
    }
  }

  server.clearVerbs();
  server.greeting = "220 cut mid-li";
  server.setVerb("USER", [](ScriptConn&, const std::string&) { return false; });
  EXPECT_EQ(64u, login());
}

TEST_F(FtpClient, LongRepliesAndLongListingsStayWithinTheirBounds) {
  ASSERT_EQ(0u, login());
  server.setVerb("DELE", [](ScriptConn& c, const std::string&) {
    c.reply("550 " + std::string(5000, 'x') + " not found");
    return true;
  });
  // The text after the code is 5010 characters long. The stored message is cut at 1023, yet the
  // rest of the line still has to be read from the connection; otherwise it would be taken for the
  // reply to the next command.
  EXPECT_EQ(2u, ftpDeleteFile(session, u"/x"));
  EXPECT_EQ(1023u, strlen(ftpLastMessage(session)));
  EXPECT_EQ(1, session->fConnected);

  std::string listing;
  // The size equals the index, so checking the last entry shows that name and size stayed paired
  // and no line was lost or split across reads. The listing comes to more than 3 MB, far beyond
  // one network read.
  for (int i = 0; i < 100000; ++i) listing += "type=file;size=" + std::to_string(i) + "; file " + std::to_string(i) + "\r\n";
  server.listing = listing;
  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  ASSERT_EQ(0u, ftpListFolder(session, u"/big", &entries, &count));
  ASSERT_EQ(100000u, count);
  EXPECT_EQ(u"file 99999", std::u16string(entries[99999].pszName));
  EXPECT_EQ(99999u, entries[99999].qwSize);
  ftpFreeListing(entries, count);
}

TEST_F(FtpClient, TheServersFolderComesFromPwdOnce) {
  server.setVerb("PWD", [](ScriptConn& c, const std::string&) {
    // Inside the quoted path a doubled quote stands for one quote. Of the three quotes at the end,
    // the first two give the literal one after b and the third closes the path, leaving /srv/a
    // "b".
    c.reply("257 \"/srv/a \"\"b\"\"\" is current");
    return true;
  });
  ASSERT_EQ(0u, login());
  EXPECT_EQ(u"/srv/a \uF022b\uF022", std::u16string(session->wszFolder)) << "'\"' takes its alias, as in names";
  server.setVerb("PWD", [](ScriptConn& c, const std::string&) {
    // Without a quoted path there is nothing to take the folder from, so the login still succeeds
    // and the folder falls back to "/".
    c.reply("257 C:\\odd syntax");
    return true;
  });
  ASSERT_EQ(0u, login());
  EXPECT_EQ(u"/", std::u16string(session->wszFolder));
}

TEST_F(FtpClient, RepliesMapToWindowsCodes) {
  // The code alone does not decide. For 550 the text chooses between 5, 2, 145 and 183, and
  // unknown wording falls back to 2. For 553 a permission text gives 5 rather than the 123 of a
  // bad name.
  struct {
    const char* reply;
    DWORD error;
  } cases[] = {
      {"550 Permission denied", 5}, {"550 No such file or directory", 2}, {"550 Folder not empty", 145},
      {"550 File exists", 183},     {"550 Something else", 2},           {"553 Bad name", 123},
      {"553 Permission denied", 5}, {"450 Busy", 32},                    {"452 Full", 112},
      {"552 Quota", 112},           {"502 No", 50},                      {"530 Not logged in", 1326},
  };
  ASSERT_EQ(0u, login());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    std::string reply = c.reply;
    server.setVerb("DELE", [reply](ScriptConn& conn, const std::string&) {
      conn.reply(reply);
      return true;
    });
    EXPECT_EQ(c.error, ftpDeleteFile(session, u"/x"));
  }
  // The one connection has served the login and the twelve refused deletions. A retry after a
  // refusal would have raised the count.
  EXPECT_EQ(1, server.connections.load()) << "replies that arrive are never retried";
}

TEST_F(FtpClient, ABrokenExchangeReconnectsOnceAndA421DropsWithoutRetry) {
  ASSERT_EQ(0u, login());
  server.files["/a"] = "x";
  int drops = 1;
  // The counter is captured by reference so that the test can arm it again. With 1, the first DELE
  // loses the connection and the resent one gets 250; with 2, the resent one is lost as well.
  server.setVerb("DELE", [&drops](ScriptConn& c, const std::string& arg) {
    if (drops-- > 0) return false;
    c.reply("250 Deleted " + arg);
    return true;
  });
  EXPECT_EQ(0u, ftpDeleteFile(session, u"/a"));
  EXPECT_EQ(2, server.connections.load()) << "one silent reconnection";

  drops = 2;
  EXPECT_EQ(64u, ftpDeleteFile(session, u"/a")) << "a second breakdown is final";
  EXPECT_EQ(3, server.connections.load());
  EXPECT_EQ(0, session->fConnected);

  server.setVerb("DELE", [](ScriptConn& c, const std::string&) {
    c.reply("421 Timeout");
    return false;
  });
  // The session was left unconnected, so this call logs in first, which is connection 4. The 421
  // then ends the call without a second attempt; a retry would have made the count 5.
  EXPECT_EQ(64u, ftpDeleteFile(session, u"/a"));
  EXPECT_EQ(4, server.connections.load());
  EXPECT_EQ(0, session->fConnected);
  server.setVerb("DELE", nullptr);
  EXPECT_EQ(2u, ftpDeleteFile(session, u"/gone")) << "the next operation logs in again";
  EXPECT_EQ(5, server.connections.load());
}

TEST_F(FtpClient, ArgumentsThatWouldSplitTheLineOrOverflowItAreRefusedBeforeSending) {
  ASSERT_EQ(0u, login());
  // A CR LF inside the name would end the command early and make the server read the rest as a
  // second DELE. The name is refused with 123 (ERROR_INVALID_NAME) before a byte is sent, and the
  // connection stays usable.
  EXPECT_EQ(123u, ftpDeleteFile(session, u"/a\r\nDELE /b"));
  EXPECT_EQ(123u, ftpCreateFolder(session, u"/a\nb"));
  std::u16string longName = u"/" + std::u16string(5000, u'n');
  // 206 is ERROR_FILENAME_EXCED_RANGE. Cutting the name to fit instead could delete some other
  // file.
  EXPECT_EQ(206u, ftpDeleteFile(session, longName.c_str()));
  // The log is copied here because the deletions further down do send DELE.
  std::string sent = server.commands();
  EXPECT_EQ(std::string::npos, sent.find("DELE")) << sent;
  EXPECT_EQ(std::string::npos, sent.find("MKD"));
  EXPECT_EQ(1, session->fConnected);

  // Aliases and escaped bytes go back to the server as the bytes they stand for.
  server.files["/a:b"] = "";
  server.files["/caf\xe9"] = "";
  EXPECT_EQ(0u, ftpDeleteFile(session, u"/a\uF03Ab"));
  EXPECT_EQ(0u, ftpDeleteFile(session, u"/caf\xDCE9"));
}

TEST_F(FtpClient, ListingsInEachFormWithLinksResolvedAndHostileNamesDropped) {
  server.feat = "211-Features:\r\n SIZE\r\n211 End";
  // Of the six named files five remain: the "total" line is no entry, and ../escape is dropped
  // because its name holds a path separator for the server. The backslash in a\b is an ordinary
  // character there, so that name is kept with the alias U+F05C. The last line is in DOS form, so
  // the form is recognised line by line.
  server.listing =
      "total 4\r\n"
      "drwxr-xr-x 2 u g 4096 Jan 15 2019 folder\r\n"
      "lrwxrwxrwx 1 u g 6 Jan 15 2019 tofolder -> folder\r\n"
      "lrwxrwxrwx 1 u g 6 Jan 15 2019 tofile -> x.txt\r\n"
      "-rw-r--r-- 1 u g 3 Jan 15 2019 ../escape\r\n"
      "-rw-r--r-- 1 u g 3 Jan 15 2019 a\\b\r\n"
      "01-15-19 10:30PM 77 dos.txt\r\n";
  // A LIST line does not say whether a link leads to a folder, so the client tries CWD on it.
  // Acceptance makes tofolder a directory (16); the 550 makes tofile a plain file (32).
  server.setVerb("CWD", [](ScriptConn& c, const std::string& arg) {
    c.reply(arg.find("tofile") != std::string::npos ? "550 Not a folder" : "250 OK");
    return true;
  });
  ASSERT_EQ(0u, login());
  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  ASSERT_EQ(0u, ftpListFolder(session, u"/pub", &entries, &count));
  ASSERT_EQ(5u, count);
  struct {
    const char16_t* name;
    DWORD attributes;
  } want[] = {{u"folder", 16}, {u"tofolder", 16}, {u"tofile", 32}, {u"a\uF05Cb", 32}, {u"dos.txt", 32}};
  for (DWORD i = 0; i < count; ++i) {
    EXPECT_EQ(std::u16string(want[i].name), std::u16string(entries[i].pszName));
    EXPECT_EQ(want[i].attributes, entries[i].dwAttributes);
  }
  EXPECT_NE(std::string::npos, server.commands().find("CWD /pub/tofolder"));
  ftpFreeListing(entries, count);

  // MLST announced, MLSD refused: LIST at once and from then on.
  server.feat = "211-Features:\r\n MLST type*;\r\n211 End";
  server.setVerb("MLSD", [](ScriptConn& c, const std::string&) {
    c.closeData();
    c.reply("501 No MLSD here");
    return true;
  });
  ASSERT_EQ(0u, login());
  ASSERT_EQ(0u, ftpListFolder(session, u"/pub", &entries, &count));
  EXPECT_EQ(5u, count);
  ftpFreeListing(entries, count);
  // The flag was set by the FEAT reply at login and cleared by the 501, so later listings in this
  // session do not try MLSD again.
  EXPECT_EQ(0, session->fMlst);

  // An empty folder; a refused folder.
  server.listing.clear();
  ASSERT_EQ(0u, ftpListFolder(session, u"/empty", &entries, &count));
  // An empty folder is a success with a null array and a count of 0. Callers must judge failure by
  // the error code and not by the pointer.
  EXPECT_EQ(nullptr, entries);
  EXPECT_EQ(0u, count);
  // The scripted listing is still empty, the same data that has just meant success. The refused
  // CWD is what turns it into error 2.
  server.setVerb("CWD", [](ScriptConn& c, const std::string&) {
    c.reply("550 No such folder");
    return true;
  });
  EXPECT_EQ(2u, ftpListFolder(session, u"/missing", &entries, &count));
}

TEST_F(FtpClient, PassiveRepliesOnlyGiveAPortOnTheControlPeer) {
  server.listing = "type=file;size=1; one\r\n";
  server.setVerb("EPSV", [](ScriptConn& c, const std::string&) {
    c.reply("500 EPSV not understood");
    return true;
  });
  ASSERT_EQ(0u, login());
  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  ASSERT_EQ(0u, ftpListFolder(session, u"/", &entries, &count)) << "PASV naming 10.9.8.7 still reaches 127.0.0.1";
  ftpFreeListing(entries, count);
  // The refusal is remembered in the session, so the second listing goes straight to PASV.
  EXPECT_EQ(1, session->fNoEpsv);
  ASSERT_EQ(0u, ftpListFolder(session, u"/", &entries, &count));
  ftpFreeListing(entries, count);
  std::string sent = server.commands();
  EXPECT_EQ(sent.find("EPSV"), sent.rfind("EPSV")) << "EPSV is asked once per session";

  // The port is the fifth number times 256 plus the sixth. The first text has no numbers, the
  // second gives port 0, and in the third 256 does not fit a byte. They end as 13
  // (ERROR_INVALID_DATA) without a connection being tried.
  for (const char* garbage : {"227 Entering Passive Mode (no numbers)", "227 (1,2,3,4,0,0)", "227 (1,2,3,4,256,0)"}) {
    SCOPED_TRACE(garbage);
    std::string reply = garbage;
    server.setVerb("PASV", [reply](ScriptConn& c, const std::string&) {
      c.reply(reply);
      return true;
    });
    EXPECT_EQ(13u, ftpListFolder(session, u"/", &entries, &count));
  }
  server.setVerb("PASV", [](ScriptConn& c, const std::string&) {
    // Well formed this time: 0 * 256 + 1 is port 1, where nothing is expected to listen. The error
    // therefore comes from connecting, and the message tells the data connection from the control
    // connection.
    c.reply("227 (127,0,0,1,0,1)");
    return true;
  });
  EXPECT_EQ(1231u, ftpListFolder(session, u"/", &entries, &count));
  EXPECT_EQ("Could not open the data connection", message());
}

int countCalls(void* pv, LONGLONG, LONGLONG) {
  ++*static_cast<int*>(pv);
  return 1;
}
// A progress routine that returns 0 asks for the transfer to stop, which the callers see as 1235
// (ERROR_REQUEST_ABORTED); a non-zero result lets it go on.
int stopAtOnce(void*, LONGLONG, LONGLONG) { return 0; }

TEST_F(FtpClient, TransfersBothWaysAndTheUploadTakesItsNameOnlyWhenComplete) {
  std::string big(300000, 0);
  // i * 7 alone would repeat after 256 bytes. The i / 1000 term shifts the pattern every 1000
  // bytes, so a block that is lost, doubled or misplaced shows up in the comparison: byte 0 is 0,
  // byte 256 is 0 again, but byte 1024 is 1.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  server.files["/in/big.bin"] = big;
  ASSERT_EQ(0u, login());
  HANDLE h = open("big.bin", true);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  int calls = 0;
  ASSERT_EQ(0u, ftpRetrieve(session, u"/in/big.bin", h, static_cast<LONGLONG>(big.size()), countCalls, &calls));
  (void)CloseHandle(h);
  EXPECT_EQ(big, readLocal("big.bin"));
  // In blocks of 64 KiB, 300000 bytes take five rounds (4.6 rounded up), so progress has to be
  // reported during the transfer and not just at its end.
  EXPECT_GE(calls, 5);

  h = open("big.bin", false);
  ASSERT_EQ(0u, ftpStore(session, u"/out/copy.bin", h, static_cast<LONGLONG>(big.size()), nullptr, nullptr));
  (void)CloseHandle(h);
  EXPECT_EQ(big, server.files["/out/copy.bin"]);
  EXPECT_EQ(2u, server.files.size()) << "no temporary file is left";
  std::string sent = server.commands();
  // The data goes to a hidden name in the same folder, made unique by the process id, and RNTO
  // then gives it the real name. A broken upload thus never stands under the name the user asked
  // for.
  EXPECT_NE(std::string::npos, sent.find("STOR /out/.copy.bin.qdr-" + std::to_string(getpid())));
  EXPECT_NE(std::string::npos, sent.find("RNTO /out/copy.bin"));

  // A server that refuses the temporary name gets the plain STOR.
  server.setVerb("STOR", [this](ScriptConn& c, const std::string& arg) {
    if (arg.find(".qdr-") != std::string::npos) {
      c.closeData();
      c.reply("553 Could not create file");
      return true;
    }
    c.reply("150 Ready");
    if (!c.acceptData()) return false;
    server.files[arg] = c.receiveData();
    c.closeData();
    c.reply("226 Stored");
    return true;
  });
  h = open("big.bin", false);
  // The size passed is 0 although the file has 300000 bytes, and the whole file still arrives. The
  // argument does not limit what is sent.
  ASSERT_EQ(0u, ftpStore(session, u"/out/plain.bin", h, 0, nullptr, nullptr));
  (void)CloseHandle(h);
  EXPECT_EQ(big, server.files["/out/plain.bin"]);
  server.setVerb("STOR", nullptr);

  // An empty file.
  h = open("empty", true);
  ASSERT_EQ(0u, ftpStore(session, u"/out/empty", h, 0, nullptr, nullptr));
  (void)CloseHandle(h);
  EXPECT_EQ(1u, server.files.count("/out/empty"));
  EXPECT_EQ("", server.files["/out/empty"]);

  // A stop from the progress routine drops the control connection and leaves no temporary file.
  h = open("big.bin", false);
  EXPECT_EQ(1235u, ftpStore(session, u"/out/stopped.bin", h, 0, stopAtOnce, nullptr));
  (void)CloseHandle(h);
  EXPECT_EQ(0u, server.files.count("/out/stopped.bin"));
  for (const auto& [name, bytes] : server.files) EXPECT_EQ(std::string::npos, name.find(".qdr-")) << name;
  h = open("again.bin", true);
  EXPECT_EQ(1235u, ftpRetrieve(session, u"/in/big.bin", h, 0, stopAtOnce, nullptr));
  (void)CloseHandle(h);
  // After a stop the rest of the data and its final reply are still on their way, so the
  // connection is given up rather than reused. The next call logs in again and can report the
  // missing file as 2.
  EXPECT_EQ(0, session->fConnected);
  h = open("none", true);
  EXPECT_EQ(2u, ftpRetrieve(session, u"/in/none", h, 0, nullptr, nullptr));
  (void)CloseHandle(h);
}

// An upload the user stops while the server has gone silent (it answers no new connection): the
// removal of the temporary file gives up at its time-out, and since no error box follows a stop,
// the file left on the server is told through the message hook.
TEST_F(FtpClient, AStoppedUploadTellsTheTemporaryFileItCouldNotRemove) {
  std::promise<void> release;
  // The handler needs its own copy of the future, and a plain std::future cannot be copied.
  std::shared_future<void> released = release.get_future().share();
  server.setVerb("STOR", [this, released](ScriptConn& c, const std::string& arg) {
    c.reply("150 Ready");
    if (!c.acceptData()) return false;
    server.files[arg] = c.receiveData();
    released.wait();  // the server goes silent: no reply, no new connection taken
    return false;
  });
  // Static because the hook is a plain function pointer, so its lambda cannot capture a local.
  // Cleared so that a repeated run in the same process starts empty.
  static std::vector<std::u16string> told;
  told.clear();
  // The hooks are global to the process. The whole set is saved here and put back after the
  // upload, so that other tests do not call this lambda.
  const FILEUPHOOKS installed = gFileUpHooks;
  gFileUpHooks.remoteNotify = [](const WCHAR* text) {
    told.push_back(text);
    return 0;
  };
  ASSERT_EQ(0u, login());
  std::ofstream(tree.path() + "/up.bin", std::ios::binary) << std::string(200000, 'u');
  HANDLE h = open("up.bin", false);
  EXPECT_EQ(1235u, ftpStore(session, u"/up.bin", h, 200000, stopAtOnce, nullptr));
  (void)CloseHandle(h);
  gFileUpHooks = installed;
  std::string temp = "/.up.bin.qdr-" + std::to_string(getpid());
  EXPECT_EQ(std::vector<std::u16string>{u"The temporary file \"" + utf8ToWide(temp) + u"\" is left on the server"},
            told);
  // Lets the waiting handler return, so that the server is not stuck in it when the fixture is
  // taken down.
  release.set_value();
}

TEST_F(FtpClient, ADropMidTransferFailsAndTheNextCallReconnects) {
  server.setVerb("RETR", [](ScriptConn& c, const std::string&) {
    c.reply("150 Sending");
    if (!c.acceptData()) return false;
    c.sendData(std::string(1000, 'x'));
    c.resetData();
    return false;
  });
  ASSERT_EQ(0u, login());
  HANDLE h = open("part", true);
  EXPECT_EQ(59u, ftpRetrieve(session, u"/f", h, 0, nullptr, nullptr));
  (void)CloseHandle(h);
  EXPECT_EQ("The data connection broke off", message());
  EXPECT_EQ(0, session->fConnected);
  EXPECT_EQ(0u, ftpCreateFolder(session, u"/new"));
  // Just the login and the folder creation connected. The broken download was not retried by
  // itself, unlike the DELE whose connection ended without a reply.
  EXPECT_EQ(2, server.connections.load());
}

// A transfer the server calls complete is held against the file's size: the size asked for, and
// where that differs, what SIZE (or, from a server without SIZE, MLST, or from one that announced
// no MLST, the folder's listing) says now. A server that says nothing about sizes is taken at its
// word.
TEST_F(FtpClient, ATransferIsWholeOnlyWhenItsLengthIsTheFilesSize) {
  const char* refuse = "502 Not implemented";
  struct Case {
    bool upload;
    LONGLONG asked;    // the size asked for (a download), -1 none
    const char* size;  // the SIZE answer; null: the file's real size
    const char* mlst;  // the MLST answer; null: the default (the real size)
    DWORD error;
    const char* message;
    // The LIST line of every file of a server that announced no MLST (NAME, SIZE: the file's);
    // null: a server that announced MLST.
    const char* listing = nullptr;
  } cases[] = {
      {false, 7, refuse, refuse, 0, nullptr},  // the size asked for: nothing more is asked
      {false, 5, nullptr, nullptr, 0, nullptr},  // an older listing: SIZE tells the size now
      {false, 5, refuse, nullptr, 0, nullptr},   // no SIZE: MLST tells it
      {false, -1, "550 No", refuse, 0, nullptr},  // nothing to hold it against
      {false, 9, "213 9", nullptr, 59, "The transfer ended after 7 of 9 bytes"},
      {false, 9, refuse, refuse, 59, "The transfer ended after 7 of 9 bytes"},  // the size asked for stands
      {false, 5, "213 5", nullptr, 59, "The transfer brought 7 bytes of a file of 5 bytes"},
      {false, 5, "213 five", refuse, 59, "The transfer brought 7 bytes of a file of 5 bytes"},  // no size in it
      {true, -1, nullptr, nullptr, 0, nullptr},
      {true, -1, refuse, nullptr, 0, nullptr},
      {true, -1, refuse, refuse, 0, nullptr},
      {true, -1, "213 3", nullptr, 59, "The server holds 3 of the 7 bytes sent"},
      {true, -1, refuse, "250-Facts\r\n type=file;size=4; /f\r\n250 End", 59, "The server holds 4 of the 7 bytes sent"},
      {false, 9, refuse, refuse, 0, nullptr, "-rw-r--r-- 1 u g SIZE Jan 15 2019 NAME"},  // the listing now
      {false, 9, refuse, refuse, 59, "The transfer ended after 7 of 9 bytes", ""},  // not listed: asked stands
      {false, 5, refuse, refuse, 59, "The transfer ended after 7 of 9 bytes", "-rw-r--r-- 1 u g 9 Jan 15 2019 NAME"},
      {false, 11, refuse, refuse, 0, nullptr, "lrwxrwxrwx 1 u g 11 Jan 15 2019 NAME -> /x"},  // a link's own size
      {false, 9, refuse, refuse, 59, "The transfer ended after 7 of 9 bytes", "drwxr-xr-x 1 u g 9 Jan 15 2019 NAME"},
      {true, -1, refuse, refuse, 0, nullptr, "-rw-r--r-- 1 u g SIZE Jan 15 2019 NAME"},
      {true, -1, refuse, refuse, 59, "The server holds 3 of the 7 bytes sent", "-rw-r--r-- 1 u g 3 Jan 15 2019 NAME"},
      {true, -1, refuse, refuse, 0, nullptr, ""},
  };
  ASSERT_EQ(0u, login());
  testing_fs::writeFile(tree / "seven", "content");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.upload ? "upload " : "download ") + std::to_string(c.asked) + " " +
                 (c.size ? c.size : "(size)") + " " + (c.mlst ? c.mlst : "(mlst)") + " " + (c.listing ? c.listing : "(mlst announced)"));
    server.files.clear();
    server.files["/f"] = "content";
    for (const auto& [verb, answer] : {std::pair{"SIZE", c.size}, std::pair{"MLST", c.mlst}}) {
      // Null puts the server's own handler back, undoing what the previous case installed.
      if (!answer) {
        server.setVerb(verb, nullptr);
        continue;
      }
      std::string text = answer;
      server.setVerb(verb, [text](ScriptConn& conn, const std::string&) {
        conn.reply(text);
        return true;
      });
    }
    // Set by hand in place of a new login with another FEAT reply. The flag decides whether the
    // client may turn to MLST or has to read the folder's listing.
    session->fMlst = c.listing ? 0 : 1;
    server.setVerb("LIST", nullptr);
    if (c.listing) {
      std::string line = c.listing;
      server.setVerb("LIST", [this, line](ScriptConn& conn, const std::string&) {
        std::string text;
        for (const auto& [path, bytes] : server.files) {
          // The case's line is a template, filled in when LIST arrives so that it shows the files
          // as they are then. For /f it gives "-rw-r--r-- 1 u g 7 Jan 15 2019 f". A non-empty line
          // must contain NAME, while SIZE may be replaced by a fixed number; an empty line makes
          // an empty listing.
          std::string entry = line;
          if (size_t at = entry.find("SIZE"); at != std::string::npos) entry.replace(at, 4, std::to_string(bytes.size()));
          if (!line.empty()) text += entry.replace(entry.find("NAME"), 4, path.substr(1)) + "\r\n";
        }
        conn.reply("150 Here it comes");
        if (!conn.acceptData()) return false;
        conn.sendData(text);
        conn.closeData();
        conn.reply("226 Done");
        return true;
      });
    }
    size_t before = server.commands().size();
    HANDLE h = open(c.upload ? "seven" : "got", !c.upload);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD e = c.upload ? ftpStore(session, u"/g", h, 7, nullptr, nullptr)
                       : ftpRetrieve(session, u"/f", h, c.asked, nullptr, nullptr);
    (void)CloseHandle(h);
    EXPECT_EQ(c.error, e);
    if (c.message) {
      EXPECT_EQ(c.message, message());
    }
    if (c.upload) {
      std::vector<std::string> names, expected{"/f"};
      for (const auto& [name, bytes] : server.files) names.push_back(name);
      if (!c.error) expected.push_back("/g");
      EXPECT_EQ(expected, names) << "a short upload leaves nothing on the server";
    }
    // When the bytes received match the size asked for, the client must not spend another round
    // trip on SIZE.
    if (!c.upload && c.asked == 7) {
      EXPECT_EQ(std::string::npos, server.commands().find("SIZE", before)) << "a whole file costs no question";
    }
  }

  // A server that takes no temporary name: the plain store it cut short goes again; one that
  // will not delete it is told.
  session->fMlst = 1;
  server.clearVerbs();
  server.setVerb("STOR", [this](ScriptConn& c, const std::string& arg) {
    if (arg.find(".qdr-") != std::string::npos) {
      c.reply("553 Could not create file");
      return true;
    }
    c.reply("150 Ready");
    if (!c.acceptData()) return false;
    // Keeps 3 of the 7 bytes but still answers 226, so the loss shows only when the client asks
    // for the size afterwards.
    server.files[arg] = c.receiveData().substr(0, 3);
    c.closeData();
    c.reply("226 Stored");
    return true;
  });
  HANDLE h = open("seven", false);
  EXPECT_EQ(59u, ftpStore(session, u"/plain", h, 7, nullptr, nullptr));
  EXPECT_EQ("The server holds 3 of the 7 bytes sent", message());
  EXPECT_EQ(0u, server.files.count("/plain"));
  server.setVerb("DELE", [](ScriptConn& c, const std::string&) {
    c.reply("550 Permission denied");
    return true;
  });
  // The handle has already been read by the call before, yet the upload sends the contents again.
  // It therefore does not depend on where the file position was left.
  EXPECT_EQ(59u, ftpStore(session, u"/plain", h, 7, nullptr, nullptr));
  EXPECT_EQ("The server holds 3 of the 7 bytes sent (the incomplete file \"/plain\" is left on the server)", message());
  (void)CloseHandle(h);

  // A server that takes the whole file and never confirms it.
  server.clearVerbs();
  // The data arrives complete but no 226 follows, so the client cannot know whether the file was
  // kept. It reports a lost connection (64) rather than success or a wrong length (59).
  server.setVerb("STOR", [](ScriptConn& c, const std::string&) {
    c.reply("150 Ready");
    if (!c.acceptData()) return false;
    c.receiveData();
    c.closeData();
    return false;
  });
  h = open("seven", false);
  EXPECT_EQ(64u, ftpStore(session, u"/quiet", h, 7, nullptr, nullptr));
  (void)CloseHandle(h);
  EXPECT_EQ("The connection broke off before the server confirmed the transfer", message());
}

TEST_F(FtpClient, TricklingOrSilentServersCannotHoldTheCaller) {
  // The receive time-out is cut to 300 so that the 50 ms pauses below stay well within it. A limit
  // that started afresh with each byte would never run out.
  ftpSetTimeoutsForTesting(2000, 300);
  server.greeting = "";
  server.setVerb("USER", [](ScriptConn& c, const std::string&) {
    for (int i = 0; i < 40 && c.fd >= 0; ++i) {
      c.send(i == 0 ? "2" : " ");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  });
  // Made directly and not through login(), because the same session is to connect repeatedly while
  // the greeting changes.
  session = newSession(server.port(), 1, u"user", u"secret");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(64u, ftpConnect(session)) << "silence: no greeting";
  // The hyphen opens a reply of several lines whose closing "220 " line does not come, so the
  // client has to give up at its own limit.
  server.greeting = "220-trickle";
  EXPECT_EQ(64u, ftpConnect(session));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(3));

  // A data link that trickles: each 64 KiB of a listing must come within one receive time-out.
  server.greeting = "220 ready";
  server.clearVerbs();
  server.setVerb("LIST", [](ScriptConn& c, const std::string&) {
    c.reply("150 Here it comes, slowly");
    if (!c.acceptData()) return false;
    for (int i = 0; i < 40; ++i) {
      c.sendData("-");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  });
  // No MLST is announced, which sends the client to the scripted LIST.
  server.feat = "211 none";
  ASSERT_EQ(0u, ftpConnect(session));
  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(59u, ftpListFolder(session, u"/", &entries, &count));
  EXPECT_EQ("The data connection broke off", message());
  // The server needs 2 seconds for its 40 bytes, so ending earlier shows that the client stopped
  // by its own limit and did not wait for the server to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// ---- TLS ----

int gPrompts = 0;
int gAnswer = 0;
std::u16string gReason;
// Stands in for the user's answer to the certificate question. The callback is a plain function,
// so it takes its answer from globals and leaves the count and the reason there. 0 refuses; 1 and
// 2 both accept.
int decide(FTPSESSION*, const WCHAR*, const WCHAR*, const WCHAR* fingerprint, const WCHAR* reason) {
  ++gPrompts;
  gReason = reason;
  EXPECT_EQ(59u, std::u16string(fingerprint).size());
  return gAnswer;
}

TEST(FtpCertificates, EachKindOfCertificateMeetsTheDecision) {
  // Must come before the connections: without the test authority the valid certificates would lead
  // to a question too, and their rows expect none.
  trustTestCa();
  ftpSetTimeoutsForTesting(2000, 2000);
  const TestCerts& certs = testCerts();
  struct {
    const CertFiles* cert;
    const char16_t* host;
    int answer;
    DWORD error;
    int prompts;
    const char16_t* reason;
  } cases[] = {
      {&certs.valid, u"127.0.0.1", 0, 0, 0, u""},
      {&certs.valid, u"localhost", 0, 0, 0, u""},
      {&certs.selfSigned, u"127.0.0.1", 0, ERROR_CANCELLED, 1, u"Its issuer is not one this system trusts (self-signed?)"},
      {&certs.selfSigned, u"127.0.0.1", 1, 0, 1, u"Its issuer is not one this system trusts (self-signed?)"},
      {&certs.expired, u"127.0.0.1", 0, ERROR_CANCELLED, 1, u"It has expired, or is not valid yet"},
      {&certs.notYetValid, u"127.0.0.1", 2, 0, 1, u"It has expired, or is not valid yet"},
      {&certs.otherName, u"127.0.0.1", 0, ERROR_CANCELLED, 1, u"It is made out to another name"},
      {&certs.clientOnly, u"127.0.0.1", 0, ERROR_CANCELLED, 1, u"This system does not accept it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert->cert);
    ScriptServer server(c.cert);
    server.listing = "type=file;size=1; one\r\n";
    FTPSESSION* s = newSession(server.port(), 3, u"user", u"secret");
    // The certificate is compared with this host name, so one valid certificate is tried both by
    // address and by name.
    wcscpy(s->wszHost, c.host);
    s->pfnCertDecision = decide;
    gPrompts = 0;
    gAnswer = c.answer;
    gReason.clear();
    EXPECT_EQ(c.error, ftpConnect(s));
    EXPECT_EQ(c.prompts, gPrompts);
    EXPECT_EQ(std::u16string(c.reason), gReason);
    if (c.error == 0) {
      EXPECT_EQ(u"FTPS", std::u16string(ftpFsName(s)));
      RDRVENTRY* entries = nullptr;
      DWORD count = 0;
      EXPECT_EQ(0u, ftpListFolder(s, u"/", &entries, &count)) << ftpLastMessage(s);
      EXPECT_EQ(1u, count);
      ftpFreeListing(entries, count);
      // Ends the connection but keeps the session, and with it the accepted certificate. The
      // prompt count compared below therefore covers the listing's data connection and the new
      // login as well.
      ftpDropConnection(s);
      EXPECT_EQ(0u, ftpCreateFolder(s, u"/again")) << "a silent reconnection";
      EXPECT_EQ(c.prompts, gPrompts) << "an accepted certificate is not asked about again in the session";
    } else {
      EXPECT_EQ("The server's certificate was refused", std::string(ftpLastMessage(s)));
    }
    ftpQuit(s);
  }
  // A TLS upload whose server goes away midway fails, and a write to the reset link raises no
  // signal that would end the program.
  {
    ScriptServer dropping(&certs.valid);
    dropping.setVerb("STOR", [](ScriptConn& c, const std::string&) {
      c.reply("150 Ready");
      if (!c.acceptData()) return false;
      char some[1000];
      // Takes at most 1000 bytes of the 8 MiB and then resets the link, so the client is still
      // writing when it breaks.
      SSL_read(static_cast<SSL*>(c.dataSsl), some, sizeof some);
      c.resetData();
      return false;
    });
    FTPSESSION* s = newSession(dropping.port(), 3, u"user", u"secret");
    ASSERT_EQ(0u, ftpConnect(s));
    testing_fs::TempTree tree;
    std::string path = tree.path() + "/big";
    FILE* f = fopen(path.c_str(), "wb");
    std::string block(1 << 20, 'b');
    for (int i = 0; i < 8; ++i) fwrite(block.data(), 1, block.size(), f);
    fclose(f);
    HANDLE h = CreateFileW(hostToDrivePath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD e = ftpStore(s, u"/big", h, 8 << 20, nullptr, nullptr);
    (void)CloseHandle(h);
    // The break can be noticed on the data connection (59) or on the control connection (64),
    // depending on timing, so both are accepted.
    EXPECT_TRUE(e == 59 || e == 64) << e;
    ftpQuit(s);
  }
  // Without a decision, an untrusted certificate is refused.
  ScriptServer server(&certs.selfSigned);
  FTPSESSION* s = newSession(server.port(), 3, u"user", u"secret");
  EXPECT_EQ(1223u, ftpConnect(s));
  ftpQuit(s);
  // A plain server spoken to with TLS: the handshake fails with the library's error.
  ScriptServer plain;
  s = newSession(plain.port(), 3, u"user", u"secret");
  EXPECT_NE(0u, ftpConnect(s));
  ftpQuit(s);
  ftpSetTimeoutsForTesting(0, 0);
}

}  // namespace
