// The directory commands on real trees mapped to T:, each checked on disk and against a full
// recount of the model after the command.
#include "commands/dircmds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/dircmds.h"
#include "core/filespec.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "core/tree.h"
#include "fs/readdir.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/history.h"
#include "ui/prompts.h"

namespace {

using model_test::ModelIsConsistent;
using model_test::NodePaths;

// Fixture for tests that run one directory command against a real temporary tree. A test builds
// directories with mkdirs and file, reads them into the model with log, picks a node with go, and
// then runs the command through whenShown, answering or release, which supply the keys. Afterwards
// it compares the disk, the node paths and ModelIsConsistent. The order matters: the tree holds
// what was on disk when log ran, so later changes on disk are unknown to it.
class DirCmdTest : public ConsoleUiTest {
 protected:
  DirCmdTest() : map_("T=" + tree.path() + ";U=" + other.path()) {}
  // The base class is set up first, then the model is emptied and the options that steer these
  // commands get fixed values. A test may therefore change one of these without restoring it.
  // gConfig.bHideDirs is not in the list, so tests that change it save and restore it themselves.
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    gwLogMethod = 2;
    gConfig.bOverrideAttribs = 0;
    gConfig.bRecycleBin = 0;
    gbRenameProtection = 0;
    gHistToggles.fMakeDirJump = 0;
    gszPrevDirName[0] = 0;
  }
  // Runs in the reverse order of SetUp: the model is emptied while the base class is still set up.
  void TearDown() override {
    model_test::ResetModel();
    ConsoleUiTest::TearDown();
  }
  // mkdir makes one level at a time, so a parent must come before its children in the list. The
  // result is ignored, and a missing parent shows up only in later checks.
  void mkdirs(std::initializer_list<const char*> dirs) {
    for (const char* d : dirs) mkdir((tree / d).c_str(), 0755);
  }
  void file(const char* rel, const char* text = "x") { testing_fs::writeFile(tree / rel, text); }
  // lstat looks at the entry itself, so a symbolic link counts as existing whatever has become of
  // its target. The link deletion tests depend on this.
  bool exists(const std::string& rel) const {
    struct stat st;
    return lstat((tree / rel).c_str(), &st) == 0;
  }
  // Adds the letter and reads its tree. The checks here do not stop the test, so the pointer stays
  // null if AddVolume fails to set it.
  DISKINFO* log(WCHAR letter = u'T') {
    DISKINFO* pdi = nullptr;
    EXPECT_EQ(0, AddVolume(letter, 1, &pdi, 1));
    EXPECT_EQ(1, LogVolume(0));
    return pdi;
  }
  // Makes a node current as the tree window does.
  SUBDIRINFO* go(const char16_t* path) {
    SUBDIRINFO* n = FindNodeByPath(path, nullptr, 1);
    EXPECT_TRUE(n) << wideToUtf8(path);
    // Commands called with a null node, such as MakeDirCommand(nullptr, jump), work from this
    // node.
    gView.psi = n;
    return n;
  }
  static std::vector<std::u16string> paths(DISKINFO* pdi) { return NodePaths(pdi); }
  // The RELEASE prompt on a disk, answered with `keys` once `row` shows `text`.
  ReleaseOutcome release(DISKINFO* pdi, WORD row, std::u16string_view text, std::u16string_view keys) {
    // whenShown takes a callable with a plain result, so the outcome leaves through the captured
    // variable and the 0 is only a filler.
    ReleaseOutcome released;
    whenShown([&] {
      released = ReleaseDriveCommand(pdi, -1);
      return 0;
    }, row, text, keys);
    return released;
  }
  // The outcome expected of a completed release: the choice is reported as an upper-case letter,
  // even though the tests type it in lower case.
  static ReleaseOutcome chose(int letter) { return {CmdDone(), letter}; }

  // Declared before map_ because the constructor reads both paths to build the mapping.
  // Destruction runs the other way round, so the mapping goes before the trees it points to.
  testing_fs::TempTree tree, other;

 private:
  testing_fs::DriveMap map_;
};

// ---- Rename ----

