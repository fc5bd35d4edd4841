// The menu file: hand-assembled files read and written back byte for byte, the reader's bounds,
// the save's target name, backup and work file, a full file system, and menus beyond 2048 items.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "fs/pathsvc.h"
#include "launch/menufile.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "tests/common/screen_support.h"
#include "tests/common/temptree.h"
#include "launch/menubytes.h"

namespace {

using menu_bytes::header;
using menu_bytes::record;
using menu_bytes::z;

// The length is given explicitly because the text holds a NUL. These two bytes store a script line
// without text.
const std::string kEmptyLine("\xFE\0", 2);

// The items as text: level, flag, title, and each line ("-" for a line without text).
std::string describe(const MENUITEM* first) {
  std::string out;
  for (const MENUITEM* i = first; i; i = i->pNext) {
    out += std::to_string(i->bLevel) + (i->chFlag == '+' ? "+" : i->chFlag == ' ' ? " " : "0") +
           (i->pszTitle ? i->pszTitle : "<none>");
    for (const MENULINE* l = i->pFirstLine; l; l = l->pNext) out += std::string("|") + (l->pszText ? l->pszText : "-");
    out += "\n";
  }
  return out;
}

// The successor is read before the item is freed, since pNext is gone with it.
void freeList(MENUITEM* first) {
  while (first) {
    MENUITEM* next = first->pNext;
    FreeMenuItem(first);
    first = next;
  }
}

struct FileCase {
  const char* name;
  std::string bytes;
  std::string items;    // describe() of what is read
  std::string written;  // the bytes written back (empty: the same bytes)
};

TEST(MenuFileBytes, HandAssembledFilesReadAndWriteBack) {
  const std::string banner = kMenuBanner;
  // Misplaced 0xFF bytes show how the reader resumes. After FF the y becomes level 121 and the NUL
  // its flag, leaving an empty title. In "a\xFF" the a becomes level 97 and the FF the flag, read
  // as collapsed, and T becomes a script line.
  const FileCase cases[] = {
      {"the default menu", header() + record(0, false, banner), "0 " + banner + "\n", ""},
      {"a leading empty line", header() + record(0, false, "Top") + record(1, false, "Run", kEmptyLine + z("echo hi")),
       "0 Top\n1 Run||echo hi\n", ""},
      {"collapsed items and empty lines between texts",
       header(2, 3) + record(0, false, "Top") + record(1, true, "Tools", z("a") + kEmptyLine + kEmptyLine + z("b")) +
           record(2, false, "Sub"),
       "0 Top\n1+Tools|a|-|-|b\n2 Sub\n", ""},
      {"a state block from a taller screen", header(5, 40) + record(0, false, "Top"), "0 Top\n",
       header(5 + 40 - 19 + 1, 18) + record(0, false, "Top")},
      {"bytes 1 and 2 are not checked", "\x02XYPlotMenu (tm)" + header().substr(16) + record(0, false, "T"), "0 T\n",
       header() + record(0, false, "T")},
      {"a 0xFF starting a script line ends the script",
       header() + record(0, false, "Top", z("x") + "\xFF" + "y" + std::string(1, '\0')), "0 Top|x\n121 \n",
       header() + record(0, false, "Top", z("x")) + record(121, false, "")},
      {"a 0xFF as a line's second byte ends the script",
       header() + record(0, false, "Top", z("x") + "a\xFF" + std::string(1, '\0') + "T" + std::string(1, '\0')),
       "0 Top|x\n97+|T\n", header() + record(0, false, "Top", z("x")) + record(97, true, "", z("T"))},
      {"a title running to the end of the file", header() + std::string("\0\xFF\0\0Cut", 7), "0 Cut\n",
       header() + record(0, false, "Cut")},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    MENUITEM* first = nullptr;
    LONG top = 0, row = 0;
    ASSERT_TRUE(ParseMenuFileBytes(c.bytes, &first, &top, &row));
    // The cursor is moved into the window without changing the item it is on: top 5 and row 40
    // become top 27 and row 18, and both pairs add up to 45.
    if (row >= 19) {  // as the reader does for a window of 19 rows
      top += row - 19 + 1;
      row = 18;
    }
    EXPECT_EQ(c.items, describe(first));
    const std::string written = MenuFileBytes(first, top, row);
    EXPECT_EQ(c.written.empty() ? c.bytes : c.written, written);
    // What was written reads back as the same items.
    MENUITEM* again = nullptr;
    LONG top2 = 0, row2 = 0;
    ASSERT_TRUE(ParseMenuFileBytes(written, &again, &top2, &row2));
    EXPECT_EQ(describe(first), describe(again));
    // Writing must be stable: even a file that was normalized on the first write gives the same
    // bytes on the second.
    EXPECT_EQ(written, MenuFileBytes(again, top2, row2));
    freeList(first);
    freeList(again);
  }
  // The header takes 32 bytes and a record 5 besides its title, which leaves 46 for the banner.
  EXPECT_EQ(83u, (header() + record(0, false, banner)).size());
}

TEST(MenuFileBytes, ShortOrForeignFilesAreNotMenus) {
  const std::string good = header() + record(0, false, "T");
  // In turn: one byte short of the minimum, a wrong first byte, a changed letter within the
  // signature, and a file that is long enough but all NUL.
  const std::string cases[] = {good.substr(0, 36), "\x03" + good.substr(1), good.substr(0, 5) + "x" + good.substr(6),
                               std::string(64, '\0')};
  for (const std::string& bytes : cases) {
    // A pointer that is not null, and is not followed, shows that a failed parse clears the result
    // itself.
    MENUITEM* first = reinterpret_cast<MENUITEM*>(1);
    LONG top = 0, row = 0;
    EXPECT_FALSE(ParseMenuFileBytes(bytes, &first, &top, &row));
    EXPECT_EQ(nullptr, first);
  }
  MENUITEM* first = nullptr;
  LONG top = 0, row = 0;
  // 37 bytes are the 32 of the header and the smallest record of 5. The cut takes off only the NUL
  // behind the title T, which then runs to the end of the file.
  EXPECT_TRUE(ParseMenuFileBytes(good.substr(0, 37), &first, &top, &row)) << "37 bytes are enough";
  freeList(first);
}

TEST(MenuFileBytes, AFileWithoutRecordsStaysAMenuFile) {
  MENUITEM* first = nullptr;
  LONG top = 0, row = 0;
  // Five NULs bring the file to the 37 bytes the reader asks for, yet hold no 00 FF to start a
  // record.
  ASSERT_TRUE(ParseMenuFileBytes(header() + std::string(5, '\0'), &first, &top, &row));
  EXPECT_EQ("00<none>\n", describe(first)) << "one placeholder item";
  const std::string written = MenuFileBytes(first, top, row);
  EXPECT_EQ(header() + record(0, false, ""), written) << "written as an item without a title";
  MENUITEM* again = nullptr;
  EXPECT_TRUE(ParseMenuFileBytes(written, &again, &top, &row));
  freeList(first);
  freeList(again);
}

TEST(MenuFileBytes, LinesWithoutTextAfterTheLastTextAreNotWritten) {
  struct Case {
    std::vector<const char*> lines;  // null: a line without text
    std::string script;              // the bytes written after the title
  };
  // A null line is written only when a text follows it, and then as the same FE 00 as an empty
  // text. An empty text counts as text, so it is kept even at the end.
  const Case cases[] = {
      {{"a", nullptr, nullptr}, z("a")},
      {{nullptr, nullptr}, ""},
      {{""}, kEmptyLine},
      {{nullptr, "b", ""}, kEmptyLine + z("b") + kEmptyLine},
  };
  for (const Case& c : cases) {
    MENUITEM* item = NewMenuItem("I", 0);
    // `tail` points at the link to fill next, so the first line needs no special case.
    MENULINE** tail = &item->pFirstLine;
    for (const char* text : c.lines) {
      *tail = NewMenuLine(text);
      tail = &(*tail)->pNext;
    }
    const std::string bytes = MenuFileBytes(item, 0, 0);
    EXPECT_EQ(header() + record(0, false, "I", c.script), bytes);
    freeList(item);
  }
}

// Written bare, the first three texts would be taken for a marker or the end of the script. The
// check compares items after a round trip, and "plain" stands for a line that needs no protection.
TEST(MenuFileBytes, LinesTheReaderWouldCutGoBehindAnFE) {
  const std::vector<std::string> cases = {"\xFE" "x", "\xFF" "x", "a\xFF", "plain"};
  for (const std::string& text : cases) {
    MENUITEM* item = NewMenuItem("I", 0);
    item->pFirstLine = NewMenuLine(text.c_str());
    const std::string bytes = MenuFileBytes(item, 0, 0);
    MENUITEM* again = nullptr;
    LONG top = 0, row = 0;
    ASSERT_TRUE(ParseMenuFileBytes(bytes, &again, &top, &row));
    EXPECT_EQ(describe(item), describe(again)) << text;
    freeList(item);
    freeList(again);
  }
}

// Points the menu code's global folders into a temporary tree, so that a test does not write to
// the user's own data folder, and puts them back afterwards.
class MenuFileTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    savedData = gszDataDir;
    savedProgramFiles = gszProgramFilesDir;
    mkdir((tree / "data").c_str(), 0755);
    // The data folder is kept with a trailing backslash, which has to be added here.
    wcscpy(gszDataDir, (hostToDrivePath(tree / "data") + u"\\").c_str());
    // Empty, so that no path counts as lying below the program files; the test of target names
    // sets its own folder.
    gszProgramFilesDir[0] = 0;
    gfMenuReadOnly = 0;
    gwMenuRows = 19;
  }
  void TearDown() override {
    // The menu list is global and is released here, before the base class takes down its own
    // state.
    FreeMenuItems();
    gszMenuPath[0] = 0;
    wcscpy(gszDataDir, savedData.c_str());
    wcscpy(gszProgramFilesDir, savedProgramFiles.c_str());
    ScreenTest::TearDown();
  }
  std::u16string drive(const std::string& rel) { return hostToDrivePath(tree / rel); }
  // Lists a folder without the names that begin with a dot; a folder that cannot be opened gives
  // an empty set.
  std::set<std::string> names(const std::string& rel) {
    std::set<std::string> out;
    if (DIR* d = opendir((tree / rel).c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.insert(e->d_name);
      closedir(d);
    }
    return out;
  }
  testing_fs::TempTree tree;
  std::u16string savedData, savedProgramFiles;
};

