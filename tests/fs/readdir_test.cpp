/*
 * Runs qioReadDirEx, which lists a folder into linked records of files and, on request, of
 * subfolders, against real folders. The fixture maps a temporary tree to drive T:, and its list()
 * helper makes the call with scripted answers for the boxes, copies the records into vectors and
 * frees them. Asking for subfolders stands for a log in progress, which changes how failures are
 * reported: a refused or vanished folder then gives its result without a box. The tests steer the
 * code through process-wide globals, so loops set them anew before a case and the fixture resets
 * them at the end.
 */
#include "fs/readdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "fs/packdate.h"
#include "fs/qnt.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "testprovider.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/services.h"

using namespace testing_fs;

namespace {

class Listing : public ConsoleUiTest {
 protected:
  Listing() : map_("T=" + tree.path()) {}
  // These globals outlive a test, so a value left behind would reach the next one. 2 is the log
  // method under which the Esc test expects the question to be asked.
  ~Listing() override {
    rdrvUnmountAll();
    findRefuseForTesting({});
    gfTaggedOperation = 0;
    gfAbort = 0;
    gfAutoRefresh = 0;
    gnPendingKeys = 0;
    gwLogMethod = 2;
  }
  static std::u16string pattern(const char16_t* rel) { return std::u16string(u"\\\\?\\T:\\") + rel + u"\\*.*"; }

  struct Result {
    int count = 0;
    // Starts at -1, a value the tests expect nowhere, so a call that leaves it unwritten cannot
    // pass for 0 or 1.
    int found = -1;
    std::vector<std::u16string> files;
    std::vector<std::u16string> subdirs;
    std::vector<WORD> attributes;
  };
  // Lists `p` (with the subdirectories while a tree is logged), answering the waits in order.
  Result list(const std::u16string& p, bool withSubdirs, const std::vector<Answer>& answers = {}) {
    Result r;
    // Both lists start out null because qioReadDirEx leaves the file pointer as it was when no
    // file is listed; the loops and frees below would otherwise follow an unset pointer.
    DIRFILEREC* files = nullptr;
    DIRSUBREC* subdirs = nullptr;
    r.count = answering([&] { return qioReadDirEx(p.c_str(), &files, withSubdirs ? &subdirs : nullptr, &r.found); },
                        answers);
    // The names are copied into strings, so the result stays valid after the records are freed.
    for (DIRFILEREC* f = files; f; f = f->pNext) {
      r.files.push_back(f->szName);
      r.attributes.push_back(f->wAttributes);
    }
    for (DIRSUBREC* s = subdirs; s; s = s->pNext) r.subdirs.push_back(s->fd.cFileName);
    qioFreeFileRecs(files);
    qioFreeSubRecs(subdirs);
    return r;
  }

  // Must stay declared before map_: members are built in order of declaration and map_ needs the
  // tree's path. On the way out the mapping then goes before the folder it points to.
  TempTree tree;

