// The Edit command against the argument stand-in: what the editor gets for each kind of editor
// command and target, the questions before many files, separate windows, a new file in a new
// folder, names relative to the root of a branch view; and the editor taken from the environment when QDR.INI names none.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "common/branchlist.h"
#include "commands/launching.h"
#include "core/options.h"
#include "core/tree.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "tests/commands/launch_support.h"
#include "views/filelist.h"

namespace {

class EditTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    if (IsSkipped()) return;
    savedEditor = gszEditor;
    savedAlt = gszAltEditor;
    savedSingle = gfEditorSingle;
    gfEditorSingle = FALSE;
    gConfig.fShowEditPrompt = 0;
  }
  void TearDown() override {
    std::snprintf(gszEditor, TOOL_COMMAND_CHARS, "%s", savedEditor.c_str());
    std::snprintf(gszAltEditor, TOOL_COMMAND_CHARS, "%s", savedAlt.c_str());
    gfEditorSingle = savedSingle;
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    LaunchTest::TearDown();
  }
  void editor(const std::string& command) { std::snprintf(gszEditor, TOOL_COMMAND_CHARS, "%s", command.c_str()); }
  std::string savedEditor, savedAlt;
  BOOL savedSingle = FALSE;
};

TEST_F(EditTest, TheEditorGetsTheCursorFileOrWhatItsCommandNames) {
  file("my notes.txt", "x");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(1));
  const std::string host = tree.path() + "/my notes.txt";
  const struct {
    std::string command;
    std::vector<std::string> args;
  } cases[] = {
      {argvdump(), {"my notes.txt"}},                   // the name, in the file's folder
      {argvdump() + " %1", {host}},                     // the full path, nothing added
      {argvdump() + " -n %1 +1", {"-n", host, "+1"}},   // options stay where they stand
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    editor(c.command);
    unlink(dump.c_str());
    EXPECT_EQ(CmdDone(), EditCommand(nullptr, 0, 0, 0));
    const std::vector<Call> got = calls();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(c.args, got[0].args);
    EXPECT_EQ(tree.path(), got[0].folder);
  }
}

// An editor that cannot be started is named in its box and fails the command with the start's
// error, for the cursor file and for the tagged files alike.
TEST_F(EditTest, AnEditorThatCannotStartFailsTheCommand) {
  file("a.txt", "x");
  ASSERT_NO_FATAL_FAILURE(logAndTagAll(1));
  editor("qdr-no-such-editor");
  for (int tagged : {0, 1}) {
    SCOPED_TRACE(tagged ? "the tagged files" : "the cursor file");
    EXPECT_EQ(CmdFailed(ERROR_FILE_NOT_FOUND), answering([tagged] { return EditCommand(nullptr, 0, tagged, 0); },
                                                         {{u"Unable to find:", u"\r"}}));
  }
}

TEST_F(EditTest, TaggedFilesGoOnOneLineAndSixOrMoreAskFirst) {
  for (int i = 0; i < 6; ++i) file("t" + std::to_string(i) + ".txt", "x");
  logAndTagAll(6);
  editor(argvdump());
  for (LONG i = 3; i < 6; ++i) UntagEntry(nullptr, i);
  EXPECT_EQ(CmdDone(), EditCommand(nullptr, 0, 1, 0));
  std::vector<Call> got = calls();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ((std::vector<std::string>{"t0.txt", "t1.txt", "t2.txt"}), got[0].args);

  for (LONG i = 3; i < 6; ++i) TagEntry(nullptr, i);
  unlink(dump.c_str());
  EXPECT_EQ(CmdSkipped(), answering([] { return EditCommand(nullptr, 0, 1, 0); }, {{u"Edit 6 tagged files?", u"n"}}));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(CmdCancelled(), answering([] { return EditCommand(nullptr, 0, 1, 0); }, {{u"Edit 6 tagged files?", u"\x1b"}}));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(CmdDone(), answering([] { return EditCommand(nullptr, 0, 1, 0); }, {{u"Edit 6 tagged files?", u"y"}}));
  got = calls();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(6u, got[0].args.size());
}

// With the read-only option on, read-only tagged files are named once and left out; without it
// they are edited like the others.
TEST_F(EditTest, ReadOnlyTaggedFilesAreLeftOutWhenTheOptionSays) {
  file("locked.txt", "x");
  file("open.txt", "x");
  chmod((tree.path() + "/locked.txt").c_str(), 0444);
  logAndTagAll(2);
  editor(argvdump());
  const struct {
    BYTE option;
    std::vector<std::string> args;
  } cases[] = {{1, {"open.txt"}}, {0, {"locked.txt", "open.txt"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.option));
    gConfig.fNoEditReadOnly = c.option;
    unlink(dump.c_str());
    if (c.option) {
      EXPECT_EQ(CmdDone(), answering([] { return EditCommand(nullptr, 0, 1, 0); },
                                     {{u"One or more files are read-only and cannot be edited!", u"\r"}}));
    } else {
      EXPECT_EQ(CmdDone(), EditCommand(nullptr, 0, 1, 0));
    }
    const std::vector<Call> got = calls();
    ASSERT_EQ(1u, got.size());
    std::vector<std::string> args = got[0].args;
    std::sort(args.begin(), args.end());
    EXPECT_EQ(c.args, args);
  }
  gConfig.fNoEditReadOnly = 0;
}

