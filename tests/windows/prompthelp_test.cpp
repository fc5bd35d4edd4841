// F1 at the first prompt of a command opens the help topic of that command, on a real tree mapped
// to W: (W:\ holds r.txt, A with a1.txt and a2.c, and the empty B), through the tree and file
// windows' loops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/temptree.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/ring.h"
#include "core/tree.h"
#include "platform/pathmap.h"
#include "settings/options.h"
#include "ui/help.h"
#include "ui/helptext.h"
#include "ui/hooks.h"
#include "ui/keytable.h"
#include "views/filelayout.h"
#include "views/views_support.h"
#include "windows/quit.h"
#include "windows/treeloop.h"

namespace {

class PromptHelp : public ViewTest {
 protected:
  PromptHelp() : map_("W=" + tree.path()) {}
  void SetUp() override {
    openView(100, 30);
    LayoutFileWindow(-1);
    model_test::ResetModel();
    for (const auto& e : std::filesystem::directory_iterator(tree.path())) std::filesystem::remove_all(e.path());
    mkdir((tree / "A").c_str(), 0755);
    mkdir((tree / "B").c_str(), 0755);
    for (const char* f : {"r.txt", "A/a1.txt", "A/a2.c"}) testing_fs::writeFile(tree / f, "x");
    gwLogMethod = 2;
    gConfig.fConfirmQuit = 0;
    DISKINFO* w = nullptr;
    ASSERT_EQ(0, AddVolume(u'W', 1, &w, 1));
    ASSERT_EQ(1, LogVolume(0));
    gView.psi = w->psiRoot;
    gTree = TREELOOP{};
    RebuildAndLocate();
    SettleTree();
    saved_ = gHelpHooks;
    gHelpTopicOffsets = {};
    gHelpHooks.filePath = [] { return hostToDrivePath(std::string(QDR_SOURCE_DIR) + "/data/QDR.HLP"); };
    gHelpHooks.viewFile = [](const WCHAR*, DWORD offset) { opened.push_back(offset); };
    opened.clear();
  }
  void TearDown() override {
    gHelpHooks = saved_;
    gHelpTopicOffsets = {};
    ViewTest::TearDown();
  }
  // The topic whose heading F1 opened (the first of topics that share one), or -1.
  static int topicAt(DWORD offset) {
    for (int topic = 0; topic < kHelpTopics; ++topic)
      if (gHelpTopicOffsets[size_t(topic)] == offset) return topic;
    return -1;
  }

  // From a fresh start, the tree window over `keys`, F1, `escapes` times Esc and the quit: F1
  // opened one topic, `topic`. Leaves the fixture torn down unless an assertion failed.
  void expectF1Topic(std::vector<KEYCODE> keys, size_t escapes, int topic) {
    SetUp();
    keys.push_back(KEY_F1);
    keys.insert(keys.end(), escapes, KEY_ESC);
    keys.push_back(KEY_QUIT);
    push(keys);
    (void)TreeWindowLoop(0);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(topic, topicAt(opened.front()));
    TearDown();
  }

  static inline std::vector<DWORD> opened;
  testing_fs::TempTree tree;

