// The statistics panel beside a file window after the file commands: on real folders, each command
// is typed into the window the tree loop opens (directory, branch, showall and global views) and, once
// the window waits for its next key, the panel's Files, Bytes and Tagged rows are read from the
// screen and held against what the disk and the tags hold.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/console_ui_support.h"
#include "common/modeldisk.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/filespec.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "ops/destprompt.h"
#include "platform/console.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/viewhooks.h"
#include "windows/treeloop.h"

namespace {

// T: holds work\src with f01.txt .. f15.txt (f<i> of i x 100 bytes) and an empty work\dst; U:
// is another volume: a tmpfs of the test's own where the machine lets the test mount one (a move
// there copies and deletes), else a folder of its own.
class PanelFigures : public ConsoleUiTest {
 protected:
  PanelFigures() : config_(gConfig) {
    (void)other_.mountFs("u", "tmpfs", "size=4m");
    mkdir((other_ / "u").c_str(), 0755);
  }
  void SetUp() override {
    ConsoleUiTest::SetUp();
    InstallViewHooks();
    model_test::ResetModel();
    gScreenState = SCREEN_TREE;
    gAttrFrames = 0x1B;
    gAttrWindow = gAttrNormal = 0x1E;
    gyTreeEnd = gySplitRow;
    gwTreeWidth = WORD(gnCols - 23);
    gwLevelIndent = 3;
    gwTreeTopRow = 0;
    gUi.fileDisplay = 0;
    LayoutFileWindow(-1);
    for (const std::string& folder : {tree_.path(), other_ / "u"})
      for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
    map_.emplace("T=" + tree_.path() + ";U=" + other_ / "u");
    for (const char* d : {"work", "work/src", "work/dst"}) mkdir((tree_ / d).c_str(), 0755);
    for (int i = 1; i <= 15; ++i) {
      char name[32];
      snprintf(name, sizeof name, "work/src/f%02d.txt", i);
      testing_fs::writeFile(tree_ / name, std::string(size_t(i) * 100, 'x'));
    }
    gwLogMethod = 2;
    gConfig.bAutoRefresh = 1;  // no re-read after a command: the figures are the commands' own
    gConfig.bRecycleBin = 0;
    gConfig.bOverrideAttribs = 0;
    gConfig.bNoEmptyTargetPrompt = 0;
    gConfig.fRestoreAfterCtrl = 1;
    gConfig.fConfirmQuit = 0;
    gbRenameProtection = 0;
    gszLastDestination[0] = 0;
    CopyPathLimited(gaszSpecText[0], u"*.*");
    gafSpecNotAll[0] = FALSE;
    DISKINFO* u = nullptr;
    ASSERT_EQ(0, AddVolume(u'U', 1, &u, 1));
    ASSERT_EQ(1, LogVolume(0));
    DISKINFO* t = nullptr;
    ASSERT_EQ(0, AddVolume(u'T', 1, &t, 1));
    ASSERT_EQ(1, LogVolume(0));
    volume_ = t;
    gTree = TREELOOP{};
  }
  void TearDown() override {
    FreeFileList();
    model_test::ResetModel();
    gaPane[0].fInFileWindow = 0;
    gfTaggedOperation = 0;
    while (gBusyDepth > 0) SetBusy(0);
    gConfig = config_;
    map_.reset();
    ConsoleUiTest::TearDown();
  }

  // One key code as a unit of a key text: a text holds typed characters and key codes alike (every
  // code the window reads fits in 16 bits).
  static std::u16string key(KEYCODE k) { return std::u16string(1, char16_t(k)); }

