// The destination prompt on a tree mapped to T:: typed letters and relative names, the option
// toggles, the Tab candidates, existing files and missing folders.
#include "archive/openarchive.h"
#include "ops/destprompt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/openarchive.h"
#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "core/tree.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/history.h"
#include "ui/hooks.h"

namespace {

// How the prompt ended, as one number the console helpers carry.
constexpr int kAccepted = 0, kAcceptedMissing = 1, kCancelled = -1;
int outcome(const DestAnswer& a) {
  if (a.answer == StepAnswer::Cancel) return kCancelled;
  return a.missing ? kAcceptedMissing : kAccepted;
}

class DestPrompt : public ConsoleUiTest {
 protected:
  DestPrompt() : map_("T=" + tree.path()) {}
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    mkdir((tree / "A").c_str(), 0755);
    testing_fs::writeFile(tree / "file.txt", "x");
    DISKINFO* pdi = nullptr;
    ASSERT_EQ(0, AddVolume(u'T', 1, &pdi, 1));
    ASSERT_EQ(1, LogVolume(0));
    gView.psi = FindNodeByPath(u"T:\\A", nullptr, 1);
    gszLastDestination[0] = 0;
    gConfig.bCopyAttribModes = 0;
  }
  void TearDown() override {
    model_test::ResetModel();
    gszLastDestination[0] = 0;
    ConsoleUiTest::TearDown();
  }
  // Asks with an empty field (the last destination typed would stand in it).
  int ask(std::u16string_view keys, WCHAR* path, int kind = DEST_COPY, BYTE* toggles = nullptr) {
    gszLastDestination[0] = 0;
    return whenShown([=] { return outcome(AskDestinationPath(path, kind, toggles, nullptr, nullptr, -1, 0)); }, gyMsg,
                     u"Enter path", keys);
  }
  bool exists(const std::string& rel) const {
    struct stat st;
    return stat((tree / rel).c_str(), &st) == 0;
  }
  testing_fs::TempTree tree;

 private:
  testing_fs::DriveMap map_;
};

TEST_F(DestPrompt, LettersAndRelativeNames) {
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  EXPECT_EQ(kAccepted, ask(u"t\r", path));
  EXPECT_EQ(std::u16string(u"T:\\"), path);
  EXPECT_EQ(kAccepted, ask(u"..\r", path));
  EXPECT_EQ(std::u16string(u"T:\\"), path);
  mkdir((tree / "A/Bx").c_str(), 0755);
  EXPECT_EQ(kAccepted, ask(u"Bx\r", path));
  EXPECT_EQ(std::u16string(u"T:\\A\\Bx\\"), path) << "below the current directory, with a trailing backslash";
  EXPECT_EQ(kCancelled, ask(u"\x1b", path));
  EXPECT_EQ(kCancelled, ask(u"\r", path)) << "an empty field";
}

// A path typed as this system writes it is the folder it names, in the form of its drive.
// What was typed is kept for the next prompt in the form it resolves to when it is a letter,
// and the resolved path stands in the field while the prompt checks it.
TEST_F(DestPrompt, ATypedLetterIsKeptAsItsRootAndThePathIsShownResolved) {
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  EXPECT_EQ(kAccepted, ask(u"t\r", path));
  EXPECT_EQ(std::u16string(u"T:\\"), std::u16string(gszLastDestination));
  gszLastDestination[0] = 0;
  EXPECT_EQ(kCancelled, answering([&] { return outcome(AskDestinationPath(path, DEST_COPY, nullptr, nullptr, nullptr, -1, 0)); },
                          {{u"Enter path", u"new\r"}, {u"Make new path?", u"n"}}));
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(u"T:\\A\\new\\ ", seen[1][gyCmd2].substr(11, 10));
  EXPECT_EQ(std::u16string(u"new"), std::u16string(gszLastDestination)) << "a typed path is kept as typed";
}

