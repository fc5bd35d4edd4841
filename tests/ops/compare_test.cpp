// The directory-list and branch compares on real folders: the decision over partner, criteria,
// sizes, written times and contents as one table run through both commands; the option keys and
// the summary row; names that differ only in case; a partner the pane's filter hides; another
// side that is not logged. Every run leaves both trees and the logged model as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>

#include "../fs/ftpfixtures.h"
#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filter_support.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/ftpnet.h"
#include "fs/readdir.h"
#include "fs/remote.h"
#include "ops/compare.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/picture_support.h"
#include "ops/listing_support.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/formats.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/screen.h"
#include "views/filelist.h"

namespace {

using testing_fs::writeFile;

using ops_test::hostPicture;
using ops_test::modelPicture;

constexpr time_t T0 = 1700000000;

void setTime(const std::string& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class Compare : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    map_.emplace("T=" + tree.path() + ";U=" + other.path());
    gwLogMethod = 2;
    gfAbort = 0;
    gnErrorQuiet = 0;
    saved_ = gConfig;
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gafDirEntries[0] = 0;
    while (gBusyDepth > 0) SetBusy(0);
    gConfig = saved_;
    gfIgnoreTwoSecDiff = gfIgnoreHourDiff = 0;
    gszLastCompareRoot[0] = 0;
    map_.reset();
    ConsoleUiTest::TearDown();
  }
  std::string host(const std::string& rel) const { return tree / rel; }
  DISKINFO* log(WCHAR letter) { return ops_test::logDrive(letter); }
  static void remember(const COMPAREOPTIONS& o) {
    gHistToggles.bCmpListIdentical = gHistToggles.bCmpBranchIdentical = o.bIdentical;
    gHistToggles.fCmpListUnique = gHistToggles.fCmpBranchUnique = o.fUnique;
    gHistToggles.fCmpListNewer = gHistToggles.fCmpBranchNewer = o.fNewer;
    gHistToggles.fCmpListOlder = gHistToggles.fCmpBranchOlder = o.fOlder;
    gHistToggles.bCmpListSize = gHistToggles.bCmpBranchSize = o.bSize;
    gHistToggles.bCmpListBinary = gHistToggles.bCmpBranchBinary = o.bBinary;
    gHistToggles.fCmpListNoCase = gHistToggles.fCmpBranchNoCase = o.fIgnoreCase;
  }
  // Runs a compare of the logged directory `dir` with `with` (typed) and Enter at the options;
  // `keys` are typed into the option loop first. Checks that nothing on disk or in the model
  // changed.
  CmdResult run(bool branch, const char16_t* dir, const std::u16string& with, DISKINFO* pdi, std::u16string keys = u"") {
    // The model's reset clears the options: each command its own remembered record, set by the tests.
    gConfig.bCmpRemembered = 2;
    gConfig.fRelativeAfterCompare = relativeAfter;
    gView.psi = FindNodeByPath(dir, nullptr, 1);
    EXPECT_TRUE(gView.psi);
    gszLastDestination[0] = 0;
    const auto before = hostPicture(tree.path()), beforeOther = hostPicture(other.path());
    const std::string model = modelPicture(pdi);
    const CmdResult r = answering([&] { return branch ? CompareBranch(gView.psi) : CompareDirList(gView.psi); },
                                  {{u"with:", with + u"\r" + keys + u"\r"}});
    EXPECT_EQ(before, hostPicture(tree.path())) << "a compare changes nothing on disk";
    EXPECT_EQ(beforeOther, hostPicture(other.path()));
    EXPECT_EQ(model, modelPicture(pdi)) << "nor the logged model";
    EXPECT_TRUE(testing_fs::ModelMatchesDisk(pdi));
    return r;
  }
  bool tagged(const char16_t* dir, const char16_t* name) {
    SUBDIRINFO* n = FindNodeByPath(dir, nullptr, 1);
    for (FILEINFO* f = n ? n->pFiles : nullptr; f && f->szShortName[0]; ++f) {
      WCHAR shown[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(shown, f);
      if (std::u16string(shown) == name) return IsTagged(f, gUi.pane);
    }
    ADD_FAILURE() << "no file " << wideToUtf8(name);
    return false;
  }

  testing_fs::TempTree tree;
  testing_fs::TempTree other;
  BYTE relativeAfter = 0;

 private:
  std::optional<testing_fs::DriveMap> map_;
  CONFIGREC saved_{};
};

// One side of a case: contents (nullopt: no partner) and the written time in seconds.
struct Side {
  std::optional<std::string> bytes;
  time_t when;
};
struct Case {
  const char* what;
  COMPAREOPTIONS o;
  Side e, p;
  bool tag;
  int tolerance = 0;  // 1 two seconds, 2 one hour
};

const Case kCases[] = {
    // partner none
    {"unique, no partner", {0, 1, 0, 0, 0, 0, 0}, {"x", T0}, {std::nullopt, 0}, true},
    {"unique off, no partner", {1, 0, 1, 1, 1, 0, 0}, {"x", T0}, {std::nullopt, 0}, false},
    {"by name hides unique", {4, 1, 0, 0, 0, 0, 0}, {"x", T0}, {std::nullopt, 0}, false},
    {"by name, any partner", {4, 0, 0, 0, 0, 0, 0}, {"x", T0}, {"yyyy", T0 + 99}, true},
    {"nothing chosen", {0, 0, 0, 0, 0, 0, 0}, {"x", T0}, {"x", T0}, false},
    // identical
    {"date and size equal", {1, 0, 0, 0, 0, 0, 0}, {"ab", T0}, {"cd", T0}, true},
    {"date and size, size differs", {1, 0, 0, 0, 0, 0, 0}, {"ab", T0}, {"abc", T0}, false},
    {"date and size, date differs", {1, 0, 0, 0, 0, 0, 0}, {"ab", T0}, {"ab", T0 + 60}, false},
    {"date only", {2, 0, 0, 0, 0, 0, 0}, {"ab", T0}, {"abc", T0}, true},
    {"size only", {3, 0, 0, 0, 0, 0, 0}, {"ab", T0}, {"cd", T0 + 60}, true},
    // newer and older
    {"newer", {0, 0, 1, 0, 0, 0, 0}, {"a", T0 + 60}, {"a", T0}, true},
    {"newer, is older", {0, 0, 1, 0, 0, 0, 0}, {"a", T0}, {"a", T0 + 60}, false},
    {"older", {0, 0, 0, 1, 0, 0, 0}, {"a", T0}, {"a", T0 + 60}, true},
    {"newer or older, equal", {0, 0, 1, 1, 0, 0, 0}, {"a", T0}, {"a", T0}, false},
    {"two seconds apart, exact", {0, 0, 1, 0, 0, 0, 0}, {"a", T0 + 2}, {"a", T0}, true},
    {"two seconds apart, tolerated", {0, 0, 1, 0, 0, 0, 0}, {"a", T0 + 2}, {"a", T0}, false, 1},
    {"three seconds apart, tolerated", {0, 0, 1, 0, 0, 0, 0}, {"a", T0 + 3}, {"a", T0}, true, 1},
    {"one hour apart, exact", {0, 0, 1, 0, 0, 0, 0}, {"a", T0 + 3600}, {"a", T0}, true},
    {"one hour apart, tolerated", {2, 0, 0, 0, 0, 0, 0}, {"a", T0 + 3600}, {"a", T0}, true, 2},
    {"one hour and a minute apart, tolerated", {2, 0, 0, 0, 0, 0, 0}, {"a", T0 + 3660}, {"a", T0}, false, 2},
    // size
    {"size differ", {0, 0, 0, 0, 1, 0, 0}, {"ab", T0}, {"abc", T0}, true},
    {"size smaller", {0, 0, 0, 0, 2, 0, 0}, {"ab", T0}, {"abc", T0}, true},
    {"size smaller, is larger", {0, 0, 0, 0, 2, 0, 0}, {"abcd", T0}, {"abc", T0}, false},
    {"size larger", {0, 0, 0, 0, 3, 0, 0}, {"abcd", T0}, {"abc", T0}, true},
    // contents
    {"binary same", {0, 0, 0, 0, 0, 1, 0}, {"same", T0}, {"same", T0 + 60}, true},
    {"binary same, differs", {0, 0, 0, 0, 0, 1, 0}, {"same", T0}, {"sane", T0}, false},
    {"binary differ", {0, 0, 0, 0, 0, 2, 0}, {"same", T0}, {"sane", T0}, true},
    {"binary differ, other size", {0, 0, 0, 0, 0, 2, 0}, {"same", T0}, {"longer", T0}, true},
    {"binary same, other size", {0, 0, 0, 0, 0, 1, 0}, {"same", T0}, {"longer", T0}, false},
    {"binary with size alone: the contents decide", {0, 0, 0, 0, 1, 1, 0}, {"same", T0}, {"same", T0}, true},
    {"binary same gated by date, dates differ", {2, 0, 0, 0, 0, 1, 0}, {"same", T0}, {"same", T0 + 60}, false},
    {"binary same gated by date, dates equal", {2, 0, 0, 0, 0, 1, 0}, {"same", T0}, {"same", T0}, true},
    {"binary same or unique, no partner", {0, 1, 0, 0, 0, 1, 0}, {"x", T0}, {std::nullopt, 0}, true},
};

TEST_F(Compare, TheDecisionOfBothCommandsOverPartnerCriteriaSizesTimesAndContents) {
  for (const bool branch : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(branch ? "branch: " : "list: ") + c.what);
      std::filesystem::remove_all(host("a"));
      std::filesystem::remove_all(host("b"));
      mkdir(host("a").c_str(), 0755);
      mkdir(host("b").c_str(), 0755);
      writeFile(host("a/f.txt"), *c.e.bytes);
      setTime(host("a/f.txt"), c.e.when);
      if (c.p.bytes) {
        writeFile(host("b/f.txt"), *c.p.bytes);
        setTime(host("b/f.txt"), c.p.when);
      }
      writeFile(host("b/other.txt"), "o");  // the other side never empty
      gfIgnoreTwoSecDiff = c.tolerance == 1;
      gfIgnoreHourDiff = c.tolerance == 2;
      remember(c.o);
      DISKINFO* pdi = log(u'T');
      EXPECT_EQ(c.tag ? CmdDone() : CmdSkipped(), run(branch, u"T:\\a", u"T:\\b", pdi)) << "done when it tagged";
      EXPECT_EQ(c.tag, tagged(u"T:\\a", u"f.txt"));
      model_test::ResetModel();
    }
  }
}

