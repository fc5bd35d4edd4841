// The tree window's directory keys on a real tree mapped to W:: each key, with the answers its
// prompt reads, reaches its command through the loop, and the disk, the tree, the bar and the
// counts show it afterwards.
#include "windows/treedirkeys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/dircmds.h"
#include "common/temptree.h"
#include "core/filespec.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "settings/options.h"
#include "ui/history.h"
#include "ui/prompts.h"
#include "views/filelayout.h"
#include "views/treecursor.h"
#include "views/views_support.h"
#include "windows/quit.h"
#include "windows/treeloop.h"

namespace {

// W:\ holds r.txt, A (a1.txt, a2.c), B (empty), C > D; the bar on the root.
class TreeDirKeys : public ViewTest {
 protected:
  TreeDirKeys() : map_("W=" + tree.path()) {}
  // Google Test calls this once before a test, and the table test calls it again for each row, so
  // everything a case can change has to be put back here, not only what a fresh start needs.
  void SetUp() override {
    openView(100, 30);
    LayoutFileWindow(-1);
    model_test::ResetModel();
    // The temporary tree lives as long as the fixture, so it still holds what the previous case
    // made. Without this, the N of one make case would already exist in the next.
    for (const auto& e : std::filesystem::directory_iterator(tree.path())) std::filesystem::remove_all(e.path());
    // mkdir makes one level only, so C has to come before C/D.
    for (const char* d : {"A", "B", "C", "C/D"}) mkdir((tree / d).c_str(), 0755);
    for (const char* f : {"r.txt", "A/a1.txt", "A/a2.c"}) testing_fs::writeFile(tree / f, "x");
    gwLogMethod = 2;
    // With the confirmation on, the quit key that run() adds would open a question, and no answer
    // is queued for it.
    gConfig.fConfirmQuit = 0;
    gConfig.bRecycleBin = 0;
    gConfig.bOverrideAttribs = 0;
    gbRenameProtection = 0;
    gHistToggles.fMakeDirJump = 0;
    gszPrevDirName[0] = 0;
    // The filter's text and its "not all" flag are two records of one state and are set together,
    // here and in the filter test below.
    CopyPathLimited(gaszSpecText[0], u"*.*");
    gafSpecNotAll[0] = FALSE;
    DISKINFO* w = nullptr;
    // AddVolume hands back the record through w and LogVolume(0) takes it by index, so the model
    // has to be empty before, which makes W: volume 0.
    ASSERT_EQ(0, AddVolume(u'W', 1, &w, 1));
    ASSERT_EQ(1, LogVolume(0));
    pdi = w;
    root = pdi->psiRoot;
    // The current directory is set and the old bar position dropped before RebuildAndLocate, which
    // looks for the line of gView.psi in the rebuilt picture.
    gView.psi = root;
    gTree = TREELOOP{};
    RebuildAndLocate();
    SettleTree();
  }
  // Runs the loop on the keys (the answers of the prompts among them) and quits after them.
  static void run(std::vector<KEYCODE> keys) {
    // The quit key goes behind the answers: "mN\r" is read as m, N, Enter, quit. A prompt that
    // reads one key more than its case supplies therefore swallows the quit.
    keys.push_back(KEY_QUIT);
    push(keys);
    (void)TreeWindowLoop(0);
  }
  // lstat looks at the entry itself, so a dangling link counts as present; a failure of any kind
  // counts as absent.
  bool onDisk(const char* rel) const {
    struct stat st;
    return lstat((tree / rel).c_str(), &st) == 0;
  }
  // Null when the tree has no such directory, which the delete and release cases rely on. It asks
  // the model only, so a directory made behind the program's back is not found until it is logged.
  static SUBDIRINFO* node(const char16_t* path) { return FindNodeByPath(path, nullptr, 1); }

  // Must stay declared before map_: the constructor builds the mapping from tree.path(), and
  // destruction in reverse order keeps the directory until map_ is gone.
  testing_fs::TempTree tree;

