// Copy, move and rename of files on real folders, each followed by the check that the model
// still equals the disk: the replace policy against every kind of target, the file onto itself,
// names that cannot be, replacing moves that fail, the cursor and tagged commands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/branchlist.h"
#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/copy.h"
#include "fs/readdir.h"
#include "ops/copymove.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/listing_support.h"
#include "settings/options.h"
#include "platform/copyahead.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace {

using testing_fs::exists;
using testing_fs::ModelMatchesDisk;
using testing_fs::readFile;
using testing_fs::writeFile;

class FileOps : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    map_.emplace("T=" + tree.path() + ";U=" + tree.path() + "/u");
    mkdir((tree / "u").c_str(), 0755);
    gwLogMethod = 2;
    gfAbort = 0;
    gnLastErrorAnswer = 0;
    gnErrorQuiet = 0;
    gszLastDestination[0] = 0;
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    while (gBusyDepth > 0) SetBusy(0);
    map_.reset();
    ConsoleUiTest::TearDown();
  }
  std::string host(const std::string& rel) const { return tree / rel; }
  // Logs a drive with its files.
  DISKINFO* log(WCHAR letter) { return ops_test::logDrive(letter); }
  // Opens the file window's list on a logged directory of the current volume.
  void openList(const char16_t* path) { ops_test::openDirList(path); }
  LONG slot(const char16_t* name) { return ops_test::listSlot(name); }
  // Sets a file's modification time to `seconds` after a fixed moment.
  void age(const std::string& rel, int seconds) {
    struct timespec t[2] = {{1700000000 + seconds, 0}, {1700000000 + seconds, 0}};
    utimensat(AT_FDCWD, host(rel).c_str(), t, 0);
  }
  // The folder `folder` of T: logged afresh and listed, every file tagged, for a tagged command.
  DISKINFO* tagAllOf(const std::string& folder) {
    FreeFileList();
    model_test::ResetModel();
    gszLastDestination[0] = 0;
    DISKINFO* pdi = log(u'T');
    std::u16string path = u"T:\\" + utf8ToWide(folder);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    openList(path.c_str());
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
    return pdi;
  }
  // Files in a new folder, logged and listed, every one tagged but those named "keep...", for a
  // tagged command.
  DISKINFO* taggedFiles(const std::string& folder, std::initializer_list<const char*> files) {
    mkdir(host(folder).c_str(), 0755);
    for (const char* n : files) writeFile(host(folder + "/" + n), n);
    DISKINFO* pdi = log(u'T');
    std::u16string path = u"T:\\" + std::u16string(folder.begin(), folder.end());
    std::replace(path.begin(), path.end(), u'/', u'\\');
    openList(path.c_str());
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR n[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(n, gView.list->apEntries[i]);
      if (!std::u16string(n).starts_with(u"keep")) TagEntry(nullptr, i);
    }
    gfTaggedOperation = 1;
    return pdi;
  }
  // The names in a host folder.
  std::set<std::string> names(const std::string& rel) { return ops_test::hostNames(host(rel)); }

  testing_fs::TempTree tree;

 private:
  std::optional<testing_fs::DriveMap> map_;
};

// What a target is before the copy or move.
enum class Target { Missing, Older, Newer, EqualTime, EqualTimeOtherSize, Directory, ReadOnly };

// A model emptied and a new disk T: with the folders src and dst; `fresh / "x"` is its host path.
struct FreshDrive {
  FreshDrive() : drive("T=" + tree.path()) {
    for (const char* d : {"src", "dst"}) mkdir((tree / d).c_str(), 0755);
  }
  // Runs first: the model is emptied before the disk is made and mapped.
  struct EmptyModel {
    EmptyModel() {
      FreeFileList();
      model_test::ResetModel();
    }
  } emptied;
  std::string operator/(const std::string& rel) const { return tree / rel; }
  std::string path() const { return tree.path(); }
  testing_fs::TempTree tree;
  testing_fs::DriveMap drive;
};

TEST_F(FileOps, ThePolicyDecidesEveryKindOfTarget) {
  struct Case {
    Target target;
    BYTE policy;
    BYTE force;
    bool replaced;  // the target holds the source's content afterwards
    int result;
  };
  const Case cases[] = {
      {Target::Missing, 'N', 0, true, 0},          {Target::Missing, 'V', 0, true, 0},
      {Target::Older, 'Y', 0, true, 0},            {Target::Older, 'O', 0, true, 0},
      {Target::Older, 'D', 0, true, 0},            {Target::Older, 'V', 0, false, 0},
      {Target::Newer, 'Y', 0, true, 0},            {Target::Newer, 'O', 0, false, 0},
      {Target::Newer, 'D', 0, true, 0},            {Target::Newer, 'V', 0, false, 0},
      {Target::EqualTime, 'O', 0, false, 0},       {Target::EqualTime, 'D', 0, false, 0},
      {Target::EqualTimeOtherSize, 'D', 0, true, 0},
      {Target::Directory, 'Y', 0, false, 183},     {Target::Directory, 'V', 0, false, 183},
      {Target::ReadOnly, 'Y', RSH_READONLY, true, 0}, {Target::ReadOnly, 'Y', RSH_ALL, true, 0},
      {Target::ReadOnly, 'Y', RSH_SYSHIDDEN, false, 0},  // asked, and Enter passes it over
  };
  gfTaggedOperation = 1;
  for (bool move : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(move ? "move " : "copy ") + std::to_string(int(c.target)) + " " + char(c.policy) +
                   " force " + std::to_string(c.force));
      FreshDrive fresh;
      writeFile(fresh / "src/f.txt", "source");
      struct timespec t[2] = {{1700000000, 0}, {1700000000, 0}};
      utimensat(AT_FDCWD, (fresh / "src/f.txt").c_str(), t, 0);
      const std::string target = fresh / "dst/f.txt";
      switch (c.target) {
        case Target::Missing: break;
        case Target::Directory: mkdir(target.c_str(), 0755); break;
        default:
          writeFile(target, c.target == Target::EqualTimeOtherSize ? "other!!" : "target");
          if (c.target == Target::ReadOnly) chmod(target.c_str(), 0444);
          const int shift = c.target == Target::Older ? -100 : c.target == Target::Newer ? 100 : 0;
          struct timespec tt[2] = {{1700000000 + shift, 0}, {1700000000 + shift, 0}};
          utimensat(AT_FDCWD, target.c_str(), tt, 0);
      }
      DISKINFO* pdi = log(u'T');
      ASSERT_TRUE(pdi);
      openList(u"T:\\src");
      COPYSTATE state;
      state.policy = c.policy;
      state.force = c.force;
      std::vector<Answer> answers;
      if (c.target == Target::ReadOnly && !ForceCovers(c.force, true, false)) answers.push_back({u"read-only", u"\r"});
      int moved = 0;
      KEYCODE redraw = 0;
      const int result = answering(
          [&] {
            return move ? ops_test::codeOf(MoveOneFile(0, u"T:\\dst\\", u"f.txt", u"f.txt", state, &moved, nullptr, nullptr))
                        : ops_test::codeOf(CopyOneFile(0, u"T:\\dst\\", u"f.txt", u"f.txt", state, &redraw));
          },
          answers);
      EXPECT_EQ(c.result, result);
      const std::string original = c.target == Target::EqualTimeOtherSize ? "other!!" : "target";
      if (c.replaced) {
        EXPECT_EQ("source", readFile(target));
      } else if (c.target != Target::Directory && c.target != Target::Missing) {
        EXPECT_EQ(original, readFile(target));
      }
      EXPECT_EQ(move && c.replaced, !exists(fresh / "src/f.txt")) << "a move's source goes only when it was moved";
      EXPECT_EQ(move && c.replaced, moved != 0);
      EXPECT_EQ((std::set<std::string>{"f.txt"}), [&] {
        std::set<std::string> out;
        DIR* d = opendir((fresh / "dst").c_str());
        while (dirent* e = readdir(d))
          if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.')) out.insert(e->d_name);
        closedir(d);
        return out;
      }()) << "no temporary name is left beside the target";
      EXPECT_TRUE(ModelMatchesDisk(pdi));
    }
  }
}