TEST_F(DestPrompt, AHostPathIsTheFolderItNames) {
  mkdir((tree / "A/Host Dir").c_str(), 0755);
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  EXPECT_EQ(kAccepted, ask(utf8ToWide(tree / "A/Host Dir") + u"\r", path));
  EXPECT_EQ(std::u16string(u"T:\\A\\Host Dir\\"), path);
}

TEST_F(DestPrompt, AnExistingFileIsNoDestination) {
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  EXPECT_EQ(kCancelled, answering([&] { return outcome(AskDestinationPath(path, DEST_COPY, nullptr, nullptr, nullptr, -1, 0)); },
                          {{u"Enter path", u"T:\\file.txt\r"}, {u"[123]", u"\x1b"}}));
}

TEST_F(DestPrompt, AMissingFolderIsMadeWhenWanted) {
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  EXPECT_EQ(kCancelled, answering([&] { return outcome(AskDestinationPath(path, DEST_COPY, nullptr, nullptr, nullptr, -1, 0)); },
                          {{u"Enter path", u"new\r"}, {u"Directory does not exist.  Make new path?", u"n"}}));
  EXPECT_FALSE(exists("A/new"));
  gszLastDestination[0] = 0;
  EXPECT_EQ(kAcceptedMissing, answering([&] { return outcome(AskDestinationPath(path, DEST_COPY, nullptr, nullptr, nullptr, -1, 0)); },
                         {{u"Enter path", u"new\\deeper\r"}, {u"Make new path?", u"y"}}));
  EXPECT_TRUE(exists("A/new/deeper"));
  EXPECT_EQ(std::u16string(u"T:\\A\\new\\deeper\\"), path);
  EXPECT_TRUE(FindNodeByPath(u"T:\\A\\new\\deeper", nullptr, 1)) << "the new folders join the tree";
  EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi, false));
}

TEST_F(DestPrompt, CompareKindsTakeAMissingPathWithoutAsking) {
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  gszLastDestination[0] = 0;
  EXPECT_EQ(kAcceptedMissing, whenShown([&] { return outcome(AskDestinationPath(path, DEST_COMPARE_BRANCH, nullptr, nullptr, nullptr, -1, 0)); },
                         gyMsg, u"Enter path", u"T:\\nowhere\r"));
  EXPECT_EQ(std::u16string(u"T:\\nowhere"), path) << "no trailing backslash";
}

TEST_F(DestPrompt, EscStillKeepsTheToggles) {
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  BYTE toggles = 0;
  pressVk(VK_F1 + 4);  // F5: read-only
  pressVk(VK_F1 + 5);  // F6: archive
  pressVk(VK_F1 + 5);
  EXPECT_EQ(kCancelled, ask(u"\x1b", path, DEST_COPY, &toggles));
  EXPECT_EQ(0x12, toggles) << "-R and +A";
  EXPECT_EQ(0x12, gConfig.bCopyAttribModes);
  EXPECT_STREQ("-R", AttrToggleText(toggles, 1));
  EXPECT_STREQ("+A", AttrToggleText(toggles, 0));
}

TEST_F(DestPrompt, TabShowsEachCandidateOnce) {
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  wcscpy(gszLastDestination, u"T:\\A");  // the same as the current directory
  EXPECT_EQ(kAccepted, whenShown([&] { return outcome(AskDestinationPath(path, DEST_COPY, nullptr, nullptr, nullptr, -1, 0)); }, gyMsg,
                         u"Enter path", u"\t\t\r"));
  EXPECT_EQ(std::u16string(u"T:\\A\\"), path);
}

