// The "LOG FTP/MTP:" dialog on the headless console: its screen, the failures it reports, the
// password prompt, and sites it puts on a letter against pyftpdlib and vsftpd on loopback, with
// the certificate box and QDRFTP.CRT beside QDR.HST.
#include "commands/remotesite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "../fs/ftpfixtures.h"
#include "common/temptree.h"
#include "core/histfile.h"
#include "drive_support.h"
#include "fs/ftp.h"
#include "fs/ftpnet.h"
#include "fs/remote.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/history.h"

using namespace testing_ftp;
using Text = std::u16string;

namespace {

// Runs LogRemoteSiteDialog with scripted keys on the headless console and checks what the user
// sees and what the caller gets back: the drive letter or 0, the site buffer and the site history.
// The helpers cut the prompt rows out of a captured screen, and dialog() passes one buffer that
// carries the offered text in and the text to offer again out. Mounts and history outlive a single
// call, so each test clears them.
class SiteDialog : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    ftpSetTimeoutsForTesting(3000, 5000);
    // The history list is global, so entries left by an earlier test would upset the exact
    // comparisons made through history().
    histFreeList(histListOfKind(HIST_FTPSITE));
    Text hst = hostToDrivePath(data / "QDR.HST");
    // The history file's folder also decides where QDRFTP.CRT is written, so both land in the
    // test's own temporary folder.
    wcscpy(gszHistFile, hst.c_str());
  }
  void TearDown() override {
    // Sites take letters from Z downwards. A mount left here would make the next test get Y where
    // it expects Z.
    rdrvUnmountAll();
    gszHistFile[0] = 0;
    histFreeList(histListOfKind(HIST_FTPSITE));
    ftpSetTimeoutsForTesting(0, 0);
    DriveTest::TearDown();
  }
  static Text trimmed(Text row) {
    // In a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and an empty text remains.
    row.erase(row.find_last_not_of(u' ') + 1);
    return row;
  }
  std::vector<Text> promptRows(const std::vector<Text>& rows) const {
    return {trimmed(rows[gyCmd1]), trimmed(rows[gyCmd2]), trimmed(rows[gyMsg])};
  }
  std::vector<Text> history() const {
    std::vector<Text> out;
    HISTLIST* list = histListOfKind(HIST_FTPSITE);
    // Each stored item has one character ahead of its text, which the + 1 steps over.
    for (WORD i = 0; i < list->n; ++i) out.push_back(list->items[i] + 1);
    return out;
  }
  int dialog(const Text& offered = u"") {
    // Overwrites what the previous call left in the buffer, so each call starts from the offered
    // text alone.
    wcscpy(site, offered.c_str());
    return LogRemoteSiteDialog(site);
  }
  static Text keys(const std::string& text) { return utf8ToWide(text); }

  testing_fs::TempTree data;
  WCHAR site[PATH_BUFFER_CHARS] = {0};
};

TEST_F(SiteDialog, ShowsTheFormsOffersTheSiteTextAndCancels) {
  EXPECT_EQ(0, whenShown([&] { return dialog(u"ftp://offered"); }, gyCmd1, u"LOG FTP/MTP:", u"\x1b"));
  std::vector<Text> golden = {
      u"LOG FTP/MTP: ftp://offered",
      u"  ftp://[user@]host[:port][/path]  ftpes://  ftps://  mtp://[phone]  \\\\server\\share[\\path]",
      u"                                          \u2191 History         F1 Help  Esc Cancel",
  };
  EXPECT_EQ(golden, promptRows(shown));
  EXPECT_EQ(u"", Text(site)) << "a cancel leaves no site";
  EXPECT_EQ(0, whenShown([&] { return dialog(); }, gyCmd1, u"LOG FTP/MTP:", u"   \r")) << "blanks are no site";
}

