// The default path mode of Alt+C, Alt+M and the mirror as start-up leaves it: a new user's QDR.INI
// (its record holds 0, Full), then the command line's /PMF, /PMC or /PMR. The "Source:" prompt
// starts from that mode and shows where the files go (the destination, the part of the current
// directory's path the mode keeps, the mask), and Enter there puts them there, in the directory
// and the branch views.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/startup.h"
#include "core/tree.h"
#include "ops/compare.h"
#include "ops/copymove.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/listing_support.h"
#include "ops/volume_support.h"
#include "ops/mirror.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/tagging.h"
#include "windows/startup.h"

namespace {

using testing_fs::ModelMatchesDisk;
using testing_fs::writeFile;

enum class PathCommand { AltCopyDirectory, AltCopyBranch, AltMoveDirectory, AltMoveBranch, Mirror };

class DefaultPathMode : public OpsVolumeTest {
 protected:
  void SetUp() override {
    OpsVolumeTest::SetUp();
    savedConfig_ = gConfig;
    savedMode_ = gbDefaultPathMode;
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    while (gBusyDepth > 0) SetBusy(0);
    gConfig = savedConfig_;
    gbDefaultPathMode = savedMode_;
    OpsVolumeTest::TearDown();
  }

  // The options as start-up reads them: QDR.INI as a new user has it, then the command line.
  static void startUp(const char16_t* option) {
    CONFIGREC rec{};
    rec.achMagic[0] = 'Q';
    rec.achMagic[1] = 'T';
    rec.bVersion = '?';
    rec.wRows = WORD(gnRows);
    rec.wCols = WORD(gnCols);
    const std::string strings[INI_STRINGS] = {};
    const std::vector<BYTE> bytes = EncodeIniBytes(rec, strings);
    SettingsProblems problems;
    ApplyIniBytes(bytes, true, 1, u"QDR.INI", &problems);
    EXPECT_TRUE(problems.empty());
    std::u16string program = u"qdr64", given = option ? option : u"";
    std::vector<WCHAR*> argv{program.data()};
    if (option) argv.push_back(given.data());
    ParseCommandLine(int(argv.size()), argv.data());
  }

  // T:\p\q with a file, and its subfolder r with another; logged afresh, whole.
  DISKINFO* sourceTree() {
    model_test::ResetModel();
    gwLogMethod = 2;
    for (const char* d : {"p", "p/q", "p/q/r"}) mkdir((tree / d).c_str(), 0755);
    writeFile(tree / "p/q/q1.txt", "q1");
    writeFile(tree / "p/q/r/r1.txt", "r1");
    return ops_test::logDrive(u'T');
  }

  // Pane 0's file window on T:\p\q in the directory or the branch view, every file tagged.
  static void tagAll(WORD view) {
    if (view == VIEW_DIRECTORY) {
      ops_test::openDirList(u"T:\\p\\q");
    } else {
      FreeFileList();
      gView.psi = FindNodeByPath(u"T:\\p\\q", nullptr, 1);
      ASSERT_TRUE(gView.psi);
      gaPane[0].fInFileWindow = 1;
      gaUiPane[0].viewMode = view;
      BuildGlobalFileList(FALSE, 0, 0);
    }
    for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
    gfTaggedOperation = 1;
  }

  // Runs the command to `dest` (an existing folder) and accepts the "Source:" prompt as it opens;
  // the message row it showed is kept in `prompt`. A question that follows fails the test.
  int run(PathCommand command, const std::u16string& dest) {
    int row = 0, col = 0;
    gszLastDestination[0] = 0;  // the prompt offers nothing to type behind
    std::function<int()> call;
    switch (command) {
      case PathCommand::AltCopyDirectory:
      case PathCommand::AltCopyBranch:
      case PathCommand::AltMoveDirectory:
      case PathCommand::AltMoveBranch: {
        const bool move = command == PathCommand::AltMoveDirectory || command == PathCommand::AltMoveBranch;
        tagAll(command == PathCommand::AltCopyDirectory || command == PathCommand::AltMoveDirectory ? VIEW_DIRECTORY
                                                                                            : VIEW_BRANCH);
        type(u"\r" + dest + u"\r");  // the mask as offered, the destination
        call = [move, &row, &col] { return int(CopyMoveTaggedFiles(move ? 1 : 0, 1, &row, &col, 0).isDone()); };
        break;
      }
      case PathCommand::Mirror:
        gView.psi = FindNodeByPath(u"T:\\p\\q", nullptr, 1);
        EXPECT_TRUE(gView.psi);
        gfTaggedOperation = 1;
        type(dest + u"\r");
        call = [] {
          WORD column = 0, barRow = 0, left = 0;
          LONG first = 0;
          return MirrorBranch(&column, &barRow, &left, &first, nullptr).isDone() ? 1 : 0;
        };
        break;
    }
    // Enter takes the mode; a copy or move then replaces what is there.
    const int r = answering(call, {{u"Source:", command == PathCommand::Mirror ? u"\r" : u"\ry"}});
    prompt = !seen.empty() && seen[0].size() > gyMsg ? seen[0][gyMsg] : u"";
    preview = !seen.empty() && seen[0].size() > gyCmd2 ? seen[0][gyCmd2] : u"";
    gfTaggedOperation = 0;
    return r;
  }