TEST_F(EditTest, ALineOverTheEditorsLimitOffersSeparateWindows) {
  // Three names of 200 characters pass the 512 an ELF editor takes on one line.
  for (char c : {'a', 'b', 'c'}) file(std::string(196, c) + ".txt", "x");
  logAndTagAll(3);
  editor(argvdump());
  EXPECT_EQ(CmdSkipped(), answering([] { return EditCommand(nullptr, 0, 1, 0); },
                                    {{u"Edit 3 tagged files in separate editor windows?", u"n"}}));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(CmdDone(), answering([] { return EditCommand(nullptr, 0, 1, 0); },
                                 {{u"Edit 3 tagged files in separate editor windows?", u"y"}}));
  // One editor a file, each started without waiting (in the terminal, with no graphical session).
  const std::vector<Call> got = calls();
  ASSERT_EQ(3u, got.size());
  for (const Call& c : got) EXPECT_EQ(1u, c.args.size());

  // A "[SINGLE]" editor always gets a window per file.
  unlink(dump.c_str());
  gfEditorSingle = TRUE;
  EXPECT_EQ(CmdDone(), EditCommand(nullptr, 0, 1, 0));
  EXPECT_EQ(3u, calls().size());
}

TEST_F(EditTest, InABranchViewTaggedNamesAreRelativeToTheBranchRoot) {
  // Files two levels deep, one in a folder whose name needs quoting for sh.
  for (const char* folder : {"b", "b/deep dir", "b/deep dir/more"}) mkdir((tree.path() + "/" + folder).c_str(), 0755);
  for (const char* name : {"b/one.txt", "b/deep dir/two.txt", "b/deep dir/more/three.txt"})
    testing_fs::writeFile(tree.path() + "/" + name, "x");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(0));
  ASSERT_NO_FATAL_FAILURE(testing_fs::ListBranchAllTagged(u"T:\\b", 3));
  editor(argvdump());
  EXPECT_EQ(CmdDone(), EditCommand(nullptr, 0, 1, 0));
  const std::vector<Call> got = calls();
  ASSERT_EQ(1u, got.size());
  std::vector<std::string> args = got[0].args;
  std::sort(args.begin(), args.end());
  EXPECT_EQ((std::vector<std::string>{"deep dir/more/three.txt", "deep dir/two.txt", "one.txt"}), args);
  EXPECT_EQ(tree.path() + "/b", got[0].folder);
}

TEST_F(EditTest, ATypedNameInAMissingFolderOffersToMakeIt) {
  editor(argvdump());
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(0));
  EXPECT_EQ(CmdSkipped(), run([] { return EditCommand(u"T:\\", 0, 0, -1); },
                              {{u"EDIT file:", keys(u"new\\sub\\fresh.txt\r")}, {u"Make new path?", keys(u"n")}}));
  EXPECT_NE(0, access((tree.path() + "/new").c_str(), F_OK));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(CmdDone(), run([] { return EditCommand(u"T:\\", 0, 0, -1); },
                           {{u"EDIT file:", keys(u"new\\sub\\fresh.txt\r")}, {u"Make new path?", keys(u"y")}}));
  const std::vector<Call> got = calls();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(std::vector<std::string>{"fresh.txt"}, got[0].args);
  EXPECT_EQ(tree.path() + "/new/sub", got[0].folder);
  // Esc at the prompt cancels the command.
  EXPECT_EQ(CmdCancelled(), answering([] { return EditCommand(u"T:\\", 0, 0, -1); }, {{u"EDIT file:", u"\x1b"}}));
}