TEST_F(MenuFileTest, SavingKeepsTheOldFileAsBackup) {
  const std::string old = header() + record(0, false, "Old");
  testing_fs::writeFile(tree / "my.qam", old);
  ASSERT_EQ(0, ReadMenuFile(drive("my.qam").c_str()));
  EXPECT_EQ("0 Old\n", describe(gpMenuFirst));
  // The item owns its title as a new[] array, so the old one is released and the new one has to be
  // a copy made by MenuTextDup.
  delete[] gpMenuFirst->pszTitle;
  gpMenuFirst->pszTitle = MenuTextDup("New");
  ASSERT_EQ(1, WriteMenuFile(0));
  EXPECT_EQ(header() + record(0, false, "New"), testing_fs::readFile(tree / "my.qam"));
  EXPECT_EQ(old, testing_fs::readFile(tree / "my.QA$"));
  // The exact set of names shows that the save leaves nothing besides the file and its backup.
  EXPECT_EQ((std::set<std::string>{"data", "my.qam", "my.QA$"}), names(""));
  EXPECT_EQ(drive("my.qam"), std::u16string(gszMenuPath));
}

TEST_F(MenuFileTest, TargetNamesAreSettledBeforeTheWrite) {
  mkdir((tree / "pf").c_str(), 0755);
  mkdir((tree / "pf/app").c_str(), 0755);
  wcscpy(gszProgramFilesDir, drive("pf").c_str());
  struct Case {
    std::u16string path;
    std::string saved;  // where the file lands, below the tree
  };
  // The old default name becomes QDR.QAM, and a name without an extension gets .QAM. A path that
  // is empty, has no folder or lies below the program files moves to the data folder, so
  // pf/app/under.qam is saved as data/under.qam.
  const Case cases[] = {
      {drive("QDR_MENU.DAT"), "QDR.QAM"},
      {drive("noext"), "noext.QAM"},
      {u"", "data/QDR.QAM"},
      {u"bare.qam", "data/bare.qam"},
      {drive("pf/app/under.qam"), "data/under.qam"},
  };
  for (const Case& c : cases) {
    FreeMenuItems();
    gpMenuFirst = NewMenuItem("T", 0);
    wcscpy(gszMenuPath, c.path.c_str());
    ASSERT_EQ(1, WriteMenuFile(0)) << wideToUtf8(c.path);
    // The settled name replaces the old one in gszMenuPath, so a later save goes to the same file.
    EXPECT_EQ(drive(c.saved), std::u16string(gszMenuPath));
    EXPECT_EQ(header() + record(0, false, "T"), testing_fs::readFile(tree / c.saved));
  }
}