// The mirror's form: F4 steps the policy and F8 the sync mode, each shown at the column its caller
// gave, and both stay with the caller.
TEST_F(DestPrompt, TheMirrorsPolicyAndSyncKeys) {
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  BYTE policy = 0, sync = 0;
  pressVk(VK_F1 + 3);
  pressVk(VK_F1 + 3);
  pressVk(VK_F1 + 7);
  gszLastDestination[0] = 0;
  EXPECT_EQ(kAccepted, answeringInTurn([&] { return outcome(AskDestinationPath(path, DEST_MIRROR, nullptr, &policy, &sync, 30 | (45 << 16), 0)); },
                               {{u"One way", u"T:\\A\r"}}));
  EXPECT_EQ(2, policy);
  EXPECT_EQ(1, sync);
  EXPECT_EQ(std::u16string(u"T:\\A\\"), path);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(u"Always", seen[0][gyCmd1].substr(30, 6));
  EXPECT_EQ(u"One way", seen[0][gyCmd1].substr(45, 7));
}

// A writer's folder is checked without a prompt: an existing one is taken, a missing one made
// after the question.
TEST_F(DestPrompt, AWritersFolderIsCheckedWithoutAPrompt) {
  WCHAR path[PATH_BUFFER_CHARS] = u"T:\\A";
  EXPECT_EQ(kAccepted, outcome(AskDestinationPath(path, DEST_WRITER, nullptr, nullptr, nullptr, -1, 0)));
  EXPECT_EQ(std::u16string(u"T:\\A\\"), path);
  wcscpy(path, u"T:\\A\\out");
  EXPECT_EQ(kAcceptedMissing, answering([&] { return outcome(AskDestinationPath(path, DEST_WRITER, nullptr, nullptr, nullptr, -1, 0)); },
                         {{u"Make new path?", u"y"}}));
  EXPECT_TRUE(exists("A/out"));
  EXPECT_EQ(std::u16string(u"T:\\A\\out\\"), path);
}

// A graft into a missing folder below the source is refused and the prompt asked again.
TEST_F(DestPrompt, AGraftBelowTheSourceIsRefusedAndAskedAgain) {
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  gszLastDestination[0] = 0;
  EXPECT_EQ(kCancelled, answeringInTurn([&] { return outcome(AskDestinationPath(path, DEST_GRAFT, nullptr, nullptr, nullptr, -1, 0)); },
                                {{u"Enter path", u"T:\\A\\sub\r"},
                                 {u"Cannot graft to subdirectory of the source", u"\r"},
                                 {u"Enter path", u"\x1b"}}));
  EXPECT_FALSE(exists("A/sub"));
}

// Inside an archive window (any of its lists) the field starts at column 14, and the candidate of
// the list entry is the archive file's folder: the entry's own folder is one of the archive.
TEST_F(DestPrompt, InAnArchiveWindowTheArchivesFolderIsACandidate) {
  struct ArchiveWindow {
    ArchiveWindow() {
      gOpenArchive.fWindow = 1;
      wcscpy(gszArcWorkDir, u"T:\\A\\");
      gaUiPane[gUi.pane].viewMode = VIEW_BRANCH;
    }
    ~ArchiveWindow() {
      gOpenArchive.fWindow = 0;
      gszArcWorkDir[0] = 0;
      gaUiPane[gUi.pane].viewMode = VIEW_DIRECTORY;
    }
  } archive;
  gView.psi = FindNodeByPath(u"T:\\", nullptr, 1);
  WCHAR path[PATH_BUFFER_CHARS] = {0};
  // Tab: the current directory (slot 1), then the archive's folder (slot 5).
  gszLastDestination[0] = 0;
  EXPECT_EQ(kAccepted, whenShown([&] { return outcome(AskDestinationPath(path, DEST_EXTRACT, nullptr, nullptr, nullptr, -1, 0)); }, gyMsg,
                         u"Enter path", u"\t\t\r"));
  EXPECT_EQ(std::u16string(u"T:\\A\\"), path);
  wcscpy(gszLastDestination, u"T:\\A");
  EXPECT_EQ(kAccepted, whenShown([&] { return outcome(AskDestinationPath(path, DEST_EXTRACT, nullptr, nullptr, nullptr, -1, 0)); }, gyMsg,
                         u"Enter path", u"\r"));
  EXPECT_EQ(std::u16string(14, u' ') + u"T:\\A", shown[gyCmd2].substr(0, 18));
}

}  // namespace