  // The tree's bar on `dir`, then `open` opens its file window, which reads `keys` and then waits
  // for the next key: the screen's rows at that moment. Esc then leaves the window.
  std::vector<std::u16string> afterKeys(const char16_t* dir, KEYCODE open, std::u16string_view keys) {
    gView.psi = FindNodeByPath(dir, nullptr, 1);
    EXPECT_TRUE(gView.psi) << wideToUtf8(dir);
    if (!gView.psi) return {};
    RebuildAndLocate();
    SettleTree();
    gnPendingKeys = 0;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) gPendingKeys[gnPendingKeys++] = KEYCODE(*it);
    auto pass = std::async(std::launch::async, [open] { return TreeLoopPass(open, true); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(conHeadlessReaderWaiting() && waitingInput() == 0) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    std::vector<std::u16string> rows;
    for (WORD r = 0; r < gnRows; ++r) rows.push_back(rowText(r));
    std::string screen;
    for (const std::u16string& r : rows) screen += wideToUtf8(r) + "\n";
    EXPECT_EQ(0, gnPendingKeys) << "a prompt read the console before every key was taken:\n" << screen;
    gnPendingKeys = 0;
    type(u"\x1b");
    (void)pass.get();
    shownScreen_ = screen;
    return rows;
  }

  // The figure a panel row shows after its label ("Files", "Bytes"); -1 when the row shows none.
  static long long figure(const std::u16string& row) {
    const size_t left = gxLast - 20;
    if (row.size() < gxLast) return -1;
    long long value = -1;
    for (WCHAR c : row.substr(left, 20)) {
      if (c >= u'0' && c <= u'9') value = (value < 0 ? 0 : value * 10) + (c - u'0');
    }
    return value;
  }

  // The length of the list the window's bottom frame counts ("<tagged> <cursor>/<length>").
  static long long listLength(const std::u16string& frame) {
    const size_t slash = frame.rfind(u'/');
    if (slash == std::u16string::npos) return -1;
    long long value = 0;
    for (size_t i = slash + 1; i < frame.size() && frame[i] >= u'0' && frame[i] <= u'9'; ++i)
      value = value * 10 + (frame[i] - u'0');
    return value;
  }

  testing_fs::TempTree tree_, other_;
  DISKINFO* volume_ = nullptr;
  std::string shownScreen_;

 private:
  std::optional<testing_fs::DriveMap> map_;
  CONFIGREC config_;
};

TEST_F(PanelFigures, FilesAndTaggedRowsFollowEveryMoveDeleteAndRename) {
  struct Case {
    const char* what;
    const char16_t* dir;  // where the tree's bar stands
    KEYCODE open;         // the key that opens the file window there
    std::u16string keys;
    long long files, bytes, tagged, taggedBytes;
    const char* made;  // what the disk holds afterwards (below T:, or U: for "u/..."); null: f01 deleted
  };
  const std::u16string enter = key(KEY_ENTER);
  // f01, f02 and f03 tagged (600 bytes), the bar back on f01.
  const std::u16string tagThree = u"ttt" + key(KEY_HOME);
  const std::u16string moveToDst = u"T:\\work\\dst" + enter, moveToU = u"U:\\" + enter, replaceYes = u"y";
  const std::u16string moveCurrent = tagThree + u"m" + enter;
  const std::u16string moveTagged = tagThree + key(keyCtrlChar(u'M')) + enter;
  const std::u16string copyTagged = tagThree + key(keyCtrlChar(u'C')) + enter;
  const std::u16string deleteCurrent = tagThree + u"dy";
  const std::u16string deleteTagged = tagThree + key(keyCtrlChar(u'D')) + u"ny";
  const std::u16string renameCurrent = tagThree + u"rnew.txt" + enter;
  const std::u16string renameTagged = tagThree + key(keyCtrlChar(u'R')) + u"*.bak" + enter;
  const char16_t *src = u"T:\\work\\src", *work = u"T:\\work";
  const Case cases[] = {
      // The directory view: the directory's own figures.
      {"directory, move of the current file", src, KEY_ENTER, moveCurrent + moveToDst, 14, 11900, 2, 500,
       "work/dst/f01.txt"},
      {"directory, move of the tagged files", src, KEY_ENTER, moveTagged + moveToDst + replaceYes, 12, 11400, 0, 0,
       "work/dst/f03.txt"},
      {"directory, move of the tagged files to another volume", src, KEY_ENTER, moveTagged + moveToU + replaceYes, 12,
       11400, 0, 0, "u/f03.txt"},
      {"directory, delete of the current file", src, KEY_ENTER, deleteCurrent, 14, 11900, 2, 500, nullptr},
      {"directory, delete of the tagged files", src, KEY_ENTER, deleteTagged, 12, 11400, 0, 0, nullptr},
      {"directory, rename of the current file", src, KEY_ENTER, renameCurrent, 15, 12000, 3, 600, "work/src/new.txt"},
      {"directory, rename of the tagged files", src, KEY_ENTER, renameTagged, 15, 12000, 3, 600, "work/src/f03.bak"},
      // The branch of work: a move into dst stays in the branch.
      {"branch, move of the current file", work, u'b', moveCurrent + moveToDst, 15, 12000, 2, 500, "work/dst/f01.txt"},
      {"branch, move of the tagged files", work, u'b', moveTagged + moveToDst + replaceYes, 15, 12000, 0, 0,
       "work/dst/f03.txt"},
      {"branch, move of the tagged files to another volume", work, u'b', moveTagged + moveToU + replaceYes, 12, 11400,
       0, 0, "u/f03.txt"},
      {"branch, delete of the current file", work, u'b', deleteCurrent, 14, 11900, 2, 500, nullptr},
      {"branch, delete of the tagged files", work, u'b', deleteTagged, 12, 11400, 0, 0, nullptr},
      {"branch, rename of the tagged files", work, u'b', renameTagged, 15, 12000, 3, 600, "work/src/f03.bak"},
      // Showall: the whole volume T:.
      {"showall, move of the current file", src, u's', moveCurrent + moveToDst, 15, 12000, 2, 500, "work/dst/f01.txt"},
      {"showall, move of the tagged files", src, u's', moveTagged + moveToDst + replaceYes, 15, 12000, 0, 0,
       "work/dst/f03.txt"},
      {"showall, move of the tagged files to another volume", src, u's', moveTagged + moveToU + replaceYes, 12, 11400,
       0, 0, "u/f03.txt"},
      {"showall, delete of the tagged files", src, u's', deleteTagged, 12, 11400, 0, 0, nullptr},
      {"showall, rename of the current file", src, u's', renameCurrent, 15, 12000, 3, 600, "work/src/new.txt"},
      // Copies keep their sources tagged; a copy the view holds is counted with it.
      {"directory, copy of the tagged files", src, KEY_ENTER, copyTagged + moveToDst + replaceYes, 15, 12000, 3, 600,
       "work/dst/f03.txt"},
      {"branch, copy of the tagged files", work, u'b', copyTagged + moveToDst + replaceYes, 18, 12600, 3, 600,
       "work/dst/f03.txt"},
      // The global view: every logged volume.
      {"global, move of the tagged files to another volume", src, u'g', moveTagged + moveToU + replaceYes, 15, 12000, 0,
       0, "u/f03.txt"},
      {"global, copy of the tagged files to another volume", src, u'g', copyTagged + moveToU + replaceYes, 18, 12600, 3,
       600, "u/f03.txt"},
      {"global, delete of the current file", src, u'g', deleteCurrent, 14, 11900, 2, 500, nullptr},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::vector<std::u16string> rows = afterKeys(c.dir, c.open, c.keys);
    if (rows.size() < 18) continue;
    // Files, Bytes, Tagged Files, Tagged Bytes, and the entries the list shows: in a view that
    // holds the destination the moved files are listed there.
    const std::vector<long long> shown = {figure(rows[10]), figure(rows[11]), figure(rows[16]), figure(rows[17]),
                                          listLength(rows[size_t(gnRows - 4)])};
    EXPECT_EQ((std::vector<long long>{c.files, c.bytes, c.tagged, c.taggedBytes, c.files}), shown) << shownScreen_;
    if (c.made) {
      const std::string made = c.made;
      EXPECT_TRUE(testing_fs::exists(made.starts_with("u/") ? other_ / made : tree_ / made)) << made;
    } else {
      EXPECT_FALSE(testing_fs::exists(tree_ / "work/src/f01.txt")) << "deleted";
    }
    EXPECT_TRUE(testing_fs::ModelMatchesDisk(volume_));
  }
}

}  // namespace

namespace {

// A file moved with m that stays in the list (renamed in its directory, or moved into a directory
// of the branch shown) keeps the bar: the panel's current file is the moved one.
TEST_F(PanelFigures, AMovedFileThatStaysListedKeepsTheBar) {
  struct Case {
    const char* what;
    const char16_t* dir;
    KEYCODE open;
    std::u16string name, dest;  // typed as the new name (empty: kept) and as the destination
    const char16_t* current;    // the file the panel names afterwards
  };
  const Case cases[] = {
      {"the last file of a branch into a directory of the branch", u"T:\\work", u'b', u"", u"T:\\work\\dst",
       u"f15.txt"},
      {"the last file renamed in its own directory", u"T:\\work\\src", KEY_ENTER, u"g15.txt", u"T:\\work\\src",
       u"g15.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::u16string keys = key(KEY_END) + u"m" + c.name + key(KEY_ENTER) + c.dest + key(KEY_ENTER);
    const std::vector<std::u16string> rows = afterKeys(c.dir, c.open, keys);
    if (rows.size() < 20) continue;
    EXPECT_EQ(c.current, rows[19].substr(gxLast - 20, std::u16string_view(c.current).size())) << shownScreen_;
    EXPECT_TRUE(testing_fs::ModelMatchesDisk(volume_));
  }
}

}  // namespace