TEST_F(MenuFileTest, TheLegacyFileIsSavedAsQdrQamBesideIt) {
  const std::string legacy = header() + record(0, false, "Legacy", z("ls"));
  testing_fs::writeFile(tree / "QDR_MENU.DAT", legacy);
  (void)ReadMenuFile(drive("QDR_MENU.DAT").c_str());
  ASSERT_EQ(1, WriteMenuFile(0));
  EXPECT_EQ(legacy, testing_fs::readFile(tree / "QDR_MENU.DAT")) << "the old file stays";
  EXPECT_EQ(legacy, testing_fs::readFile(tree / "QDR.QAM"));
  EXPECT_EQ(drive("QDR.QAM"), std::u16string(gszMenuPath));
}

TEST_F(MenuFileTest, AReadOnlyFileIsNeverWritten) {
  const std::string bytes = header() + record(0, false, "RO");
  testing_fs::writeFile(tree / "ro.qam", bytes);
  chmod((tree / "ro.qam").c_str(), 0444);
  (void)ReadMenuFile(drive("ro.qam").c_str());
  EXPECT_EQ(1, gfMenuReadOnly);
  EXPECT_EQ(0, WriteMenuFile(3));
  EXPECT_EQ(bytes, testing_fs::readFile(tree / "ro.qam"));
  // The refusal comes before any file is touched: there is no backup and no file under another
  // name either.
  EXPECT_EQ((std::set<std::string>{"data", "ro.qam"}), names(""));
}