 private:
  testing_fs::DriveMap map_;
  HELPHOOKS saved_;
};

// Keys that lead to the windows: the tree's bar on A (on the empty B), A's file window with both
// files tagged.
const std::vector<KEYCODE> kTree = {KEY_DOWN};
const std::vector<KEYCODE> kEmptyFolder = {KEY_DOWN, KEY_DOWN};
const std::vector<KEYCODE> kFiles = {KEY_DOWN, KEY_ENTER};
const std::vector<KEYCODE> kTaggedFiles = {KEY_DOWN, KEY_ENTER, keyCtrlChar(u'T')};

// Each command whose row carries a help topic: F1 at its first prompt opens that topic (the
// topics as F1 opened them when each prompt named its own); a command without one (the filter)
// opens its window's prompts' topic. Every row with a topic is among the cases.
TEST_F(PromptHelp, F1AtACommandsFirstPromptOpensItsRowsTopic) {
  const struct Case {
    const char* window;
    std::vector<KEYCODE> before;
    KEYCODE key;
    int topic;
  } cases[] = {
      {"tree window", kTree, u'r', HELP_TOPIC_RENAME},
      {"tree window", kTree, WindowAction::MakeDir, HELP_TOPIC_MAKE_FOLDER},
      {"tree window", kTree, u'm', HELP_TOPIC_MAKE_FOLDER},  // through the make key it queues
      {"tree window", kTree, u'f', HELP_TOPIC_TREE_PROMPTS},
      {"tree window", kTree, keyAltChar(u'a'), HELP_TOPIC_FOLDER_ATTRIBUTES},
      {"tree window", kTree, keyAltChar(u'c'), HELP_TOPIC_COMPARE_BRANCH},
      {"tree window", kTree, keyCtrlChar(u'v'), HELP_TOPIC_VOLUME_NAME},
      {"tree window", kTree, keyCtrlChar(u'z'), HELP_TOPIC_QLIST_TREE},
      {"tree window", kEmptyFolder, u'd', HELP_TOPIC_DELETE_FOLDER},  // through the delete key it queues
      {"tree window", kEmptyFolder, KEY_DELETE, HELP_TOPIC_DELETE_FOLDER},
      {"tree window", kEmptyFolder, WindowAction::DeleteDir, HELP_TOPIC_DELETE_FOLDER},
      {"tree window", kEmptyFolder, WindowAction::DeleteAfterPrune, HELP_TOPIC_DELETE_FOLDER},
      {"tree window", kTree, u'p', HELP_TOPIC_PRINT},
      {"file window", kFiles, u'a', HELP_TOPIC_FILE_ATTRIBUTES},
      {"file window", kFiles, u'c', HELP_TOPIC_COPY},
      {"file window", kFiles, u'm', HELP_TOPIC_MOVE},
      {"file window", kFiles, u'r', HELP_TOPIC_RENAME},
      {"file window", kFiles, u'f', HELP_TOPIC_FILE_WINDOW},
      {"file window", kFiles, u'd', HELP_TOPIC_DELETE_FILE},
      {"file window", kFiles, KEY_DELETE, HELP_TOPIC_DELETE_FILE},
      {"file window", kFiles, u'p', HELP_TOPIC_PRINT_TAGGED},
      {"file window", kFiles, KEY_F5, HELP_TOPIC_ARCHIVE},
      {"file window", kFiles, KEY_SHIFT_F5, HELP_TOPIC_ARCHIVE},
      {"file window", kTaggedFiles, keyCtrlChar(u'A'), HELP_TOPIC_TAGGED_ATTRIBUTES},
      {"file window", kTaggedFiles, keyCtrlChar(u'C'), HELP_TOPIC_COPY_TAGGED},
      {"file window", kTaggedFiles, keyCtrlChar(u'M'), HELP_TOPIC_MOVE_TAGGED},
      {"file window", kTaggedFiles, keyCtrlChar(u'R'), HELP_TOPIC_RENAME},
      {"file window", kTaggedFiles, keyCtrlChar(u'Z'), HELP_TOPIC_QLIST_FILES},
      {"file window", kTaggedFiles, keyCtrlChar(u'D'), HELP_TOPIC_DELETE_TAGGED},
      {"file window", kTaggedFiles, KEY_CTRL_DELETE, HELP_TOPIC_DELETE_TAGGED},
      {"file window", kTaggedFiles, keyCtrlChar(u'P'), HELP_TOPIC_PRINT_TAGGED},
      {"file window", kTaggedFiles, KEY_CTRL_F5, HELP_TOPIC_ARCHIVE},
      {"file window", kTaggedFiles, keyAltChar(u'C'), HELP_TOPIC_COPY_WITH_PATHS},
      {"file window", kTaggedFiles, keyAltChar(u'M'), HELP_TOPIC_MOVE_WITH_PATHS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + ", key 0x" + std::to_string(c.key));
    std::vector<KEYCODE> keys = c.before;
    keys.push_back(c.key);
    expectF1Topic(keys, 2, c.topic);
    if (HasFatalFailure()) return;
  }
  SetUp();

  for (const KeyTableFacts& table : registeredKeyTables())
    for (const KeyTableRowFacts& row : table.rows) {
      if (!row.helpTopic) continue;
      bool covered = false;
      for (const Case& c : cases) covered = covered || (c.window == std::string(table.window) && c.key == row.key);
      EXPECT_TRUE(covered) << table.window << ": the row of key 0x" << std::hex << row.key << " has no case";
      for (const Case& c : cases)
        if (c.window == std::string(table.window) && c.key == row.key) { EXPECT_EQ(c.topic, row.helpTopic); }
    }
}

// A command's first prompt that another command asks later keeps its own topic there: the file
// delete's question for each tagged file of a tagged delete (Y: a question for each), the print
// options after a choice of the tree's PRINT menu (C: the catalog).
TEST_F(PromptHelp, F1AtAPromptAskedLaterInAnotherCommandOpensItsOwnTopic) {
  const struct Case {
    std::vector<KEYCODE> keys;  // up to the prompt
    int topic;
  } cases[] = {
      {{KEY_DOWN, KEY_ENTER, keyCtrlChar(u'T'), keyCtrlChar(u'D'), u'Y'}, HELP_TOPIC_DELETE_FILE},
      {{KEY_DOWN, u'p', u'C'}, HELP_TOPIC_PRINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    expectF1Topic(c.keys, 3, c.topic);
    if (HasFatalFailure()) return;
  }
  SetUp();
}

}  // namespace
