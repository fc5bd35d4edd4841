// qshell's menu and boxes on the headless console: the screens, the keys and clicks that choose,
// the error box and its status.
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <memory>

#include "platform/clipboard.h"
#include "platform/console.h"
#include "platform/keylayout.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "qshell/actions.h"
#include "qshell/qshell.h"
#include "qshell/qshell_support.h"
#include "common/temptree.h"

using testing_fs::TempTree;

namespace {

// Supplies one small file, notes.txt, as the object of the menu. The desktop clipboard tools stay
// off during a test, and copied reads the console's headless clipboard instead.
class MenuTest : public QShellTest {
 protected:
  void SetUp() override {
    QShellTest::SetUp();
    clipUseDesktopTools(false);
    file_ = tree_ / "notes.txt";
    std::ofstream(file_) << "hello";
  }
  // The switch is not part of the fixture and would carry over to later tests in the same process,
  // so it is turned back on here.
  void TearDown() override {
    QShellTest::TearDown();
    clipUseDesktopTools(true);
  }
  std::u16string copied() { return conHeadlessClipboard(); }

  TempTree tree_;
  std::string file_;
};

TEST_F(MenuTest, ShowsThePathOnTheTopRowAndTheMenuCentred) {
  start({file_});
  auto rows = screen();
  EXPECT_EQ(rows[0], lineFromHost(file_));
  // Seven rows centred on a screen of 25 leave nine free above and nine below, so the box fills
  // rows 9 to 15.
  std::vector<std::u16string> menu(rows.begin() + 9, rows.begin() + 16);
  EXPECT_EQ(menu, (std::vector<std::u16string>{
                      u"                         ┌───────── QSHELL ──────────┐",
                      u"                         │ O  Open                   │",
                      u"                         │ F  Open containing folder │",
                      u"                         │ C  Copy path              │",
                      u"                         │ T  Move to Trash          │",
                      u"                         │ P  Properties             │",
                      u"                         └───────────────────────────┘",
                  }));
  EXPECT_TRUE(conAlternateScreenOn());
  press(VK_ESCAPE, 27);
  EXPECT_EQ(status(), 0);
  // The alternate screen must be left at the end, or the terminal would not return to what it
  // showed before.
  EXPECT_FALSE(conAlternateScreenOn());
  EXPECT_TRUE(copied().empty());
}

// Every way of choosing Copy path, and the ways of closing the menu without an action.
TEST_F(MenuTest, KeysAndClicksChooseAnItem) {
  struct Case {
    const char* what;
    std::vector<std::pair<WORD, WCHAR>> keys;  // virtual key 0 with a character: a click on row c
    bool copies;
  };
  // The bar starts on Open, and the order is O, F, C, T, P. Two steps down reach C; three steps up
  // go to P, T and C; End lands on P, and two steps up lead to C again. The box's top border is
  // row 9, so C, the third item, is clicked at row 12, while row 2 lies above the box.
  const Case cases[] = {
      {"hot letter", {{'C', u'c'}}, true},
      {"upper-case hot letter", {{'C', u'C'}}, true},
      {"down twice, Enter", {{VK_DOWN, 0}, {VK_DOWN, 0}, {VK_RETURN, 13}}, true},
      {"up wraps to the end", {{VK_UP, 0}, {VK_UP, 0}, {VK_UP, 0}, {VK_RETURN, 13}}, true},
      {"End, up twice", {{VK_END, 0}, {VK_UP, 0}, {VK_UP, 0}, {VK_RETURN, 13}}, true},
      {"click on the item", {{0, 12}}, true},
      {"keys without a meaning are ignored", {{'X', u'x'}, {VK_F1, 0}, {'C', u'c'}}, true},
      {"Esc", {{VK_ESCAPE, 27}}, false},
      {"click outside the menu", {{0, 2}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases that close the menu expect an empty clipboard, which a path left by an earlier
    // case would spoil.
    conHeadlessReset(80, 25);
    start({file_});
    for (auto [vk, ch] : c.keys) {
      // The box covers columns 25 to 53, so column 30 is inside it and the row alone decides what
      // is hit.
      if (vk == 0)
        click(30, SHORT(ch));
      else
        press(vk, ch);
    }
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(copied(), c.copies ? lineFromHost(file_) : u"");
  }
}

TEST_F(MenuTest, TheBarFollowsTheCursorKeys) {
  start({file_});
  // Reads the colours of a single cell through a one-by-one region. Column 30 lies within the item
  // text, so it shows whether the bar is on that row.
  auto attrAt = [](SHORT row) {
    CHAR_INFO cell{};
    SMALL_RECT region{30, row, 30, row};
    ReadConsoleOutputW(GetStdHandle(STD_OUTPUT_HANDLE), &cell, COORD{1, 1}, COORD{0, 0}, &region);
    return cell.Attributes;
  };
  // 0x1F marks the chosen item and 0x70 the others. Row 10 is Open and row 11 the item below it,
  // so one step down swaps the two values.
  EXPECT_EQ(attrAt(10), 0x1F);
  EXPECT_EQ(attrAt(11), 0x70);
  press(VK_DOWN);
  EXPECT_EQ(attrAt(10), 0x70);
  EXPECT_EQ(attrAt(11), 0x1F);
}

TEST_F(MenuTest, PropertiesShowTheFactsUntilAKey) {
  std::string link = tree_ / "to-notes";
  ASSERT_EQ(symlink("notes.txt", link.c_str()), 0);
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  // The content is written before the times are set, because writing would change the modification
  // time again. The 1234 bytes also show the separator for thousands in the size.
  std::ofstream(file_, std::ios::trunc) << std::string(1234, 'x');
  const time_t when = 1700000000;
  // Access and modification lie a minute apart, so mixing them up would show.
  struct timespec times[2] = {{when, 0}, {when + 60, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file_.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  // Formats the expected time in the zone the test runs in, so the result does not depend on the
  // machine's setting.
  auto local = [](time_t t) {
    struct tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return utf8ToWide(text);
  };

  start({file_});
  press('P', u'p');
  auto rows = screen();
  auto has = [&](const std::u16string& line) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::u16string& r) { return r.find(line) != r.npos; });
  };
  EXPECT_TRUE(has(u"─ Properties ─"));
  // Owner and file system differ between machines, so only their labels are checked.
  for (const std::u16string& line : std::vector<std::u16string>{
           u"│ Name:        notes.txt", u"│ Folder:      " + lineFromHost(tree_.path()), u"│ Kind:        File",
           u"│ Size:        1,234 bytes", u"│ Mode:        -rw-r----- (0640)", u"│ Accessed:    " + local(when),
           u"│ Modified:    " + local(when + 60), u"│ Owner:       ", u"│ File system: ", u"│ Press any key"})
    EXPECT_TRUE(has(line)) << wideToUtf8(line);
  // The line for a target is left out when the object is not a link.
  EXPECT_FALSE(has(u"Link target:"));
  press(VK_SPACE, u' ');
  EXPECT_EQ(status(), 0);

  // A link is described as itself, with its target.
  auto lines = PropertiesLines(SHELLITEM{link, tree_.path(), "to-notes"});
  EXPECT_EQ(lines[2], u"Kind:        Symbolic link");
  EXPECT_EQ(lines[3], u"Link target: notes.txt");
  // A link's size is the length of its target text, and notes.txt has nine characters; following
  // the link would give 1234.
  EXPECT_EQ(lines[4], u"Size:        9 bytes");
}

// The file system line names the one the object is on: a mount point's own, while a link is on
// its folder's, wherever it points.
TEST_F(MenuTest, PropertiesNameTheFileSystemOfTheObjectItself) {
  std::string link = tree_ / "to-proc";
  ASSERT_EQ(symlink("/proc", link.c_str()), 0);
  // Returns the text after the label, which takes 13 units with its colon and blank, or an empty
  // string if there is no such line.
  auto fileSystem = [](const std::vector<std::u16string>& lines) {
    for (const auto& line : lines)
      if (line.starts_with(u"File system: ")) return wideToUtf8(line.substr(13));
    return std::string();
  };
  // The folder's own answer serves as the expected value for the link, so the test works on
  // whatever file system holds the temporary tree.
  const std::string linkFolder = fileSystem(PropertiesLines(SHELLITEM{tree_.path(), tree_.path(), "x"}));
  const struct {
    SHELLITEM item;
    std::string expected;
  } cases[] = {
      {{"/proc", "/", "proc"}, "proc on /proc"},
      {{link, tree_.path(), "to-proc"}, linkFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item.path);
    EXPECT_EQ(fileSystem(PropertiesLines(c.item)), c.expected);
  }
  // If both were the same, the link's case could not tell whether the link or its target had been
  // looked at.
  EXPECT_NE(linkFolder, "proc on /proc");
}

TEST_F(MenuTest, AFailingStepShowsTheErrorBoxAndEndsWithItsCode) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::u16string shown;
  };
  std::string missing = tree_ / "gone.txt";
  // A path that does not exist ends with 5 and appears in the brackets; a start without arguments
  // ends with 8 and leaves them empty.
  const Case cases[] = {
      {{missing}, 5, lineFromHost(missing)},
      {{}, 8, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    conHeadlessReset(80, 25);
    start(c.args);
    // The title row is the anchor for the rest of the box: the code is one row below it, the path
    // two and the button four.
    int top = rowWith(u"QSHELL Error");
    ASSERT_GE(top, 0);
    auto rows = screen();
    EXPECT_NE(rows[size_t(top) + 1].find(u"│ Error code: [" + utf8ToWide(std::to_string(c.code)) + u"]"), std::u16string::npos);
    EXPECT_NE(rows[size_t(top) + 2].find(u"│ [" + c.shown + u"]"), std::u16string::npos);
    EXPECT_NE(rows[size_t(top) + 4].find(u"OK"), std::u16string::npos);
    press(VK_RETURN, 13);
    // The exit status is the same number as the box showed.
    EXPECT_EQ(status(), c.code);
    EXPECT_FALSE(conAlternateScreenOn());
  }
}

TEST_F(MenuTest, ArgumentsAreJoinedByOneBlank) {
  // An empty argument still gets its blank on either side, which is why b and c stand two blanks
  // apart.
  EXPECT_EQ(ShellCommandLinePath({"/tmp/a", "b", "", "c"}), "/tmp/a b  c");
  std::string spaced = tree_ / "two words";
  std::ofstream(spaced) << "x";
  // The name arrives as two arguments, as from an unquoted command line, and must still find the
  // one file.
  start({tree_ / "two", "words"});
  EXPECT_EQ(screen()[0], lineFromHost(spaced));
  press('C', u'c');
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(copied(), lineFromHost(spaced));
}

TEST_F(MenuTest, DrivePathsAndRelativePathsNameHostObjects) {
  // Maps drive T to the test's tree. The pointer lets the variable be put back before the end of
  // the test, and the table has to be reloaded for a change to take effect.
  auto drives = std::make_unique<ScopedEnv>("QDRDRIVES", ("T=" + tree_.path()).c_str());
  drvReloadTable();
  struct Case {
    std::string given;
    std::string host;
  };
  // With a null buffer getcwd allocates the result itself, so it is copied and then freed.
  char* cwd = getcwd(nullptr, 0);
  std::string here = cwd;
  std::free(cwd);
  // SetUp makes no folder named sub, so the step into it and back has to be resolved in the text
  // of the path. Drive letters count in either case, and doubled slashes and single dots
  // disappear.
  const Case cases[] = {
      {"T:\\notes.txt", file_},
      {"t:\\sub\\..\\notes.txt", file_},
      {tree_.path() + "/./notes.txt", file_},
      {tree_.path() + "//notes.txt", file_},
      {".", here},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    SHELLITEM item;
    // The error code is a global, so it is cleared before each parse.
    gdwShellError = 0;
    ASSERT_TRUE(ParsePathToFolder(c.given, item));
    EXPECT_EQ(item.path, c.host);
  }
  SHELLITEM root;
  // The root has no parent to name, so it is its own folder and its name is empty.
  ASSERT_TRUE(ParsePathToFolder("/", root));
  EXPECT_EQ(root.folder, "/");
  EXPECT_EQ(root.name, "");
  // A letter the drive table does not know is a path that does not exist.
  SHELLITEM none;
  EXPECT_FALSE(ParsePathToFolder("Q:\\x", none));
  EXPECT_EQ(gdwShellError, QSHELL_NOT_FOUND);
  // The variable must be restored first: reloading before that would read the mapping of T again
  // and leave it to later tests, after the tree is gone.
  drives.reset();
  drvReloadTable();
}

}  // namespace