  // Every file below a host folder, by its path relative to it.
  static std::set<std::string> filesBelow(const std::string& root) {
    std::set<std::string> out;
    std::vector<std::string> folders{""};
    while (!folders.empty()) {
      const std::string rel = folders.back();
      folders.pop_back();
      for (const std::string& name : ops_test::hostNames(root + "/" + rel)) {
        const std::string path = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat((root + "/" + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) folders.push_back(path);
        else out.insert(path);
      }
    }
    return out;
  }

  std::u16string prompt, preview;

 private:
  CONFIGREC savedConfig_{};
  BYTE savedMode_ = 1;
};

TEST_F(DefaultPathMode, TheCommandsStartFromTheRunsModeAndPutTheFilesByIt) {
  const struct {
    const char16_t* option;
    const char16_t* shown;
    const char* kept;  // the part of T:\p\q that the mode rebuilds below the destination
    const char16_t* keptShown;
  } modes[] = {
      {nullptr, u"Paths are (full)", "p/q/", u"p\\q\\"},
      {u"/PMF", u"Paths are (full)", "p/q/", u"p\\q\\"},
      {u"/PMC", u"Paths are (current)", "q/", u"q\\"},
      {u"/PMR", u"Paths are (relative)", "", u""},
  };
  const struct {
    PathCommand command;
    const char* what;
    bool move, branch;
  } commands[] = {
      {PathCommand::AltCopyDirectory, "Alt+C in the directory view", false, false},
      {PathCommand::AltCopyBranch, "Alt+C in the branch view", false, true},
      {PathCommand::AltMoveDirectory, "Alt+M in the directory view", true, false},
      {PathCommand::AltMoveBranch, "Alt+M in the branch view", true, true},
      {PathCommand::Mirror, "the mirror", false, true},
  };
  int n = 0;
  for (const auto& m : modes) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(c.what) + " with " + (m.option ? wideToUtf8(m.option) : "no option"));
      startUp(m.option);
      const std::string dest = "d" + std::to_string(n++);
      mkdir((tree / dest).c_str(), 0755);
      DISKINFO* pdi = sourceTree();
      const int r = run(c.command, u"T:\\" + std::u16string(dest.begin(), dest.end()));
      EXPECT_EQ(1, r);
      EXPECT_NE(std::u16string::npos, prompt.find(m.shown)) << wideToUtf8(prompt);
      const std::u16string where = u"T:\\" + std::u16string(dest.begin(), dest.end()) + u"\\" + m.keptShown + u"*.*";
      EXPECT_EQ(where + u" ", preview.substr(11, where.size() + 1)) << wideToUtf8(preview);

      std::set<std::string> expected{std::string(m.kept) + "q1.txt"};
      if (c.branch) expected.insert(std::string(m.kept) + "r/r1.txt");
      EXPECT_EQ(expected, filesBelow(tree / dest));
      std::set<std::string> left{"p/q/q1.txt", "p/q/r/r1.txt"};
      if (c.move) left.erase("p/q/q1.txt");
      if (c.move && c.branch) left.erase("p/q/r/r1.txt");
      std::set<std::string> sources;
      for (const std::string& f : filesBelow(tree.path()))
        if (f.starts_with("p/")) sources.insert(f);
      EXPECT_EQ(left, sources);
      EXPECT_TRUE(ModelMatchesDisk(pdi));
    }
  }
}

// The other root of the branch compare just run, as the destination: an Alt-Copy there keeps
// the paths below the current directory (Relative); an Alt-Move starts from the run's mode.
TEST_F(DefaultPathMode, OnlyAnAltCopyToTheComparedRootTakesRelativePaths) {
  const struct {
    PathCommand command;
    const char* what;
    const char16_t* shown;
    const char* kept;
  } cases[] = {
      {PathCommand::AltCopyDirectory, "Alt+C", u"Paths are (relative)", ""},
      {PathCommand::AltMoveDirectory, "Alt+M", u"Paths are (full)", "p/q/"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startUp(nullptr);
    const std::string dest = "c" + std::to_string(n++);
    mkdir((tree / dest).c_str(), 0755);
    DISKINFO* pdi = sourceTree();
    const std::u16string root = u"T:\\" + std::u16string(dest.begin(), dest.end());
    wcscpy(gszLastCompareRoot, (root + u"\\").c_str());
    EXPECT_EQ(1, run(c.command, root));
    EXPECT_NE(std::u16string::npos, prompt.find(c.shown)) << wideToUtf8(prompt);
    EXPECT_EQ(std::set<std::string>{std::string(c.kept) + "q1.txt"}, filesBelow(tree / dest));
    EXPECT_TRUE(ModelMatchesDisk(pdi));
    gszLastCompareRoot[0] = 0;
  }
}

}  // namespace
