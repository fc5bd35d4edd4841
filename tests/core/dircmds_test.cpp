#include "core/dircmds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tree.h"
#include "model_support.h"

using namespace model_test;

namespace {

class DirCommands : public ::testing::Test {
 protected:
  DirCommands() { ResetModel(); }
  ~DirCommands() override { ResetModel(); }
};

std::vector<std::u16string> children(const SUBDIRINFO* n) {
  std::vector<std::u16string> names;
  for (SUBDIRINFO* c = n->psiChild; c && c->wLevel == n->wLevel + 1; c = c->psiNext) names.push_back(c->pszName);
  return names;
}

// A new directory goes to its sorted place among its siblings, and the threads that led out of
// the subtree before it now lead to it.
TEST_F(DirCommands, InsertDirNodeAtItsSortedPlace) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* root = pdi->psiRoot;
  SUBDIRINFO* b = AddTestDir(root, u"B");
  AddTestDir(AddTestDir(b, u"B1"), u"B11");
  AddTestDir(root, u"D");
  struct Case {
    const char16_t* path;
    std::vector<std::u16string> expected;
  } cases[] = {
      {u"C:\\A", {u"A", u"B", u"D"}},            // before every sibling: the first child
      {u"C:\\C", {u"A", u"B", u"C", u"D"}},      // after B, whose subtree threads to it now
      {u"C:\\E", {u"A", u"B", u"C", u"D", u"E"}},  // after the last
      {u"C:\\b", {u"A", u"B", u"b", u"C", u"D", u"E"}},  // beside B: another directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path, c.path + 4));
    SUBDIRINFO* n = InsertDirNode(root, c.path);
    ASSERT_TRUE(n);
    EXPECT_EQ(1, n->wLevel);
    EXPECT_EQ(root, n->psiParent);
    EXPECT_EQ(FILES_READ, n->bFilesRead) << "a new directory has no files";
    EXPECT_TRUE(n->fShown && n->fSubdirsLogged) << "its parent is expanded";
    EXPECT_EQ(14, n->wNameWidth);
    EXPECT_EQ(c.expected, children(root));
    EXPECT_TRUE(ModelIsConsistent(pdi));
  }
  SUBDIRINFO* deep = InsertDirNode(FindNodeByPath(u"C:\\B\\B1", nullptr, 1), u"C:\\B\\B1\\A long directory name");
  EXPECT_EQ(std::u16string(u"A long directory name"), deep->pszName);
  EXPECT_EQ(22, deep->wNameWidth);
  EXPECT_TRUE(ModelIsConsistent(pdi));
}

TEST_F(DirCommands, RenameSubtreePathsTouchesOnlyTheBranch) {
  DISKINFO* pdi = AddTestVolume('C');
  SUBDIRINFO* a = AddTestDir(pdi->psiRoot, u"A");
  AddTestDir(AddTestDir(a, u"X"), u"Y");
  AddTestDir(pdi->psiRoot, u"AB");
  EXPECT_EQ(1, RenameSubtreePaths(u"C:\\A", u"C:\\Bee", a));
  EXPECT_EQ((std::vector<std::u16string>{u"C:\\", u"C:\\A", u"C:\\Bee\\X", u"C:\\Bee\\X\\Y", u"C:\\AB"}), NodePaths(pdi));
}

}  // namespace