TEST_F(FileOps, OntoItselfIsDecidedByTheFilesIdentity) {
  mkdir(host("src").c_str(), 0755);
  writeFile(host("src/a.txt"), "a");
  DISKINFO* pdi = log(u'T');
  symlink(host("src").c_str(), host("link").c_str());  // not logged: the model keeps one view of the files
  openList(u"T:\\src");
  gfTaggedOperation = 1;
  COPYSTATE state;
  state.policy = 'Y';
  // The same folder, and the same folder reached through a link: the file itself.
  for (const char16_t* dest : {u"T:\\src\\", u"T:\\link\\"}) {
    SCOPED_TRACE(wideToUtf8(dest));
    EXPECT_EQ(ERR_ANSWER_SKIP, answering([&] { return ops_test::codeOf(CopyOneFile(0, dest, u"a.txt", u"a.txt", state, nullptr)); },
                                         {{u"Cannot copy file into itself", u"\r"}}));
    int moved = 0;
    EXPECT_EQ(0, answering([&] { return ops_test::codeOf(MoveOneFile(0, dest, u"a.txt", u"a.txt", state, &moved, nullptr, nullptr)); },
                           {{u"Cannot move file into itself", u"\r"}}));
    EXPECT_EQ(0, moved);
    EXPECT_EQ("a", readFile(host("src/a.txt")));
  }
  // A name that differs only by case is another file where the disk tells case apart.
  EXPECT_EQ(0, answering([&] { return ops_test::codeOf(CopyOneFile(0, u"T:\\src\\", u"a.txt", u"A.TXT", state, nullptr)); }, {}));
  EXPECT_EQ("a", readFile(host("src/A.TXT")));
  unlink(host("link").c_str());
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// The workers name the source on the first command row and the target on the second, after the
// caller's titles ("COPYING:" and "to:" end at column 8, "MOVING:" and "to:" at column 7), while
// they ask about the file; the answer decides what the disk holds.
TEST_F(FileOps, TheWorkersNameBothPathsWhileTheyAsk) {
  struct Case {
    bool move;
    const char16_t* key;
    std::set<std::string> dst, src;
  } const cases[] = {
      {false, u"y", {"a.txt"}, {"a.txt"}},
      {false, u"n", {}, {"a.txt"}},
      {true, u"y", {"a.txt"}, {}},
      {true, u"\x1b", {}, {"a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.move ? "move " : "copy ") + wideToUtf8(c.key));
    FreeFileList();
    model_test::ResetModel();
    std::filesystem::remove_all(host("src"));
    std::filesystem::remove_all(host("dst"));
    mkdir(host("src").c_str(), 0755);
    mkdir(host("dst").c_str(), 0755);
    writeFile(host("src/a.txt"), "a");
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\src");
    COPYSTATE state;
    state.confirm = 1;
    int moved = 0;
    KEYCODE redraw = 0;
    const std::u16string_view question = c.move ? u"Move this file?" : u"Copy this file?";
    (void)answering(
        [&] {
          return ops_test::codeOf(c.move ? MoveOneFile(0, u"T:\\dst\\", u"a.txt", u"a.txt", state, &moved, nullptr, nullptr)
                                         : CopyOneFile(0, u"T:\\dst\\", u"a.txt", u"a.txt", state, &redraw));
        },
        {{question, c.key}});
    ASSERT_EQ(1u, seen.size());
    const size_t column = c.move ? 8 : 9;
    EXPECT_EQ(u"T:\\src\\a.txt", seen[0][gyCmd1].substr(column, 12)) << wideToUtf8(seen[0][gyCmd1]);
    EXPECT_EQ(u"T:\\dst\\a.txt", seen[0][gyCmd2].substr(column, 12)) << wideToUtf8(seen[0][gyCmd2]);
    EXPECT_EQ(question, seen[0][gyMsg].substr(0, question.size()));
    EXPECT_EQ(c.dst, names("dst"));
    EXPECT_EQ(c.src, names("src"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

TEST_F(FileOps, ASingleCopyOntoItselfOffersRenameSeq) {
  mkdir(host("src").c_str(), 0755);
  writeFile(host("src/report.txt"), "r");
  writeFile(host("src/report(2).txt"), "2");
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\src");
  COPYSTATE state;
  EXPECT_EQ(0, answering([&] { return ops_test::codeOf(CopyOneFile(slot(u"report.txt"), u"T:\\src\\", u"report.txt", u"report.txt", state, nullptr)); },
                         {{u"Rename Seq", u"r"}}));
  EXPECT_EQ("r", readFile(host("src/report(3).txt"))) << "the first free number";
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// In a tagged run the replace question's "Src" gives the file a new name at the target: the file
// goes there under that name, the old target stays, and the model (the entry renamed in place
// for a move within its own folder) takes the name the disk got. "Tgt" renames the old target
// out of the way and the file takes the name.
TEST_F(FileOps, ANewNameAtTheReplaceQuestionIsTheNameTheModelTakes) {
  const struct {
    bool move;
    const char16_t* dest;
    const char16_t* mask;
    const char* folder;  // where the old target and the new file stand
    const char16_t* keys;  // "Src" or "Tgt", and the new name c.txt
  } cases[] = {
      {true, u"T:\\src\\", u"b.txt", "src", u"sc.txt\r"},  {true, u"T:\\dst\\", u"a.txt", "dst", u"sc.txt\r"},
      {false, u"T:\\src\\", u"b.txt", "src", u"sc.txt\r"}, {false, u"T:\\dst\\", u"a.txt", "dst", u"sc.txt\r"},
      {true, u"T:\\src\\", u"b.txt", "src", u"tc.txt\r"},  {true, u"T:\\dst\\", u"a.txt", "dst", u"tc.txt\r"},
      {false, u"T:\\src\\", u"b.txt", "src", u"tc.txt\r"}, {false, u"T:\\dst\\", u"a.txt", "dst", u"tc.txt\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.move ? "move to " : "copy to ") + wideToUtf8(c.dest) + " " + char(c.keys[0]));
    const bool newSource = c.keys[0] == u's';
    FreshDrive fresh;
    writeFile(fresh / "src/a.txt", "source");
    writeFile(fresh / "src/b.txt", "old b");
    writeFile(fresh / "dst/a.txt", "old a");
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\src");
    gfTaggedOperation = 1;
    COPYSTATE state;
    int moved = 0;
    KEYCODE redraw = 0;
    const std::string old = std::string("old ") + char(c.mask[0]);
    EXPECT_EQ(0, answering(
                     [&] {
                       return c.move ? ops_test::codeOf(MoveOneFile(slot(u"a.txt"), c.dest, u"a.txt", c.mask, state, &moved, nullptr,
                                                   nullptr))
                                     : ops_test::codeOf(CopyOneFile(slot(u"a.txt"), c.dest, u"a.txt", c.mask, state, &redraw));
                     },
                     {{u"File exists, replace?", c.keys}}));
    const std::string folder = fresh / c.folder;
    EXPECT_EQ(newSource ? "source" : old, readFile(folder + "/c.txt"));
    EXPECT_EQ(newSource ? old : "source", readFile(folder + "/" + wideToUtf8(c.mask)));
    EXPECT_EQ(c.move, !exists(fresh / "src/a.txt"));
    if (newSource) { EXPECT_NE(-1, findOnRow(gyCmd2, u"c.txt")) << "the new target is shown"; }
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

// A file that grew since it was logged: the copy or move takes its size from the disk, and every
// figure that counts the file (its folder's and disk's bytes, matching and tagged, the list's)
// follows before the file is counted as handled.
TEST_F(FileOps, AFileThatGrewSinceItWasLoggedIsCountedAtItsNewSize) {
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    FreshDrive fresh;
    writeFile(fresh / "src/a.txt", "a");
    writeFile(fresh / "src/keep.txt", "keep");
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\src");
    TagEntry(nullptr, slot(u"a.txt"));
    SUBDIRINFO* src = EntryParent(gView.list->apEntries[slot(u"a.txt")]);
    writeFile(fresh / "src/a.txt", std::string(100, 'a'));
    gfTaggedOperation = 1;
    COPYSTATE state;
    int moved = 0;
    KEYCODE redraw = 0;
    const LONG at = slot(u"a.txt");
    EXPECT_EQ(0, move ? ops_test::codeOf(MoveOneFile(at, u"T:\\dst\\", u"a.txt", u"a.txt", state, &moved, nullptr, nullptr))
                      : ops_test::codeOf(CopyOneFile(at, u"T:\\dst\\", u"a.txt", u"a.txt", state, &redraw)));
    EXPECT_EQ(std::string(100, 'a'), readFile(fresh / "dst/a.txt"));
    EXPECT_EQ(move ? 4u : 104u, src->qwBytes);
    EXPECT_EQ(move ? 0u : 100u, src->aqwTagBytes[0]);
    EXPECT_EQ(move ? 0u : 100u, pdi->aqwTagBytes[0]);
    EXPECT_EQ(move ? 0u : 100u, gView.list->aqwTagListBytes[0]);
    EXPECT_EQ(move ? 4u : 104u, src->aqwMatchBytes[0]);
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

TEST_F(FileOps, SequenceNamesForATakenName) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"report.txt", u"report(2).txt"}, {u"report(5).txt", u"report(6).txt"}, {u"report(9).txt", u"report(10).txt"},
      {u"README", u"README(2)"},         {u"a(b).txt", u"a(b)(2).txt"},        {u".profile", u".profile(2)"},
      {u"x(1234567890).t", u"x(1234567890)(2).t"},  // a number too long to count on starts anew
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(std::u16string(out), NextSequenceTarget(in)) << wideToUtf8(in);
  const std::u16string longest(1024, u'n');
  const std::u16string next = NextSequenceTarget(longest);
  EXPECT_EQ(1024u, next.size());
  EXPECT_TRUE(next.ends_with(u"(2)"));
}

TEST_F(FileOps, CaseChangesOfNamesAndExtensions) {
  const struct {
    const char16_t* name;
    int nameMode, extMode;
    const char16_t* want;
  } cases[] = {
      {u"report.TXT", 1, 2, u"REPORT.txt"},           {u"my file-name.txt", 3, 0, u"My File-Name.txt"},
      {u"o'neil.txt", 3, 0, u"O'neil.txt"},           {u"2nd.TXT", 3, 2, u"2Nd.txt"},
      {u".profile", 1, 2, u".PROFILE"},               {u"a.b.c", 0, 1, u"a.b.C"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::u16string(c.want), ChangeNameCase(c.name, c.nameMode, c.extMode));
}

TEST_F(FileOps, ARenameKeepsToItsFolderAndRefusesNamesThatCannotBe) {
  mkdir(host("d").c_str(), 0755);
  writeFile(host("d/b.txt"), "b");
  writeFile(host("d/c.txt"), "c");
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\d");
  gfTaggedOperation = 1;
  int confirm = 0;
  BYTE force = 0;
  auto rename = [&](const char16_t* from, const char16_t* text, std::vector<Answer> answers) {
    RenameResult result{};
    (void)answering([&] {
      result = RenameOneEntry(slot(from), text, &confirm, &force, 0);
      return 0;
    }, answers);
    return result.answer;
  };
  // A separator or a character names cannot hold is an invalid name, never a move elsewhere;
  // the entry is skipped, not counted as done.
  for (const char16_t* bad : {u"..\\x.txt", u"sub\\x.txt"}) {
    EXPECT_EQ(StepAnswer::Skip, rename(u"b.txt", bad, {{u"Invalid Name", u"n"}})) << wideToUtf8(bad);
  }
  EXPECT_EQ((std::set<std::string>{"b.txt", "c.txt"}), names("d"));
  EXPECT_EQ(StepAnswer::Done, rename(u"b.txt", u"b.txt", {})) << "the same name changes nothing";
  EXPECT_EQ(StepAnswer::Done, rename(u"b.txt", u"B.TXT", {})) << "a change of case alone";
  EXPECT_EQ(StepAnswer::Done, rename(u"c.txt", u"*.bak", {}));
  EXPECT_EQ((std::set<std::string>{"B.TXT", "c.bak"}), names("d"));
  EXPECT_NE(StepAnswer::Done, rename(u"c.bak", u"B.TXT", {{u"exists", u"n"}})) << "an existing name is never replaced";
  EXPECT_EQ("c", readFile(host("d/c.bak")));
  EXPECT_EQ("b", readFile(host("d/B.TXT")));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

TEST_F(FileOps, ATaggedRenameNumbersTheFilesAndMarksWhatItHandled) {
  DISKINFO* pdi = taggedFiles("d", {"x.txt", "y.txt", "z.txt"});
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return RenameTagged(&row, &col); }, {{u"RENAME", u"a:001:.*\r"}}));
  EXPECT_EQ((std::set<std::string>{"a001.txt", "a002.txt", "a003.txt"}), names("d"));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  PartialUntag();
  EXPECT_EQ(0, gView.list->anTagEntries[0]) << "every handled entry is untagged";
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// Cancel at the report of a name the mask makes unusable for the first file (an empty name, a
// full path too long) ends the tagged run as Esc does: the files after it keep their names and
// stay tagged.
TEST_F(FileOps, CancelAtANameErrorEndsATaggedRename) {
  // A folder path of 774 characters: the 240 characters of the long name fit in a full path, with
  // the 20 the mask inserts they no longer do; the short names fit with them.
  const std::string deep = "deep/" + std::string(255, 'p') + "/" + std::string(255, 'q') + "/" + std::string(253, 'r');
  const std::string longName = std::string(236, 'a') + ".txt";
  const struct {
    const char* what;
    std::string folder;
    std::string files[3];
    const char16_t* mask;
    Answer report;
  } cases[] = {
      {"empty name, Cancel", "cancel", {"x", "xb.txt", "xc.txt"}, u"\"x\"\"", {u"Invalid Name", u"c"}},
      {"empty name, Esc", "esc", {"x", "xb.txt", "xc.txt"}, u"\"x\"\"", {u"Invalid Name", u"\x1b"}},
      {"path too long, Esc", deep, {longName, "b.txt", "c.txt"}, u"*<xxxxxxxxxxxxxxxxxxxx>.*", {u"path too long", u"\x1b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t at = c.folder.find('/'); at != std::string::npos; at = c.folder.find('/', at + 1))
      mkdir(host(c.folder.substr(0, at)).c_str(), 0755);
    DISKINFO* pdi = taggedFiles(c.folder, {c.files[0].c_str(), c.files[1].c_str(), c.files[2].c_str()});
    int row = 0, col = 0;
    const std::u16string typed = std::u16string(c.mask) + u"\r";
    EXPECT_EQ(CmdDone(), answering([&] { return RenameTagged(&row, &col); }, {{u"RENAME", typed}, c.report}));
    EXPECT_EQ((std::set<std::string>{c.files[0], c.files[1], c.files[2]}), names(c.folder));
    PartialUntag();
    EXPECT_EQ(3, gView.list->anTagEntries[0]) << "no file was handled";
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
  }
}

// A tmpfs of its own as drive U: (root and a mount namespace of the test's own).
class FileOpsAcross : public FileOps {
 protected:
  void SetUp() override {
    FileOps::SetUp();
    rmdir(host("u").c_str());
    if (!tree.mountFs("u", "tmpfs", "size=16m")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
  }
};

TEST_F(FileOpsAcross, AReplacingMoveThatFailsKeepsTheOldTarget) {
  mkdir(host("src").c_str(), 0755);
  writeFile(host("src/f.bin"), std::string(3 << 20, 's'));
  writeFile(host("u/f.bin"), "old target");
  DISKINFO* u = log(u'U');
  DISKINFO* t = log(u'T');
  openList(u"T:\\src");
  gfTaggedOperation = 1;
  COPYSTATE state;
  state.policy = 'Y';
  copyInjectReadFault(EIO, 1 << 20, 1);
  int moved = 0;
  const int result = answering([&] { return ops_test::codeOf(MoveOneFile(0, u"U:\\", u"f.bin", u"f.bin", state, &moved, nullptr, nullptr)); }, {});
  copyInjectReadFault(0, 0, 0);
  EXPECT_NE(0, result);
  EXPECT_EQ(0, moved);
  EXPECT_EQ("old target", readFile(host("u/f.bin"))) << "the old target is never deleted before the move";
  EXPECT_EQ(std::string(3 << 20, 's'), readFile(host("src/f.bin")));
  EXPECT_EQ((std::set<std::string>{"f.bin"}), names("u")) << "no temporary name is left";
  EXPECT_TRUE(ModelMatchesDisk(t));
  EXPECT_TRUE(ModelMatchesDisk(u));
}

TEST_F(FileOpsAcross, AMoveWhoseSourceCannotGoKeepsAReplacingCopyOnly) {
  writeFile(host("u/a.txt"), "new a");
  writeFile(host("u/b.txt"), "new b");
  ASSERT_EQ(0, mount(nullptr, host("u").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr));
  // The system's move and the program's own block copy ("/NOAPI") keep the same rule.
  for (int api : {1, 0}) {
    SCOPED_TRACE(api ? "system move" : "block copy");
    FreeFileList();
    model_test::ResetModel();
    mkdir(host("dst").c_str(), 0755);
    writeFile(host("dst/a.txt"), "old a");
    struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};  // the kept copy's time differs
    utimensat(AT_FDCWD, host("dst/a.txt").c_str(), old, 0);
    DISKINFO* t = log(u'T');
    DISKINFO* u = log(u'U');
    openList(u"U:\\");
    gfTaggedOperation = 1;
    gfUseCopyApi = api;
    COPYSTATE state;
    state.policy = 'Y';
    int moved = 0;
    // Replacing a target: the complete copy is all that is left under that name, so it stays.
    EXPECT_NE(0, ops_test::codeOf(MoveOneFile(slot(u"a.txt"), u"T:\\dst\\", u"a.txt", u"a.txt", state, &moved, nullptr, nullptr)));
    // (The block copy opens its source for writing too, which the read-only disk refuses before
    // anything is copied.)
    EXPECT_EQ(api ? "new a" : "old a", readFile(host("dst/a.txt")));
    // A new target: the copy goes again, the source stays.
    EXPECT_NE(0, ops_test::codeOf(MoveOneFile(slot(u"b.txt"), u"T:\\dst\\", u"b.txt", u"b.txt", state, &moved, nullptr, nullptr)));
    gfUseCopyApi = 1;
    EXPECT_FALSE(exists(host("dst/b.txt")));
    EXPECT_EQ(0, moved);
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt"}), names("u"));
    EXPECT_EQ((std::set<std::string>{"a.txt"}), names("dst"));
    NoteDirChanged(u"T:\\", u"T:\\dst", 1);
    EXPECT_TRUE(ModelMatchesDisk(u));
    EXPECT_TRUE(ModelMatchesDisk(t));
    unlink(host("dst/a.txt").c_str());
  }
}

// The copy and move of the cursor file through their prompts: a complex mask asks for each new
// target when the option says so, a mask that gives no name is reported and asked again, and the
// new name for the file chosen at the replace question goes back to the name prompt, keeping
// the destination.
TEST_F(FileOps, TheCursorFileCommandsAskForTheNameAgainWhenItCannotBe) {
  const char16_t* const kName = u"Enter filter or press Enter";
  const struct {
    const char* what;
    bool move;
    std::vector<Answer> answers;
    std::set<std::string> dst, src;
  } cases[] = {
      {"copy, not confirmed", false,
       {{kName, u"b*.bak\r"}, {u"Enter path", u"T:\\dst\r"}, {u"Copy this file?", u"n"}}, {"old.txt"},
       {"a.txt", "old.txt"}},
      {"copy, confirmed", false,
       {{kName, u"b*.bak\r"}, {u"Enter path", u"T:\\dst\r"}, {u"Copy this file?", u"y"}}, {"b.bak", "old.txt"},
       {"a.txt", "old.txt"}},
      {"move, confirmed", true,
       {{kName, u"b*.bak\r"}, {u"Enter path", u"T:\\dst\r"}, {u"Move this file?", u"y"}}, {"b.bak", "old.txt"},
       {"old.txt"}},
      {"no name comes out", false, {{kName, u".\r"}, {u"Invalid Name", u"\r"}, {kName, u"\x1b"}}, {"old.txt"},
       {"a.txt", "old.txt"}},
      {"a new name for the file at the target", false,
       {{kName, u"old.txt\r"}, {u"Enter path", u"T:\\dst\r"}, {u"File exists, replace?", u"s"},
        {kName, u"\b\b\b\b\b\b\bnew.txt\r"}},
       {"new.txt", "old.txt"}, {"a.txt", "old.txt"}},
      {"a new name for the file moved", true,
       {{kName, u"old.txt\r"}, {u"Enter path", u"T:\\dst\r"}, {u"File exists, replace?", u"s"},
        {kName, u"\b\b\b\b\b\b\bnew.txt\r"}},
       {"new.txt", "old.txt"}, {"old.txt"}},
  };
  const BYTE savedProtection = gbRenameProtection;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDrive fresh;
    writeFile(fresh / "src/a.txt", "a");
    writeFile(fresh / "src/old.txt", "in src");
    writeFile(fresh / "dst/old.txt", "old");
    gszLastDestination[0] = 0;
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\src");
    gbRenameProtection = 1;  // confirm the targets of a complex mask
    const LONG at = slot(u"a.txt");
    answeringInTurn([&] { return c.move ? int(MoveFileCommand(at).isDone()) : int(CopyFileCommand(at)); }, c.answers);
    EXPECT_EQ(c.dst, ops_test::hostNames(fresh / "dst"));
    EXPECT_EQ(c.src, ops_test::hostNames(fresh / "src"));
    EXPECT_EQ("old", readFile(fresh / "dst/old.txt"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
  gbRenameProtection = savedProtection;
}

// The preset name taken as it stands copies or moves a file under its own name, also one that
// ends in a blank (which the field does not give back) or a dot.
TEST_F(FileOps, OneFileKeepsANameEndingInABlankOrADot) {
  const struct {
    const char* name;
    bool move;
  } cases[] = {{"blank ", false}, {"blank ", true}, {"trail.", false}, {"trail.", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.move ? " moved" : " copied"));
    FreshDrive fresh;
    writeFile(fresh / ("src/" + std::string(c.name)), "text");
    mkdir((fresh / "dst").c_str(), 0755);
    gszLastDestination[0] = 0;
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\src");
    const LONG at = slot(utf8ToWide(c.name).c_str());
    answeringInTurn([&] { return c.move ? int(MoveFileCommand(at).isDone()) : int(CopyFileCommand(at)); },
                    {{u"as:", utf8ToWide(c.name) + u"\r"}, {u"Enter path", u"T:\\dst\r"}});
    EXPECT_EQ(std::set<std::string>{c.name}, ops_test::hostNames(fresh / "dst"));
    EXPECT_EQ("text", readFile(fresh / ("dst/" + std::string(c.name))));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

// A path typed at "as:" as this system writes it names the target's folder and its name there;
// a mask whose '/' deletes a character stays a mask.
TEST_F(FileOps, APathTypedAsTheNewNameNamesTheFolderAndTheName) {
  const struct {
    const char* what;
    bool move;
    std::string typed;  // after the drive's host folder, or a mask when it begins with '*'
    std::vector<Answer> more;
    std::string where;  // the target, relative to the drive
  } cases[] = {
      {"copy to a folder there, a new name", false, "/dst/new", {}, "dst/new"},
      {"move to a folder there, a new name", true, "/dst/new", {}, "dst/new"},
      {"copy to a folder, its own name", false, "/dst/", {}, "dst/a.txt"},
      {"copy to a folder made after the question", false, "/made/deep/new",
       {{u"Make new path?", u"y"}}, "made/deep/new"},
      {"a mask deleting a character", false, "*/b*.*", {{u"Enter path", u"T:\\dst\r"}}, "dst/b.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshDrive fresh;
    writeFile(fresh / "src/a.txt", "text");
    gszLastDestination[0] = 0;
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\src");
    const LONG at = slot(u"a.txt");
    const std::u16string typed = utf8ToWide(c.typed[0] == '*' ? c.typed.substr(1) : fresh.path() + c.typed) + u"\r";
    std::vector<Answer> answers{{u"as:", typed}};
    answers.insert(answers.end(), c.more.begin(), c.more.end());
    answeringInTurn([&] { return c.move ? int(MoveFileCommand(at).isDone()) : int(CopyFileCommand(at)); }, answers);
    EXPECT_EQ("text", readFile(fresh / c.where));
    EXPECT_EQ(c.move ? std::set<std::string>{} : std::set<std::string>{"a.txt"}, ops_test::hostNames(fresh / "src"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

// A name that begins with a dot hides the file on this system: the copy or move that gives a file
// such a name leaves it hidden in the lists as on the disk.
TEST_F(FileOps, ACopyOrMoveToADotNameIsHiddenInTheModel) {
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    FreshDrive fresh;
    writeFile(fresh / "src/a.txt", "text");
    gszLastDestination[0] = 0;
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\src");
    const LONG at = slot(u"a.txt");
    answeringInTurn([&] { return move ? int(MoveFileCommand(at).isDone()) : int(CopyFileCommand(at)); },
                    {{u"as:", u"/*.txt\r"}, {u"Enter path", u"T:\\dst\r"}});
    EXPECT_EQ("text", readFile(fresh / "dst/.txt"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

// The copy takes the source's attributes from its entry, read again just before: the target has
// them on the disk and in the model.
TEST_F(FileOps, ACopyGivesTheTargetTheListedFilesAttributes) {
  FreshDrive fresh;
  writeFile(fresh / "src/a.txt", "text");
  DISKINFO* pdi = log(u'T');
  openList(u"T:\\src");
  ASSERT_TRUE(SetFileAttributesW(u"T:\\src\\a.txt", FILE_ATTRIBUTE_READONLY));
  gfTaggedOperation = 1;
  COPYSTATE state;
  KEYCODE redraw = 0;
  EXPECT_EQ(0, ops_test::codeOf(CopyOneFile(slot(u"a.txt"), u"T:\\dst\\", u"a.txt", u"a.txt", state, &redraw)));
  EXPECT_EQ("text", readFile(fresh / "dst/a.txt"));
  EXPECT_EQ(DWORD{FILE_ATTRIBUTE_READONLY}, GetFileAttributesW(u"T:\\dst\\a.txt") & 0x27);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  (void)SetFileAttributesW(u"T:\\dst\\a.txt", 0);
  (void)SetFileAttributesW(u"T:\\src\\a.txt", 0);
}

// The rename prompt taken as it stands leaves a name that ends in a blank as it is; a new name
// renames it.
TEST_F(FileOps, RenameLeavesANameEndingInABlankUnlessANewOneIsTyped) {
  const struct {
    const char16_t* typed;
    const char* after;
  } cases[] = {{u"blank", "blank "}, {u"other", "other"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.typed));
    FreshDrive fresh;
    writeFile(fresh / "src/blank ", "text");
    DISKINFO* pdi = log(u'T');
    openList(u"T:\\src");
    const LONG at = slot(u"blank ");
    answeringInTurn([&] { return int(RenameCommand(at).isDone()); }, {{u"RENAME file:", std::u16string(c.typed) + u"\r"}});
    EXPECT_EQ(std::set<std::string>{c.after}, ops_test::hostNames(fresh / "src"));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

// The global view lists the files of every logged disk: a file moved from one disk to another
// leaves its own disk's free space read again, also when moves follow each other quickly.
TEST_F(FileOpsAcross, AMoveInTheGlobalViewReadsBothDisksAgain) {
  writeFile(host("u/a.bin"), std::string(1 << 20, 'a'));
  writeFile(host("u/b.bin"), std::string(1 << 20, 'b'));
  mkdir(host("t").c_str(), 0755);
  mkdir(host("t/dst").c_str(), 0755);
  testing_fs::DriveMap apart("T=" + host("t") + ";U=" + host("u"));  // T does not hold U's files
  DISKINFO* u = log(u'U');
  DISKINFO* t = log(u'T');
  gView.psi = t->psiRoot;
  gaPane[0].fInFileWindow = 1;
  gaUiPane[0].viewMode = VIEW_GLOBAL;
  BuildGlobalFileList(FALSE, 0, 0);
  // The second move's destination prompt offers the first's.
  for (const auto& [name, dest] : {std::pair{u"a.bin", u"T:\\dst\r"}, std::pair{u"b.bin", u"\r"}}) {
    SCOPED_TRACE(wideToUtf8(name));
    CmdResult moved;
    answeringInTurn([&] { moved = MoveFileCommand(slot(name)); return 0; }, {{u"as:", u"\r"}, {u"to:", dest}});
    EXPECT_EQ(CmdDone(), moved);
    struct statvfs fs {};
    ASSERT_EQ(0, statvfs(host("u").c_str(), &fs));
    EXPECT_EQ(QWORD(fs.f_bavail) * fs.f_frsize, u->qwFree);
    EXPECT_TRUE(ModelMatchesDisk(t));
    EXPECT_TRUE(ModelMatchesDisk(u));
  }
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  EXPECT_EQ((std::set<std::string>{"a.bin", "b.bin"}), names("t/dst"));
}

TEST_F(FileOps, ACtrlCopyOfTaggedFilesCopiesEachAndMarksThemDone) {
  mkdir(host("dst").c_str(), 0755);
  DISKINFO* pdi = taggedFiles("src", {"1.txt", "2.txt", "3.txt"});
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                 {{u"COPY", u"*.bak\rT:\\dst\ry"}}));
  EXPECT_EQ((std::set<std::string>{"1.bak", "2.bak", "3.bak"}), names("dst"));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  PartialUntag();
  EXPECT_EQ(0, gView.list->anTagEntries[0]);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// A path typed for the mask of tagged files would give them all one name: it is refused and the
// mask asked for again.
TEST_F(FileOps, ATaggedCopyRefusesAPathTypedAsTheMask) {
  mkdir(host("dst").c_str(), 0755);
  DISKINFO* pdi = taggedFiles("src", {"1.txt", "2.txt"});
  const std::u16string typed = utf8ToWide(host("dst/one")) + u"\r";
  int row = 0, col = 0;
  // The field keeps the path for a mend: it is rubbed out and the plain mask typed.
  const std::u16string again = u"\r" + std::u16string(typed.size() - 1, u'\b') + u"*.*\rT:\\dst\ry";
  EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                 {{u"COPY", typed}, {u"A path is no name mask", again}}));
  EXPECT_EQ((std::set<std::string>{"1.txt", "2.txt"}), names("dst"));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

TEST_F(FileOps, ADestinationWithABarIsExpandedForEachFile) {
  for (const char* d : {"dst", "dst/txt", "dst/log"}) mkdir(host(d).c_str(), 0755);
  DISKINFO* pdi = taggedFiles("src", {"1.txt", "2.log"});
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                 {{u"COPY", u"\rT:\\dst\\%5|\ry"}}));
  EXPECT_EQ((std::set<std::string>{"1.txt"}), names("dst/txt"));
  EXPECT_EQ((std::set<std::string>{"2.log"}), names("dst/log"));
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

TEST_F(FileOps, ACtrlMoveTakesTheFilesOutOfTheList) {
  mkdir(host("dst").c_str(), 0755);
  DISKINFO* pdi = taggedFiles("src", {"1.txt", "2.txt", "3.txt", "keep.txt"});
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(1, 0, &row, &col, 0); },
                                 {{u"MOVE", u"\rT:\\dst\ry"}}));
  EXPECT_EQ((std::set<std::string>{"1.txt", "2.txt", "3.txt"}), names("dst"));
  EXPECT_EQ((std::set<std::string>{"keep.txt"}), names("src"));
  EXPECT_EQ(1, gView.count);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// A long tagged move leaves the list to be drawn again at every 50th file only within one drive
// letter of a disk of 200,000,000 bytes or more; elsewhere each moved file leaves the shown list
// at once. The sixth file's target exists: the replace question finds the list as the run left it.
TEST_F(FileOps, ATaggedMoveRedrawsTheListPerFileUnlessWithinOneLargeDisk) {
  struct Case {
    const char* size;          // of the source's disk, a letter of its own
    bool toOtherLetter;        // else to a folder on the source's letter
    bool movedStillShown;
  };
  const Case cases[] = {
      {"size=1g", false, true},
      {"size=64m", false, false},
      {"size=1g", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + (c.toOtherLetter ? " to another letter" : " to its own letter"));
    FreeFileList();
    model_test::ResetModel();
    gszLastDestination[0] = 0;
    // Each case has letters of its own: P: the source's disk, V: another disk.
    const WCHAR source = WCHAR(u'P' + n), other = WCHAR(u'V' + n);
    const std::string disk = "m" + std::to_string(n), otherDisk = "o" + std::to_string(n++);
    if (!tree.mountFs(disk, "tmpfs", c.size) || !tree.mountFs(otherDisk, "tmpfs", "size=16m"))
      GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
    const std::string target = c.toOtherLetter ? otherDisk : disk + "/dst";
    mkdir(host(disk + "/src").c_str(), 0755);
    mkdir(host(target).c_str(), 0755);
    char name[16];
    for (int i = 1; i <= 20; ++i) {
      std::snprintf(name, sizeof name, "f%02d.txt", i);
      writeFile(host(disk + "/src/" + name), name);
    }
    writeFile(host(target + "/f06.txt"), "old");
    testing_fs::DriveMap letters("T=" + tree.path() + ";" + char(source) + "=" + host(disk) + ";" + char(other) +
                                 "=" + host(otherDisk));
    DISKINFO* pdi = log(source);
    openList((std::u16string(1, source) + u":\\src").c_str());
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
    gafFileWindowOpen[0] = 1;
    const ScreenState screen = gScreenState;
    gScreenState = SCREEN_FILES;
    gnFirstShown = 0;
    LayoutFileWindow(-1);
    int row = 0, col = 0;
    DrawFileList(row, col, -1);
    ASSERT_GE(findRow(u"f01.txt"), 0) << "the list is on the screen";
    const std::u16string dest = c.toOtherLetter ? std::u16string(1, other) + u":\\" : std::u16string(1, source) + u":\\dst";
    const CmdResult ran = answering([&] { return CopyMoveTaggedFiles(1, 0, &row, &col, 0); },
                              {{u"MOVE", u"\r" + dest + u"\rn"}, {u"replace?", u"y"}});
    gafFileWindowOpen[0] = 0;
    gScreenState = screen;
    EXPECT_EQ(CmdDone(), ran);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(c.movedStillShown, seenText(1, u"f01.txt"));
    EXPECT_EQ(20u, names(target).size());
    EXPECT_TRUE(names(disk + "/src").empty());
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
}

TEST_F(FileOps, AnAltCopyOutsideTheDirectoryViewTakesTheFilesFolderByFolder) {
  // Two folders whose file names interleave: by name alone the run goes a, b, a. The sequence
  // numbers of the mask show the order the files were taken in.
  for (const char* d : {"w", "w/a", "w/b"}) mkdir(host(d).c_str(), 0755);
  writeFile(host("w/a/x.txt"), "x");
  writeFile(host("w/b/y.txt"), "y");
  writeFile(host("w/a/z.txt"), "z");
  DISKINFO* pdi = log(u'T');
  const SORTREC byName{SORT_NAME, 0, 0, 0, 0};
  const SORTREC savedRec = gaSort[0].file;
  const BYTE savedSkip = gConfig.fSkipPathSort;
  const struct {
    BYTE skipPathSort;
    WORD view;
    std::set<std::string> inA, inB;
  } cases[] = {
      {0, VIEW_SHOWALL, {"n1.txt", "n2.txt"}, {"n3.txt"}},  // first: the copies join the volume's list
      {0, VIEW_BRANCH, {"n1.txt", "n2.txt"}, {"n3.txt"}},
      {1, VIEW_BRANCH, {"n1.txt", "n3.txt"}, {"n2.txt"}},  // the option keeps the list's own order
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(run));
    const std::string dst = "dst" + std::to_string(run++);
    mkdir(host(dst).c_str(), 0755);
    gConfig.fSkipPathSort = c.skipPathSort;
    gaSort[0].file = byName;
    gszLastDestination[0] = 0;
    FreeFileList();
    gView.psi = FindNodeByPath(u"T:\\w", nullptr, 1);
    ASSERT_TRUE(gView.psi);
    gaPane[0].fInFileWindow = 1;
    gaUiPane[0].viewMode = c.view;
    BuildGlobalFileList(FALSE, 0, 0);
    ASSERT_EQ(3, gView.count);
    for (LONG i = 0; i < gView.count; ++i)
      if (!(gView.list->apEntries[i]->abPaneFlags[0] & PF_TAGBITS)) TagEntry(nullptr, i);  // the last run's stay
    gfTaggedOperation = 1;
    // The mask, the destination, Relative paths (asked in the branch view only), replace.
    const std::u16string keys = u"n:1:.*\rT:\\" + std::u16string(dst.begin(), dst.end()) + u"\r" +
                                (c.view == VIEW_BRANCH ? u"R\r" : u"") + u"y";
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 1, &row, &col, 0); }, {{u"COPY", keys}}));
    const std::string sub = c.view == VIEW_BRANCH ? "" : "w/";
    EXPECT_EQ(c.inA, names(dst + "/" + sub + "a"));
    EXPECT_EQ(c.inB, names(dst + "/" + sub + "b"));
    EXPECT_TRUE(gaSort[0].file == byName) << "the pane's order is its own again";
    std::u16string order;
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR n[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(n, gView.list->apEntries[i]);
      if (std::u16string(n).size() == 5 && n[0] >= u'x') order += n[0];
    }
    EXPECT_EQ(u"xyz", order) << "the list is in name order again";
    EXPECT_TRUE(ModelMatchesDisk(pdi));
  }
  gConfig.fSkipPathSort = savedSkip;
  gaSort[0].file = savedRec;
}

// leaf.txt's folder, four 200-character folders deep, and the target of 500 characters below
// which that folder would pass the path limit.
std::string leafChain() {
  std::string chain;
  for (char letter : std::string("abcd")) chain += (chain.empty() ? "" : "/") + std::string(200, letter);
  return chain;
}
std::string longTarget() { return std::string(250, 't') + "/" + std::string(246, 'u'); }

// Makes leaf.txt in its deep folder, top.txt at the root and the target, logs the drive and tags
// its branch list for a tagged run. The target as typed.
std::u16string pastThePathLimit(const FreshDrive& fresh, DISKINFO*& pdi) {
  const std::string chain = leafChain(), target = longTarget();
  for (size_t end = 200; end <= chain.size(); end += 201) mkdir((fresh / chain.substr(0, end)).c_str(), 0755);
  writeFile(fresh / (chain + "/leaf.txt"), "leaf");
  writeFile(fresh / "top.txt", "top");
  mkdir((fresh / target.substr(0, 250)).c_str(), 0755);
  mkdir((fresh / target).c_str(), 0755);
  std::u16string typed = u"T:\\" + std::u16string(target.begin(), target.end());
  std::replace(typed.begin(), typed.end(), u'/', u'\\');
  pdi = ops_test::logDrive(u'T');
  gView.psi = pdi->psiRoot;
  gaPane[0].fInFileWindow = 1;
  gaUiPane[0].viewMode = VIEW_BRANCH;
  BuildGlobalFileList(FALSE, 0, 0);
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  gfTaggedOperation = 1;
  gErrorSkipCodes = ERRORSKIPCODES{};
  gszLastDestination[0] = 0;
  return typed;
}

// A tagged Alt+C or Alt+M in the branch view to a target of 500 characters, below which the folder
// of a file four 200-character folders deep would pass the path limit: that file is reported in
// the error box with the folder's path (its end shown), and after Next file or Skip same error it
// stays where it is, tagged and pending, with nothing made for it below the target; the file
// whose folder fits arrives.
TEST_F(FileOps, ATaggedRunReportsAFileWhoseTargetFolderWouldPassThePathLimit) {
  const struct {
    bool move;
    const char16_t* answer;
  } cases[] = {{false, u"n"}, {true, u"n"}, {false, u"s"}, {true, u"s"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.move ? "Alt+M" : "Alt+C") + " answered " + wideToUtf8(c.answer));
    FreshDrive fresh;
    DISKINFO* pdi = nullptr;
    const std::u16string typed = pastThePathLimit(fresh, pdi);
    ASSERT_EQ(500u, typed.size());
    const std::string chain = leafChain(), target = longTarget();
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(c.move ? 1 : 0, 1, &row, &col, 0); },
                                   {{c.move ? u"MOVE" : u"COPY", u"\r" + typed + u"\ry"},
                                    {u"Invalid path\\filename - too long [9991]", c.answer}}));
    ASSERT_EQ(2u, seen.size());
    EXPECT_TRUE(seenText(1, u"Disk drive T:"));
    EXPECT_TRUE(seenText(1, std::u16string(40, u'd'))) << "the end of the folder's path";
    EXPECT_TRUE(seenText(1, u"Press: Cancel, Retry, Next file"));

    EXPECT_EQ(std::set<std::string>{"top.txt"}, ops_test::hostNames(fresh / target)) << "nothing made for leaf.txt";
    EXPECT_TRUE(exists(fresh / (chain + "/leaf.txt"))) << "the source stays";
    EXPECT_EQ(!c.move, exists(fresh / "top.txt"));
    bool listed = false;
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR n[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(n, gView.list->apEntries[i]);
      if (std::u16string(n) != u"leaf.txt") continue;
      listed = true;
      EXPECT_TRUE(gView.list->apEntries[i]->abPaneFlags[0] & PF_TAGBITS) << "still tagged";
      EXPECT_TRUE(gView.list->apEntries[i]->abPaneFlags[0] & PF_NOTDONE) << "not counted as done";
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    FreeFileList();
    gaPane[0].fInFileWindow = 0;
    gfTaggedOperation = 0;
  }
}

// Cancel at that error box ends the run once the question after it is answered Yes: the file
// after it in the list stays uncopied.
TEST_F(FileOps, CancelAtATargetFolderPastThePathLimitAsksThenEndsTheRun) {
  FreshDrive fresh;
  mkdir((fresh / "e").c_str(), 0755);
  writeFile(fresh / "e/late.txt", "late");
  DISKINFO* pdi = nullptr;
  const std::u16string typed = pastThePathLimit(fresh, pdi);
  const std::string target = longTarget();
  int row = 0, col = 0;
  // The question does not beep: each wait is known by its text.
  CmdResult result = answeringInTurn(
      [&] { return CopyMoveTaggedFiles(0, 1, &row, &col, 0); },
      {{u"COPY", u"\r" + typed + u"\ry"},
       {u"Invalid path\\filename - too long [9991]", u"\x1b"},
       {u"Cancel operation?", u"y"}});
  EXPECT_EQ(CmdDone(), result) << "top.txt was copied before";
  EXPECT_EQ(std::set<std::string>{"top.txt"}, ops_test::hostNames(fresh / target)) << "late.txt was not copied";
  EXPECT_TRUE(ModelMatchesDisk(pdi));
  FreeFileList();
  gaPane[0].fInFileWindow = 0;
  gfTaggedOperation = 0;
}

// A tagged Ctrl+C into a folder of 1,017 characters: the target's name would pass the path limit.
// The error box shows the target's path, its end with the file's name on the row above the
// options; Next file leaves the file uncopied and tagged.
TEST_F(FileOps, ATargetNamePastThePathLimitIsReportedWithItsPath) {
  std::string folder;
  for (size_t length : {200, 200, 200, 200, 210}) {
    folder += (folder.empty() ? "" : "/") + std::string(length, char('k' + folder.size() % 7));
    mkdir(host(folder).c_str(), 0755);
  }
  std::u16string typed = u"T:\\" + std::u16string(folder.begin(), folder.end());
  std::replace(typed.begin(), typed.end(), u'/', u'\\');
  ASSERT_EQ(1017u, typed.size());
  DISKINFO* pdi = taggedFiles("src", {"top.txt"});
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                 {{u"COPY", u"\r" + typed + u"\ry"}, {u"Invalid path\\filename - too", u"n"}}));
  ASSERT_EQ(2u, seen.size());
  size_t options = 0;
  while (options < seen[1].size() && seen[1][options].find(u"Press: Cancel, Retry, Next file") == std::u16string::npos)
    ++options;
  ASSERT_LT(options, seen[1].size());
  EXPECT_NE(std::u16string::npos, seen[1][options - 1].find(u"\\top.txt ")) << wideToUtf8(seen[1][options - 1]);
  EXPECT_TRUE(names(folder).empty());
  EXPECT_TRUE(gView.list->apEntries[slot(u"top.txt")]->abPaneFlags[0] & PF_TAGBITS);
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

}  // namespace

namespace {

TEST_F(FileOpsAcross, AReplaceOnAFullDiskKeepsTheOldTargetWhole) {
  umount2(host("u").c_str(), MNT_DETACH);
  ASSERT_EQ(0, mount("tmpfs", host("u").c_str(), "tmpfs", 0, "size=1m"));
  const std::string old(600 << 10, 'o');
  writeFile(host("u/f.bin"), old);
  mkdir(host("src").c_str(), 0755);
  writeFile(host("src/f.bin"), std::string(800 << 10, 's'));
  DISKINFO* u = log(u'U');
  DISKINFO* t = log(u'T');
  openList(u"T:\\src");
  gfTaggedOperation = 1;
  COPYSTATE state;
  state.policy = 'Y';
  const int result = answering([&] { return ops_test::codeOf(CopyOneFile(0, u"U:\\", u"f.bin", u"f.bin", state, nullptr)); }, {});
  EXPECT_TRUE(result == 112 || result == ERR_NOT_ENOUGH_SPACE) << result;
  EXPECT_EQ(old, readFile(host("u/f.bin"))) << "the old target is byte for byte as it was";
  EXPECT_EQ((std::set<std::string>{"f.bin"}), names("u")) << "no temporary file";
  EXPECT_TRUE(ModelMatchesDisk(u));
  EXPECT_TRUE(ModelMatchesDisk(t));
  umount2(host("u").c_str(), MNT_DETACH);
}

// A file over 4 GB copied out of a file list to a FAT volume is refused as too large for FAT
// before anything is written (not as a lack of space, which the user could mend by freeing some).
TEST_F(FileOps, AFileOverFourGigabytesIsRefusedOnAFatVolume) {
  mkdir(host("src").c_str(), 0755);
  const int fd = ::open(host("src/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, off_t(5) << 30));  // sparse: no space taken
  close(fd);
  VolumeFacts fat;
  fat.fsName = u"FAT32";
  fat.freeBytes = 1ULL << 30;
  fat.totalBytes = 8ULL << 30;
  fat.driveType = DRIVE_REMOVABLE;
  volInjectFacts(u'U', &fat);
  log(u'U');
  log(u'T');
  openList(u"T:\\src");
  gfTaggedOperation = 1;
  COPYSTATE state;
  const int result = answering([&] { return ops_test::codeOf(CopyOneFile(0, u"U:\\", u"big.bin", u"big.bin", state, nullptr)); }, {});
  volInjectFacts(u'U', nullptr);
  EXPECT_EQ(ERR_FAT_FILE_TOO_LARGE, result);
  EXPECT_TRUE(names("u").empty());
}

// A tagged copy that fills its destination: "new destination" at the full disk's error line asks
// for one, and the run goes on there with the file that failed; what was copied stays, whole.
TEST_F(FileOps, AFullDiskAnsweredWithNextGoesOnToANewDestination) {
  testing_fs::TempTree elsewhere;  // a small disk of its own as V:, outside T:
  if (!elsewhere.mountFs("v", "tmpfs", "size=16m")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
  testing_fs::DriveMap letters("T=" + tree.path() + ";V=" + (elsewhere / "v"));
  mkdir(host("more").c_str(), 0755);
  mkdir(host("src").c_str(), 0755);
  for (const char* n : {"f1.bin", "f2.bin", "f3.bin"}) writeFile(host(std::string("src/") + n), std::string(6 << 20, n[1]));
  DISKINFO* v = log(u'V');
  DISKINFO* t = taggedFiles("src", {});
  int row = 0, col = 0;
  // The full disk's line takes Enter, its options Enter for a new destination, whose field holds
  // the last one typed ("V:\\") until three Backspaces clear it.
  EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                 {{u"COPY", u"\rV:\\\ry"}, {u"f3.bin", u"\r\r\b\b\bT:\\more\ry"}}));
  EXPECT_EQ((std::set<std::string>{"f1.bin", "f2.bin"}), ops_test::hostNames(elsewhere / "v"));
  EXPECT_EQ((std::set<std::string>{"f3.bin"}), names("more"));
  EXPECT_TRUE(readFile(host("more/f3.bin")) == std::string(6 << 20, '3'));
  for (const char* n : {"f1.bin", "f2.bin"})
    EXPECT_TRUE(readFile(elsewhere / (std::string("v/") + n)) == std::string(6 << 20, n[1])) << n;
  EXPECT_TRUE(ModelMatchesDisk(v));
  EXPECT_TRUE(ModelMatchesDisk(t));
  PartialUntag();
  EXPECT_EQ(0, gView.list->anTagEntries[0]) << "every file was copied somewhere";
}

TEST_F(FileOps, ATaggedRunReportsAPipeAndAReadErrorAndGoesOn) {
  mkdir(host("dst").c_str(), 0755);
  mkdir(host("src").c_str(), 0755);
  mkfifo(host("src/fifo").c_str(), 0644);
  writeFile(host("src/big.bin"), std::string(3 << 20, 'b'));
  DISKINFO* pdi = taggedFiles("src", {"a.txt", "z.txt"});
  ASSERT_EQ(4, gView.count);
  copyInjectReadFault(EIO, 2 << 20, 1);
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                 {{u"COPY", u"\rT:\\dst\ry"}, {u"", u"n"}, {u"Not supported", u"\r"}}));
  copyInjectReadFault(0, 0, 0);
  EXPECT_EQ((std::set<std::string>{"a.txt", "z.txt"}), names("dst")) << "nothing else under a name, no temporary file";
  // Copied counts as handled; answered "next file" stays pending.
  for (const char16_t* n : {u"a.txt", u"z.txt"})
    EXPECT_FALSE(gView.list->apEntries[slot(n)]->abPaneFlags[0] & PF_NOTDONE) << wideToUtf8(n) << " was handled";
  EXPECT_TRUE(gView.list->apEntries[slot(u"big.bin")]->abPaneFlags[0] & PF_NOTDONE) << "big.bin stays pending";
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// A tagged file gone from the disk before its copy began: the box names its drive and the two
// path rows name that file and no other's target; the file then leaves the list and the counts,
// and the file after it is still copied.
TEST_F(FileOps, ATaggedSourceGoneBeforeItsCopyIsShownWithItsOwnRowsAndLeavesTheList) {
  mkdir(host("dst").c_str(), 0755);
  DISKINFO* pdi = taggedFiles("src", {"a.txt", "b.txt", "c.txt"});
  ASSERT_EQ(0, unlink(host("src/b.txt").c_str()));
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                 {{u"COPY", u"\rT:\\dst\ry"}, {u"File Not Found", u"n"}}));
  ASSERT_EQ(2u, seen.size());
  EXPECT_TRUE(seenText(1, u"Disk drive T:"));
  EXPECT_NE(std::u16string::npos, seen[1][gyCmd1].find(u"b.txt")) << wideToUtf8(seen[1][gyCmd1]);
  EXPECT_EQ(std::u16string::npos, seen[1][gyCmd2].find(u"a.txt")) << wideToUtf8(seen[1][gyCmd2]);
  EXPECT_EQ((std::set<std::string>{"a.txt", "c.txt"}), names("dst"));
  std::set<std::u16string> listed;
  for (LONG i = 0; i < gView.count; ++i) {
    WCHAR n[MAX_NAME_CHARS + 1];
    GetEntryDisplayName(n, gView.list->apEntries[i]);
    listed.insert(n);
  }
  EXPECT_EQ((std::set<std::u16string>{u"a.txt", u"c.txt"}), listed) << "a file gone from the disk stays listed";
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// A tagged copy holds its source and target folders open for the walk and looks up, opens, makes
// and names each file relative to them: each case ends as the copy by whole paths ends it. A
// case's `before` runs once the list is tagged; `answers` follow the destination and the replace
// policy's key.
TEST_F(FileOps, ATaggedCopyBetweenHeldFoldersEndsEachCaseAsByPaths) {
  struct Case {
    const char* what;
    std::vector<std::string> sources;  // files written into src, each holding its name
    std::function<bool(const std::string& dir)> before;  // false: the case cannot run here
    std::vector<std::string> gone;     // sources removed once the list is tagged
    std::u16string policy;             // the key for "Automatically replace existing files?"
    std::vector<std::pair<std::u16string, std::u16string>> answers;
    std::set<std::string> copied;      // the names dst holds afterwards
    std::function<void(const std::string& dir)> check;
  };
  const std::string oddName = "n\xff\xfe.txt";  // bytes that are no UTF-8
  const Case cases[] = {
      {"a taken name asks the replace question; Yes replaces it, No keeps it",
       {"a.txt", "b.txt", "c.txt"},
       [this](const std::string& dir) {
         writeFile(host(dir + "/dst/a.txt"), "old a");
         writeFile(host(dir + "/dst/b.txt"), "old b");
         return true;
       },
       {},
       u"n",
       {{u"File exists, replace?", u"y"}, {u"File exists, replace?", u"n"}},
       {"a.txt", "b.txt", "c.txt"},
       [this](const std::string& dir) {
         EXPECT_EQ("a.txt", readFile(host(dir + "/dst/a.txt")));
         EXPECT_EQ("old b", readFile(host(dir + "/dst/b.txt")));
         EXPECT_EQ("c.txt", readFile(host(dir + "/dst/c.txt")));
       }},
      {"a source gone before its turn is reported and the run goes on",
       {"a.txt", "b.txt", "c.txt"},
       nullptr,
       {"b.txt"},
       u"y",
       {{u"b.txt", u"n"}},
       {"a.txt", "c.txt"},
       nullptr},
      {"a read-only target folder refuses every file and takes nothing",
       {"a.txt", "b.txt"},
       [this](const std::string& dir) {
         const std::string dst = host(dir + "/dst");
         return tree.mountFs(dir + "/dst", "tmpfs", "size=1m") &&
                mount(nullptr, dst.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
       },
       {},
       u"y",
       {{u"a.txt", u"\x1b"}},
       {},
       nullptr},
      {"a link among the sources is copied as the file it names",
       {"a.txt"},
       [this](const std::string& dir) {
         writeFile(host(dir + "/named.dat"), "named");
         return symlink("../named.dat", host(dir + "/src/link.txt").c_str()) == 0;
       },
       {},
       u"y",
       {},
       {"a.txt", "link.txt"},
       [this](const std::string& dir) {
         struct stat st;
         ASSERT_EQ(0, lstat(host(dir + "/dst/link.txt").c_str(), &st));
         EXPECT_TRUE(S_ISREG(st.st_mode));
         EXPECT_EQ("named", readFile(host(dir + "/dst/link.txt")));
       }},
      {"a name of bytes that are no UTF-8 keeps its bytes",
       {"a.txt", oddName},
       nullptr,
       {},
       u"y",
       {},
       {"a.txt", oddName},
       [&, this](const std::string& dir) { EXPECT_EQ(oddName, readFile(host(dir + "/dst/" + oddName))); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "held" + std::to_string(n++);
    mkdir(host(dir).c_str(), 0755);
    mkdir(host(dir + "/src").c_str(), 0755);
    mkdir(host(dir + "/dst").c_str(), 0755);
    for (const std::string& name : c.sources) writeFile(host(dir + "/src/" + name), name);
    if (c.before && !c.before(dir)) {
      ADD_FAILURE() << "the case's disk cannot be made here";
      continue;
    }
    DISKINFO* pdi = tagAllOf(dir + "/src");
    for (const std::string& name : c.gone) ASSERT_EQ(0, unlink(host(dir + "/src/" + name).c_str()));
    const std::u16string keys = u"\rT:\\" + utf8ToWide(dir) + u"\\dst\r" + c.policy;
    std::vector<Answer> answers{{u"COPY", keys}};
    for (const auto& [text, key] : c.answers) answers.push_back({text, key});
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); }, answers));
    EXPECT_EQ(c.copied, names(dir + "/dst"));
    if (c.check) c.check(dir);
    // A source gone behind the model's back stays in the model; the rest matches.
    if (c.gone.empty()) {
      EXPECT_TRUE(ModelMatchesDisk(pdi));
    }
    gfTaggedOperation = 0;
  }
}

// A Ctrl-Copy in the branch view takes files of six folders in name order, so the run goes from
// folder to folder and back, past the few folders it holds open at once: every file arrives whole.
TEST_F(FileOps, ATaggedCopyFromManyFoldersTakesEveryFile) {
  const char* folders[] = {"a", "b", "c", "d", "e", "f"};
  mkdir(host("w").c_str(), 0755);
  mkdir(host("dst").c_str(), 0755);
  std::set<std::string> expected;
  for (int i = 0; i < 18; ++i) {
    const std::string folder = std::string("w/") + folders[i % 6];
    mkdir(host(folder).c_str(), 0755);
    const std::string name = "f" + std::to_string(10 + i) + ".txt";
    writeFile(host(folder + "/" + name), folder + name);
    expected.insert(name);
  }
  DISKINFO* pdi = log(u'T');
  ASSERT_NO_FATAL_FAILURE(testing_fs::ListBranchAllTagged(u"T:\\w", 18));
  gfTaggedOperation = 1;
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); }, {{u"COPY", u"\rT:\\dst\ry"}}));
  EXPECT_EQ(expected, names("dst"));
  for (int i = 0; i < 18; ++i) {
    const std::string name = "f" + std::to_string(10 + i) + ".txt";
    EXPECT_EQ(std::string("w/") + folders[i % 6] + name, readFile(host("dst/" + name))) << name;
  }
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  EXPECT_TRUE(ModelMatchesDisk(pdi));
}

// A Ctrl-Copy of more small files than its workers copy ahead of it: a question or an error in
// the middle of the run comes in its place, and what the answer leaves undone is nowhere on the
// disk (no copy under a name, no temporary file); what went before is whole.
TEST_F(FileOps, ATaggedCopyOfManyFilesMeetsAQuestionOrAnErrorInItsPlace) {
  struct Case {
    const char* what;
    bool taken;                    // f070's name is taken in dst (the replace question), else the
                                   // source f070 is gone before its turn (an error)
    std::u16string answer;         // to the question or the error line
    int last;                      // the last file copied
    std::string f070;              // what dst/f070 holds afterwards ("" none)
    bool pending;                  // f070 stays pending
  };
  constexpr int kFiles = 300;
  const Case cases[] = {
      {"a taken name answered Yes is replaced and the run goes on", true, u"y", kFiles - 1, "f070", false},
      {"a taken name answered No keeps the old file and the run goes on", true, u"n", kFiles - 1, "old", false},
      {"a taken name answered Esc ends the run there", true, u"\x1b", 69, "old", true},
      {"a source gone before its turn answered Next goes on", false, u"n", kFiles - 1, "", false},
      {"a source gone before its turn answered Esc ends the run there", false, u"\x1b", 69, "", false},
  };
  for (int workers : {0, 1, 3}) {
    gnCopyAheadWorkers = workers;
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", workers " + std::to_string(workers));
      const std::string dir = "many" + std::to_string(workers) + "_" + std::to_string(n++);
      mkdir(host(dir).c_str(), 0755);
      mkdir(host(dir + "/dst").c_str(), 0755);
      mkdir(host(dir + "/src").c_str(), 0755);
      char name[16];
      for (int i = 0; i < kFiles; ++i) {
        snprintf(name, sizeof name, "f%03d", i);
        writeFile(host(dir + "/src/" + name), std::string(name) + std::string(size_t(i) * 37, 'x'));
      }
      if (c.taken) writeFile(host(dir + "/dst/f070"), "old");
      DISKINFO* pdi = tagAllOf(dir + "/src");
      if (!c.taken) { ASSERT_EQ(0, unlink(host(dir + "/src/f070").c_str())); }
      int row = 0, col = 0;
      EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                     {{u"COPY", u"\rT:\\" + utf8ToWide(dir) + u"\\dst\rn"},
                                      {c.taken ? u"File exists, replace?" : u"f070", c.answer}}));
      std::set<std::string> expected;
      for (int i = 0; i <= c.last; ++i) {
        snprintf(name, sizeof name, "f%03d", i);
        if (i != 70) expected.insert(name);
      }
      if (!c.f070.empty()) expected.insert("f070");
      EXPECT_EQ(expected, names(dir + "/dst"));
      for (const std::string& copied : expected) {
        if (copied == "f070") continue;
        const int i = std::stoi(copied.substr(1));
        EXPECT_EQ(copied + std::string(size_t(i) * 37, 'x'), readFile(host(dir + "/dst/" + copied))) << copied;
      }
      if (c.f070 == "old") { EXPECT_EQ("old", readFile(host(dir + "/dst/f070"))); }
      if (c.f070 == "f070") { EXPECT_EQ("f070" + std::string(70 * 37, 'x'), readFile(host(dir + "/dst/f070"))); }
      if (c.taken) {
        const LONG at = slot(u"f070");
        ASSERT_GE(at, 0);
        EXPECT_EQ(c.pending, (gView.list->apEntries[at]->abPaneFlags[0] & PF_NOTDONE) != 0);
        EXPECT_TRUE(ModelMatchesDisk(pdi));
      }
      gfTaggedOperation = 0;
    }
  }
  gnCopyAheadWorkers = 0;
}

// A Ctrl-Copy of small files that fills its destination while copies are made ahead of it: the
// run stops at the first file the disk cannot take, whatever the number of threads, and holds
// every file before it whole and nothing after it (the copies ahead took space that their drop
// gave back). Each run has a disk of its own (the copy's figure of a drive's free space lasts a
// second).
TEST_F(FileOps, ATaggedCopyOfSmallFilesStopsAtTheFirstFileAFullDiskRefuses) {
  testing_fs::TempTree elsewhere;  // small disks of their own as V: and W:
  if (!elsewhere.mountFs("v", "tmpfs", "size=4m") || !elsewhere.mountFs("w", "tmpfs", "size=4m"))
    GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
  testing_fs::DriveMap letters("T=" + tree.path() + ";V=" + (elsewhere / "v") + ";W=" + (elsewhere / "w"));
  constexpr int kFiles = 200;  // of 40 KiB: twice what a disk holds
  mkdir(host("src").c_str(), 0755);
  char name[16];
  for (int i = 0; i < kFiles; ++i) {
    snprintf(name, sizeof name, "f%03d", i);
    writeFile(host(std::string("src/") + name), std::string(40 << 10, char('a' + i % 26)));
  }
  size_t fitted = 0;  // the files the first run got onto its disk
  for (const auto& [workers, letter] : {std::pair{1, u'V'}, std::pair{3, u'W'}}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    gnCopyAheadWorkers = workers;
    const std::string disk = elsewhere / (letter == u'V' ? "v" : "w");
    FreeFileList();
    model_test::ResetModel();
    gszLastDestination[0] = 0;
    DISKINFO* target = log(letter);
    DISKINFO* t = taggedFiles("src", {});
    int row = 0, col = 0;
    const std::u16string keys = u"\r" + std::u16string(1, letter) + u":\\\ry";
    EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); },
                                   {{u"COPY", keys}, {u"", u"\x1b"}}));
    EXPECT_EQ(2u, seen.size()) << "one question or error, at the first file that did not fit";
    const std::set<std::string> copied = ops_test::hostNames(disk);
    EXPECT_GT(copied.size(), 10u);
    if (!fitted) fitted = copied.size();
    EXPECT_EQ(fitted, copied.size()) << "as many files fit whatever the number of threads";
    for (int i = 0; i < int(copied.size()); ++i) {
      snprintf(name, sizeof name, "f%03d", i);
      ASSERT_TRUE(copied.count(name)) << name << ": the files copied are the first ones";
      EXPECT_TRUE(readFile(disk + "/" + name) == std::string(40 << 10, char('a' + i % 26))) << name;
    }
    EXPECT_TRUE(ModelMatchesDisk(target));
    EXPECT_TRUE(ModelMatchesDisk(t));
    gfTaggedOperation = 0;
  }
  gnCopyAheadWorkers = 0;
}