 private:
  DriveMap map_;
};

// Lets listings be compared without regard to their order. A set hides duplicates, so the tests
// check the count as well.
std::set<std::u16string> asSet(const std::vector<std::u16string>& v) { return {v.begin(), v.end()}; }

TEST_F(Listing, FilesAndSubdirectoriesInOnePass) {
  mkdir((tree / "d").c_str(), 0755);
  mkdir((tree / "d/sub").c_str(), 0755);
  mkdir((tree / "d/.hid").c_str(), 0755);
  writeFile(tree / "d/a.txt", "12345");
  writeFile(tree / "d/b", "");
  // Without a write bit b is listed as read-only, while a.txt keeps plain attributes.
  chmod((tree / "d/b").c_str(), 0444);

  Result r = list(pattern(u"d"), true);
  // Only files are counted: two files and two subfolders give 2, with or without the list of
  // subfolders.
  EXPECT_EQ(2, r.count);
  EXPECT_EQ(1, r.found);
  EXPECT_EQ(asSet({u"a.txt", u"b"}), asSet(r.files));
  EXPECT_EQ(asSet({u"sub", u".hid"}), asSet(r.subdirs)) << "\".\" and \"..\" are never listed";
  for (size_t i = 0; i < r.files.size(); ++i)
    EXPECT_EQ(r.files[i] == u"a.txt" ? 0 : FILE_ATTRIBUTE_READONLY, r.attributes[i])
        << "exactly FILE_ATTRIBUTE_NORMAL is stored as 0";

  Result plain = list(pattern(u"d"), false);
  EXPECT_EQ(2, plain.count);
  EXPECT_TRUE(plain.subdirs.empty());

  // Called directly because Result keeps neither sizes nor stamps. This also covers a call that
  // passes no found flag.
  DIRFILEREC* files = nullptr;
  ASSERT_EQ(2, qioReadDirEx(pattern(u"d").c_str(), &files, nullptr, nullptr));
  for (DIRFILEREC* f = files; f; f = f->pNext) {
    EXPECT_EQ(f->szName[0] == u'a' ? 5u : 0u, f->qwSize);
    EXPECT_GT(f->dateWritten, 512u) << "the stamps are packed";
  }
  qioFreeFileRecs(files);
}

// The stamps of a listing are those the file layer packs for each path on its own, also when
// files share a second and differ in their milliseconds.
TEST_F(Listing, StampsArePackedAsForOnePath) {
  mkdir((tree / "t").c_str(), 0755);
  struct Case {
    const char* name;
    time_t written;
    long writtenNs;
    time_t accessed;
  } cases[] = {{"a", 1700000000, 123000000, 1700000000}, {"b", 1700000000, 456789000, 1600000000},
               {"c", 1700000001, 999000000, 1700000001}, {"d", 86400 * 3, 0, 1}};
  for (const Case& c : cases) {
    writeFile(tree / ("t/" + std::string(c.name)), "x");
    // utimensat takes the access time first and the write time second, the reverse of the fields
    // in Case. It runs after writeFile, since writing would stamp the file with the present time.
    struct timespec times[2] = {{c.accessed, 0}, {c.written, c.writtenNs}};
    utimensat(AT_FDCWD, (tree / ("t/" + std::string(c.name))).c_str(), times, 0);
  }
  DIRFILEREC* files = nullptr;
  ASSERT_EQ(4, qioReadDirEx(pattern(u"t").c_str(), &files, nullptr, nullptr));
  for (DIRFILEREC* f = files; f; f = f->pNext) {
    SCOPED_TRACE(wideToUtf8(f->szName));
    // qioGetFileInfo serves as the reference, so no packed value has to be spelled out here.
    DIRFILEREC one{};
    ASSERT_EQ(0u, qioGetFileInfo((u"T:\\t\\" + std::u16string(f->szName)).c_str(), &one));
    EXPECT_EQ(one.dateWritten, f->dateWritten);
    EXPECT_EQ(one.timeWritten, f->timeWritten);
    EXPECT_EQ(one.dateAccessed, f->dateAccessed);
    EXPECT_EQ(one.timeAccessed, f->timeAccessed);
    EXPECT_EQ(one.dateCreated, f->dateCreated);
    EXPECT_EQ(one.timeCreated, f->timeCreated);
  }
  qioFreeFileRecs(files);
}

TEST_F(Listing, EmptyAndMissingDirectories) {
  mkdir((tree / "empty").c_str(), 0755);
  // A non-null marker that is only compared, never followed. With it even a write of null to the
  // file pointer would be noticed.
  DIRFILEREC* sentinel = reinterpret_cast<DIRFILEREC*>(0x1);
  DIRFILEREC* files = sentinel;
  int found = 0;
  EXPECT_EQ(0, qioReadDirEx(pattern(u"empty").c_str(), &files, nullptr, &found));
  EXPECT_EQ(1, found);
  EXPECT_EQ(sentinel, files) << "the file list is written only when a file was listed";

  Result missing = list(std::u16string(u"\\\\?\\T:\\empty\\none.txt"), false);
  EXPECT_EQ(0, missing.count);
  EXPECT_EQ(1, missing.found) << "error 2 counts as found and empty";

  // A directory that is gone: outside a log the box is shown; Skip gives -2. While a tree is
  // logged it is simply empty, without a box.
  Result outside = list(pattern(u"gone"), false, {{u"Path not found [3]", u"s"}});
  EXPECT_EQ(-2, outside.count);
  EXPECT_EQ(0, outside.found);
  EXPECT_TRUE(seenText(0, u"T:\\gone\\*.*"));
  gErrorSkipCodes = ERRORSKIPCODES{};  // as the next command starts
  // No answers are passed, since in a log the same missing folder must count as found and empty
  // rather than raise a box.
  Result inLog = list(pattern(u"gone"), true);
  EXPECT_EQ(0, inLog.count);
  EXPECT_EQ(1, inLog.found);
}

// The answers to a listing that fails outside a log: the keys of each box in turn, and what the
// listing then gives.
struct BoxCase {
  std::vector<ConsoleUiTest::Answer> answers;
  int tagged;  // in a run over tagged items the box offers Next file
  // The return value of qioReadDirEx: for a refused folder -5 after Skip, and -1 after Cancel, Esc
  // or Next file.
  int count;
  int lastAnswer;
};

TEST_F(Listing, RefusedDirectories) {
  mkdir((tree / "locked").c_str(), 0755);
  writeFile(tree / "locked/f", "x");
  // Permission bits do not stop root, so chmod alone would leave the folder readable; the test
  // hook refuses it instead.
  if (getuid() == 0) {
    findRefuseForTesting({tree / "locked"});
  } else {
    chmod((tree / "locked").c_str(), 0);
  }
  Result inLog = list(pattern(u"locked"), true);
  EXPECT_EQ(-5, inLog.count) << "a log records the refusal without a box";
  EXPECT_EQ(0, inLog.found);
  // Elsewhere the box asks, with Skip offered; Retry lists again.
  const std::u16string_view box = u"Access Denied [5]";
  // The folder stays locked throughout, so Retry meets the same box again and that case needs a
  // second answer to end it.
  const BoxCase cases[] = {
      {{{box, u"s"}}, 0, -5, ERR_ANSWER_SKIP},
      {{{box, u"c"}}, 0, -1, ERR_ANSWER_CANCEL},
      {{{box, u"\x1b"}}, 0, -1, ERR_ANSWER_CANCEL},
      {{{box, u"n"}}, 1, -1, ERR_ANSWER_NEXT},
      {{{box, u"r"}, {box, u"s"}}, 0, -5, ERR_ANSWER_SKIP},
  };
  for (const BoxCase& c : cases) {
    // Names the last key and how many boxes came before it, so the Retry case reads "s after 1".
    SCOPED_TRACE(wideToUtf8(std::u16string(c.answers.back().keys)) + " after " + std::to_string(c.answers.size() - 1));
    gErrorSkipCodes = ERRORSKIPCODES{};  // as the next command starts
    gfTaggedOperation = c.tagged;
    Result outside = list(pattern(u"locked"), false, c.answers);
    EXPECT_EQ(c.count, outside.count);
    // Box i belongs to answer i. For Retry this proves that the box was shown a second time with
    // the same path.
    for (size_t i = 0; i < c.answers.size(); ++i) {
      EXPECT_TRUE(seenText(i, u"T:\\locked\\*.*"));
      EXPECT_TRUE(seenText(i, c.tagged ? u"Skip same error" : u"Press: Cancel or Retry or Skip")) << "Skip is offered";
    }
    EXPECT_EQ(c.lastAnswer, gnLastErrorAnswer);
  }
  // Gives the folder its permissions back so that it can be entered and emptied again when the
  // tree is cleaned up.
  chmod((tree / "locked").c_str(), 0755);
}

// A listing the disk cannot read: Ignore passes over it as Skip does.
TEST_F(Listing, AnUnreadableListingIsPassedOverByIgnoreOrSkip) {
  // This server is local to the test and so is gone before the fixture's destructor unmounts the
  // drives. Locals are destroyed in reverse order, so unmountFirst, declared after it, still finds
  // it alive.
  TestServer server;
  // The drive is unmounted while its provider still lives.
  struct UnmountFirst {
    ~UnmountFirst() { rdrvUnmountAll(); }
  } unmountFirst;
  server.root = tree.path();
  server.failList = ERROR_CRC;
  ASSERT_EQ(0u, mountTestServer('R', &server));
  const std::u16string_view box = u"CRC error [23]";
  // Ignore and Skip both give -2, so only gnLastErrorAnswer tells which of them was chosen.
  const BoxCase cases[] = {
      {{{box, u"i"}}, 0, -2, ERR_ANSWER_IGNORE},
      {{{box, u"s"}}, 0, -2, ERR_ANSWER_SKIP},
      {{{box, u"c"}}, 0, -1, ERR_ANSWER_CANCEL},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(wideToUtf8(std::u16string(c.answers.back().keys)));
    gErrorSkipCodes = ERRORSKIPCODES{};
    EXPECT_EQ(c.count, list(u"R:\\*.*", false, c.answers).count);
    EXPECT_TRUE(seenText(0, u"Disk drive R:"));
    EXPECT_EQ(c.lastAnswer, gnLastErrorAnswer);
  }
}

TEST_F(Listing, NamesThatAreNotUtf8ComeBackExactly) {
  mkdir((tree / "odd").c_str(), 0755);
  // The bytes FF and FE cannot occur in UTF-8. Each comes back as a lone surrogate, 0xDC00 plus
  // the byte, so FF becomes 0xDCFF and the name can be turned back into the same bytes.
  writeFile(tree / "odd/bad\xff\xfe.bin", "1");
  // Windows names cannot hold ':' or '*', so these come back moved up by 0xF000: ':' (0x3A) as
  // 0xF03A and '*' (0x2A) as 0xF02A.
  writeFile(tree / "odd/colon:star*", "2");
  Result r = list(pattern(u"odd"), false);
  ASSERT_EQ(2, r.count);
  std::set<std::u16string> names = asSet(r.files);
  EXPECT_TRUE(names.count(std::u16string(u"bad") + char16_t(0xDCFF) + char16_t(0xDCFE) + u".bin"));
  EXPECT_TRUE(names.count(std::u16string(u"colon") + char16_t(0xF03A) + u"star" + char16_t(0xF02A)));
}

// Esc during a listing (polled while busy): the answer to the interrupted-log question comes from
// the pending keys.
TEST_F(Listing, EscAsksAndStops) {
  mkdir((tree / "d").c_str(), 0755);
  for (int i = 0; i < 5; ++i) writeFile(tree / ("d/f" + std::to_string(i)), "");
  struct Case {
    const char* what;
    WORD method;
    int autoRefresh;
    KEYCODE answer;
    int expected;
    // Shows whether the question was asked: it takes the prepared answer and leaves 0 keys, while
    // a run without a question leaves 1.
    WORD keysLeft;
  } cases[] = {
      {"Continue goes on", 2, 0, 'C', 5, 0},
      {"Partial stops with -3", 2, 0, 'P', -3, 0},
      {"Esc cancels", 2, 0, 27, -1, 0},
      {"method 4 stops without asking", 4, 0, 'C', -1, 1},
      {"the automatic refresh is not interrupted", 2, 1, 'P', 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gwLogMethod = c.method;
    gfAutoRefresh = c.autoRefresh;
    gnPendingKeys = 0;
    // The answer has to be waiting before the listing starts, since nothing can type it once the
    // call is running.
    gPendingKeys[gnPendingKeys++] = c.answer;
    // The Esc is typed first and then picked up by the clock's pass, which raises gfAbort. The
    // listing therefore finds the flag set from its start.
    typeEscWhileBusy();
    clockPass();
    ASSERT_EQ(1, gfAbort.load()) << "the clock's pass took the Esc";
    Result r = list(pattern(u"d"), true);
    EXPECT_EQ(c.expected, r.count);
    if (c.expected < 0) {
      EXPECT_TRUE(r.files.empty() && r.subdirs.empty()) << "nothing made so far is handed out";
    }
    EXPECT_EQ(c.keysLeft, gnPendingKeys);
    // autoRefresh doubles as the expected flag: an interrupted listing clears it to 0, while the
    // automatic refresh ignores it and leaves it at 1.
    EXPECT_EQ(c.autoRefresh, gfAbort.load()) << "the flag is cleared when it is acted on";
    SetBusy(0);
  }
}

}  // namespace
