// The prompts of copy and move, stage by stage, on the headless console: the name ("as:") and the
// destination ("to:") of one file or one listed directory, the mask or case change, the
// destination, the "Source:" path mode and the replace question of the tagged forms, and the
// run's titles; each stage's command rows as they stand while it waits, then the files where the
// command put them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/startup.h"
#include "fs/readdir.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/listing_support.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/prompts.h"
#include "views/filelist.h"
#include "views/tagging.h"
#include "views/viewhooks.h"

namespace {

// T:\work\data holds a.txt and b.txt and the folder sub; T:\copy1 is an empty folder.
class CopyPrompts : public ConsoleUiTest {
 protected:
  CopyPrompts() : config_(gConfig) {}
  void SetUp() override {
    ConsoleUiTest::SetUp();
    InstallViewHooks();
    model_test::ResetModel();
    for (const auto& e : std::filesystem::directory_iterator(tree.path())) std::filesystem::remove_all(e.path());
    map_.emplace("T=" + tree.path());
    for (const char* d : {"work", "work/data", "work/data/sub", "copy1"}) mkdir((tree / d).c_str(), 0755);
    for (const char* f : {"work/data/a.txt", "work/data/b.txt", "work/data/sub/c.txt"}) testing_fs::writeFile(tree / f, f);
    gwLogMethod = 2;
    gnLastErrorAnswer = 0;
    gnErrorQuiet = 0;
    gszLastDestination[0] = 0;
    gbCaseModeName = gbCaseModeExt = 0;
    gConfig.bDefaultPathMode = 0;  // Full, as the option file keeps it; the run takes gbDefaultPathMode
    gbDefaultPathMode = 1;
    gConfig.bNoEmptyTargetPrompt = 0;
    gConfig.fHighlightDefault = 1;  // the prompts offer their proposal highlighted, as by default
    gbRenameProtection = 0;
    gConfig.bOverrideAttribs = 0;
    volume_ = ops_test::logDrive(u'T');
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    gafDirEntries[0] = 0;
    while (gBusyDepth > 0) SetBusy(0);
    map_.reset();
    gConfig = config_;
    ConsoleUiTest::TearDown();
  }

  // The three bottom rows of a kept screen, each cut to its first 60 columns (the labels of the
  // destination prompt's toggles and of the force level stand further right) without the
  // blanks that end it.
  static std::vector<std::u16string> commandRows(const std::vector<std::u16string>& rows) {
    std::vector<std::u16string> out;
    for (WORD r : {gyCmd1, gyCmd2, gyMsg}) {
      std::u16string row = r < rows.size() ? rows[r].substr(0, 60) : u"";
      while (!row.empty() && row.back() == u' ') row.pop_back();
      out.push_back(row);
    }
    return out;
  }

  testing_fs::TempTree tree;
  DISKINFO* volume_ = nullptr;

