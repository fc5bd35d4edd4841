// Command files: the text in its three encodings, the grammar of a line, and whole files run on
// real trees (logging with level limits and whole branches, tagging and untagging, going to a
// directory, error-log lines, bad lines stopping the run).
#include "commands/qlist.h"

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <set>

#include "platform/fileapi.h"
#include "tree_support.h"
#include "ui/keycodes.h"
#include "views/filelist.h"

namespace {

std::string utf16le(std::u16string_view text, bool mark) {
  std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
  for (WCHAR c : text) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  return out;
}

TEST(QlistText, TheThreeEncodingsAndTheLineEndsGiveTheSameLines) {
  const std::u16string text = u"L=T:\\Dat\u00e4  \r\nT=*.TXT\r;c\n\nU=x";
  const std::vector<std::u16string> lines = {u"L=T:\\Dat\u00e4", u"T=*.TXT", u";c", u"", u"U=x"};
  EXPECT_EQ(lines, SplitQlistText(wideToUtf8(text)));
  EXPECT_EQ(lines, SplitQlistText("\xEF\xBB\xBF" + wideToUtf8(text)));
  EXPECT_EQ(lines, SplitQlistText(utf16le(text, true)));
  EXPECT_EQ(lines, SplitQlistText(utf16le(text, false))) << "UTF-16 without its mark: non-zero, zero, non-zero, zero";
  std::u16string longLine = u"L=" + std::u16string(2000, u'a');
  EXPECT_EQ(1024u, SplitQlistText(wideToUtf8(longLine))[0].size());
}

TEST(QlistText, EachLineKindIsClassified) {
  struct Case {
    const char16_t* line;
    QlistLineKind kind;
    WCHAR letter;
    int levels;
    KEYCODE key;
    const char16_t* argument;
  };
  const Case cases[] = {
      {u"", QlistLineKind::Ignored, 0, -1, 0, u""},
      {u"; a comment", QlistLineKind::Ignored, 0, -1, 0, u""},
      {u"[Section]", QlistLineKind::Ignored, 0, -1, 0, u""},
      {u"X=T:\\a", QlistLineKind::Ignored, 0, -1, 0, u""},
      {u"Lnothing", QlistLineKind::Ignored, 0, -1, 0, u""},
      {u"L2=C:\\DATA", QlistLineKind::Command, u'L', 2, 0, u"C:\\DATA"},
      {u"l=C:\\DATA\\*", QlistLineKind::Command, u'L', -1, 0, u"C:\\DATA\\*"},
      {u"C3,F3=D:\\WORK", QlistLineKind::Command, u'C', 3, keyF(3), u"D:\\WORK"},
      {u"T,F3=C:\\DATA\\*.TXT", QlistLineKind::Command, u'T', -1, keyF(3), u"C:\\DATA\\*.TXT"},
      {u"U,ALT_F3=*.TMP", QlistLineKind::Command, u'U', -1, keyAltF(3), u"*.TMP"},
      {u"R,SH_F3=C:\\OLD", QlistLineKind::Command, u'R', -1, keyShiftF(3), u"C:\\OLD"},
      {u"T2=C:\\x", QlistLineKind::Command, u'T', -1, 0, u"C:\\x"},  // a digit only after L and C
      {u"L,XYZ=C:\\", QlistLineKind::Invalid, 0, -1, 0, u""},
      {u"L,f3=C:\\", QlistLineKind::Invalid, 0, -1, 0, u""},
      {u"L,F3", QlistLineKind::Invalid, 0, -1, 0, u""},
      {u"01.02.2026 10:11:12 Error 5: C:\\A\\B.TXT", QlistLineKind::Command, u'T', -1, 0, u"C:\\A\\B.TXT"},
      {u"12 no colon", QlistLineKind::Ignored, 0, -1, 0, u""},
  };
  for (const Case& c : cases) {
    QLISTLINE line = ParseQlistLine(c.line);
    EXPECT_EQ(c.kind, line.kind) << wideToUtf8(c.line);
    if (c.kind != QlistLineKind::Command) continue;
    EXPECT_EQ(c.letter, line.letter) << wideToUtf8(c.line);
    EXPECT_EQ(c.levels, line.levels) << wideToUtf8(c.line);
    EXPECT_EQ(c.key, line.logKey) << wideToUtf8(c.line);
    EXPECT_EQ(std::u16string(c.argument), line.argument) << wideToUtf8(c.line);
  }
}

class Qlist : public TreeCommandTest {
 protected:
  void SetUp() override {
    TreeCommandTest::SetUp();
    make({"data/a.txt", "data/b.tmp", "data/one/c.txt", "data/one/two/d.txt", "data/one/two/three/e.txt", "other/f.txt"});
    make({"work/w.txt"}, other);
    logRoot();
  }
  KEYCODE run(const std::string& bytes, bool inTree = true) {
    std::string file = tree / "list.qls";
    testing_fs::writeFile(file, bytes);
    WORD bar = 0;
    LONG offset = 0;
    std::u16string path = u"T:\\list.qls";
    return RunQlistFile(inTree ? &bar : nullptr, 0, 0, inTree ? &offset : nullptr, path.c_str());
  }
  static bool tagged(const char16_t* dir, const char16_t* name) {
    SUBDIRINFO* n = FindNodeByPath(dir, nullptr, 1);
    if (!n || !n->pFiles) return false;
    for (const FILEINFO* f = n->pFiles; f->szShortName[0]; ++f) {
      EntryNameBuf scratch;
      if (EntryNameView(f, scratch) == name) return IsTagged(f, gUi.pane);
    }
    return false;
  }
  static std::set<int> runMarks() {
    std::set<int> marks;
    for (DISKINFO* pdi = gpdiFirst; pdi; pdi = pdi->pdiNext == gpdiFirst ? nullptr : pdi->pdiNext)
      for (SUBDIRINFO* n : model_test::AllNodes(pdi)) marks.insert(n->fSubdirsLogged);
    return marks;
  }
};

TEST_F(Qlist, LevelLimitsAndWholeBranchesAreLogged) {
  run("L1=T:\\data\r\n");
  EXPECT_NE(nullptr, node(u"T:\\data\\one"));
  EXPECT_EQ(FILES_READ, node(u"T:\\data\\one")->bFilesRead);
  EXPECT_EQ(nullptr, node(u"T:\\data\\one\\two\\three")) << "one level below the path";
  run("L=T:\\data\\*\n");
  ASSERT_NE(nullptr, node(u"T:\\data\\one\\two\\three"));
  EXPECT_EQ(FILES_READ, node(u"T:\\data\\one\\two\\three")->bFilesRead);
  EXPECT_EQ(std::set<int>({0, 1}), runMarks()) << "no run mark is left in the tree";
  EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));
}