// With the edit prompt on, the prompt starts from the current entry (Tab brings its name): an
// empty line edits it; in a window of directory entries the directory itself is the working
// folder of a typed name.
TEST_F(EditTest, ThePromptStartsFromTheCurrentEntry) {
  editor(argvdump());
  gConfig.fShowEditPrompt = 1;
  mkdir((tree.path() + "/sub").c_str(), 0755);
  file("notes.txt", "x");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(1));
  const struct {
    BOOL dirEntries;
    const char16_t* typed;
    std::vector<std::string> args;
    std::string folder;
  } cases[] = {
      {FALSE, u"\r", {"notes.txt"}, ""},
      {FALSE, u"\t\r", {"notes.txt"}, ""},
      {TRUE, u"\r", {}, "/sub"},  // a directory entry gives no %4.%5: the editor starts in it
      {TRUE, u"fresh.txt\r", {"fresh.txt"}, "/sub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.typed) + (c.dirEntries ? " in directory entries" : ""));
    gafDirEntries[0] = c.dirEntries;
    BuildDirFileList(FALSE);
    LONG cursor = -1;
    for (LONG i = 0; i < gView.count && cursor < 0; ++i) {
      WCHAR path[QDR_MAX_PATH + 2];
      if (GetEntryPath(path, gView.list->apEntries[i]) && std::u16string(path).ends_with(c.dirEntries ? u"\\sub" : u"\\notes.txt"))
        cursor = i;
    }
    ASSERT_LE(0, cursor);
    unlink(dump.c_str());
    EXPECT_EQ(CmdDone(), whenShown([cursor] { return EditCommand(nullptr, 0, 0, cursor); }, gyCmd1, u"EDIT file:", c.typed));
    gafDirEntries[0] = FALSE;
    EXPECT_EQ(28, int(shown[gyMsg].find(u"Tab Current")));
    const std::vector<Call> got = calls();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(c.args, got[0].args);
    EXPECT_EQ(tree.path() + c.folder, got[0].folder);
  }
  gConfig.fShowEditPrompt = 0;
}

TEST_F(EditTest, WithoutAConfiguredEditorTheEnvironmentNamesIt) {
  program("my-editor", "exit 0\n");
  const struct {
    const char16_t* visual;
    const char16_t* editor;
    std::string command;
  } cases[] = {
      {u"my-editor -f", u"vi", "my-editor -f"},
      {u"", u"'my-editor' --wait", "my-editor --wait"},
      {u"", u"", procFindProgram("editor").empty() ? "vi" : "editor"},
  };
  for (const auto& c : cases) {
    saveVariable(u"VISUAL", c.visual);
    saveVariable(u"EDITOR", c.editor);
    EXPECT_EQ(c.command, DefaultEditorCommand());
  }
  gszEditor[0] = gszAltEditor[0] = 0;
  saveVariable(u"VISUAL", u"");
  saveVariable(u"EDITOR", utf8ToWide(argvdump() + " -x"));
  EXPECT_EQ(argvdump() + " -x", EditorCommand(0));
  EXPECT_EQ("START " + argvdump() + " -x", EditorCommand(1));
  file("doc.txt", "x");
  ASSERT_NO_FATAL_FAILURE(listDriveTRoot(1));
  EXPECT_EQ(CmdDone(), EditCommand(nullptr, 0, 0, 0));
  const std::vector<Call> got = calls();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ((std::vector<std::string>{"-x", "doc.txt"}), got[0].args);
  // The line limit: a program the system runs itself takes 512, a script sh reads 128.
  testing_fs::writeFile(tree.path() + "/bin/plain-script", "echo\n");
  chmod((tree.path() + "/bin/plain-script").c_str(), 0755);
  EXPECT_EQ(512u, EditorLineLimit(argvdump()));
  EXPECT_EQ(128u, EditorLineLimit(tree.path() + "/bin/plain-script"));
}

// e in the viewer starts the editor with #QTLine naming the line it stands on: the top line of
// the page without line mode, the current line with it.
TEST_F(EditTest, TheViewerTellsTheEditorItsLine) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "row " + std::to_string(i) + "\n";
  const std::u16string path = file("lines.txt", text);
  editor(argvdump());
  const struct {
    const char* name;
    std::function<void()> keys;  // before e
    int row;                     // the screen row whose line the editor gets
  } cases[] = {
      {"the first page", [] {}, 2},
      {"a page down, without line mode", [] { pressVk(VK_NEXT); }, 2},
      {"two pages down, without line mode", [] { pressVk(VK_NEXT); pressVk(VK_NEXT); }, 2},
      {"line mode, four lines down", [] {
         type(u"l");
         for (int i = 0; i < 4; ++i) pressVk(VK_DOWN);
       }, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gViewDisplay.lineMode = 0;  // a view keeps line mode for the next one
    unlink(dump.c_str());
    run(view(path), {{u"row 1", c.keys}, {u"VIEW", keys(u"e")}, {u"VIEW", keys(u"\x1b")}});
    ASSERT_EQ(screens.size(), 3u);
    const std::vector<Call> got = calls();
    ASSERT_EQ(got.size(), 1u);
    const std::string shown = wideToUtf8(screens[1][size_t(c.row)]);
    ASSERT_TRUE(shown.starts_with("row ")) << shown;
    EXPECT_EQ(got[0].variable("#QTLine"), shown.substr(4, shown.find(' ', 4) - 4));
  }
}

}  // namespace
