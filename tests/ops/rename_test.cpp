// The rename commands on real folders, through the screen as the user meets them: the cursor
// file by a name or a mask (the question of a complex mask, F5, an existing name, a change of
// case alone), tagged files and directories by a mask or a change of case (the read-only
// question, names taken by others, masks that give no name, a count-down that runs out), each
// followed by the check that the model still equals the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/tree.h"
#include "fs/qnt.h"
#include "fs/readdir.h"
#include "ops/fileops.h"
#include "ops/listing_support.h"
#include "ops/masks.h"
#include "ops/rename.h"
#include "ops/renamemask.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

using testing_fs::ModelMatchesDisk;
using testing_fs::readFile;
using testing_fs::writeFile;
using Names = std::set<std::string>;

class RenameOps : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    map_.emplace("T=" + tree.path());
    gwLogMethod = 2;
    gfAbort = 0;
    gnLastErrorAnswer = 0;
    gnErrorQuiet = 0;
    saved_ = gConfig;
    protection_ = gbRenameProtection;
    nameCase_ = gbCaseModeName;
    extCase_ = gbCaseModeExt;
    settle();
    gbRenameProtection = 0;
    gbCaseModeName = 0;
    gbCaseModeExt = 0;
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    gafDirEntries[0] = 0;
    gfAbort = 0;
    while (gBusyDepth > 0) SetBusy(0);
    gConfig = saved_;
    gbRenameProtection = protection_;
    gbCaseModeName = nameCase_;
    gbCaseModeExt = extCase_;
    map_.reset();
    ConsoleUiTest::TearDown();
  }
  // The options the runs take (the model's reset empties them): a file not handled stays pending.
  static void settle() {
    gConfig.bOverrideAttribs = 0;
    gConfig.fPartialUntag = 1;
    gConfig.bTabCaseMode = 0;
  }
  std::string host(const std::string& rel) const { return tree / rel; }
  Names names(const std::string& rel) const { return ops_test::hostNames(host(rel)); }
  LONG slot(const char16_t* name) { return ops_test::listSlot(name); }
  // A new folder with the files (each holding its own name; those of `readOnly` read-only), T:
  // logged afresh and the folder's files listed.
  DISKINFO* listed(const std::string& folder, const std::vector<std::string>& files,
                   const std::vector<std::string>& readOnly = {}) {
    FreeFileList();
    model_test::ResetModel();
    settle();
    mkdir(host(folder).c_str(), 0755);
    for (const std::string& n : files) writeFile(host(folder + "/" + n), n);
    for (const std::string& n : readOnly) chmod(host(folder + "/" + n).c_str(), 0444);
    DISKINFO* pdi = ops_test::logDrive(u'T');
    ops_test::openDirList((u"T:\\" + utf8ToWide(folder)).c_str());
    return pdi;
  }
  // The same with the files `tags` tagged, for a tagged command.
  DISKINFO* tagged(const std::string& folder, const std::vector<std::string>& files, const std::vector<std::string>& tags,
                   const std::vector<std::string>& readOnly = {}) {
    DISKINFO* pdi = listed(folder, files, readOnly);
    for (const std::string& n : tags) TagEntry(nullptr, slot(utf8ToWide(n).c_str()));
    gfTaggedOperation = 1;
    return pdi;
  }
  // The names of the list's entries still tagged once the pending ones are untagged.
  Names stillTagged() {
    PartialUntag();
    Names out;
    for (LONG i = 0; i < gView.count; ++i) {
      if (!IsTagged(gView.list->apEntries[i], 0)) continue;
      WCHAR n[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(n, gView.list->apEntries[i]);
      out.insert(wideToUtf8(n));
    }
    return out;
  }

  testing_fs::TempTree tree;

 private:
  std::optional<testing_fs::DriveMap> map_;
  CONFIGREC saved_{};
  BYTE protection_ = 0, nameCase_ = 0, extCase_ = 0;
};