TEST_F(Qlist, TagAndUntagLinesInTheirEncodings) {
  run("T=T:\\data\\*\\*.txt\r\n");
  for (const char16_t* dir : {u"T:\\data", u"T:\\data\\one", u"T:\\data\\one\\two", u"T:\\data\\one\\two\\three"})
    EXPECT_TRUE(tagged(dir, u"a.txt") || tagged(dir, u"c.txt") || tagged(dir, u"d.txt") || tagged(dir, u"e.txt"))
        << wideToUtf8(dir);
  EXPECT_FALSE(tagged(u"T:\\data", u"b.tmp"));
  run(utf16le(u"T=T:\\data\\b.tmp\r\nU=T:\\data\\a.txt\r\n", true));
  EXPECT_TRUE(tagged(u"T:\\data", u"b.tmp")) << "an exact name";
  EXPECT_FALSE(tagged(u"T:\\data", u"a.txt")) << "untagged again";
  run(utf16le(u"01.02.2026 10:11:12 Error 5: T:\\other\\f.txt\r\n", false));
  EXPECT_TRUE(tagged(u"T:\\other", u"f.txt")) << "an error-log line tags its file";
  EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));
}

TEST_F(Qlist, ACLineMakesTheRunEndAtItsDirectory) {
  EXPECT_EQ(KEY_PSEUDO + 0x3A, run("; go to work\nC=U:\\work\nL=T:\\data\n"));
  EXPECT_EQ(u"U:\\work", std::u16string(gszJumpPath));
  EXPECT_EQ(keyF(3), run("; only comments\n[and a section]\n", false)) << "nothing to do in a file window";
  EXPECT_EQ(KEY_PSEUDO + 0x17, run("; only comments\n", true));
}

TEST_F(Qlist, ABadOptionStopsTheRunAtItsLineNumber) {
  int r = whenShown([this] { return int(run("L=T:\\data\nL,XYZ=T:\\\nL=T:\\other\\*\n")); }, gyMsg,
                    u"Invalid QLIST file - line 2", u"\r");
  EXPECT_NE(0, r);
  EXPECT_NE(nullptr, node(u"T:\\data")) << "the line before ran";
  SUBDIRINFO* o = node(u"T:\\other");
  EXPECT_TRUE(!o || o->bFilesRead != FILES_READ) << "nothing past the bad line ran";
  EXPECT_EQ(std::set<int>({0, 1}), runMarks());
}

// A T or U argument without a backslash (here an unset variable) is a spec for the current
// directory: it matches nothing there, and the lines after it run.
TEST_F(Qlist, ASpecWithoutABackslashIsTakenInTheCurrentDirectory) {
  unsetenv("QDR_TEST_UNSET");
  run("T=%QDR_TEST_UNSET%\nU=%QDR_TEST_UNSET%\nT=T:\\other\\f.txt\n");
  EXPECT_TRUE(tagged(u"T:\\other", u"f.txt")) << "the run went on";
  EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));
}