TEST_F(DirCmdTest, RenameRewritesTheBranchOnlyAndTheFollowingPaths) {
  // AB shares its first letter with A. A rename that compared bare prefixes without the separator
  // would also rewrite T:\AB, and the expected list would show it.
  mkdirs({"A", "A/X", "A/X/Y", "AB"});
  file("A/X/f.txt");
  DISKINFO* pdi = log();
  SUBDIRINFO* a = go(u"T:\\A");
  // The pane is set by hand to a directory inside the branch, so the rename has a stored path to
  // carry from T:\A\X to T:\B\X.
  wcscpy(gaPane[0].szPath, u"T:\\A\\X");
  EXPECT_EQ(CmdDone(), whenShown([&] { return RenameDirCommand(a, -1); }, gyCmd1, u"RENAME sub-directory:", u"B\r"));
  EXPECT_TRUE(exists("B/X/Y") && exists("B/X/f.txt") && !exists("A") && exists("AB"));
  std::vector<std::u16string> expected = {u"T:\\", u"T:\\AB", u"T:\\B", u"T:\\B\\X", u"T:\\B\\X\\Y"};
  std::vector<std::u16string> got = paths(pdi);
  // This test is about which paths exist, not their order in the tree, so both lists are compared
  // sorted.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(expected, got);
  // Only the old last component is remembered, not the full path.
  EXPECT_EQ(std::u16string(u"A"), gszPrevDirName);
  EXPECT_EQ(std::u16string(u"T:\\B\\X"), gaPane[0].szPath) << "a pane showing the branch follows";
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

TEST_F(DirCmdTest, RenameChangingOnlyTheCase) {
  mkdirs({"data"});
  DISKINFO* pdi = log();
  SUBDIRINFO* d = go(u"T:\\data");
  EXPECT_EQ(CmdDone(), whenShown([&] { return RenameDirCommand(d, -1); }, gyCmd1, u"RENAME", u"Data\r"));
  // On a case-sensitive disk these are two different names, so both checks are needed to show that
  // the entry was really renamed and not passed over as unchanged.
  EXPECT_TRUE(exists("Data") && !exists("data"));
  EXPECT_EQ(std::u16string(u"T:\\Data"), d->pszFullName);
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

TEST_F(DirCmdTest, RenameOntoAnExistingNameIsRefused) {
  mkdirs({"A", "AB"});
  file("AB/keep.txt");
  DISKINFO* pdi = log();
  SUBDIRINFO* a = go(u"T:\\A");
  // The answers are used in order: the taken name at the prompt, then Esc at the error that names
  // the source directory. The command ends as failed and does not ask for another name.
  EXPECT_EQ(CmdFailed(ERROR_ALREADY_EXISTS),
            answering([&] { return RenameDirCommand(a, -1); }, {{u"RENAME", u"AB\r"}, {u"T:\\A", u"\x1b"}}));
  EXPECT_TRUE(exists("A") && exists("AB/keep.txt"));
  EXPECT_EQ(std::u16string(u"T:\\A"), a->pszFullName);
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

TEST_F(DirCmdTest, RenameRefusesTheRootAndBadNames) {
  mkdirs({"A"});
  DISKINFO* pdi = log();
  // The root is turned down before any name is asked for, so the only key needed is the Enter that
  // closes the message.
  EXPECT_EQ(CmdSkipped(), whenShown([&] { return RenameDirCommand(pdi->psiRoot, -1); }, gyMsg, u"Cannot rename the root directory", u"\r"));
  SUBDIRINFO* a = go(u"T:\\A");
  // A name containing a backslash does not end the command. The keys run on to a final Esc, and so
  // the result is cancelled, not failed as it is for a name already taken.
  EXPECT_EQ(CmdCancelled(), whenShown([&] { return RenameDirCommand(a, -1); }, gyCmd1, u"RENAME", u"x\\y\r\r\x1b"));
  EXPECT_TRUE(exists("A"));
}

TEST_F(DirCmdTest, RenameTakesAMask) {
  mkdirs({"report"});
  DISKINFO* pdi = log();
  SUBDIRINFO* d = go(u"T:\\report");
  // In the mask, the text between angle brackets is inserted and the star stands for the old name,
  // so report becomes old_report.
  EXPECT_EQ(CmdDone(), whenShown([&] { return RenameDirCommand(d, -1); }, gyCmd1, u"RENAME", u"<old_>*\r"));
  EXPECT_TRUE(exists("old_report"));
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

// ---- Make ----

TEST_F(DirCmdTest, MakeNestedRelativeToTheRootAndToTheParent) {
  mkdirs({"A", "A/B"});
  DISKINFO* pdi = log();
  // Shows how a typed name is resolved against the current directory. From T:\A, N1\N2 makes both
  // levels below A. From T:\A\B, ..\NEW climbs to A, and a leading backslash starts at the root.
  // Forward slashes are accepted, and a leading ./ and a trailing slash add nothing to the name.
  struct Case {
    const char16_t* current;
    const char16_t* typed;
    const char* made;
  } cases[] = {
      {u"T:\\A", u"N1\\N2\r", "A/N1/N2"},
      {u"T:\\A\\B", u"..\\NEW\r", "A/NEW"},
      {u"T:\\A\\B", u"\\TOP\r", "TOP"},
      {u"T:\\A", u"./slash/\r", "A/slash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    SUBDIRINFO* current = go(c.current);
    WCHAR jump[PATH_BUFFER_CHARS] = {0};
    // The node passed in is the parent of the current one, yet the directories appear relative to
    // the current node that go has set.
    EXPECT_EQ(CmdDone(), whenShown([&] { return MakeDirCommand(current->psiParent, jump); }, gyCmd1, u"MAKE sub-directory under:",
                           c.typed));
    EXPECT_TRUE(exists(c.made));
    // The made paths are written with forward slashes, so this looks up T:\A/N1/N2. The check
    // after the loop uses backslashes for the same node.
    EXPECT_TRUE(FindNodeByPath((u"T:\\" + utf8ToWide(c.made)).c_str(), nullptr, 0));
    EXPECT_EQ(0, jump[0]) << "Jump is off";
    EXPECT_TRUE(ModelIsConsistent(pdi, false));
  }
  // The cases share one logged disk and nothing is removed between them, so the nodes of the first
  // case must have survived the later ones.
  EXPECT_TRUE(FindNodeByPath(u"T:\\A\\N1\\N2", nullptr, 1));
}

// A refused MAKE leaves the current directory's pending changes as they were; a made directory
// clears them.
TEST_F(DirCmdTest, MakeClearsTheCurrentDirectorysPendingChangesOnlyWhenItMakesOne) {
  mkdirs({"A", "A/old"});
  DISKINFO* pdi = log();
  SUBDIRINFO* current = go(u"T:\\A");
  // Set by hand so that there is something to lose: the refused command must leave both bits, the
  // successful one must clear them.
  current->bChangeBits = NC_CHANGED | NC_RESORT;
  WCHAR jump[PATH_BUFFER_CHARS] = {0};
  // The 183 looked for in the error text is the value of ERROR_ALREADY_EXISTS.
  EXPECT_EQ(CmdFailed(ERROR_ALREADY_EXISTS),
            answering([&] { return MakeDirCommand(nullptr, jump); }, {{u"MAKE", u"old\r"}, {u"[183]", u"\x1b"}}));
  EXPECT_EQ(NC_CHANGED | NC_RESORT, current->bChangeBits);
  EXPECT_EQ(CmdDone(), whenShown([&] { return MakeDirCommand(nullptr, jump); }, gyCmd1, u"MAKE sub-directory under:", u"new\r"));
  EXPECT_TRUE(exists("A/new"));
  EXPECT_EQ(0, current->bChangeBits);
  EXPECT_EQ(current, gView.psi);
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

TEST_F(DirCmdTest, MakeWithJumpGivesThePath) {
  DISKINFO* pdi = log();
  go(u"T:\\");
  WCHAR jump[PATH_BUFFER_CHARS] = {0};
  // The key is queued before the command starts and is read at its prompt. The toggle begins at 0
  // from SetUp, so one press turns it on, and J is typed only once the row shows yes.
  pressVk(VK_F1 + 3);  // F4: Jump on
  EXPECT_EQ(CmdDone(), whenShown([&] { return MakeDirCommand(nullptr, jump); }, gyMsg, u"F4 Jump (yes)", u"J\r"));
  EXPECT_EQ(std::u16string(u"T:\\J"), jump);
  EXPECT_EQ(1, gHistToggles.fMakeDirJump) << "kept for the next MAKE";
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

TEST_F(DirCmdTest, MakeRefusesExistingDoubleBackslashAndNamesTheDiskRefuses) {
  mkdirs({"A"});
  DISKINFO* pdi = log();
  go(u"T:\\");
  WCHAR jump[PATH_BUFFER_CHARS];
  EXPECT_EQ(CmdFailed(ERROR_ALREADY_EXISTS),
            answering([&] { return MakeDirCommand(nullptr, jump); }, {{u"MAKE", u"A\r"}, {u"[183]", u"\x1b"}}));
  // 161 is the value of ERROR_BAD_PATHNAME. The name is judged as a whole before any level is
  // made, which is why the check below finds no directory a.
  EXPECT_EQ(CmdFailed(ERROR_BAD_PATHNAME),
            answering([&] { return MakeDirCommand(nullptr, jump); }, {{u"MAKE", u"a\\\\b\r"}, {u"[161]", u"\x1b"}}));
  EXPECT_FALSE(exists("a"));
  // 300 characters is more than the 255 that common Linux file systems allow in one name, so here
  // the refusal comes from the disk. Esc at the error then counts as cancelling.
  std::u16string tooLong(300, u'n');
  EXPECT_EQ(CmdCancelled(), answering([&] { return MakeDirCommand(nullptr, jump); },
                                     {{u"MAKE", tooLong + u"\r"}, {u"Error:", u"\x1b"}}));
  // The two nodes are the root and A.
  EXPECT_EQ(2u, paths(pdi).size()) << "nothing was added";
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

// ---- Delete ----

TEST_F(DirCmdTest, DeleteAnEmptyDirectory) {
  mkdirs({"A", "B"});
  DISKINFO* pdi = log();
  SUBDIRINFO* a = go(u"T:\\A");
  // Answering No reports skipped rather than cancelled, and the directory can be deleted by the
  // next call.
  EXPECT_EQ(CmdSkipped(), whenShown([&] { return DeleteDirCommand(a, nullptr, 0, 0); }, gyMsg, u"Delete this directory?", u"n"));
  EXPECT_TRUE(exists("A"));
  a = go(u"T:\\A");
  EXPECT_EQ(CmdDone(), whenShown([&] { return DeleteDirCommand(a, nullptr, 0, 0); }, gyMsg, u"Delete this directory?", u"y"));
  EXPECT_FALSE(exists("A"));
  EXPECT_FALSE(FindNodeByPath(u"T:\\A", nullptr, 1));
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

TEST_F(DirCmdTest, DeleteRefusesRootAndNotEmpty) {
  // A holds only a sub-directory and F only a file, so each kind of content is shown to block the
  // delete by itself.
  mkdirs({"A", "A/B", "F"});
  file("F/x.txt");
  DISKINFO* pdi = log();
  // The silent form asks no question elsewhere, but for the root it still shows the refusal and
  // waits for a key.
  for (int silent : {0, 1}) {
    SCOPED_TRACE(silent ? "the silent delete" : "the delete key");
    EXPECT_EQ(CmdSkipped(), whenShown([&] { return DeleteDirCommand(pdi->psiRoot, nullptr, 0, silent); }, gyMsg,
                                      u"Cannot delete root directory", u"\r"));
  }
  SUBDIRINFO* a = go(u"T:\\A");
  EXPECT_EQ(CmdSkipped(), whenShown([&] { return DeleteDirCommand(a, nullptr, 0, 0); }, gyMsg,
                                    u"Directory not empty (see help for Alt-Prune)", u"\r"));
  SUBDIRINFO* f = go(u"T:\\F");
  EXPECT_EQ(CmdSkipped(), whenShown([&] { return DeleteDirCommand(f, nullptr, 0, 0); }, gyMsg, u"Directory not empty", u"\r"));
  EXPECT_TRUE(exists("A/B") && exists("F/x.txt"));
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

// Every form of the delete, the plain one, the one after a prune and the silent one that prune and
// graft queue (no question), takes a link away as a link: its target and what the target holds
// stay.
TEST_F(DirCmdTest, DeleteALinkNeverTouchesItsTarget) {
  // One way of calling DeleteDirCommand with the questions it should ask. The silent form has an
  // empty list, so it must finish without any key.
  struct Form {
    const char* name;
    int afterPrune, silent;
    std::vector<Answer> answers;
  };
  const Form forms[] = {
      {"the delete key", 0, 0, {{u"Delete this link (its target is not touched)?", u"y"}}},
      {"after a prune", 1, 0, {{u"Delete this link (its target is not touched)?", u"y"}}},
      {"the silent delete", 0, 1, {}},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    mkdirs({"target", "target/sub"});
    file("target/keep.txt");
    // chmod follows symbolic links, so a delete that cleared the read-only state through the link
    // would change the target. Mode 0555 makes such a change visible in the check below.
    ASSERT_EQ(0, chmod((tree / "target").c_str(), 0555));
    ASSERT_EQ(0, symlink((tree / "target").c_str(), (tree / "link").c_str()));
    DISKINFO* pdi = log();
    SUBDIRINFO* link = go(u"T:\\link");
    ASSERT_TRUE(link->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(CmdDone(), answering([&] { return DeleteDirCommand(link, nullptr, form.afterPrune, form.silent); }, form.answers));
    // Twelve characters is the length of the label, so the rest of the row does not matter.
    EXPECT_EQ(u"DELETE link:", rowText(gyCmd1).substr(0, 12));
    EXPECT_FALSE(exists("link"));
    EXPECT_TRUE(exists("target/keep.txt") && exists("target/sub"));
    struct stat st;
    ASSERT_EQ(0, stat((tree / "target").c_str(), &st));
    EXPECT_EQ(0555u, st.st_mode & 07777) << "the target's attributes stay";
    EXPECT_TRUE(FindNodeByPath(u"T:\\target\\sub", nullptr, 1));
    EXPECT_TRUE(ModelIsConsistent(pdi, false));
    // Removing entries from a directory needs write permission on it, so this comes before the rm.
    // The names and the model are then free for the next form, which builds the same tree again.
    ASSERT_EQ(0, chmod((tree / "target").c_str(), 0755));
    ASSERT_EQ(0, system(("rm -rf " + (tree / "target") + " " + (tree / "link")).c_str()));
    model_test::ResetModel();
  }
}

// A directory that holds only a link the tree leaves out (the directory-hiding option hides
// link-like folders) shows empty: its delete, also the one that ends a prune, takes the link
// away as a link and the directory with it.
TEST_F(DirCmdTest, DeleteOfADirectoryTakesTheLinksTheTreeLeavesOut) {
  const BYTE savedHide = gConfig.bHideDirs;
  // With this value the links below are left out of the tree, as the assertion after logging
  // confirms.
  gConfig.bHideDirs = 2;
  mkdirs({"target", "A", "B"});
  file("target/keep.txt");
  // Both directories get a link to the same filled target, so a delete that followed either link
  // would lose keep.txt.
  for (const char* dir : {"A", "B"})
    ASSERT_EQ(0, symlink((tree / "target").c_str(), (tree / dir + "/link").c_str()));
  DISKINFO* pdi = log();
  ASSERT_FALSE(FindNodeByPath(u"T:\\A\\link", nullptr, 1)) << "the tree leaves the link out";
  const struct {
    const char* what;
    const char16_t* path;
    int afterPrune;
  } cases[] = {{"the delete key", u"T:\\A", 0}, {"after a prune", u"T:\\B", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SUBDIRINFO* dir = go(c.path);
    EXPECT_EQ(CmdDone(), whenShown([&] { return DeleteDirCommand(dir, nullptr, c.afterPrune, 0); }, gyMsg,
                                   u"Delete this directory?", u"y"));
    EXPECT_FALSE(FindNodeByPath(c.path, nullptr, 1));
    EXPECT_TRUE(ModelIsConsistent(pdi, false));
  }
  EXPECT_FALSE(exists("A") || exists("B"));
  EXPECT_TRUE(exists("target/keep.txt"));
  gConfig.bHideDirs = savedHide;
}

// The root of another file system is marked like a link in the tree, but it is a directory whose
// removal would reach into that file system: it gets the directory's checks, not the link's.
TEST_F(DirCmdTest, AMountRootIsNoLinkToDelete) {
  if (!tree.mountFs("m", "tmpfs", "size=64k")) GTEST_SKIP() << "needs root and a private mount namespace";
  file("m/keep.txt");
  const BYTE hide = gConfig.bHideDirs;
  gConfig.bHideDirs = 0;
  // The switch is on only while the disk is logged. It leaves the mounted directory unread, which
  // is what the refusal "Directory contents not logged" relies on.
  gHistToggles.fLogSkipJunctions = TRUE;
  DISKINFO* pdi = log();
  gHistToggles.fLogSkipJunctions = FALSE;
  SUBDIRINFO* m = go(u"T:\\m");
  // The node carries the same flag as a link, so the flag alone cannot decide which kind of delete
  // applies.
  ASSERT_TRUE(m->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(CmdSkipped(), whenShown([&] { return DeleteDirCommand(m, nullptr, 0, 0); }, gyMsg,
                                    u"Directory contents not logged", u"\r"));
  // The label tells which path was taken: the link tests see "DELETE link:" in the same row.
  EXPECT_EQ(u"DELETE sub-directory:", rowText(gyCmd1).substr(0, 21));
  EXPECT_TRUE(exists("m/keep.txt"));
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
  gConfig.bHideDirs = hide;
}

TEST_F(DirCmdTest, DeleteToTheTrashAndBackByItsInfoEntry) {
  mkdirs({"A", "data"});
  // The trash lives under XDG_DATA_HOME. Pointing that at a folder inside the test tree keeps the
  // user's own trash out of it and lets rename bring the directory back without crossing file
  // systems.
  std::string data = tree / "data";
  const char* old = getenv("XDG_DATA_HOME");
  // setenv may invalidate the pointer from getenv, so the text is copied first. After that, old
  // only tells whether the variable was set at all.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  DISKINFO* pdi = log();
  SUBDIRINFO* a = go(u"T:\\A");
  if (pdi->bDriveType != 3) GTEST_SKIP() << "the Recycle Bin is offered on fixed disks";
  gConfig.bRecycleBin = 1;
  // With the option on, the prompt already shows yes, so a plain y sends the directory to the
  // trash without F4 being pressed.
  EXPECT_EQ(CmdDone(), whenShown([&] { return DeleteDirCommand(a, nullptr, 0, 0); }, gyCmd2, u"F4 Use Recycle Bin (yes)", u"y"));
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  EXPECT_FALSE(exists("A"));
  std::ifstream info(data + "/Trash/info/A.trashinfo");
  std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
  // The info entry must name the real path on disk, not the T: path, because that is where a
  // restore puts the directory.
  std::string line = "Path=" + tree.path() + "/A";
  ASSERT_NE(std::string::npos, text.find(line)) << text;
  // Back out of the Trash to the place its info entry names.
  ASSERT_EQ(0, rename((data + "/Trash/files/A").c_str(), (tree / "A").c_str()));
  EXPECT_TRUE(exists("A"));
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

// The Recycle Bin is offered on a fixed disk and on a letter substituted for one of its folders,
// never with a network name behind the letter.
TEST_F(DirCmdTest, TheRecycleBinIsOfferedOnLocalFixedDisksOnly) {
  mkdirs({"A"});
  DISKINFO* pdi = log();
  SUBDIRINFO* a = go(u"T:\\A");
  if (pdi->bDriveType != 3) GTEST_SKIP() << "the Recycle Bin is offered on fixed disks";
  // An empty location is an ordinary disk, a drive path is a letter standing for a folder, and a
  // name starting with two backslashes is a network share.
  const struct {
    const char16_t* location;
    bool offered;
  } cases[] = {{u"", true}, {u"C:\\data\\tree", true}, {u"\\\\server\\share", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.location));
    wcsncpy(pdi->szRemoteName, c.location, 255);
    // Each case answers No, so the same directory serves for all of them.
    EXPECT_EQ(CmdSkipped(), whenShown([&] { return DeleteDirCommand(a, nullptr, 0, 0); }, gyMsg, u"Delete this directory?", u"n"));
    EXPECT_EQ(c.offered, shown[gyCmd2].find(u"F4 Use Recycle Bin") != std::u16string::npos) << wideToUtf8(shown[gyCmd2]);
  }
  EXPECT_TRUE(exists("A"));
}

TEST_F(DirCmdTest, DeleteOfAReadOnlyDirectoryAsksAndPutsTheAttributesBackWhenItFails) {
  mkdirs({"RO", "Busy"});
  DISKINFO* pdi = log();
  chmod((tree / "RO").c_str(), 0555);
  SUBDIRINFO* ro = go(u"T:\\RO");
  // The mode was changed after the disk was logged, so the node does not know of it. The flag is
  // set by hand to match the disk.
  ro->wAttrib |= FILE_ATTRIBUTE_READONLY;
  // Two questions are answered in a row: o overrides the read-only state, then y confirms the
  // delete.
  EXPECT_EQ(CmdDone(), whenShown([&] { return DeleteDirCommand(ro, nullptr, 0, 0); }, gyMsg, u"Error: Directory is read-only", u"oy"));
  EXPECT_FALSE(exists("RO"));
  // A delete that fails leaves the attributes as they were: a file that appeared since logging.
  chmod((tree / "Busy").c_str(), 0555);
  file("Busy/late.txt");
  SUBDIRINFO* busy = go(u"T:\\Busy");
  busy->wAttrib |= FILE_ATTRIBUTE_READONLY;
  // With the override on, the read-only question is not asked and the delete question comes first.
  gConfig.bOverrideAttribs = 1;
  // The model still takes Busy for empty because late.txt came after logging, so the refusal comes
  // from the disk once the attributes have already been lifted. That is the moment at which they
  // must be put back.
  EXPECT_EQ(CmdFailed(ERROR_DIR_NOT_EMPTY), answering([&] { return DeleteDirCommand(busy, nullptr, 0, 0); },
                                                     {{u"Delete this directory?", u"y"}, {u"Busy", u"\x1b"}}));
  struct stat st;
  ASSERT_EQ(0, stat((tree / "Busy").c_str(), &st));
  EXPECT_EQ(0555u, st.st_mode & 0777) << "read-only again";
  chmod((tree / "Busy").c_str(), 0755);
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

// ---- Hide / unhide ----

TEST_F(DirCmdTest, HideAndUnhide) {
  mkdirs({"H"});
  DISKINFO* pdi = log();
  SUBDIRINFO* h = go(u"T:\\H");
  // A trial attribute shows whether this file system stores user attributes, without which hiding
  // cannot work.
  if (setxattr((tree / "H").c_str(), "user.qdrtest", "1", 1, 0) != 0) GTEST_SKIP() << "no user attributes here";
  EXPECT_EQ(CmdDone(), whenShown([&] { return HideUnhideCommand(h, -1); }, gyMsg, u"Hide this directory?", u"y"));
  EXPECT_TRUE(h->wAttrib & FILE_ATTRIBUTE_HIDDEN);
  // The same call now asks the opposite question, because the wording follows the node's hidden
  // flag.
  EXPECT_EQ(CmdDone(), whenShown([&] { return HideUnhideCommand(h, -1); }, gyMsg, u"Unhide this directory?", u"y"));
  EXPECT_FALSE(h->wAttrib & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(CmdSkipped(), whenShown([&] { return HideUnhideCommand(h, -1); }, gyMsg, u"Hide this directory?", u"n"));
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

TEST_F(DirCmdTest, HideOnAFileSystemWithoutUserAttributesReportsTheError) {
  if (!tree.mountFs("ram", "ramfs", "")) GTEST_SKIP() << "ramfs cannot be mounted here";
  mkdirs({"ram/D"});
  DISKINFO* pdi = log();
  SUBDIRINFO* d = go(u"T:\\ram\\D");
  WORD before = d->wAttrib;
  // The y accepts the question and Esc closes the error that names the directory.
  const CmdResult result =
      answering([&] { return HideUnhideCommand(d, -1); }, {{u"Hide this directory?", u"y"}, {u"T:\\ram\\D", u"\x1b"}});
  EXPECT_TRUE(result.isFailed()) << "reported, then the tree is shown again";
  EXPECT_TRUE(seenText(1, u"T:\\ram\\D"));
  EXPECT_EQ(before, d->wAttrib) << "nothing changed in the tree";
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

// Leaving a command at its prompt or question cancels it; a name it already has, or No, does
// nothing. Nothing on disk changes either way.
TEST_F(DirCmdTest, LeavingAPromptOrQuestionCancelsAndNoSkips) {
  mkdirs({"A"});
  DISKINFO* pdi = log();
  SUBDIRINFO* a = go(u"T:\\A");
  WCHAR jump[PATH_BUFFER_CHARS] = {0};
  // The results fall into two groups. Esc, or an empty name for MAKE, cancels. Retyping the
  // present name, or pressing Enter at the delete question, skips, so Enter there means No. As
  // nothing may change, all cases can share one node.
  const struct {
    const char* what;
    std::function<CmdResult()> call;
    WORD row;
    const char16_t* text;
    const char16_t* keys;
    CmdResult result;
  } cases[] = {
      {"rename, Esc", [&] { return RenameDirCommand(a, -1); }, gyCmd1, u"RENAME", u"\x1b", CmdCancelled()},
      {"rename to its own name", [&] { return RenameDirCommand(a, -1); }, gyCmd1, u"RENAME", u"A\r", CmdSkipped()},
      {"make, Esc", [&] { return MakeDirCommand(nullptr, jump); }, gyCmd1, u"MAKE", u"N\x1b", CmdCancelled()},
      {"make, no name", [&] { return MakeDirCommand(nullptr, jump); }, gyCmd1, u"MAKE", u"\r", CmdCancelled()},
      {"delete, Esc", [&] { return DeleteDirCommand(a, nullptr, 0, 0); }, gyMsg, u"Delete this directory?", u"\x1b",
       CmdCancelled()},
      {"delete, Enter", [&] { return DeleteDirCommand(a, nullptr, 0, 0); }, gyMsg, u"Delete this directory?", u"\r",
       CmdSkipped()},
      {"hide, Esc", [&] { return HideUnhideCommand(a, -1); }, gyMsg, u"Hide this directory?", u"\x1b", CmdCancelled()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, whenShown(c.call, c.row, c.text, c.keys));
  }
  // Compared unsorted, so the order of the nodes is checked as well.
  EXPECT_EQ((std::vector<std::u16string>{u"T:\\", u"T:\\A"}), paths(pdi));
  EXPECT_TRUE(exists("A") && !exists("N"));
  EXPECT_EQ(0, jump[0]);
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

// ---- Drop and release ----

TEST_F(DirCmdTest, RemoveCurrentDirNodeDropsTheBranchFromTheTreeOnly) {
  mkdirs({"A", "A/B", "C"});
  file("A/B/f.txt");
  DISKINFO* pdi = log();
  SUBDIRINFO* a = go(u"T:\\A");
  EXPECT_EQ(1, RemoveCurrentDirNode(a, nullptr, 1));
  EXPECT_TRUE(exists("A/B/f.txt"));
  EXPECT_EQ((std::vector<std::u16string>{u"T:\\", u"T:\\C"}), paths(pdi));
  // The root is marked because part of what lies below it on disk is no longer in the tree.
  EXPECT_EQ(1, pdi->psiRoot->fBranchReleased);
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

TEST_F(DirCmdTest, ReleaseChoices) {
  // One release choice made with T:\AB\X current. For example, b drops Y, the branch below it,
  // while n and o both drop A\K. They differ in the files: after n only those of AB\X stay read,
  // after o those of the root and of AB stay read too. An empty node list means the paths are not
  // compared.
  struct Case {
    const char16_t* key;
    int result;
    std::vector<std::u16string> nodes;  // the nodes left
    std::vector<std::u16string> read;   // nodes whose files stay read
  } cases[] = {
      {u"c", 'C', {}, {u"T:\\", u"T:\\A", u"T:\\AB", u"T:\\AB\\X\\Y"}},
      {u"f", 'F', {}, {u"T:\\", u"T:\\A", u"T:\\AB"}},
      {u"b", 'B', {u"T:\\", u"T:\\A", u"T:\\A\\K", u"T:\\AB", u"T:\\AB\\X"}, {}},
      {u"n", 'N', {u"T:\\", u"T:\\A", u"T:\\AB", u"T:\\AB\\X", u"T:\\AB\\X\\Y"}, {u"T:\\AB\\X"}},
      {u"o", 'O', {u"T:\\", u"T:\\A", u"T:\\AB", u"T:\\AB\\X", u"T:\\AB\\X\\Y"}, {u"T:\\", u"T:\\AB", u"T:\\AB\\X", u"T:\\AB\\X\\Y"}},
  };
  mkdirs({"A", "A/K", "AB", "AB/X", "AB/X/Y"});
  for (const char* f : {"r.txt", "A/a.txt", "A/K/k.txt", "AB/b.txt", "AB/X/x.txt", "AB/X/Y/y.txt"}) file(f);
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.key));
    // A release changes the model for good, so each choice starts from a freshly logged disk.
    model_test::ResetModel();
    DISKINFO* pdi = log();
    go(u"T:\\AB\\X");
    EXPECT_EQ(chose(c.result), release(pdi, gyCmd1, u"RELEASE:", c.key));
    if (!c.nodes.empty()) { EXPECT_EQ(c.nodes, paths(pdi)); }
    for (const auto& p : c.read) {
      SUBDIRINFO* n = FindNodeByPath(p.c_str(), nullptr, 1);
      ASSERT_TRUE(n) << wideToUtf8(p);
      EXPECT_EQ(FILES_READ, n->bFilesRead) << wideToUtf8(p);
    }
    // The read list can only show what was kept. These two checks show that the files which had to
    // go were in fact released.
    if (c.result == 'C') { EXPECT_NE(FILES_READ, FindNodeByPath(u"T:\\AB\\X", nullptr, 1)->bFilesRead); }
    if (c.result == 'N') { EXPECT_NE(FILES_READ, FindNodeByPath(u"T:\\AB", nullptr, 1)->bFilesRead) << "an ancestor"; }
    EXPECT_TRUE(ModelIsConsistent(pdi, false));
  }
}

TEST_F(DirCmdTest, ReleaseDrivesAndTheOthers) {
  DISKINFO* u = log(u'U');
  DISKINFO* t = log(u'T');
  (void)u;
  // The a choice keeps the disk it is called on and releases the rest, here U:.
  EXPECT_EQ(chose('A'), release(t, gyCmd1, u"RELEASE:", u"a"));
  EXPECT_EQ(1, gnDisks);
  EXPECT_EQ('T', gpdiFirst->cDrive);
  log(u'U');
  // d asks for a letter and u answers it.
  EXPECT_EQ(chose('D'), release(gView.pdi, gyCmd1, u"RELEASE:", u"du"));
  EXPECT_EQ(1, gnDisks) << "a lower-case letter releases one disk and ends";
  // Here the drive letter alone is enough, without a d before it, and the outcome is still D.
  EXPECT_EQ(chose('D'), release(gView.pdi, gyCmd1, u"RELEASE:", u"t"));
  EXPECT_EQ(0, gnDisks);
  EXPECT_EQ(ReleaseOutcome{CmdCancelled()}, release(nullptr, gyCmd1, u"RELEASE:", u"\x1b"));
}

// The reason takes two rows: it begins on the row above the message row.
TEST_F(DirCmdTest, ReleaseF4ShowsWhyNothingCanBeUnmapped) {
  log();
  pressVk(VK_F1 + 3);
  // T: is still in the drive mapping, so F4 finds nothing to release and the disk count stays at
  // one.
  EXPECT_EQ(ReleaseOutcome{CmdSkipped()}, release(gView.pdi, gyCmd2, u"mounted", u"\r"));
  EXPECT_EQ(1, gnDisks);
}

// F4 releases every logged disk whose letter is gone, wherever it stands in the ring.
TEST_F(DirCmdTest, ReleaseF4ReleasesEveryDiskWhoseLetterIsGone) {
  log(u'U');
  log(u'T');
  // The new mapping names only V:, so T: and U: both disappear when the table is reloaded. The
  // variable must be set before the reload.
  setenv("QDRDRIVES", ("V=" + tree.path()).c_str(), 1);
  drvReloadTable();
  pressVk(VK_F1 + 3);
  // A single outcome D covers both released disks.
  EXPECT_EQ(chose('D'), release(gView.pdi, gyCmd2, u"mounted", u"\r"));
  EXPECT_EQ(0, gnDisks);
}

// ---- Invert ----

TEST_F(DirCmdTest, InvertTagsAndTheFileSpecification) {
  file("a.txt");
  file("b.txt");
  DISKINFO* pdi = log();
  SUBDIRINFO* root = go(u"T:\\");
  EXPECT_EQ('i', whenShown([&] { return InvertTagsCommand(0, root, 1); }, gyCmd1, u"INVERT", u"t"));
  // No file was tagged, so inverting tags both. The second inversion, which names no node, takes
  // the count from 2 back to 0.
  EXPECT_EQ(2, root->anTagFiles[0]);
  EXPECT_EQ(1, whenShown([&] { return InvertTagsCommand(1, nullptr, 1); }, gyCmd1, u"INVERT", u"t"));
  EXPECT_EQ(0, root->anTagFiles[0]);
  EXPECT_EQ('i', whenShown([&] { return InvertTagsCommand(0, nullptr, 0); }, gyCmd1, u"INVERT", u"t"))
      << "the file window inverts its own entry";
  // Inverting the file specification changes which files match, so the caller is told to filter
  // again.
  EXPECT_EQ(int(WindowAction::Refilter), whenShown([&] { return InvertTagsCommand(0, nullptr, 1); }, gyCmd1, u"INVERT", u"f"));
  EXPECT_EQ(1, gafFilterInverted[0]);
  gafFilterInverted[0] = 2;
  EXPECT_EQ(int(WindowAction::Refilter), whenShown([&] { return InvertTagsCommand(0, nullptr, 1); }, gyCmd1, u"INVERT", u"f"));
  EXPECT_EQ(0, gafFilterInverted[0]) << "any value but 0 becomes 0";
  // Enter makes no choice and returns 0, which differs from each of the results above.
  EXPECT_EQ(0, whenShown([&] { return InvertTagsCommand(0, nullptr, 1); }, gyCmd1, u"INVERT", u"\r"));
  EXPECT_TRUE(ModelIsConsistent(pdi, false));
}

}  // namespace
