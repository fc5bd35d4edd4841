// The desktop's applications in the menu: which entries a type finds and in what order, how an
// entry's command line becomes the program's arguments, and the run of a chosen one.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/keylayout.h"
#include "platform/wstr.h"
#include "qshell/openwith.h"
#include "qshell/qshell_support.h"

namespace {

class OpenWithTest : public QShellTest {
 protected:
  void SetUp() override {
    QShellTest::SetUp();
    write("XDG_DATA_DIRS/mime/globs2", "50:text/x-csrc:*.c\n50:image/png:*.png\n10:text/x-readme:README*:cs\n");
    write("XDG_DATA_DIRS/mime/subclasses", "text/x-csrc text/plain\n");
    write("XDG_DATA_DIRS/mime/aliases", "text/x-c text/x-csrc\n");
    mkdir((tree_ / "place").c_str(), 0755);
  }
  // A file under the desktop's folders, its folders made on the way.
  void write(const std::string& relative, const std::string& text) {
    std::string path = desktop_ / relative;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
      mkdir(path.substr(0, slash).c_str(), 0755);
    std::ofstream(path) << text;
  }
  void entry(const std::string& relative, const std::string& keys) {
    write(relative, "[Desktop Entry]\nType=Application\n" + keys + "[Desktop Action other]\nExec=wrong\n");
  }
  std::vector<std::string> names(const std::string& type) {
    std::vector<std::string> out;
    for (auto& app : ApplicationsForType(type)) out.push_back(app.name);
    return out;
  }
  std::string file(const std::string& name, const std::string& bytes = "int x;\n") {
    std::string path = tree_ / ("place/" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  testing_fs::TempTree tree_;
  ScopedEnv display_{"DISPLAY", ":0"};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", nullptr};
};

TEST_F(OpenWithTest, TheTypeComesFromTheNameThenTheFirstBytes) {
  struct Case {
    std::string name;
    std::string bytes;
    const char* type;
  };
  const Case cases[] = {
      {"main.c", "int x;", "text/x-csrc"},
      {"MAIN.C", "int x;", "text/x-csrc"},          // patterns ignore case unless marked
      {"README.txt", "", "text/x-readme"},
      {"readme.txt", "words\n", "text/plain"},      // the marked pattern keeps its case
      {"notes", "plain words\n", "text/plain"},
      {"blob", std::string("\x7f" "ELF\0\1", 6), "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SHELLITEM item{file(c.name, c.bytes), tree_ / "place", c.name};
    EXPECT_EQ(MimeTypeOfObject(item), c.type);
  }
  SHELLITEM folder{tree_ / "place", tree_.path(), "place"};
  EXPECT_EQ(MimeTypeOfObject(folder), "inode/directory");
  // A pipe is never read (it would wait for a writer), nor is a link to nothing.
  std::string pipe = tree_ / "place/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(MimeTypeOfObject(SHELLITEM{pipe, tree_ / "place", "pipe"}), "inode/fifo");
  std::string dangling = tree_ / "place/dangling";
  ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
  EXPECT_EQ(MimeTypeOfObject(SHELLITEM{dangling, tree_ / "place", "dangling"}), "inode/symlink");
}

TEST_F(OpenWithTest, EntriesAreFoundRankedAndFiltered) {
  StandIns tools(tree_ / "bin", {"editor", "cview", "viewer"});
  entry("XDG_DATA_DIRS/applications/editor.desktop", "Name=Editor\nExec=editor %f\nMimeType=text/plain;\n");
  entry("XDG_DATA_DIRS/applications/cview.desktop", "Name=C viewer\nExec=cview %F\nMimeType=text/x-c;\n");
  entry("XDG_DATA_DIRS/applications/apps/zed.desktop", "Name=Zed\nExec=viewer %u\nMimeType=text/x-csrc;\n");
  entry("XDG_DATA_DIRS/applications/image.desktop", "Name=Pictures\nExec=viewer %f\nMimeType=image/png;\n");
  entry("XDG_DATA_DIRS/applications/gone.desktop", "Name=Gone\nExec=viewer\nMimeType=text/plain;\nHidden=true\n");
  entry("XDG_DATA_DIRS/applications/tryexec.desktop",
        "Name=Missing\nExec=viewer\nTryExec=no-such-program\nMimeType=text/plain;\n");
  entry("XDG_DATA_DIRS/applications/absent.desktop", "Name=Absent\nExec=no-such-program %f\nMimeType=text/plain;\n");
  entry("XDG_DATA_DIRS/applications/shell.desktop",
        "Name=Shell\nExec=sh -c \"cat %f\"\nMimeType=text/plain;\n");
  // The user's own entry of the same id hides the system's.
  entry("XDG_DATA_DIRS/applications/hidden-by-user.desktop", "Name=System copy\nExec=viewer\nMimeType=text/plain;\n");
  entry("XDG_DATA_HOME/applications/hidden-by-user.desktop", "Name=User copy\nExec=viewer\nMimeType=text/plain;\n");

  // The type's own entries (aliases resolved), then those of plain text, each by name.
  EXPECT_EQ(names("text/x-csrc"), (std::vector<std::string>{"C viewer", "Zed", "Editor", "User copy"}));
  EXPECT_EQ(names("text/x-c"), names("text/x-csrc"));
  EXPECT_EQ(names("image/png"), std::vector<std::string>{"Pictures"});

  // The user's default goes first; a removed association goes; an added one joins the type's own.
  write("XDG_CONFIG_HOME/mimeapps.list",
        "[Default Applications]\ntext/x-csrc=editor.desktop\n"
        "[Removed Associations]\ntext/x-csrc=apps-zed.desktop;\n"
        "[Added Associations]\ntext/x-csrc=image.desktop;\n");
  EXPECT_EQ(names("text/x-csrc"), (std::vector<std::string>{"Editor", "C viewer", "Pictures", "User copy"}));

  // Without a graphical session only the applications that run in a terminal are offered.
  entry("XDG_DATA_DIRS/applications/term.desktop", "Name=Pager\nExec=viewer\nTerminal=true\nMimeType=text/plain;\n");
  ScopedEnv noDisplay("DISPLAY", nullptr);
  EXPECT_EQ(names("text/x-csrc"), std::vector<std::string>{"Pager"});
}

TEST_F(OpenWithTest, TheCommandLineBecomesArgumentsWithThePathAsOneOfThem) {
  const std::string path = "/p/it's \"a\" $(x);`y` \\z";
  struct Case {
    const char* exec;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"prog %f", {"prog", path}},
      {"prog --file=%u -x", {"prog", "--file=" + path, "-x"}},
      {"prog %F %U", {"prog", path, path}},
      {"prog", {"prog", path}},                                   // no field code: the path goes last
      {"prog %i %c %k %%d %d %n", {"prog", "--icon", "ico", "Tool", "/apps/tool.desktop", "%d", path}},
      {"\"/opt/my prog\" \"a \\\"b\\\" \\\\c\" %f", {"/opt/my prog", "a \"b\" \\c", path}},
      {"prog \"\" %f", {"prog", "", path}},
      {"sh -c \"cat %f\"", {}},                                   // the path never goes into a quoted text
      {"prog \"unended %f", {}},
      {"", {}},
  };
  DesktopApp app;
  app.name = "Tool";
  app.icon = "ico";
  app.file = "/apps/tool.desktop";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    app.exec = c.exec;
    EXPECT_EQ(ExecArguments(app, path), c.argv);
  }
}

TEST_F(OpenWithTest, TheMenuOffersTheApplicationsFirstAndRunsTheChosenOne) {
  StandIns tools(tree_ / "bin", {"editor", "pager"});
  entry("XDG_DATA_DIRS/applications/editor.desktop",
        "Name=Editor\nName[de]=Bearbeiter\nExec=editor --open=%f\nMimeType=text/plain;\n");
  entry("XDG_DATA_DIRS/applications/pager.desktop", "Name=Pager\nExec=pager %f\nTerminal=true\nMimeType=text/x-csrc;\n");
  std::string path = file("$(touch pwned); it's.c");

  start({path});
  int first = rowWith(u"1  Open with Pager");
  ASSERT_GE(first, 0);
  EXPECT_EQ(rowWith(u"2  Open with Editor"), first + 1);
  EXPECT_EQ(rowWith(u"O  Open"), first + 2);
  EXPECT_EQ(rowWith(u"P  Properties"), first + 6);
  press('2', u'2');
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(tools.args("editor"), std::vector<std::string>{"--open=" + path});

  // The terminal application is waited for: its record is complete when the menu's run ends.
  start({path});
  press(VK_RETURN, 13);
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(access((tools.folder() + "/pager.args").c_str(), F_OK), 0);
  EXPECT_EQ(tools.args("pager"), std::vector<std::string>{path});
  EXPECT_NE(access((tree_ / "place/pwned").c_str(), F_OK), 0);
}

}  // namespace