// The same commands with drive U: on a tmpfs, a FAT and an exFAT image: names those disks hold,
// and a change of case alone, which both FUSE forms refuse as a plain rename without replacing.
class FileOpsOnImages : public FileOps, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    FileOps::SetUp();
    rmdir(host("u").c_str());
    std::string why;
    if (std::string(GetParam()) == "tmpfs") {
      form_ = tree.mountFs("u", "tmpfs", "size=16m") ? "tmpfs" : "";
      why = "no mounts here (root and a mount namespace needed)";
    } else {
      form_ = tree.mountImage("u", GetParam(), 32, why);
    }
    if (form_.empty()) GTEST_SKIP() << GetParam() << ": " << why;
    std::printf("%s mounted by %s\n", GetParam(), form_.c_str());
  }
  std::string form_;
};

TEST_P(FileOpsOnImages, OddNamesAndCaseOnlyRenames) {
  const std::string longName = std::string(251, 'l') + ".txt";
  mkdir(host("src").c_str(), 0755);
  // Written at an odd second and a fraction: the images keep two-second times, and the model
  // must hold the time the image gave each copy.
  const struct timespec odd[2] = {{1700000001, 700000000}, {1700000001, 700000000}};
  for (const std::string& n : {std::string("-lead.txt"), std::string("a.txt"), longName}) {
    writeFile(host("src/" + n), n);
    utimensat(AT_FDCWD, host("src/" + n).c_str(), odd, 0);
  }
  DISKINFO* t = log(u'T');
  DISKINFO* u = log(u'U');
  gView.pdi = t;
  openList(u"T:\\src");
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  gfTaggedOperation = 1;
  int row = 0, col = 0;
  EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(0, 0, &row, &col, 0); }, {{u"COPY", u"\rU:\\\ry"}}));
  EXPECT_EQ((std::set<std::string>{"-lead.txt", "a.txt", longName}), names("u"));
  for (const std::string& n : {std::string("-lead.txt"), longName}) EXPECT_EQ(n, readFile(host("u/" + n)));
  EXPECT_TRUE(ModelMatchesDisk(u));
  // A change of case alone on the image.
  FreeFileList();
  gView.pdi = u;
  openList(u"U:\\");
  int confirm = 0;
  BYTE force = 0;
  EXPECT_EQ(int(StepAnswer::Done),
            answering([&] { return int(RenameOneEntry(slot(u"a.txt"), u"A.TXT", &confirm, &force, 0).answer); }, {}));
  EXPECT_EQ((std::set<std::string>{"-lead.txt", "A.TXT", longName}), names("u"));
  EXPECT_TRUE(ModelMatchesDisk(u));
}