// The other argument forms, each from the root alone logged: quotes, a final '.', a pattern of
// the directories below a folder, one at any depth, and releasing a branch (the tree window's
// only: elsewhere the line is passed over).
TEST_F(Qlist, ArgumentFormsAndReleasing) {
  struct Case {
    const char* what;
    std::string lines;
    bool inTree;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a quoted path with a final dot", "T=\"T:\\data\\a.txt.\"\n", true,
       [] { EXPECT_TRUE(tagged(u"T:\\data", u"a.txt")); }},
      {"every directory below a folder", "L=T:\\data\\*.*\n", true,
       [] {
         ASSERT_NE(nullptr, node(u"T:\\data\\one"));
         EXPECT_EQ(FILES_READ, node(u"T:\\data\\one")->bFilesRead);
         SUBDIRINFO* two = node(u"T:\\data\\one\\two");
         EXPECT_TRUE(!two || two->bFilesRead != FILES_READ) << "one level only";
       }},
      {"a folder at any depth", "T=T:\\data\\**\\two\\*.txt\n", true,
       [] {
         EXPECT_TRUE(tagged(u"T:\\data\\one\\two", u"d.txt"));
         EXPECT_FALSE(tagged(u"T:\\data\\one", u"c.txt"));
       }},
      {"a released branch", "L=T:\\data\\*\nR=T:\\data\n", true,
       [] {
         ASSERT_NE(nullptr, node(u"T:\\data"));
         EXPECT_EQ(nullptr, node(u"T:\\data\\one")) << "the branch below went";
       }},
      {"no release outside the tree", "L=T:\\data\\*\nR=T:\\data\n", false,
       [] { EXPECT_NE(nullptr, node(u"T:\\data\\one\\two\\three")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeFileList();
    model_test::ResetModel();
    logRoot();
    run(c.lines, c.inTree);
    c.check();
    EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));
  }
}

// Names differ by case on these disks: a line naming a folder like the current one in another
// case works on that other folder, never on the current one.
TEST_F(Qlist, AFolderNamedLikeTheCurrentOneInAnotherCaseIsAnotherFolder) {
  make({"DATA/a.txt"});
  model_test::ResetModel();
  logRoot();
  run("L=T:\\data\nL=T:\\DATA\n");
  ASSERT_NE(nullptr, node(u"T:\\DATA"));
  for (const bool inTree : {false, true}) {
    SCOPED_TRACE(inTree ? "tree window" : "file window");
    gView.psi = node(u"T:\\data");
    ASSERT_TRUE(gView.psi);
    run("T=T:\\DATA\\a.txt\n", inTree);
    EXPECT_TRUE(tagged(u"T:\\DATA", u"a.txt"));
    EXPECT_FALSE(tagged(u"T:\\data", u"a.txt")) << "the current folder is another one";
    run("U=T:\\DATA\\a.txt\n", inTree);
  }
  EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));
}

// A directory that cannot be read again when a line reads it (its listing refused here, the error
// box answered Cancel) stops the run: the line after it is not carried out. Both re-reads: a
// logging line's with a log key, and a tag line's in the current directory.
TEST_F(Qlist, ADirectoryThatCannotBeReadAgainStopsTheRun) {
  struct Case {
    const char* what;
    std::string lines;
    const char16_t* current;  // the current directory, when the line works there
    size_t boxes;             // the error boxes the line shows: Cancel at the first ends it
  };
  const Case cases[] = {
      {"a logging line with F3", "L,F3=T:\\data\\one\nT=T:\\other\\f.txt\n", nullptr, 1},
      {"a tag line in the current directory", "T=T:\\data\\one\\c.txt\nT=T:\\other\\f.txt\n", u"T:\\data\\one", 1},
      {"a tag line with F3", "T,F3=T:\\data\\one\\c.txt\nT=T:\\other\\f.txt\n", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::ResetModel();
    logRoot();
    run("L=T:\\data\\one\nL=T:\\other\n");
    ASSERT_NE(nullptr, node(u"T:\\data\\one"));
    if (c.current) gView.psi = node(c.current);
    findRefuseForTesting({tree / "data/one"});
    (void)answering([&] { return int(run(c.lines)); }, std::vector<Answer>(c.boxes, {u"Access Denied", u"c"}));
    findRefuseForTesting({});
    EXPECT_FALSE(tagged(u"T:\\other", u"f.txt")) << "the line after it ran";
    EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));
  }
}

// A file past 16 MiB is refused before it is read.
TEST_F(Qlist, AFileOfMoreThan16MiBIsRefused) {
  std::string file = tree / "big.qls";
  testing_fs::writeFile(file, "T=T:\\data\\a.txt\n");
  std::filesystem::resize_file(file, QLIST_MAX_BYTES + 1);
  WORD bar = 0;
  LONG offset = 0;
  int r = whenShown([&] { return int(RunQlistFile(&bar, 0, 0, &offset, u"T:\\big.qls")); }, gyMsg,
                    u"QLIST file too large (over 16 MiB) - not run", u"\r");
  EXPECT_EQ(0, r);
  EXPECT_FALSE(tagged(u"T:\\data", u"a.txt"));
}

TEST_F(Qlist, AMissingFileIsReported) {
  WORD bar = 0;
  LONG offset = 0;
  int r = whenShown([&] { return int(RunQlistFile(&bar, 0, 0, &offset, u"T:\\none.qls")); }, gyMsg, u"Cannot open file",
                    u"\r");
  EXPECT_EQ(0, r);
}

}  // namespace