// The branch compare walks the subdirectories at the same place; a subdirectory the other root
// lacks makes every file of it unique, and a partner the pane's filter hides counts as missing
// there (the list compare sees every file of the other directory).
TEST_F(Compare, TheBranchComparesEachDirectoryAtItsPlaceAndSeesOnlyMatchingPartners) {
  for (const char* d : {"a", "a/sub", "a/only", "b", "b/sub"}) mkdir(host(d).c_str(), 0755);
  writeFile(host("a/sub/same.txt"), "s");
  writeFile(host("b/sub/same.txt"), "s");
  writeFile(host("a/sub/changed.txt"), "one");
  writeFile(host("b/sub/changed.txt"), "two");
  writeFile(host("a/only/new.txt"), "n");
  writeFile(host("a/hidden.log"), "h");
  writeFile(host("b/hidden.log"), "h");
  setTime(host("b/hidden.log"), T0);  // the same bytes, written long ago
  remember({0, 1, 0, 0, 0, 2, 0});     // unique, binary differ
  // The pane shows what was written in the last week: the partner of a/hidden.log is filtered out.
  ASSERT_TRUE(filter_test::setFilter(u">TODAY-7"));
  DISKINFO* pdi = log(u'T');
  EXPECT_EQ(CmdDone(), run(true, u"T:\\a", u"T:\\b", pdi));
  EXPECT_TRUE(tagged(u"T:\\a\\sub", u"changed.txt"));
  EXPECT_FALSE(tagged(u"T:\\a\\sub", u"same.txt"));
  EXPECT_TRUE(tagged(u"T:\\a\\only", u"new.txt")) << "the other root lacks the directory";
  EXPECT_TRUE(tagged(u"T:\\a", u"hidden.log")) << "its partner is filtered out";
  filter_test::setFilter(u"*");
}

