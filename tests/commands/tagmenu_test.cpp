#include "commands/tagmenu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/taggedlist_support.h"
#include "core/filelist.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "views/filelayout.h"
#include "views/filewin_support.h"
#include "views/fileview.h"

namespace {

TEST(MatchAttrCriteria, SetAndClearConditions) {
  const struct {
    const char* text;
    WORD attrib;
    SHORT tag, untag;
  } cases[] = {
      {"+R -A", 0x0001, 1, -1},   // read-only without archive
      {"+R -A", 0x0021, 0, 0},    // archive set
      {"+R-A", 0x0000, 0, 0},     // not read-only
      {"+V", 0x0001, 0, 0},       // nothing here is virtual
      {"-V", 0x0000, 1, -1},      // "not virtual" alone matches everything
      {"-V +R", 0x0001, 1, -1},
      {"-V +R", 0x0000, 0, 0},
      {"", 0x0027, 0, 0},         // no criterion, no match
      {"+H +S", 0x0006, 1, -1},
      {"+C", 0x0000, 0, 0},       // compressed never happens on these files
      {"-C -E -O -P", 0x0020, 1, -1},
      {"R A", 0x0001, 0, 0},      // letters without a sign set nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ATTRCRITERIA criteria = ParseAttrCriteria(c.text);
    EXPECT_EQ(MatchAttrCriteria(criteria, c.attrib, 1), c.tag);
    EXPECT_EQ(MatchAttrCriteria(criteria, c.attrib, 0), c.untag);
  }
}

TEST(MatchAttrCriteria, FirstUpperCaseOccurrenceDecides) {
  const ATTRCRITERIA c = ParseAttrCriteria("+R-R -a +A");
  EXPECT_EQ(c[0], 'R');
  EXPECT_EQ(c[1], 'A');
  EXPECT_EQ(c[2], 0);
}

class TagMenu : public FileWindowTest {
 protected:
  void SetUp() override {
    FileWindowTest::SetUp();
    openFiles(100, 30, FD_LONGNAME, false,
              {{u"a.txt", 10, 0, 0x0001}, {u"b.txt", 20}, {u"c.doc", 30}, {u"a.doc", 40, 0, 0x0002}, {u".profile", 5}});
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    gView.pdi = pdi;
  }
  void cursorOn(const std::u16string& name) {
    for (LONG i = 0; i < gView.count; ++i)
      if (listName(i) == name) gaPane[0].nCursor = i;
  }
  std::set<std::u16string> tagged() {
    std::set<std::u16string> out;
    for (LONG i = 0; i < gView.count; ++i) {
      WCHAR name[260];
      GetEntryDisplayName(name, gView.list->apEntries[i]);
      if (IsTagged(gView.list->apEntries[i], 0)) out.insert(name);
    }
    return out;
  }
  static std::vector<KEYCODE> typed(const std::u16string& text) { return {text.begin(), text.end()}; }
};

TEST_F(TagMenu, EveryChoiceTagsWhatItNames) {
  using Names = std::set<std::u16string>;
  const struct {
    const char* what;
    std::u16string cursor;
    std::vector<KEYCODE> keys;
    KEYCODE result;
    Names want;
  } cases[] = {
      {"Up", u"b.txt", {u'U'}, KEY_TAG_UP, {}},
      {"Up arrow", u"b.txt", {KEY_UP}, KEY_TAG_UP, {}},
      {"Down", u"b.txt", {u'd'}, KEY_TAG_DOWN, {}},
      {"Name", u"a.txt", {u'N'}, 0, {u"a.txt", u"a.doc"}},
      {"Extension", u"a.txt", {u'E'}, 0, {u"a.txt", u"b.txt"}},
      {"Name of a dot file", u".profile", {u'N'}, 0, {u".profile"}},
      {"Branch and Current are ignored here", u"a.txt", {u'B', u'C', KEY_ESC}, 0, {}},
      {"other keys are ignored", u"a.txt", {u'Z', KEY_ESC}, 0, {}},
      {"Attributes", u"a.txt", {u'A', u'+', u'R', KEY_ENTER}, 0, {u"a.txt"}},
      {"Attributes left with Esc", u"a.txt", {u'A', u'+', u'R', KEY_ESC}, 0, {}},
      {"Alt+A stands for A", u"a.txt", {keyAltChar(u'A'), u'+', u'H', KEY_ENTER}, 0, {u"a.doc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    cursorOn(c.cursor);
    push(c.keys);
    EXPECT_EQ(TagByCriteriaMenu(0, 1), c.result);
    EXPECT_EQ(tagged(), c.want);
    EXPECT_EQ(dir->anTagFiles[0], LONG(c.want.size()));
    EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
  }
}

// In a wider window Current dir takes the entries of the cursor entry's directory and Branch
// those of its whole branch, never a directory whose name only begins like it.
TEST_F(TagMenu, CurrentDirAndBranchInAWiderWindow) {
  using Names = std::set<std::u16string>;
  const struct {
    KEYCODE key;
    Names want;
  } cases[] = {
      {u'C', {u"a.txt", u"b.txt", u"c.doc", u"a.doc", u".profile"}},
      {u'B', {u"a.txt", u"b.txt", u"c.doc", u"a.doc", u".profile", u"in.sub"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(char(c.key));
    TearDown();
    SetUp();
    model_test::SetTestFiles(model_test::AddTestDir(dir, u"sub"), {{u"in.sub", 1}});
    model_test::SetTestFiles(model_test::AddTestDir(root, u"FilesToo"), {{u"other.txt", 2}});
    gView.psi = root;
    gaUiPane[0].viewMode = VIEW_BRANCH;
    RebuildFileList();
    cursorOn(u"a.txt");
    push({c.key});
    EXPECT_EQ(0, TagByCriteriaMenu(0, 1));
    EXPECT_EQ(c.want, tagged());
    EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
    // Untagging by the same choice takes them all off again.
    push({c.key});
    EXPECT_EQ(0, TagByCriteriaMenu(0, 0));
    EXPECT_TRUE(tagged().empty());
  }
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
}

TEST_F(TagMenu, FilterTermsTagAndUntag) {
  const struct {
    std::u16string spec;
    std::set<std::u16string> want;
  } cases[] = {
      {u"*.doc", {u"c.doc", u"a.doc"}},
      {u"a.txt;c.doc", {u"a.txt", u"c.doc"}},
      {u"a.txt c.doc", {u"a.txt", u"c.doc"}},
      {u"", {u"a.txt", u"b.txt", u"c.doc", u"a.doc", u".profile"}},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    cursorOn(u"a.txt");
    std::vector<KEYCODE> keys = {u'F', keyCtrlChar(u'Y')};  // the preset name cleared
    for (KEYCODE k : typed(c.spec)) keys.push_back(k);
    keys.push_back(KEY_ENTER);
    push(keys);
    EXPECT_EQ(TagByCriteriaMenu(0, 1), 0);
    EXPECT_EQ(tagged(), c.want);
  }
  // Untagging by the same menu.
  push({u'N'});
  cursorOn(u"a.txt");
  EXPECT_EQ(TagByCriteriaMenu(0, 0), 0);
  EXPECT_EQ(tagged(), (std::set<std::u16string>{u"b.txt", u"c.doc", u".profile"}));
  EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
}

// The F prompt names its keys.
TEST_F(TagMenu, TheFilterPromptShowsItsKeys) {
  cursorOn(u"a.txt");
  push({u'F', KEY_ESC});
  EXPECT_EQ(TagByCriteriaMenu(0, 1), 0);
  EXPECT_EQ(screenText(gyCmd2, gyCmd2, 100).substr(69, 7), u"F1 Help");
  EXPECT_EQ(screenText(gyMsg, gyMsg, 100).substr(28, 11), u"Tab Current");
}

TEST_F(TagMenu, AttributeTextsGoToTheAttributeHistory) {
  push({u'A', u'+', u'R', u' ', u'-', u'A', KEY_ENTER});
  EXPECT_EQ(TagByCriteriaMenu(0, 1), 0);
  const HISTLIST* list = histListOfKind(HIST_ATTRIB);
  ASSERT_TRUE(list && list->n > 0);
  EXPECT_NE(std::u16string(list->items[0]).find(u"+R-A"), std::u16string::npos);  // the editor drops the blank
  EXPECT_EQ(tagged(), std::set<std::u16string>{u"a.txt"});
}

TEST_F(TagMenu, UntagRangesAndTheTreeWindow) {
  push({u'U'});
  EXPECT_EQ(TagByCriteriaMenu(0, 0), KEY_UNTAG_UP);
  push({u'D'});
  EXPECT_EQ(TagByCriteriaMenu(0, 0), KEY_UNTAG_DOWN);
  // From the tree only Attributes does something; every file of the volume is tested.
  push({u'N'});
  EXPECT_EQ(TagByCriteriaMenu(1, 1), 0);
  EXPECT_TRUE(tagged().empty());
  push({u'A', u'+', u'R', KEY_ENTER});
  EXPECT_EQ(TagByCriteriaMenu(1, 1), 0);
  EXPECT_EQ(dir->anTagFiles[0], 1);
  EXPECT_TRUE(model_test::ModelIsConsistent(pdi));
}

// On real files: a specification that matches no file says so for a moment and changes no tag;
// one that matches says nothing.
class TagMenuOnDisk : public TaggedListTest {};

TEST_F(TagMenuOnDisk, ASpecificationThatMatchesNothingSaysSo) {
  taggedFiles("d", {{"a.txt", "x"}, {"b.doc", "y"}});
  // The menu ends once the moment has passed or a key came: it is watched on a thread of its own.
  type(u"F\x19*.zzz\r");
  auto menu = std::async(std::launch::async, [] { return TagByCriteriaMenu(0, 0); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool said = false;
  while (!(said = rowText(gyMsg).find(u"\"*.zzz\" matches no file") == 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_TRUE(said);
  type(u" ");
  EXPECT_EQ(0, menu.get());
  EXPECT_EQ(u' ', kbdGetKey(0, 0)) << "the key that ended the moment is left for the window";
  EXPECT_EQ((std::set<std::string>{"a.txt", "b.doc"}), taggedNames());
  EXPECT_EQ(std::u16string::npos, rowText(gyMsg).find(u"matches no")) << "gone after the moment";
  type(u"F\x19*.txt\r");
  EXPECT_EQ(0, TagByCriteriaMenu(0, 0));
  EXPECT_EQ(std::set<std::string>{"b.doc"}, taggedNames());
  EXPECT_EQ(std::u16string::npos, rowText(gyMsg).find(u"matches no"));
}

}  // namespace