// 'r' on a file: the prompt's name, a complex mask's question with the old and new names on the
// command rows, a name another file has, a change of case alone and a read-only file.
TEST_F(RenameOps, TheCursorFileTakesATypedNameOrMask) {
  const struct {
    const char* what;
    BYTE protection;
    bool readOnly;
    std::vector<Answer> answers;
    CmdResult result;
    Names after;
  } cases[] = {
      {"a new name", 0, false, {{u"RENAME file:", u"new.txt\r"}}, CmdDone(), {"new.txt", "c.txt"}},
      {"a change of case alone", 0, false, {{u"RENAME file:", u"A.TXT\r"}}, CmdDone(), {"A.TXT", "c.txt"}},
      {"Esc at the prompt", 0, false, {{u"RENAME file:", u"x.txt\x1b"}}, CmdCancelled(), {"a.txt", "c.txt"}},
      {"the name it has", 0, false, {{u"RENAME file:", u"a.txt\r"}}, CmdDone(), {"a.txt", "c.txt"}},
      {"nothing typed", 0, false, {{u"RENAME file:", u"\r"}}, CmdCancelled(), {"a.txt", "c.txt"}},
      {"a complex mask, Yes", 1, false, {{u"RENAME file:", u"<new_>*.*\r"}, {u"Rename this file?", u"y"}}, CmdDone(),
       {"new_a.txt", "c.txt"}},
      {"a complex mask, No", 1, false, {{u"RENAME file:", u"<new_>*.*\r"}, {u"Rename this file?", u"n"}}, CmdSkipped(),
       {"a.txt", "c.txt"}},
      {"a complex mask, Esc", 1, false, {{u"RENAME file:", u"<new_>*.*\r"}, {u"Rename this file?", u"\x1b"}},
       CmdCancelled(), {"a.txt", "c.txt"}},
      {"a name another file has, OK", 0, false, {{u"RENAME file:", u"c.txt\r"}, {u"exists", u"\r"}},
       CmdFailed(ERROR_ALREADY_EXISTS), {"a.txt", "c.txt"}},
      {"a name another file has, Esc", 0, false, {{u"RENAME file:", u"c.txt\r"}, {u"exists", u"\x1b"}},
       CmdCancelled(), {"a.txt", "c.txt"}},
      {"a read-only file, O", 2, true, {{u"RENAME file:", u"b.txt\r"}, {u"read-only", u"o"}}, CmdDone(),
       {"b.txt", "c.txt"}},
      {"a read-only file, Enter", 2, true, {{u"RENAME file:", u"b.txt\r"}, {u"read-only", u"\r"}}, CmdSkipped(),
       {"a.txt", "c.txt"}},
      {"a read-only file, Esc", 2, true, {{u"RENAME file:", u"b.txt\r"}, {u"read-only", u"\x1b"}}, CmdCancelled(),
       {"a.txt", "c.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    const std::string folder = std::string("f") + std::to_string(&c - cases);
    DISKINFO* pdi = listed(folder, {"a.txt", "c.txt"}, c.readOnly ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{});
    gbRenameProtection = c.protection;
    const LONG at = slot(u"a.txt");
    // The questions of a rename do not beep: each wait is known by its text.
    CmdResult result = answeringInTurn(
        [&] { return RenameCommand(at); },
        c.answers);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.after, names(folder));
    EXPECT_EQ("c.txt", readFile(host(folder + "/c.txt"))) << "the other file is never replaced";
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    if (c.protection == 1) {
      ASSERT_EQ(2u, seen.size());
      EXPECT_EQ(u"RENAMING: a.txt", seen[1][gyCmd1].substr(0, 15));
      EXPECT_EQ(u"      to: new_a.txt", seen[1][gyCmd2].substr(0, 19));
    }
    chmod(host(folder + "/a.txt").c_str(), 0644);
    chmod(host(folder + "/b.txt").c_str(), 0644);
  }
}

// F5 at the prompt offers the name the last rename changed.
TEST_F(RenameOps, F5OffersTheNameTheLastRenameChanged) {
  DISKINFO* pdi = listed("d", {"first.txt", "second.txt"});
  LONG at = slot(u"first.txt");
  EXPECT_EQ(CmdDone(), answering([&] { return RenameCommand(at); }, {{u"RENAME file:", u"renamed.txt\r"}}));
  at = slot(u"second.txt");
  pressVk(VK_F1 + 4);
  EXPECT_EQ(CmdDone(), answering([&] { return RenameCommand(at); }, {{u"F5", u"\r"}}));
  EXPECT_EQ((Names{"first.txt", "renamed.txt"}), names("d"));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// Ctrl+R on tagged directories in the directory-entries list: each takes the mask's name on disk
// and in the tree, with the logged branch below it, after the question for a directory.
TEST_F(RenameOps, TaggedDirectoriesTakeTheMaskWithTheirBranches) {
  for (const char* d : {"w", "w/one", "w/one/deep", "w/two", "w/keep"}) mkdir(host(d).c_str(), 0755);
  writeFile(host("w/one/deep/d.txt"), "d");
  DISKINFO* pdi = ops_test::logDrive(u'T');
  ops_test::openDirList(u"T:\\w", true);
  for (const char16_t* name : {u"one", u"two"}) TagEntry(nullptr, slot(name));
  gfTaggedOperation = 1;
  gbRenameProtection = 1;
  int row = 0, col = 0;
  EXPECT_EQ(1, answeringInTurn([&] { return int(RenameTagged(&row, &col).isDone()); },
                               {{u"RENAME", u"*.old\r"}, {u"Rename this directory?", u"a"}}));
  EXPECT_EQ((Names{"keep", "one.old", "two.old"}), names("w"));
  EXPECT_EQ("d", readFile(host("w/one.old/deep/d.txt")));
  SUBDIRINFO* deep = FindNodeByPath(u"T:\\w\\one.old\\deep", nullptr, 1);
  ASSERT_TRUE(deep) << "the logged branch follows its directory";
  EXPECT_EQ(FILES_READ, deep->bFilesRead);
  EXPECT_FALSE(FindNodeByPath(u"T:\\w\\one", nullptr, 1));
  EXPECT_TRUE(stillTagged().empty());
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  FreeFileList();
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// A read-only file in a tagged rename with the attribute protection on: O renames it, F2 raises
// the run's level until it covers the file and Enter then renames it and every later one, Esc
// ends the run, Enter passes it over: a file passed over keeps its name and stays pending.
TEST_F(RenameOps, TheReadOnlyQuestionOfATaggedRename) {
  const struct {
    const char* what;
    std::u16string keys;
    Names after, pending;
  } cases[] = {
      {"O", u"o", {"a.bak", "b.bak", "c.bak", "d.txt"}, {"d.txt"}},
      {"F2 then Enter", u"", {"a.bak", "b.bak", "c.bak", "d.bak"}, {}},
      {"Esc", u"\x1b", {"a.bak", "b.txt", "c.txt", "d.txt"}, {"b.txt", "c.txt", "d.txt"}},
      {"Enter", u"\r", {"a.bak", "b.txt", "c.bak", "d.txt"}, {"b.txt", "d.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = std::string("r") + std::to_string(&c - cases);
    const std::vector<std::string> files{"a.txt", "b.txt", "c.txt", "d.txt"};
    DISKINFO* pdi = tagged(folder, files, files, {"b.txt", "d.txt"});
    gbRenameProtection = 2;
    int row = 0, col = 0;
    std::vector<Answer> answers{{u"RENAME", u"*.bak\r"}, {u"read-only", c.keys}};
    if (c.keys.empty()) {
      // F2 is read at the question, after the mask typed ahead: it raises the level to +R.
      type(u"*.bak\r");
      pressVk(VK_F1 + 1);
      answers = {{u"read-only", u"\r"}};
    }
    if (c.keys == u"o" || c.keys == u"\r") answers.push_back({u"read-only", u"\r"});  // d.txt asks again
    EXPECT_EQ(CmdDone(), answering([&] { return RenameTagged(&row, &col); }, answers));
    EXPECT_EQ(c.after, names(folder));
    EXPECT_EQ(c.pending, stillTagged()) << "a file not renamed stays tagged";
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    for (const std::string& n : names(folder)) chmod(host(folder + "/" + n).c_str(), 0644);
    FreeFileList();
  }
}

// A tagged rename onto names other files have, by a mask and by a change of case on a disk that
// keeps case: the other file is never replaced, the error is answered and the file stays pending.
// The answer of the last file stays as the file layer's last one (0 when its rename worked).
TEST_F(RenameOps, NamesTakenByOtherFilesStayAsTheyAre) {
  const struct {
    const char* what;
    std::vector<std::string> files, tags;
    std::vector<Answer> answers;
    Names after, pending;
    int lastAnswer;
  } cases[] = {
      {"one name for two files, Next", {"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"},
       {{u"RENAME", u"same.txt\r"}, {u"exists", u"n"}, {u"exists", u"n"}}, {"b.txt", "c.txt", "same.txt"},
       {"b.txt", "c.txt"}, ERR_ANSWER_NEXT},
      {"one name for two files, Cancel", {"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"},
       {{u"RENAME", u"same.txt\r"}, {u"exists", u"c"}}, {"b.txt", "c.txt", "same.txt"}, {"b.txt", "c.txt"},
       ERR_ANSWER_CANCEL},
      {"upper case onto a file of that name", {"A.TXT", "a.txt", "b.txt"}, {"a.txt", "b.txt"},
       {{u"RENAME", u"\t\r"}, {u"exists", u"n"}}, {"A.TXT", "B.TXT", "a.txt"}, {"a.txt"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = std::string("t") + std::to_string(&c - cases);
    DISKINFO* pdi = tagged(folder, c.files, c.tags);
    gnLastErrorAnswer = ERR_ANSWER_SKIP;  // an answer of an earlier command
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return RenameTagged(&row, &col); }, c.answers));
    EXPECT_EQ(c.lastAnswer, gnLastErrorAnswer);
    EXPECT_EQ(c.after, names(folder));
    if (c.after.count("same.txt")) {
      EXPECT_EQ("a.txt", readFile(host(folder + "/same.txt")));
    }
    if (c.after.count("A.TXT")) {
      EXPECT_EQ("A.TXT", readFile(host(folder + "/A.TXT")));
    }
    EXPECT_EQ(c.pending, stillTagged());
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
  }
}

// A tagged file gone from the disk since the log is reported and leaves the list and the model:
// Skip goes on to the next file, Cancel ends the run there.
TEST_F(RenameOps, AFileGoneSinceTheLogLeavesTheListAndTheModel) {
  const struct {
    const char* what;
    std::vector<Answer> answers;
    Names after;
  } cases[] = {
      {"Skip", {{u"RENAME", u"*.bak\r"}, {u"File Not Found", u"s"}}, {"a.bak", "c.bak"}},
      {"Cancel", {{u"RENAME", u"*.bak\r"}, {u"File Not Found", u"c"}}, {"a.bak", "c.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = std::string("g") + std::to_string(&c - cases);
    DISKINFO* pdi = tagged(folder, {"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"});
    std::filesystem::remove(host(folder + "/b.txt"));
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answeringInTurn([&] { return RenameTagged(&row, &col); }, c.answers));
    EXPECT_EQ(c.after, names(folder));
    EXPECT_EQ(2, gView.count);
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
  }
}

// Tab at the tagged prompt turns from the mask to the case modes: Tab upper, lower, word
// capitals for the name (the extension following), Ctrl+Tab the extension alone; the modes are
// kept for the next run.
TEST_F(RenameOps, TheCaseModesOfATaggedRename) {
  const struct {
    const char* what;
    bool ctrlTab;
    std::u16string keys;
    Names after;
    BYTE nameMode, extMode;
  } cases[] = {
      {"upper", false, u"\t\r", {"MY FILE.TXT", "OTHER.DOC"}, 1, 1},
      {"lower", false, u"\t\t\r", {"my file.txt", "other.doc"}, 2, 2},
      {"word capitals", false, u"\t\t\t\r", {"My File.Txt", "Other.Doc"}, 3, 3},
      {"the extension alone", true, u"\r", {"my File.TXT", "oTher.DOC"}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gbCaseModeName = gbCaseModeExt = 0;
    const std::string folder = std::string("c") + std::to_string(&c - cases);
    DISKINFO* pdi = tagged(folder, {"my File.txt", "oTher.Doc"}, {"my File.txt", "oTher.Doc"});
    if (c.ctrlTab) queueKeyDown(VK_TAB, 0, LEFT_CTRL_PRESSED);
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return RenameTagged(&row, &col); }, {{u"RENAME", c.keys}}));
    EXPECT_EQ(c.after, names(folder));
    EXPECT_EQ(c.nameMode, gbCaseModeName);
    EXPECT_EQ(c.extMode, gbCaseModeExt);
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
  }
}

// A kept case state outside the cycle (none, upper, lower, word capitals) counts as none: the
// tagged prompt starts from none and keeps none, whether it is left or a mask renames.
TEST_F(RenameOps, AKeptCaseStateOutsideTheCycleCountsAsNone) {
  const struct {
    const char* what;
    std::u16string keys;
    CmdResult result;
    Names after;
    BYTE nameMode, extMode;  // kept afterwards
  } cases[] = {
      {"left with Esc", u"\x1b", CmdCancelled(), {"my File.txt"}, 0, 0},
      {"a mask renames", u"*.bak\r", CmdDone(), {"my File.bak"}, 0, 0},
      {"Tab starts the cycle at upper", u"\t\r", CmdDone(), {"MY FILE.TXT"}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gbCaseModeName = 7;
    gbCaseModeExt = 9;
    const std::string folder = std::string("k") + std::to_string(&c - cases);
    DISKINFO* pdi = tagged(folder, {"my File.txt"}, {"my File.txt"});
    int row = 0, col = 0;
    EXPECT_EQ(c.result, answering([&] { return RenameTagged(&row, &col); }, {{u"RENAME", c.keys}}));
    EXPECT_EQ(c.after, names(folder));
    EXPECT_EQ(c.nameMode, gbCaseModeName);
    EXPECT_EQ(c.extMode, gbCaseModeExt);
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
  }
}

// Masks that give no name for a file (an empty quoted result) and a count-down that runs out:
// Next goes on with the other files, a new start continues the sequence, Esc at it ends the run.
// The question for a new start stands on the message row of the file window, whose key bars the
// end of busy mode draws again.
TEST_F(RenameOps, MaskErrorsInATaggedRename) {
  ScreenStateScope files(SCREEN_FILES);
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::u16string mask;
    std::vector<Answer> answers;
    Names after, pending;
  } cases[] = {
      {"no name for one file, Next", {"xa.txt", "x", "xc.txt"}, u"\"x\"\"", {{u"Invalid Name", u"n"}},
       {"a.txt", "c.txt", "x"}, {"x"}},
      {"a count-down that runs out, a new start", {"a.txt", "b.txt", "c.txt"}, u"n:1d1:.*",
       {{u"Enter new sequence number:", u"7\r"}}, {"n0.txt", "n1.txt", "n7.txt"}, {}},
      {"a count-down that runs out, Esc", {"a.txt", "b.txt", "c.txt"}, u"n:1d1:.*",
       {{u"Enter new sequence number:", u"\x1b"}}, {"c.txt", "n0.txt", "n1.txt"}, {"c.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = std::string("m") + std::to_string(&c - cases);
    DISKINFO* pdi = tagged(folder, c.files, c.files);
    const std::u16string typed = c.mask + u"\r";
    std::vector<Answer> answers{{u"RENAME", typed}};
    answers.insert(answers.end(), c.answers.begin(), c.answers.end());
    int row = 0, col = 0;
    seen.clear();
    EXPECT_EQ(1, answeringInTurn([&] { return int(RenameTagged(&row, &col).isDone()); }, answers));
    EXPECT_EQ(c.after, names(folder));
    EXPECT_EQ(c.pending, stillTagged());
    if (c.answers[0].waitFor == u"Enter new sequence number:") {
      ASSERT_EQ(2u, seen.size());
      EXPECT_EQ(std::u16string::npos, seen[1][gyCmd1].find_first_not_of(u' ')) << "no key bar beside the question";
    }
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
  }
}

// A RenameReport that records what the worker tells and asks, answering with set answers: the
// worker runs on real files without the screen.
struct RecordingRenameReport final : RenameReport {
  std::vector<std::string> told;
  StepAnswer protectedAnswer = StepAnswer::Skip;
  LONG newStart = -1;

  int error(WORD, int code, const WCHAR*) override {
    told.push_back("error " + std::to_string(code));
    return ERR_ANSWER_NEXT;
  }
  StepAnswer pathTooLong() override {
    told.emplace_back("too long");
    return StepAnswer::Skip;
  }
  void entry(const std::u16string& name) override { told.push_back("entry " + wideToUtf8(name)); }
  void newName(const std::u16string& name) override { told.push_back("to " + wideToUtf8(name)); }
  StepAnswer protectedEntry(const std::u16string& name, const std::u16string&, bool readOnly, bool, BYTE&) override {
    told.push_back((readOnly ? "read-only " : "protected ") + wideToUtf8(name));
    return protectedAnswer;
  }
  StepAnswer confirmEntry(bool, int&) override {
    told.emplace_back("confirm");
    return StepAnswer::Done;
  }
  void runStarts() override { told.emplace_back("starts"); }
  void progress(ProgressMode, LONG) override {}
  bool stopAsked() override { return false; }
  void walkTo(LONG) override {}
  LONG sequenceStart() override {
    told.emplace_back("new start");
    return newStart;
  }
  void renamed(LONG) override { told.emplace_back("renamed"); }
  void entryGone() override { told.emplace_back("gone"); }
};

// The tagged worker run alone: a count-down numbers the files; when it runs out the report is
// asked for a new start (none ends the run, and the files left keep their names and tags); a
// read-only file passed over at its question keeps its name and its tag.
TEST_F(RenameOps, TheTaggedWorkerAsksItsReport) {
  const struct {
    LONG newStart;
    std::vector<std::string> told;
    Names after, pending;
  } cases[] = {
      {5,
       {"starts", "entry a.txt", "to n1.txt", "renamed", "entry b.txt", "to n0.txt", "renamed", "new start",
        "entry c.txt", "to n5.txt", "read-only c.txt", "entry d.txt", "to n4.txt", "renamed"},
       {"c.txt", "n0.txt", "n1.txt", "n4.txt"},
       {"c.txt"}},
      {-1,
       {"starts", "entry a.txt", "to n1.txt", "renamed", "entry b.txt", "to n0.txt", "renamed", "new start"},
       {"c.txt", "d.txt", "n0.txt", "n1.txt"},
       {"c.txt", "d.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newStart);
    const std::string folder = "w" + std::to_string(&c - cases);
    const std::vector<std::string> files{"a.txt", "b.txt", "c.txt", "d.txt"};
    DISKINFO* pdi = tagged(folder, files, files, {"c.txt"});
    gbRenameProtection = 2;
    int confirm = 0;
    BYTE force = 0;
    RENAMEREQUEST request;
    request.confirm = &confirm;
    request.force = &force;
    WCHAR prepared[kMaskNameChars + 1];
    request.number = ApplyNameMask(prepared, u"n:1d1:.*", &request.step, -1, nullptr);
    request.mask = prepared;
    RecordingRenameReport report;
    report.newStart = c.newStart;
    EXPECT_EQ(CmdDone(), RunRenameTagged(request, report));
    EXPECT_EQ(c.told, report.told);
    EXPECT_EQ(c.after, names(folder));
    EXPECT_EQ(c.pending, stillTagged());
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    chmod(host(folder + "/c.txt").c_str(), 0644);
    FreeFileList();
  }
}

}  // namespace