// Names that differ only in letter case are partners only without case; the other side need not
// be logged: it is read into records of its own, and the model keeps no trace of it.
TEST_F(Compare, PartnersInOtherCaseAndAnUnloggedOtherSide) {
  mkdir(host("a").c_str(), 0755);
  writeFile(host("a/Report.TXT"), "r");
  writeFile(host("a/alone.txt"), "a");
  mkdir((other / "b").c_str(), 0755);
  writeFile(other / "b/report.txt", "r");
  for (const bool noCase : {false, true}) {
    for (const bool branch : {false, true}) {
      SCOPED_TRACE(std::string(noCase ? "without case" : "with case") + (branch ? ", branch" : ", list"));
      remember({0, 1, 0, 0, 0, 0, BYTE(noCase)});
      DISKINFO* pdi = log(u'T');
      EXPECT_EQ(CmdDone(), run(branch, u"T:\\a", u"U:\\b", pdi));
      EXPECT_EQ(!noCase, tagged(u"T:\\a", u"Report.TXT"));
      EXPECT_TRUE(tagged(u"T:\\a", u"alone.txt"));
      EXPECT_EQ(nullptr, FindVolumeByLetter(u'U')) << "the other side was never logged";
      model_test::ResetModel();
    }
  }
}

TEST_F(Compare, TheOptionKeysTheSummaryRowAndWhatIsRemembered) {
  mkdir(host("a").c_str(), 0755);
  mkdir(host("b").c_str(), 0755);
  writeFile(host("a/f.txt"), "f");
  remember({0, 0, 0, 0, 0, 0, 0});
  DISKINFO* pdi = log(u'T');
  // I once (date and size), N, U: the options run are remembered.
  (void)run(false, u"T:\\a", u"T:\\b", pdi, u"inu");
  EXPECT_EQ(1, gHistToggles.bCmpListIdentical);
  EXPECT_EQ(1, gHistToggles.fCmpListNewer);
  EXPECT_EQ(1, gHistToggles.fCmpListUnique);
  EXPECT_EQ(0, gHistToggles.bCmpBranchIdentical) << "the branch compare's record is its own";
  // B, I twice more (size), N off: binary same & size or unique.
  (void)run(false, u"T:\\a", u"T:\\b", pdi, u"biin");
  EXPECT_EQ(1, gHistToggles.bCmpListBinary);
  EXPECT_EQ(3, gHistToggles.bCmpListIdentical);
  EXPECT_EQ(0, gHistToggles.fCmpListNewer);
  // Esc at the options stores nothing.
  const BYTE before = gHistToggles.bCmpListBinary;
  gView.psi = FindNodeByPath(u"T:\\a", nullptr, 1);
  gszLastDestination[0] = 0;
  EXPECT_EQ(CmdCancelled(), answering([&] { return CompareDirList(gView.psi); }, {{u"with:", u"T:\\b\rb\x1b"}}));
  EXPECT_EQ(before, gHistToggles.bCmpListBinary);
}