TEST_F(SiteDialog, FailuresAreShownAndTheSiteWithoutItsPasswordIsOfferedAgain) {
  // siteAfter is the text as the dialog rewrites it: //srv/share/dir/ comes back with backslashes
  // and no trailing one, and me:pw@ comes back as me@. A text that is not recognised stays as
  // typed.
  struct Case {
    const char* typed;
    const char16_t* error;
    const char16_t* siteAfter;
  } cases[] = {
      {"sftp://host", u"Error: Not an FTP site - ftp://[user@]host[:port][/path]", u"sftp://host"},
      {"\\\\\\srv\\share", u"Error: Not a share - \\\\server\\share[\\path]", u"\\\\\\srv\\share"},
      {"//srv", u"Error: Not a share - \\\\server\\share[\\path]", u"\\\\srv"},
      {"//srv/share/dir/", u"Error: \\\\srv\\share\\dir: Shares are mounted outside the program", u"\\\\srv\\share\\dir"},
      {"ftp://me:pw@127.0.0.1:1/", u"Error: FTP Could not connect to 127.0.0.1:1 - refused", u"ftp://me@127.0.0.1:1/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Text typed = keys(c.typed) + u"\r";  // the answers hold views: the text lives through the call
    EXPECT_EQ(0, answering([&] { return dialog(); }, {{u"LOG FTP/MTP:", typed}, {c.error, u"\r"}}));
    EXPECT_EQ(Text(c.siteAfter), Text(site));
  }
  std::vector<Text> kept = history();
  ASSERT_FALSE(kept.empty());
  // The ftp site is the last case of the loop, so index 0 also shows that the newest entry comes
  // first.
  EXPECT_EQ(u"ftp://me@127.0.0.1:1/", kept[0]) << "the display form in place of the typed site";
  // None of the other typed texts contains "pw", so a hit could only be the password.
  for (const Text& entry : kept) EXPECT_EQ(Text::npos, entry.find(u"pw")) << wideToUtf8(entry);
}

TEST_F(SiteDialog, APhoneTypedAfterBlanksIsAPhone) {
  // The variable names a folder whose subfolders play the phones. It does not exist yet, so the
  // first call finds no phone.
  setenv("QDR_MTP_FAKE", (data / "phones").c_str(), 1);
  EXPECT_EQ(0, answering([&] { return dialog(); },
                         {{u"LOG FTP/MTP:", u"  mtp://\r"},
                          {u"Error: No phone or camera is connected", u"\r"}}));
  EXPECT_EQ(u"  mtp://", Text(site)) << "a phone's text is its own display form";
  std::filesystem::create_directories(data / "phones/Phone/Internal storage");
  EXPECT_EQ('Z', answering([&] { return dialog(); }, {{u"LOG FTP/MTP:", u"  mtp://\r"}}));
  EXPECT_EQ(u"mtp://Phone", Text(rdrvDriveUrl(u'Z')));
  unsetenv("QDR_MTP_FAKE");
}

TEST_F(SiteDialog, NoConnectionIsTriedWhenEveryLetterIsTaken) {
  std::string all;
  // Builds "D=path;E=path;" and so on up to Z, 23 letters on the same folder. A, B and C are left
  // out, and the dialog must still find no free letter.
  for (char c = 'D'; c <= 'Z'; ++c) all += std::string(1, c) + "=" + data.path() + ";";
  setenv("QDRDRIVES", all.c_str(), 1);
  // The changed variable takes effect only once the table is reloaded, hence the second reload
  // after it is unset.
  drvReloadTable();
  // Nothing is expected to answer on port 1, so an attempted connection would show a connect error
  // in place of this one.
  EXPECT_EQ(0, answering([&] { return dialog(); },
                         {{u"LOG FTP/MTP:", u"ftp://127.0.0.1:1/\r"}, {u"Error: No drive letter is free", u"\r"}}));
  unsetenv("QDRDRIVES");
  drvReloadTable();
}

TEST_F(SiteDialog, AUserIsAskedForAPasswordThatIsMaskedAndKeptNowhere) {
  PlainFtpd server;
  ASSERT_TRUE(server.running()) << "scripts/deps.sh installs python3-pyftpdlib";
  std::filesystem::create_directories(server.root() + "/pub");
  Text url = utf8ToWide("ftp://user@127.0.0.1:" + std::to_string(server.port()) + "/pub");
  type(url + u"\r");
  EXPECT_EQ(0, whenShown([&] { return dialog(); }, gyCmd2, u" Password for", u"\x1b"));
  EXPECT_EQ(u"", Text(site)) << "Esc at the password is a cancel";

  // The prompt fields read no key before they wait: the address and the password are typed ahead.
  type(url + u"\rsecret");
  // Waits for six stars, one for each letter of "secret", before Enter is sent, so the masked
  // field is captured while it is still open.
  EXPECT_EQ('Z', whenShown([&] { return dialog(); }, gyCmd2, u"******", u"\r"));
  std::vector<Text> golden = {u"", u" Password for " + url + u":  ******",
                              u"                                                             \u25C4\u2500\u2518 OK  Esc Cancel"};
  EXPECT_EQ(golden, promptRows(shown));
  EXPECT_EQ(url, Text(rdrvDriveUrl(u'Z')));
  // The address was entered twice, once cancelled at the password, yet it stands in the history
  // once and without the password.
  EXPECT_EQ(std::vector<Text>{url}, history());
  EXPECT_EQ(u"", Text(site));

  // The other users need none.
  Text anonymous = utf8ToWide("ftp://anonymous@127.0.0.1:" + std::to_string(server.port()) + "\r");
  // Z is still mounted from the step above, so this site gets Y. No answer is listed for a
  // password prompt, because none may appear.
  EXPECT_EQ('Y', answering([&] { return dialog(); }, {{u"LOG FTP/MTP:", anonymous}}));
}

TEST_F(SiteDialog, TheCertificateBoxRefusesAcceptsOnceOrSavesBesideTheHistory) {
  Vsftpd server(false, testCerts().selfSigned);
  ASSERT_TRUE(server.running()) << "vsftpd did not start (scripts/deps.sh installs it)";
  Text url = utf8ToWide("ftpes://127.0.0.1:" + std::to_string(server.port()) + "/");
  std::string store = data / "QDRFTP.CRT";
  // The order matters: "s" must come last, since a saved certificate keeps the box from appearing
  // again. The leading x and q are keys the box ignores, and capital A works like a.
  struct Case {
    const char16_t* keys;
    int letter;
    bool saved;
  } cases[] = {
      {u"x\x1b", 0, false}, {u"a", 'Z', false}, {u"qA", 'Z', false}, {u"s", 'Z', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.keys));
    Text typed = url + u"\r";
    std::vector<Answer> answers = {{u"LOG FTP/MTP:", typed}, {u"The certificate of 127.0.0.1 is not trusted:", c.keys}};
    // Only a refusal brings a second message to dismiss; the accepted cases go straight to a
    // mounted letter.
    if (!c.letter) answers.push_back({u"Error: FTP The server's certificate was refused", u"\r"});
    EXPECT_EQ(c.letter, answering([&] { return dialog(); }, answers));
    // Frees Z for the next case and forces a new connection, so that the certificate is judged
    // again.
    rdrvUnmountAll();
    EXPECT_EQ(c.saved, std::filesystem::exists(store));
  }
  ASSERT_GE(seen.size(), 2u);
  int c = gnCols / 2;
  // Index 0 is the site prompt and index 1 the certificate box, in the order of the answers.
  const std::vector<Text>& box = seen[1];
  // The box text starts 34 columns left of the middle: with 100 columns that is column 16, and 70
  // characters are read from there.
  EXPECT_EQ(u"The certificate of 127.0.0.1 is not trusted:", trimmed(box[9].substr(c - 34, 70)));
  EXPECT_EQ(u"Its issuer is not one this system trusts (self-signed?)", trimmed(box[10].substr(c - 34, 70)));
  EXPECT_EQ(u"Issued to localhost by localhost", trimmed(box[11].substr(c - 34, 70)));
  // Only the label is compared, not the digest that follows it.
  EXPECT_EQ(u"SHA-1 ", box[12].substr(c - 34, 6));
  EXPECT_EQ(u"A Accept this time    S Accept and save    Esc Refuse", trimmed(box[14].substr(c - 34, 70)));
  EXPECT_EQ(-1, findRow(u"not trusted")) << "the box is gone";

  // Saved: no box the next time.
  Text typed = url + u"\r";
  EXPECT_EQ('Z', answering([&] { return dialog(); }, {{u"LOG FTP/MTP:", typed}}));
  // On another thread the box refuses without drawing.
  int answer = -1;
  // The join comes before answer is read. Starting from -1 tells a returned 0, the refusal, from a
  // call that never stored its result.
  std::thread([&] { answer = AskTrustCertificate(u"h", u"s", u"i", u"f", u"r"); }).join();
  EXPECT_EQ(0, answer);
  EXPECT_EQ(-1, findRow(u"The certificate of h"));
}

}  // namespace