TEST_F(MenuFileTest, AnInvalidFileGivesAnEmptyMenuAndStaysUntouched) {
  testing_fs::writeFile(tree / "bad.qam", "not a menu");
  testing::internal::CaptureStdout();
  // The result is 0 here as it is for the valid file my.qam, so callers cannot tell a bad file by
  // it. The count of 0 and the item without a title show the empty menu.
  EXPECT_EQ(0, ReadMenuFile(drive("bad.qam").c_str()));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Invalid menu file: ["));
  EXPECT_EQ(0, gnMenuItems);
  // gpMenuFirst is not null even for an empty menu: a placeholder item stands there.
  EXPECT_EQ(nullptr, gpMenuFirst->pszTitle);
  EXPECT_EQ("not a menu", testing_fs::readFile(tree / "bad.qam"));
}

TEST_F(MenuFileTest, AFullFileSystemLeavesFileAndBackupWhole) {
  if (!tree.mountFs("small", "tmpfs", "size=64k")) GTEST_SKIP() << "no tmpfs mount here";
  const std::string file = header() + record(0, false, "Kept", z("echo kept"));
  const std::string backup = header() + record(0, false, "Older");
  testing_fs::writeFile(tree / "small/QDR.QAM", file);
  testing_fs::writeFile(tree / "small/QDR.QA$", backup);
  (void)ReadMenuFile(drive("small/QDR.QAM").c_str());
  // A menu far larger than the space left.
  MENUITEM* last = gpMenuFirst;
  // Each record takes at least 56 bytes, so 2000 of them need over 110,000 where the file system
  // holds 64 KiB.
  for (int i = 0; i < 2000; ++i) {
    last->pNext = NewMenuItem("an item with a long title to fill the file system " + std::to_string(i), 1);
    last = last->pNext;
  }
  // The items were linked in by hand, so the table of visible lines has to be rebuilt before the
  // menu is used.
  BuildMenuLines(0);
  testing::internal::CaptureStdout();  // without a console input the error goes there
  EXPECT_EQ(0, WriteMenuFile(0));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Cannot write to: ["));
  EXPECT_EQ(file, testing_fs::readFile(tree / "small/QDR.QAM"));
  // The older backup is already replaced when the write fails, so both names end up holding the
  // current file.
  EXPECT_EQ(file, testing_fs::readFile(tree / "small/QDR.QA$")) << "the backup is the file as it was";
  EXPECT_EQ((std::set<std::string>{"QDR.QAM", "QDR.QA$"}), names("small")) << "no work file is left";
}

TEST_F(MenuFileTest, MenusGrowPastTwoThousandItems) {
  std::string bytes = header() + record(0, false, "Top");
  for (int i = 0; i < 5000; ++i) bytes += record(1, false, "item " + std::to_string(i), z("echo " + std::to_string(i)));
  testing_fs::writeFile(tree / "big.qam", bytes);
  (void)ReadMenuFile(drive("big.qam").c_str());
  // Top and 5000 items, none of them collapsed, so lines and items agree and index 5000 is the
  // last line.
  EXPECT_EQ(5001, gnMenuLines);
  EXPECT_EQ(5001, gnMenuItems);
  EXPECT_EQ(std::string("item 4999"), gpMenuLines[5000]->pszTitle);
  ASSERT_EQ(1, WriteMenuFile(0));
  EXPECT_EQ(bytes, testing_fs::readFile(tree / "big.qam"));
}

TEST_F(MenuFileTest, VisibleLinesSkipCollapsedBranches) {
  testing_fs::writeFile(tree / "t.qam", header() + record(0, false, "Top") + record(1, true, "A") +
                                            record(2, false, "A1") + record(3, false, "A11") + record(1, false, "B") +
                                            record(2, true, "B1") + record(3, false, "B11"));
  (void)ReadMenuFile(drive("t.qam").c_str());
  std::string shown;
  for (LONG n = 0; n < gnMenuLines; ++n) shown += std::string(gpMenuLines[size_t(n)]->pszTitle) + ",";
  // A is collapsed and hides A1 and also A11, two levels down. B1 is collapsed but stays visible
  // itself; only B11 below it is hidden.
  EXPECT_EQ("Top,A,B,B1,", shown);
  EXPECT_EQ(7, gnMenuItems);
  // Four lines are visible, so the row 9 asked for is brought back to index 3.
  EXPECT_EQ(3, BuildMenuLines(9)) << "a row past the end becomes the last line";
}

TEST_F(MenuFileTest, ChoosingAFileSetsTheMenuVariable) {
  testing_fs::writeFile(tree / "c.qam", header() + record(0, false, "C"));
  EXPECT_EQ(1, ChooseMenuFile(drive("c.qam").c_str()));
  // Zero-filled, so a variable that was not set compares as an empty string and fails the check.
  WCHAR value[1100] = {};
  (void)GetEnvironmentVariableW(u"#QTMenu", value, 1100);
  EXPECT_EQ(drive("c.qam"), std::u16string(value));
  EXPECT_EQ(0, ChooseMenuFile(drive("missing.qam").c_str()));
  // A failed choice also clears the path, so the file chosen before does not stay current.
  EXPECT_EQ(0, gszMenuPath[0]);
}

TEST(MenuText, CodePage437IsKeptAndOtherCharactersRefused) {
  std::string oem;
  ASSERT_TRUE(MenuTextOem(u"caf\u00e9 \u2502\u2591", &oem));
  EXPECT_EQ("caf\x82 \xB3\xB0", oem);
  EXPECT_EQ(u"caf\u00e9 \u2502\u2591", MenuTextWide(oem));
  // The output must stay untouched on failure. The second text begins with a character that could
  // be converted, so a result stored piece by piece would show.
  oem = "kept";
  EXPECT_FALSE(MenuTextOem(u"\u20ac", &oem));
  EXPECT_FALSE(MenuTextOem(u"a\u4e2d", &oem));
  EXPECT_EQ("kept", oem);
}

}  // namespace