TEST_F(Compare, TheSummaryOfEachCriterion) {
  struct Row {
    COMPAREOPTIONS o;
    const char16_t* text;
  };
  const Row rows[] = {
      {{0, 0, 0, 0, 0, 0, 0}, u""},
      {{1, 1, 1, 0, 0, 0, 0}, u"Identical (dt&sz)/Newer/Unique"},
      {{3, 1, 0, 0, 0, 1, 0}, u"Binary (same  ) & Identical (size ) or Unique"},
      {{0, 0, 1, 1, 2, 0, 0}, u"Newer/Older/Size (smaller)"},
      {{0, 1, 0, 0, 0, 0, 0}, u"Unique"},
      {{0, 0, 0, 0, 0, 2, 0}, u"Binary (differ)"},
  };
  for (const Row& r : rows) {
    DrawCompareSummary(r.o.bBinary, r.o.bIdentical, r.o.fNewer, r.o.fOlder, r.o.bSize, r.o.fUnique);
    std::u16string row = rowText(gyCmd2).substr(6);
    while (!row.empty() && row.back() == u' ') row.pop_back();
    EXPECT_EQ(std::u16string(r.text), row);
  }
}

TEST_F(Compare, ABranchCompareRemembersItsOtherRootForARelativeCopy) {
  mkdir(host("a").c_str(), 0755);
  mkdir(host("b").c_str(), 0755);
  writeFile(host("a/f.txt"), "f");
  remember({0, 1, 0, 0, 0, 0, 0});
  DISKINFO* pdi = log(u'T');
  relativeAfter = 1;
  (void)run(true, u"T:\\a", u"T:\\b", pdi);
  EXPECT_EQ(std::u16string(u"T:\\b\\"), std::u16string(gszLastCompareRoot));
  gszLastCompareRoot[0] = 0;
  relativeAfter = 0;
  (void)run(true, u"T:\\a", u"T:\\b", pdi);
  EXPECT_EQ(0, gszLastCompareRoot[0]);
}

TEST_F(Compare, RefusesItselfAnEmptyDirectoryAndAMissingPath) {
  mkdir(host("a").c_str(), 0755);
  mkdir(host("e").c_str(), 0755);
  writeFile(host("a/f.txt"), "f");
  DISKINFO* pdi = log(u'T');
  gView.psi = FindNodeByPath(u"T:\\a", nullptr, 1);
  gszLastDestination[0] = 0;
  EXPECT_EQ(CmdSkipped(),
            answering([&] { return CompareDirList(gView.psi); }, {{u"with:", u"T:\\a\r"}, {u"itself", u"\r"}}));
  EXPECT_TRUE(seenText(1, u"Cannot compare directory to itself"));
  gView.psi = FindNodeByPath(u"T:\\e", nullptr, 1);
  EXPECT_EQ(CmdSkipped(), answering([&] { return CompareDirList(gView.psi); }, {{u"nothing to compare", u"\r"}}));
  gView.psi = FindNodeByPath(u"T:\\a", nullptr, 1);
  gszLastDestination[0] = 0;
  EXPECT_EQ(CmdFailed(ERROR_PATH_NOT_FOUND),
            answering([&] { return CompareBranch(gView.psi); }, {{u"with:", u"T:\\missing\r"}, {u"", u"\x1b"}}));
  EXPECT_EQ(CmdCancelled(), answering([&] { return CompareBranch(gView.psi); }, {{u"with:", u"\x1b"}}))
      << "Esc at the path";
  EXPECT_TRUE(testing_fs::ModelMatchesDisk(pdi));
}