 private:
  testing_fs::DriveMap map_;
};

// One key code for each UTF-16 unit, with \r standing for Enter.
std::vector<KEYCODE> typed(std::u16string_view text) { return {text.begin(), text.end()}; }

// Takes a by value, so shared prefixes such as onB stay unchanged: onB + typed(u"dy") is Down,
// Down, d, y.
std::vector<KEYCODE> operator+(std::vector<KEYCODE> a, const std::vector<KEYCODE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each key reaches its command: the effect on disk and in the tree, and where the bar is then
// (Alt+L's answers and ';' with them).
TEST_F(TreeDirKeys, EveryDirectoryKeyReachesItsCommand) {
  // The lines under the root are A, B, C and D, so two steps down reach B and three reach C.
  const std::vector<KEYCODE> onB = {KEY_DOWN, KEY_DOWN}, onC = {KEY_DOWN, KEY_DOWN, KEY_DOWN};
  const KEYCODE log = keyAltChar(u'l');
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;
    // Evaluated after the loop has ended. The checks look nodes up by path at that moment because
    // each SetUp builds the model anew, and a node pointer stored in the table would be stale.
    std::function<bool()> done;
    const char16_t* current;
    // Last and defaulted, so that a row without preparation can leave it out; an empty function
    // tests false and is skipped.
    std::function<void()> before = {};
  } cases[] = {
      {"m makes a directory", typed(u"mN\r"), [this] { return onDisk("N") && node(u"W:\\N"); }, u"W:\\"},
      {"the make key", std::vector<KEYCODE>{WindowAction::MakeDir} + typed(u"N\r"),
       [this] { return onDisk("N") && node(u"W:\\N"); }, u"W:\\"},
      {"r renames", onB + typed(u"rZ\r"),
       [this] { return onDisk("Z") && !onDisk("B") && node(u"W:\\Z"); }, u"W:\\Z"},
      {"d deletes (after reading the directory again)", onB + typed(u"dy"),
       [this] { return !onDisk("B") && !node(u"W:\\B"); }, u"W:\\A"},
      {"Delete deletes", onB + std::vector<KEYCODE>{KEY_DELETE, u'y'},
       [this] { return !onDisk("B") && !node(u"W:\\B"); }, u"W:\\A"},
      {"d on the root is refused", typed(u"d") + std::vector<KEYCODE>{KEY_ENTER},
       [this] { return onDisk("B") && !node(u"W:\\N"); }, u"W:\\"},
      {"the silent delete: the sibling below moves up under the bar", onB + std::vector<KEYCODE>{WindowAction::DeleteSilently},
       [this] { return !onDisk("B"); }, u"W:\\C"},
      {"the delete after a prune", onB + std::vector<KEYCODE>{WindowAction::DeleteAfterPrune, u'y'},
       [this] { return !onDisk("B"); }, u"W:\\C"},
      {"Shift+keypad '-' drops C's branch from the tree only", onC + std::vector<KEYCODE>{KEY_SHIFT_NUM_MINUS},
       [this] { return onDisk("C/D") && !node(u"W:\\C") && !node(u"W:\\C\\D"); }, u"W:\\B"},
      {"Alt+R C releases the directory's files", std::vector<KEYCODE>{KEY_DOWN, keyAltChar(u'r'), u'c'},
       [] { return node(u"W:\\A")->bFilesRead != FILES_READ; }, u"W:\\A"},
      {"i inverts the directory's tags", std::vector<KEYCODE>{KEY_DOWN, u'i', u't'},
       [this] { return node(u"W:\\A")->anTagFiles[0] == 2 && pdi->anTagFiles[0] == 2; }, u"W:\\A"},
      {"Ctrl+I inverts the disk's tags", std::vector<KEYCODE>{keyCtrlChar(u'i'), u't'},
       [this] { return pdi->anTagFiles[0] == 3; }, u"W:\\"},
      {"i F inverts the filter and recounts", std::vector<KEYCODE>{u'i', u'f'},
       [this] { return gafFilterInverted[0] == 1 && pdi->anMatchFiles[0] == 0; }, u"W:\\"},
      {"f stores the filter and recounts", typed(u"f*.c\r"),
       [this] { return gaszSpecText[0] == std::u16string(u"*.c") && pdi->anMatchFiles[0] == 1; },
       u"W:\\"},
      {"Esc leaves the filter as it was", typed(u"f*.c") + std::vector<KEYCODE>{KEY_ESC},
       [this] { return gaszSpecText[0] == std::u16string(u"*.*") && pdi->anMatchFiles[0] == 3; },
       u"W:\\"},
      // Alt+L's answers, after the disk changed outside the program where a case needs it.
      {"Alt+L and a digit limit how deep the log goes, then no limit", {log, u'1'},
       [] { return node(u"W:\\C\\D") && !node(u"W:\\C\\D\\E") && gwLogLevels == -1; }, u"W:\\",
       [this] { mkdir((tree / "C/D/E").c_str(), 0755); }},
      {"Alt+L O logs the directory one level again", onC + std::vector<KEYCODE>{log, u'O'},
       [] { return node(u"W:\\C\\X") && node(u"W:\\C\\D"); }, u"W:\\C",
       [this] { mkdir((tree / "C/X").c_str(), 0755); }},
      {"Alt+L T keeps the tree and lets the files go", std::vector<KEYCODE>{KEY_DOWN, log, u'T'},
       [] { return node(u"W:\\A")->bFilesRead != FILES_READ && node(u"W:\\C\\D"); }, u"W:\\A"},
      {"Alt+L U reads what is not read", {log, u'U'}, [] { return node(u"W:\\A")->bFilesRead == FILES_READ; },
       u"W:\\", [] { UnlogBranchFiles(node(u"W:\\A"), 0); }},
      {"Alt+L B logs the branch again", {log, u'B'}, [] { return node(u"W:\\N") != nullptr; }, u"W:\\",
       [this] { mkdir((tree / "N").c_str(), 0755); }},
      {"Alt+L R reads the branch again", {log, u'R'}, [] { return node(u"W:\\N") != nullptr; }, u"W:\\",
       [this] { mkdir((tree / "N").c_str(), 0755); }},
      {"Alt+L D asks for a disk", {log, u'D', KEY_ESC}, [] { return gfLogReleasesOthers == 0; }, u"W:\\"},
      {"Alt+L and Esc does nothing", {log, KEY_ESC}, [this] { return pdi->nFiles == 3; }, u"W:\\"},
      {"; goes to a typed path", {u';', u'C', KEY_ENTER}, [] { return true; }, u"W:\\C"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // Runs after SetUp has logged the disk, so a directory made here is unknown to the tree until
    // the case's own key reads it.
    if (k.before) k.before();
    run(k.keys);
    EXPECT_TRUE(k.done());
    EXPECT_EQ(0, gnPendingKeys) << "the prompt read every answer";
    // The lines below dereference it. A failure leaves the test at once, and the framework's own
    // TearDown then does the cleaning up.
    ASSERT_TRUE(gView.psi);
    EXPECT_EQ(std::u16string(k.current), gView.psi->pszFullName);
    // The bar is a row within the window and the offset is the first line shown, so their sum is
    // the line in the whole tree: offset 0 and bar 2 give B.
    EXPECT_EQ(gView.psi, TreeLineNode(gTree.offset + gTree.bar)) << "the bar is on the current directory";
    EXPECT_TRUE(model_test::ModelIsConsistent(pdi, false));
    // SetUp does not set this flag itself. Carried over from the "i F" case, it could turn the
    // single match of *.c in the next case into the two other files.
    gafFilterInverted[0] = 0;
    TearDown();
  }
  // Pairs with the TearDown the framework still runs after the last case's own.
  SetUp();
}

TEST_F(TreeDirKeys, AltHHidesTheCurrentDirectoryButNotTheRoot) {
  // Tries a one-byte user attribute on B first, so that a file system refusing them skips the test
  // instead of failing it.
  if (setxattr((tree / "B").c_str(), "user.qdrtest", "1", 1, 0) != 0) GTEST_SKIP() << "no user attributes here";
  // No answer is supplied: a question at the root would take the quit key.
  run({keyAltChar(u'h')});
  EXPECT_EQ(0, gnPendingKeys) << "no question at the root";
  // Counts its steps from the root, where the first run left the bar.
  run({KEY_DOWN, KEY_DOWN, keyAltChar(u'h'), u'y'});
  EXPECT_TRUE(node(u"W:\\B")->wAttrib & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(u"W:\\B", std::u16string(gView.psi->pszFullName));
}

// 'm' on a directory whose files are not read reads them first (the Enter it queues), then asks.
TEST_F(TreeDirKeys, MakeReadsTheDirectoryFirst) {
  SUBDIRINFO* a = node(u"W:\\A");
  UnlogBranchFiles(a, 0);
  // Without this precondition the check after the run could pass although 'm' had read nothing.
  ASSERT_NE(FILES_READ, a->bFilesRead);
  run(std::vector<KEYCODE>{KEY_DOWN} + typed(u"mNEW\r"));
  EXPECT_EQ(FILES_READ, a->bFilesRead);
  EXPECT_TRUE(onDisk("A/NEW"));
  EXPECT_TRUE(node(u"W:\\A\\NEW"));
}

// Ctrl+F takes the filter of the history that is not the one in force.
TEST_F(TreeDirKeys, CtrlFAppliesTheOtherRecentFilter) {
  const struct {
    const char* what;
    std::vector<const char16_t*> history;  // oldest first
    const char16_t* spec;
    const char16_t* applied;  // null: nothing
  } cases[] = {
      {"an empty history does nothing", {}, u"*.*", nullptr},
      {"one entry is taken", {u"*.c"}, u"*.*", u"*.c"},
      {"the newest while *.* is in force", {u"*.txt", u"*.c"}, u"*.*", u"*.c"},
      {"the one before when the newest is in force", {u"*.txt", u"*.c"}, u"*.c", u"*.txt"},
      {"the newest when the one before is in force", {u"*.txt", u"*.c"}, u"*.txt", u"*.c"},
      {"the one before when another filter is in force", {u"*.txt", u"*.c"}, u"a*", u"*.txt"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The history is global and SetUp does not empty it, so each case starts by freeing it; the
    // entries are then added oldest first, which makes the last one the newest.
    histFreeList(histListOfKind(HIST_FILESPEC));
    for (const char16_t* h : k.history) histAddItem(HIST_FILESPEC, h);
    CopyPathLimited(gaszSpecText[0], k.spec);
    gafSpecNotAll[0] = std::u16string(k.spec) != u"*.*";
    // The cases pin this rule for two entries: the newest is taken while *.* or the older entry is
    // in force, otherwise the older one. With *.txt then *.c in the history, a* in force gives
    // *.txt.
    const WCHAR* text = RecentFilterText();
    if (!k.applied) {
      EXPECT_EQ(nullptr, text);
      // Building a string from the null text below would be undefined.
      continue;
    }
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(k.applied), text);
  }
  histFreeList(histListOfKind(HIST_FILESPEC));
  histAddItem(HIST_FILESPEC, u"*.c");
  // The last case left a* in force without a recount, so the command has to change both the filter
  // and the counts.
  run({keyCtrlChar(u'f')});
  EXPECT_EQ(std::u16string(u"*.c"), gaszSpecText[0]);
  // Of r.txt, a1.txt and a2.c only the last matches; a* would have given 2 and the count from
  // SetUp was 3.
  EXPECT_EQ(1, pdi->anMatchFiles[0]) << "the counts follow the filter";
  histFreeList(histListOfKind(HIST_FILESPEC));
}

}  // namespace
