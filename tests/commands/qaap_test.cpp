// The companion status file qbar.dat: records assembled by hand against the builder, the walk of
// a partner's reply over any bytes, the records the program writes, and the "Assist:" command
// answered by the stand-in partner (tests/tools/qaappartner), single and tagged, in both forms;
// the wheel flag qtr.flg with the partner's lock held and not.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>

#include "commands/launching.h"
#include "commands/qaap.h"
#include "fs/pathsvc.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "tests/commands/launch_support.h"
#include "ui/errors.h"
#include "ui/hooks.h"

extern char** environ;

namespace {

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += char(b);
  return out;
}

TEST(QaapRecord, HandAssembledRecordsMatchTheBuilderByteForByte) {
  struct Case {
    const char* what;
    QAAPREC rec;
    bool current;
    std::string expected;
  };
  QAAPREC first;
  first.sequence = 0x0102;
  first.window = 0x11223344;
  first.status = '-';
  first.mode = 'n';
  first.state = '@';
  first.command = '-';
  first.windowLetter = 'F';
  first.texts = {"/t/a b", ""};
  QAAPREC current;
  current.sequence = 0xFFFF;
  current.window = 7;
  current.status = 0x82;
  current.mode = 'l';
  current.state = 'Y';
  current.command = 's';
  current.windowLetter = 'D';
  current.split = 'B';
  current.texts = {"/t/x", "/t/other", "T\r"};
  const Case cases[] = {
      {"first form: texts at 11, status '-'", first, false,
       bytes({0x02, 0x01, 0x44, 0x33, 0x22, 0x11, '-', 'n', '@', '-', 'F'}) + "/t/a b" + bytes({0, 0}) +
           bytes({0x72, 0x43, 0x02, 0x01})},
      {"current form: extension, three texts", current, true,
       bytes({0xFF, 0xFF, 0x07, 0, 0, 0, 0x82, 'l', 'Y', 's', 'D', 0x08, 0x01, 'B', 0, 0, 0, 0, 0}) + "/t/x" +
           bytes({0}) + "/t/other" + bytes({0}) + "T\r" + bytes({0}) + bytes({0xD0, 0x7F, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, QaapRecordBytes(c.rec, c.current)) << c.what;
}

TEST(QaapRecord, TheReplyWalkStaysInsideTheBytes) {
  QAAPREC rec;
  rec.status = 'e';
  rec.mode = 'n';
  rec.state = 'Y';
  rec.texts = {"/p", "/q", "disk full"};
  const std::string current = QaapRecordBytes(rec, true);
  rec.texts = {"/p", "no room"};
  const std::string first = QaapRecordBytes(rec, false);
  std::string spoiled = current;
  spoiled[spoiled.size() - 4] ^= 1;
  struct Case {
    const char* what;
    std::string record;
    bool current;
    BYTE letter;
    bool textFound, checksumOk;
    std::string text;
  };
  const Case cases[] = {
      {"current form", current, true, 'e', true, true, "disk full"},
      {"first form: the text after the path", first, false, 'e', true, true, "no room"},
      {"a wrong checksum keeps the letter", spoiled, true, 'e', true, false, "disk full"},
      {"10 bytes after the first 7: the letter alone", current.substr(0, 16), true, 'e', false, false, ""},
      {"the checksum cut off", current.substr(0, current.size() - 3), true, 'e', false, false, ""},
      {"a text never ended", current.substr(0, 25), true, 'e', false, false, ""},
      {"the header only", current.substr(0, 19), true, 'e', false, false, ""},
      {"fewer than 7 bytes", current.substr(0, 6), true, 0, false, false, ""},
      {"the first form read as the current", first, true, 'e', false, false, ""},
  };
  for (const Case& c : cases) {
    const QAAPREPLY r = QaapWalkReply(c.record, c.current);
    EXPECT_EQ(c.letter, r.letter) << c.what;
    EXPECT_EQ(c.textFound, r.textFound) << c.what;
    EXPECT_EQ(c.checksumOk, r.checksumOk) << c.what;
    EXPECT_EQ(c.text, r.text) << c.what;
  }
}

// The exchange over drive T: the data folder T:\data, the run's folder T:\tmp, the root of T listed
// in the left pane's file window; the partner started by a test, ended by its process id.
class QaapTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    if (IsSkipped()) return;
    QaapReset();
    gQaapMode.fActive = 1;
    gQaapMode.fUtf8 = 1;
    gfAbort = 0;
    gnPendingKeys = 0;
    gQaapReplyText.clear();
  }
  void TearDown() override {
    if (partner > 0) {
      kill(partner, SIGTERM);
      waitpid(partner, nullptr, 0);
    }
    QaapReset();
    gQaapMode.fActive = 0;
    gQaapMode.fUtf8 = 0;
    gfAbort = 0;
    gaPane[0].fInFileWindow = 0;
    LaunchTest::TearDown();
  }
  std::string qbar() const { return tree.path() + "/data/qbar.dat"; }
  std::string partnerLog() const { return tree.path() + "/partner.log"; }
  std::string record() const { return testing_fs::readFile(qbar()); }
  // The files (in list order) in the root of T, listed; none tagged.
  void listFiles(const std::vector<std::string>& names) {
    for (const std::string& n : names) testing_fs::writeFile(tree.path() + "/" + n, "x");
    ASSERT_NO_FATAL_FAILURE(listDriveTRoot(LONG(names.size())));
    gaPane[0].fInFileWindow = 1;
  }
  void startPartner(const std::vector<std::string>& extra = {}) {
    const std::string self = platformExecutablePath();
    std::vector<std::string> args{self.substr(0, self.rfind('/') + 1) + "qaappartner", qbar(), partnerLog(),
                                  gQaapMode.fUtf8 ? "current" : "first"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(0, posix_spawn(&partner, argv[0], nullptr, nullptr, argv.data(), environ));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (partnerLines().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ("ready", partnerLines().at(0));
  }
  void endPartner() {
    kill(partner, SIGTERM);
    waitpid(partner, nullptr, 0);
    partner = -1;
  }
  std::vector<std::string> partnerLines() const {
    std::vector<std::string> lines;
    const std::string text = testing_fs::readFile(partnerLog());
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) break;
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }
  // The commands the partner received (its lines after "ready").
  std::vector<std::string> commands() const {
    std::vector<std::string> lines = partnerLines();
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }
  // "Assist:" on the cursor entry (or, tagged, on the tagged entries) with `typed` and Enter;
  // `more` answers the screen that follows. The command's result.
  CmdResult assist(int tagged, const std::u16string& typed, const std::vector<Step>& more = {}) {
    // keys() keeps a view of the text: the line lives until the run ends.
    const std::u16string line = typed + u"\r";
    std::vector<Step> steps{{u"Assist:", keys(line)}};
    steps.insert(steps.end(), more.begin(), more.end());
    int row = 0, col = 0;
    return run([&] { return AssistCommand(tagged, 0, &row, &col); }, steps);
  }
  bool tagged(LONG i) const { return IsTagged(gView.list->apEntries[i], gUi.pane); }

  pid_t partner = -1;
};

TEST_F(QaapTest, TheProgramsRecordsCarryItsStateAndAreCutToTheirLength) {
  ASSERT_NO_FATAL_FAILURE(listFiles({"a b&$c.txt"}));
  // The opening record: empty texts, no window letter.
  EXPECT_EQ(0, QaapNotify(0, '-', '@', '-', 0));
  std::string r = record();
  ASSERT_EQ(19u + 3 + 4, r.size());
  EXPECT_EQ(0, r[0]);
  DWORD window = 0;
  memcpy(&window, r.data() + 2, 4);
  EXPECT_EQ(DWORD(getpid()), window) << "the window field carries the process id";
  EXPECT_EQ(bytes({0x82, 'n', '@', '-', 0, 8, 1, 0}), r.substr(6, 8));

  // A state record: the entry's host path, the split letter 'C' outside split screen.
  const std::string path = tree.path() + "/a b&$c.txt";
  EXPECT_EQ(0, QaapNotify(1, '-', 'x', '-', 0)) << "the previous state (none yet)";
  r = record();
  EXPECT_EQ(1, r[0]) << "the sequence counts the records written";
  EXPECT_EQ(bytes({0x82, 'x', 'w', '-', 'F', 8, 1, 0}), r.substr(6, 8)) << "'x' goes as mode 'x', state 'w'";
  EXPECT_EQ(path, r.substr(19, path.size()));
  EXPECT_EQ(QaapChecksum(r.substr(0, r.size() - 4)), WORD(BYTE(r[r.size() - 4]) | BYTE(r[r.size() - 3]) << 8));
  EXPECT_EQ(r.substr(0, 2), r.substr(r.size() - 2));

  // A long command text, then a short record for the folder: nothing of the long one remains.
  EXPECT_EQ('w', QaapExchange(1, '-', 'h', '-', 0, std::u16string(300, u'z').c_str()));
  const size_t longSize = record().size();
  EXPECT_EQ('h', QaapNotify(1, '-', '@', '-', -1));
  r = record();
  EXPECT_LT(r.size(), longSize - 290);
  EXPECT_EQ(bytes({'n', '@'}), r.substr(7, 2));
  EXPECT_EQ(tree.path() + std::string(1, '\0'), r.substr(19, tree.path().size() + 1));
  EXPECT_EQ(QaapChecksum(r.substr(0, r.size() - 4)), WORD(BYTE(r[r.size() - 4]) | BYTE(r[r.size() - 3]) << 8));
  EXPECT_EQ(r.substr(0, 2), r.substr(r.size() - 2));

  // The same '@' again for the same path and window writes nothing.
  const std::string before = record();
  EXPECT_EQ(0, QaapNotify(1, '-', '@', '-', -1));
  EXPECT_EQ(before, record());
  // '@' for the path of the record before becomes 'w' (the command left the same place).
  EXPECT_EQ('@', QaapNotify(1, '-', 'h', '-', 0));
  EXPECT_EQ('h', QaapNotify(1, '-', '@', '-', 0));
  EXPECT_EQ(BYTE('w'), BYTE(record()[8]));

  // The check finds its record and writes nothing; after another writer it repeats the last path.
  const std::string last = record();
  EXPECT_EQ(0, QaapNotify(1, '-', 0, '-', 0));
  EXPECT_EQ(last, record());
  testing_fs::writeFile(qbar(), "someone else");
  EXPECT_EQ('w', QaapNotify(1, '-', 0, '-', 0));
  r = record();
  EXPECT_EQ(BYTE('@'), BYTE(r[8]));
  EXPECT_EQ(path, r.substr(19, path.size()));

  // The quit record closes the file: a later record cannot be written.
  EXPECT_EQ('@', QaapNotify(2, '-', 'Q', '-', 0));
  EXPECT_EQ(BYTE('Q'), BYTE(record()[8]));
  EXPECT_EQ(-1, QaapNotify(1, '-', 'h', '-', 0));
}

TEST_F(QaapTest, NothingIsSentWhileTheOtherPaneIsVisitedAndBack) {
  ASSERT_NO_FATAL_FAILURE(listFiles({"f"}));
  ASSERT_EQ(0, QaapNotify(0, '-', '@', '-', 0));
  const std::string opening = record();
  // The first of the two switch keys taken, the second waiting: nothing is written.
  gPendingKeys[0] = gPendingKeys[1] = WindowAction::SwitchPane;
  gnPendingKeys = 1;
  EXPECT_EQ(0, QaapNotify(1, '-', 'h', '-', 0));
  EXPECT_EQ(opening, record());
  // Both taken: the round trip is over and the partner follows again.
  gnPendingKeys = 0;
  EXPECT_EQ(0, QaapNotify(1, '-', 'h', '-', 0));
  EXPECT_EQ(BYTE('h'), BYTE(record()[8]));
}

TEST_F(QaapTest, TheFirstFormHasNoExtensionAndTwoTexts) {
  gQaapMode.fUtf8 = 0;
  ASSERT_NO_FATAL_FAILURE(listFiles({"one"}));
  ASSERT_EQ(0, QaapNotify(0, '-', '@', '-', 0));
  EXPECT_EQ(11u + 2 + 4, record().size());
  ASSERT_EQ(0, QaapNotify(1, '-', '@', '-', -1));
  ASSERT_EQ('@', QaapExchange(1, '-', 'h', '-', 0, u"cmd"));
  const std::string r = record();
  const std::string path = tree.path() + "/one";
  EXPECT_EQ(bytes({'-', 'n', 'h', '-', 'F'}), r.substr(6, 5));
  EXPECT_EQ(path + std::string(1, '\0') + "cmd" + std::string(1, '\0'), r.substr(11, path.size() + 5));
}

TEST_F(QaapTest, QbarDatGoesToTheRunsFolderWhenTheDataFolderFails) {
  wcscpy(gszDataDir, u"T:\\nowhere\\");
  ASSERT_EQ(0, QaapNotify(0, '-', '@', '-', 0));
  EXPECT_EQ(1, gQaapMode.fActive);
  std::string runFolder;
  {
    HostPath host;
    ASSERT_EQ(0u, pathToHost(gszRunTempDir, host));
    runFolder = host.path;
  }
  EXPECT_EQ(19u + 3 + 4, testing_fs::readFile(runFolder + "/qbar.dat").size());
  // Neither folder: the interface switches itself off.
  QaapReset();
  const std::u16string run = gszRunTempDir;
  gszRunTempDir[0] = 0;
  EXPECT_EQ(0, QaapNotify(0, '-', '@', '-', 0));
  EXPECT_EQ(0, gQaapMode.fActive);
  wcscpy(gszRunTempDir, run.c_str());
}

TEST_F(QaapTest, EscEndsTheWaitForAReply) {
  ASSERT_NO_FATAL_FAILURE(listFiles({"f"}));
  ASSERT_EQ(0, QaapNotify(0, '-', '@', '-', 0));
  ASSERT_EQ(0, QaapNotify(1, '-', 'h', '-', 0));
  std::thread esc([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && (record().size() < 9 || record()[8] != 'Y'))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    gfAbort = 1;
  });
  // No partner: only Esc ends it, with the previous state.
  EXPECT_EQ('h', QaapExchange(1, '-', 'Y', 's', 0, u"go\r"));
  esc.join();
}

// Each typed command, its reply and what the single form leaves: the cursor entry's tag, the
// error shown, the result.
TEST_F(QaapTest, AssistSingleAppliesThePartnersReplyInBothForms) {
  struct Case {
    const char16_t* typed;
    bool taggedBefore, taggedAfter;
    const char16_t* shown;  // the error row, or null
    CmdResult result;
    bool firstFormToo;
  };
  const Case cases[] = {
      {u"T", false, true, nullptr, CmdDone(), true},
      {u"t", false, true, nullptr, CmdDone(), false},
      {u"U", true, false, nullptr, CmdDone(), true},
      {u"u", true, false, nullptr, CmdDone(), false},
      {u"T", true, true, nullptr, CmdDone(), false},
      {u"k", true, true, nullptr, CmdDone(), false},
      {u"X", false, false, nullptr, CmdDone(), false},
      {u"short", false, true, nullptr, CmdDone(), false},
      {u"e:Disk & $HOME full", false, false, u"Error: Disk & $HOME full", CmdFailed(ERROR_GEN_FAILURE), true},
      {u"e", false, false, u"Error: General error", CmdFailed(ERROR_GEN_FAILURE), false},
      {u"badsum:not to be shown", false, false, u"Error: General error", CmdFailed(ERROR_GEN_FAILURE), false},
  };
  ASSERT_NO_FATAL_FAILURE(listFiles({"a b&$c.txt"}));
  for (int form : {1, 0}) {
    gQaapMode.fUtf8 = form;
    QaapReset();
    ASSERT_EQ(0, QaapNotify(0, '-', '@', '-', 0));
    testing_fs::writeFile(partnerLog(), "");
    ASSERT_NO_FATAL_FAILURE(startPartner());
    size_t sent = 0;
    for (const Case& c : cases) {
      if (!form && !c.firstFormToo) continue;
      SCOPED_TRACE(wideToUtf8(c.typed) + (form ? " (current form)" : " (first form)"));
      if (c.taggedBefore != tagged(0)) c.taggedBefore ? TagEntry(nullptr, 0) : UntagEntry(nullptr, 0);
      std::vector<Step> more;
      if (c.shown) more.push_back({c.shown, keys(u"\r")});
      EXPECT_EQ(c.result, assist(0, c.typed, more));
      EXPECT_EQ(c.taggedAfter, tagged(0));
      const std::vector<std::string> got = commands();
      ASSERT_EQ(++sent, got.size());
      EXPECT_EQ("cmd=s path=" + tree.path() + "/a b&$c.txt text=" + wideToUtf8(c.typed) + " sum=ok", got.back());
    }
    endPartner();
  }
}

TEST_F(QaapTest, ASyntaxErrorAsksAgainWithTheCommandInPlace) {
  ASSERT_NO_FATAL_FAILURE(listFiles({"f"}));
  ASSERT_EQ(0, QaapNotify(0, '-', '@', '-', 0));
  ASSERT_NO_FATAL_FAILURE(startPartner());
  // "s" answers 's'; the prompt comes back holding "s", Esc leaves it.
  EXPECT_EQ(CmdCancelled(), assist(0, u"s", {{u"Error: Syntax Error", keys(u"\r")}, {u"Assist:", keys(u"\x1b")}}));
  EXPECT_NE(std::u16string::npos, screens.back()[gyCmd1].find(u"Assist: s"));
  EXPECT_EQ(1u, commands().size());
}

TEST_F(QaapTest, AssistTaggedSendsEachTaggedEntryAndUntagsByReply) {
  ASSERT_NO_FATAL_FAILURE(listFiles({"a 1", "un&2", "b$3", "un 4"}));
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  ASSERT_EQ(0, QaapNotify(0, '-', '@', '-', 0));
  ASSERT_NO_FATAL_FAILURE(startPartner());
  EXPECT_EQ(CmdDone(), assist(1, u"byname"));
  std::vector<std::string> sent = commands();
  ASSERT_EQ(4u, sent.size());
  for (LONG i = 0; i < gView.count; ++i) {
    WCHAR name[MAX_NAME_CHARS + 1];
    GetEntryDisplayName(name, gView.list->apEntries[i]);
    const std::string n = wideToUtf8(name);
    EXPECT_EQ("cmd=t path=" + tree.path() + "/" + n + " text=byname sum=ok", sent[size_t(i)]);
    EXPECT_EQ(n.rfind("un", 0) != 0, tagged(i)) << n;
  }
  // An error ends the run at the first entry.
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  EXPECT_EQ(CmdFailed(ERROR_GEN_FAILURE), assist(1, u"e:stop", {{u"Error: stop", keys(u"\r")}}));
  EXPECT_EQ(5u, commands().size());
}

// qtr.flg: the partner holds it under its lock while it wants wheel turns.
TEST_F(QaapTest, TheWheelFlagCountsOnlyWhileThePartnerHoldsIt) {
  const std::string flag = tree.path() + "/data/qtr.flg";
  struct Case {
    const char* what;
    const char* content;  // null: no file
    bool held;
    int wanted;
    bool remains;
  };
  const Case cases[] = {
      {"no flag", nullptr, false, 0, false},
      {"a flag nobody holds is removed", "0", false, 0, false},
      {"held with '0'", "0", true, 1, true},
      {"held with '1'", "1", true, 0, true},
  };
  for (const Case& c : cases) {
    unlink(flag.c_str());
    if (c.held) {
      ASSERT_NO_FATAL_FAILURE(startPartner({"--flag", flag, c.content}));
    } else if (c.content) {
      testing_fs::writeFile(flag, c.content);
    }
    EXPECT_EQ(c.wanted, QaapWantsWheel()) << c.what;
    EXPECT_EQ(c.remains, access(flag.c_str(), F_OK) == 0) << c.what;
    if (c.held) {
      endPartner();
      // The partner gone, its flag no longer counts and goes.
      EXPECT_EQ(0, QaapWantsWheel()) << c.what;
      EXPECT_NE(0, access(flag.c_str(), F_OK)) << c.what;
    }
    unlink(partnerLog().c_str());
  }
}

}  // namespace