 private:
  std::optional<testing_fs::DriveMap> map_;
  CONFIGREC config_;
};

// One stage of a command: the text its wait shows, what the three command rows hold then (a row
// given as null is not looked at), and the keys that answer it.
struct Stage {
  const char16_t* waitFor;
  const char16_t *cmd1, *cmd2, *msg;
  const char16_t* keys;
};

// What a case opens before its command: the file list of a folder, with its files tagged or the
// list of its directories.
enum class Listing { Files, TaggedFiles, Directories };

TEST_F(CopyPrompts, EachStageShowsItsTextsInItsColumns) {
  const char16_t* const kEnterFilter = u"Enter filter or press Enter    Tab Case  F3 Last  \u2191 History";
  const char16_t* const kEnterPath = u"Enter path         Tab Paths  F2 Browse  F3 Last  \u2191 History";
  const char16_t* const kEnterMask = u"Enter filename mask     Tab Change case  F3 Last  \u2191 History";
  const char16_t* const kReplace = u"Automatically replace existing files?  [No]  Yes  Diff  Olde";
  struct Case {
    const char* what;
    const char16_t* folder;
    Listing listing;
    std::function<int()> command;
    std::vector<Stage> stages;
    const char* made;  // a file the command made (below the tree)
  };
  auto tagged = [](int move, int keepPaths) {
    return [move, keepPaths] {
      int row = 0, col = 0;
      return int(CopyMoveTaggedFiles(move, keepPaths, &row, &col, 0).isDone());
    };
  };
  const std::vector<Case> cases = {
      {"copy of one file", u"T:\\work\\data", Listing::Files, [] { return int(CopyFileCommand(0)); },
       {{u"as:", u"COPY file: a.txt", u"       as: a.txt", kEnterFilter, u"\r"},
        {u"to:", u"COPY file: a.txt as a.txt", u"       to:", kEnterPath, u"T:\\copy1\r"}},
       "copy1/a.txt"},
      {"move of one file", u"T:\\work\\data", Listing::Files, [] { return int(MoveFileCommand(0).isDone()); },
       {{u"as:", u"MOVE file: a.txt", u"       as: a.txt", kEnterFilter, u"\r"},
        {u"to:", u"MOVE file: a.txt as a.txt", u"       to:", kEnterPath, u"T:\\copy1\r"}},
       "copy1/a.txt"},
      {"copy of one directory", u"T:\\work", Listing::Directories, [] { return int(CopyDirectory(0)); },
       {{u"as:", u"COPY directory: data", u"            as: data", kEnterFilter, u"\r"},
        {u"to:", u"COPY directory: data as data", u"       to:", kEnterPath, u"T:\\copy1\r"}},
       "copy1/data/a.txt"},
      {"move of one directory", u"T:\\work", Listing::Directories, [] { return int(MoveDirectory(0)); },
       {{u"as:", u"MOVE directory: data", u"            as: data", kEnterFilter, u"\r"},
        {u"to:", u"MOVE directory: data as data", u"       to:", kEnterPath, u"T:\\copy1\r"}},
       "copy1/data/a.txt"},
      {"copy of the tagged files with a case change", u"T:\\work\\data", Listing::TaggedFiles, tagged(0, 0),
       {{u"tagged files as", u"COPY 2 tagged files as *.*", u"", kEnterMask, u"\t\t"},
        {u"ALL UPPER.UPP", u"COPY 2 tagged files as ALL UPPER.UPP", u"", nullptr, u"\r"},
        {u"to:", u"COPY 2 tagged files as *.*", u"       to:", kEnterPath, u"T:\\copy1\r"},
        {u"Automatically", u"COPY 2 tagged files as *.*", u"       to: T:\\copy1\\", kReplace, u"y"}},
       "copy1/A.TXT"},
      {"move of the tagged files", u"T:\\work\\data", Listing::TaggedFiles, tagged(1, 0),
       {{u"tagged files as", u"MOVE 2 tagged files as *.*", u"", kEnterMask, u"\r"},
        {u"to:", u"MOVE 2 tagged files as *.*", u"       to:", kEnterPath, u"T:\\copy1\r"},
        {u"Automatically", u"MOVE 2 tagged files as *.*", u"       to: T:\\copy1\\", kReplace, u"y"}},
       "copy1/a.txt"},
      {"copy of the tagged files with their paths", u"T:\\work\\data", Listing::TaggedFiles, tagged(0, 1),
       {{u"tagged files as", u"Duplicate paths and COPY 2 tagged files as *.*", u"", kEnterMask, u"\r"},
        {u"to:", u"Duplicate paths and COPY 2 tagged files as *.*", u"       to:", kEnterPath, u"T:\\copy1\r"},
        {u"(full)", nullptr, u"       to: T:\\copy1\\work\\data\\*.*",
         u"   Source: Paths are (full)     Full Curr Rel       \u25C4\u2500\u2518 OK", u"c"},
        {u"(current)", nullptr, u"       to: T:\\copy1\\data\\*.*",
         u"   Source: Paths are (current)  Full Curr Rel       \u25C4\u2500\u2518 OK", u"r"},
        {u"(relative)", nullptr, u"       to: T:\\copy1\\*.*",
         u"   Source: Paths are (relative) Full Curr Rel       \u25C4\u2500\u2518 OK", u"f\r"},
        {u"Automatically", u"Duplicate paths and COPY 2 tagged files as *.*", u"       to: T:\\copy1\\work\\data",
         kReplace, u"y"}},
       "copy1/work/data/a.txt"},
      {"move of the tagged files with their paths, the current directory kept", u"T:\\work\\data",
       Listing::TaggedFiles, tagged(1, 1),
       {{u"tagged files as", u"Duplicate paths and MOVE 2 tagged files as *.*", u"", kEnterMask, u"\r"},
        {u"to:", u"Duplicate paths and MOVE 2 tagged files as *.*", u"       to:", kEnterPath, u"T:\\copy1\r"},
        {u"(full)", nullptr, u"       to: T:\\copy1\\work\\data\\*.*", nullptr, u"c\r"},
        {u"Automatically", nullptr, u"       to: T:\\copy1\\data", kReplace, u"y"}},
       "copy1/data/a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ops_test::openDirList(c.folder, c.listing == Listing::Directories);
    if (c.listing == Listing::TaggedFiles) {
      for (const char16_t* name : {u"a.txt", u"b.txt"}) TagEntry(nullptr, ops_test::listSlot(name));
      gfTaggedOperation = 1;
    }
    std::vector<Answer> answers;
    for (const Stage& s : c.stages) answers.push_back({s.waitFor, s.keys});
    (void)answeringInTurn(c.command, answers);
    ASSERT_EQ(c.stages.size(), seen.size());
    for (size_t i = 0; i < c.stages.size(); ++i) {
      const Stage& s = c.stages[i];
      const std::vector<std::u16string> rows = commandRows(seen[i]);
      const char16_t* expected[] = {s.cmd1, s.cmd2, s.msg};
      for (size_t r = 0; r < 3; ++r) {
        if (expected[r]) {
          EXPECT_EQ(std::u16string(expected[r]), rows[r]) << "stage " << i << " row " << r;
        }
      }
    }
    EXPECT_TRUE(testing_fs::exists(tree / c.made)) << c.made;
    EXPECT_TRUE(testing_fs::ModelMatchesDisk(volume_));
  }
}

// Between the prompts and the first file's paths the run shows its titles alone: nothing of the
// "to:" of the destination or of the path the prompts showed stands beside them. The replace
// question, which would blank the row, is not asked for a destination without files (as the
// option says), and a folder the run cannot make (a file holds its name) stops it at the error
// with the rows as they are then.
TEST_F(CopyPrompts, TheRunsTitlesStandAlone) {
  gConfig.bNoEmptyTargetPrompt = 1;
  mkdir((tree / "copy1/work").c_str(), 0755);
  testing_fs::writeFile(tree / "copy1/work/data", "a file where the folder goes");
  ops_test::openDirList(u"T:\\work\\data");
  for (const char16_t* name : {u"a.txt", u"b.txt"}) TagEntry(nullptr, ops_test::listSlot(name));
  gfTaggedOperation = 1;
  int row = 0, col = 0;
  (void)answeringInTurn([&] { return int(CopyMoveTaggedFiles(0, 1, &row, &col, 0).isDone()); },
                        {{u"tagged files as", u"\r"}, {u"to:", u"T:\\copy1\r"}, {u"(full)", u"\r"},
                         {u"Invalid", u"s"}});
  ASSERT_EQ(4u, seen.size());
  const std::vector<std::u16string> rows = commandRows(seen[3]);
  EXPECT_EQ(u"COPYING:", rows[0].substr(0, 8));
  EXPECT_EQ(u"     to:", rows[1]);
}

}  // namespace