// A directory at the other side that cannot be read asks whether to cancel after the error box
// (here: Esc at a folder the compare may not list); No reads it again, Yes ends the compare.
TEST_F(Compare, AnOtherDirectoryThatCannotBeReadAsksWhetherToCancelAndNoReadsItAgain) {
  for (const char* d : {"a", "a/sub"}) mkdir(host(d).c_str(), 0755);
  writeFile(host("a/sub/f.txt"), "f");
  mkdir((other / "b").c_str(), 0755);
  mkdir((other / "b/sub").c_str(), 0);
  remember({0, 1, 0, 0, 0, 0, 0});
  DISKINFO* pdi = log(u'T');
  gConfig.bCmpRemembered = 2;
  gView.psi = FindNodeByPath(u"T:\\a", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  gszLastDestination[0] = 0;
  // The question does not beep: each wait is known by its text, which the wait before does not show.
  CmdResult result;
  (void)answeringInTurn(
      [&] {
        testing_fs::dropReadOverride();
        result = CompareBranch(gView.psi);
        return 0;
      },
      {{u"with:", u"U:\\b\r\r"},
       {u"Access Denied", u"\x1b"},
       {u"Cancel operation?", u"n"},
       {u"Access Denied", u"\x1b"},
       {u"Cancel operation?", u"y"}});
  EXPECT_EQ(CmdCancelled(), result);
  chmod((other / "b/sub").c_str(), 0755);
  EXPECT_TRUE(testing_fs::ModelMatchesDisk(pdi));
}

// The directory-list compare shows the tagged figures as each entry is tagged: while the byte
// compare of a later entry waits on a server that stalls, the panel already counts the first.
TEST_F(Compare, TheListCompareShowsEachTagAsItComes) {
  testing_ftp::ScriptServer server;
  const std::string bytes(300000, 'b');
  server.files["/b.bin"] = bytes;
  server.listing = "type=file;size=300000;modify=20240102030405; b.bin\r\n";
  server.fault = testing_ftp::ScriptServer::Fault::Stall;
  server.faultAfter = 1000;
  ftpSetTimeoutsForTesting(3000, 1000);
  WCHAR message[300];
  const std::u16string url = u"ftp://me:secret@127.0.0.1:" + utf8ToWide(std::to_string(server.port())) + u"/";
  ASSERT_EQ(0u, rdrvMount('S', url.c_str(), nullptr, message)) << wideToUtf8(message);
  mkdir(host("d").c_str(), 0755);
  writeFile(host("d/a.txt"), "only here");
  writeFile(host("d/b.bin"), bytes);
  writeFile(host("d/c.txt"), "only here too");
  DISKINFO* pdi = log(u'T');
  COMPAREOPTIONS o{};
  o.fUnique = 1;
  o.bBinary = 1;
  remember(o);
  gConfig.bCmpRemembered = 2;
  gView.psi = FindNodeByPath(u"T:\\d", nullptr, 1);
  ASSERT_TRUE(gView.psi);
  gszLastDestination[0] = 0;
  type(u"S:\\\r\r");
  auto tagged = [this] {
    std::u16string t = consoleText(16, WORD(gxLast - 15), 15);
    t.erase(0, t.find_first_not_of(u' '));
    return t;
  };
  auto run = std::async(std::launch::async, [] { return CompareDirList(gView.psi); });
  bool oneWhileRunning = false;
  while (run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    oneWhileRunning = oneWhileRunning || tagged() == u"1";
  EXPECT_EQ(CmdDone(), run.get());
  EXPECT_TRUE(oneWhileRunning) << "the first tag shows before the run ends";
  EXPECT_EQ(u"2", tagged());
  rdrvUnmountAll();
  ftpSetTimeoutsForTesting(0, 0);
  EXPECT_TRUE(testing_fs::ModelMatchesDisk(pdi));
}

}  // namespace