// A Ctrl-Copy and a Ctrl-Move onto the disk of odd names, a pipe and a file whose reading fails
// half way: a name the disk cannot hold is reported as an invalid name, a pipe is reported
// without being read, a read error leaves nothing under a name; each of these stays pending and
// the run goes on with the others.
TEST_P(FileOpsOnImages, OddNamesAPipeAndAReadErrorInATaggedRun) {
  // Which names each form of disk holds: tmpfs every one; fusefat plain ASCII only; exFAT valid
  // UTF-8 without control characters.
  struct Name {
    std::string name;
    bool onFusefat, onExfat;
  };
  const Name odd[] = {
      {"-lead.txt", true, true},
      {std::string(251, 'l') + ".txt", true, true},  // 255 bytes
      {"new\nline.txt", false, false},
      {"bad\xff\xfe.txt", false, false},             // not UTF-8
      {"\xc3\xbc.txt", false, true},                 // a letter beyond ASCII
  };
  if (form_ == "kernel") GTEST_SKIP() << "the names this table expects are those of the FUSE forms";
  auto held = [&](const Name& n) { return form_ == "tmpfs" || (form_ == "fusefat" ? n.onFusefat : n.onExfat); };
  // The sources on a letter of their own: one whose tree holds U:'s folder would not see what
  // the run does there.
  mkdir(host("src").c_str(), 0755);
  testing_fs::DriveMap drives("S=" + host("src") + ";U=" + host("u"));
  mkfifo(host("src/fifo").c_str(), 0644);
  writeFile(host("src/big.bin"), std::string(3 << 20, 'b'));
  std::set<std::string> arrive, stay = {"fifo", "big.bin"};
  int refused = 0;
  for (const Name& n : odd) {
    writeFile(host("src/" + n.name), n.name);
    (held(n) ? arrive : stay).insert(n.name);
    refused += !held(n);
  }
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    const std::string dst = move ? "m" : "c";
    mkdir(host("u/" + dst).c_str(), 0755);
    FreeFileList();
    model_test::ResetModel();
    DISKINFO* u = log(u'U');
    DISKINFO* t = log(u'S');
    gView.pdi = t;
    openList(u"S:\\");
    gszLastDestination[0] = 0;
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
    copyInjectReadFault(EIO, 2 << 20, 1);
    const std::u16string to = u"\rU:\\" + std::u16string(dst.begin(), dst.end()) + u"\ry";
    // In the list's order: a pipe's error line is passed with Enter (skip), every other error
    // with Next file, which leaves the file pending.
    std::vector<Answer> answers = {{move ? u"MOVE" : u"COPY", to}};
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR n[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(n, gView.list->apEntries[i]);
      const std::u16string name = n;
      if (name == u"fifo") answers.push_back({u"Not supported", u"\r"});
      else if (std::any_of(stay.begin(), stay.end(), [&](const std::string& s) { return nameFromHost(s) == name; }))
        answers.push_back({u"", u"n"});
    }
    seen.clear();
    int row = 0, col = 0;
    EXPECT_EQ(CmdDone(), answering([&] { return CopyMoveTaggedFiles(move, 0, &row, &col, 0); }, answers));
    copyInjectReadFault(0, 0, 0);
    EXPECT_EQ(arrive, names("u/" + dst)) << "nothing else under a name, no temporary file";
    for (const std::string& n : arrive) EXPECT_EQ(n, readFile(host("u/" + dst + "/" + n)));
    int invalid = 0;
    for (size_t i = 1; i < seen.size(); ++i) invalid += seenText(i, u"Invalid Name");
    EXPECT_EQ(refused, invalid) << "a name the disk cannot hold is reported as such";
    for (const std::string& n : stay) {
      const LONG i = slot(nameFromHost(n).c_str());
      ASSERT_GE(i, 0);
      if (n != "fifo") { EXPECT_TRUE(gView.list->apEntries[i]->abPaneFlags[0] & PF_NOTDONE) << n << " stays pending"; }
      EXPECT_TRUE(exists(host("src/" + n))) << n;
    }
    if (!move) {
      for (const std::string& n : arrive)
        EXPECT_FALSE(gView.list->apEntries[slot(nameFromHost(n).c_str())]->abPaneFlags[0] & PF_NOTDONE) << n;
    } else {
      for (const std::string& n : arrive) EXPECT_FALSE(exists(host("src/" + n))) << n << " was moved";
    }
    EXPECT_TRUE(ModelMatchesDisk(t));
    EXPECT_TRUE(ModelMatchesDisk(u));
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, FileOpsOnImages, ::testing::Values("tmpfs", "vfat", "exfat"));

}  // namespace
