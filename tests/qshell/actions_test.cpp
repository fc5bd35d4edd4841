// Every action with names a shell would misread: the programs the actions start get the path as
// one argument (or one input), byte for byte; the Trash gets the object and its information file.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>

#include "platform/clipboard.h"
#include "platform/console.h"
#include "platform/keylayout.h"
#include "platform/wstr.h"
#include "qshell/qshell.h"
#include "qshell/qshell_support.h"
#include "common/temptree.h"

using testing_fs::TempTree;

namespace {

// The names look like options or hold shell syntax, quotes, a line break, a trailing blank or
// bytes that are not UTF-8. None contains a '/', so each can be created as a single file in the
// test's folder.
const char* const kHostileNames[] = {
    "-rf",
    "--help",
    "a;b",
    "$(touch pwned)",
    "`touch pwned`",
    "it's \"quoted\"",
    "line\nbreak",
    "two  blanks ",
    "bad\xff\xfe bytes",
    "star * and ?",
    "back\\slash",
};

// The freedesktop Trash's way of writing a path in an information file.
std::string percentEncoded(const std::string& path) {
  std::string out;
  // The bytes are taken as unsigned because isalnum is undefined for negative values, and so that
  // 0xFF is written as %FF without sign extension.
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-_.~", c)) {
      out += char(c);
    } else {
      char hex[4];
      // A blank becomes %20 and a line break %0A; three characters and the terminator fill hex
      // exactly.
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Gives each test a tree of its own with a folder named place, in which make creates the oddly
// named files. choose then runs qshell on one of them and picks a menu item by its letter.
class ActionsTest : public QShellTest {
 protected:
  void SetUp() override {
    QShellTest::SetUp();
    std::string folder = tree_ / "place";
    mkdir(folder.c_str(), 0755);
  }
  // A file of that name in the test's folder, and its host path.
  std::string make(const std::string& name) {
    std::string path = tree_ / ("place/" + name);
    std::ofstream(path) << "x";
    return path;
  }
  // Expects an upper-case letter: those have the same value as their virtual key codes, so one
  // argument serves as both key and character.
  void choose(const std::string& path, WCHAR hotKey) {
    start({path});
    press(WORD(hotKey), hotKey);
    EXPECT_EQ(status(), 0);
  }
  void forget(const StandIns& tools, const std::string& name) {
    unlink((tools.folder() + "/" + name + ".args").c_str());
    unlink((tools.folder() + "/" + name + ".in").c_str());
  }

  TempTree tree_;
};

TEST_F(ActionsTest, OpenersGetThePathAsOneArgument) {
  StandIns tools(tree_ / "bin", {"xdg-open"});
  ScopedEnv display("DISPLAY", ":0");
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  for (const char* name : kHostileNames) {
    SCOPED_TRACE(name);
    std::string path = make(name);
    choose(path, u'O');
    EXPECT_EQ(tools.args("xdg-open"), std::vector<std::string>{path});
    forget(tools, "xdg-open");
    choose(path, u'F');
    // F hands over the containing folder, so the file's own name must not appear in the argument.
    EXPECT_EQ(tools.args("xdg-open"), std::vector<std::string>{tree_ / "place"});
    forget(tools, "xdg-open");
  }
  // Two of the names would create this file if a shell ran them in that folder.
  EXPECT_NE(access((tree_ / "place/pwned").c_str(), F_OK), 0);
}

TEST_F(ActionsTest, WithoutADisplayTheOpenerIsWaitedFor) {
  StandIns tools(tree_ / "bin", {"xdg-open"});
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  std::string path = make("line\nbreak;$(x)");
  choose(path, u'O');
  // Waited: its record is complete when the program ends.
  EXPECT_EQ(access((tools.folder() + "/xdg-open.args").c_str(), F_OK), 0);
  EXPECT_EQ(tools.args("xdg-open"), std::vector<std::string>{path});
}

TEST_F(ActionsTest, CopyPathHandsTheBytesToTheClipboardTools) {
  clipUseDesktopTools(true);
  struct Tool {
    const char* name;
    const char* display;
    const char* wayland;
    std::vector<std::string> args;
  };
  // Each row sets one display variable and gives no value for the other, which decides the tool
  // that applies.
  const Tool tools[] = {
      {"wl-copy", nullptr, "wayland-0", {}},
      {"xclip", ":0", nullptr, {"-selection", "clipboard"}},
  };
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    // Each tool gets its own folder, so that a PATH of that folder alone cannot lead to the other
    // one.
    StandIns standIns(tree_ / (std::string("bin-") + tool.name), {tool.name});
    // Only this tool can be found.
    ScopedEnv path("PATH", standIns.folder().c_str());
    ScopedEnv display("DISPLAY", tool.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", tool.wayland);
    for (const char* name : kHostileNames) {
      SCOPED_TRACE(name);
      std::string file = make(name);
      choose(file, u'C');
      // The path travels through the tool's input and the arguments hold options at most, so a
      // name such as -rf cannot be taken for an option.
      EXPECT_EQ(standIns.args(tool.name), tool.args);
      EXPECT_EQ(standIns.input(tool.name), file);
      // The terminal's clipboard takes UTF-8 text: a byte outside it arrives as U+FFFD there.
      EXPECT_EQ(conHeadlessClipboard(), utf8ToWide(file));
      forget(standIns, tool.name);
    }
  }
}

TEST_F(ActionsTest, MoveToTrashLeavesTheObjectAndItsInformationInTheTrash) {
  std::string data = tree_ / "data";
  // Points the Trash into the test's tree, which keeps the user's real one out of the test.
  ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
  for (const char* name : kHostileNames) {
    SCOPED_TRACE(name);
    std::string path = make(name);
    choose(path, u'T');
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // The content shows that the object itself was moved, under its unchanged name.
    EXPECT_EQ(readFile(data + "/Trash/files/" + name), "x");
    std::string info = readFile(data + "/Trash/info/" + name + ".trashinfo");
    // The information file's name keeps the raw bytes while the path inside is encoded: a;b ends
    // the line as a%3Bb. Searching for header and path as one string also proves that Path comes
    // directly after the header.
    EXPECT_NE(info.find("[Trash Info]\nPath=" + percentEncoded(path) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);
  }
}

TEST_F(ActionsTest, PropertiesShowTheNameAsItIs) {
  for (const char* name : {"-rf", "$(touch pwned)", "it's \"quoted\"", "bad\xff\xfe bytes"}) {
    SCOPED_TRACE(name);
    std::string path = make(name);
    start({path});
    press('P', u'p');
    // rowWith gives a negative number when no row matches, so 0 or more means that the name is on
    // the screen.
    EXPECT_GE(rowWith(u"│ Name:        " + lineFromHost(name)), 0);
    press(VK_ESCAPE, 27);
    EXPECT_EQ(status(), 0);
  }
}

}  // namespace
