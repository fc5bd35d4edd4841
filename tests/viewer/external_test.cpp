// The configured viewer program: a stand-in (tests/tools/argvdump) writes the arguments it was
// given; every file name arrives as one argument equal to its host path. The "VIEW file:" prompt.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/options.h"
#include "platform/process.h"
#include "tests/viewer/viewer_keys_support.h"
#include "viewer/viewerhooks.h"

namespace {

// Sets up a recorder program as the configured viewer and checks which arguments RunExternalViewer
// and ViewFileByName hand it. The fixture names a dump file in ARGVDUMP_OUT and saves gszViewer,
// configure() puts a command there, and lastArguments() parses what the started program recorded.
// Most tests delete the dump before a launch, so what they read belongs to that launch; a missing
// dump proves that nothing was started. The recorder is looked for beside the test executable: the
// text through the last slash is kept and the program's name added.
std::string standIn() {
  std::string self = platformExecutablePath();
  return self.substr(0, self.rfind('/') + 1) + "argvdump";
}

// The arguments of the stand-in's last call.
std::vector<std::string> lastArguments(const std::string& dump) {
  const std::string data = testing_fs::readFile(dump);
  std::vector<std::string> args;
  // The length 5 keeps the NUL that ends the tag inside the search text; searching from the back
  // finds the newest record.
  size_t at = data.rfind(std::string("CALL\0", 5));
  if (at == std::string::npos) return args;
  at += 5;
  // What follows is pairs of tag, NUL, value, NUL: "ARG\0/p\0" yields "/p". Pairs with another
  // tag, such as CWD, are passed over, and a pair cut short ends the loop.
  while (at < data.size()) {
    const size_t tagEnd = data.find('\0', at);
    const size_t valueEnd = data.find('\0', tagEnd + 1);
    if (tagEnd == std::string::npos || valueEnd == std::string::npos) break;
    if (data.compare(at, tagEnd - at, "ARG") == 0) args.push_back(data.substr(tagEnd + 1, valueEnd - tagEnd - 1));
    at = valueEnd + 1;
  }
  return args;
}

class ExternalViewerTest : public ViewerKeysTest {
 protected:
  void SetUp() override {
    ViewerKeysTest::SetUp();
    InstallViewerHooks();
    if (access(standIn().c_str(), X_OK) != 0) GTEST_SKIP() << "needs argvdump";
    dump = tree.path() + "/dump";
    SetEnvironmentVariableW(u"ARGVDUMP_OUT", utf8ToWide(dump).c_str());
    saved = gszViewer;
    // The program runs with a logged tree (drive T, the temporary folder).
    map = std::make_unique<testing_fs::DriveMap>("T=" + tree.path());
    file("entry one.txt", "x");
    logAndTagAll(1);
  }
  void TearDown() override {
    std::strncpy(gszViewer, saved.c_str(), TOOL_COMMAND_CHARS - 1);
    SetEnvironmentVariableW(u"ARGVDUMP_OUT", nullptr);
    ViewerKeysTest::TearDown();
  }
  void configure(const std::string& command) {
    std::strncpy(gszViewer, command.c_str(), TOOL_COMMAND_CHARS - 1);
    // strncpy adds no terminator when the command fills the buffer.
    gszViewer[TOOL_COMMAND_CHARS - 1] = 0;
  }
  std::string dump, saved;
  std::unique_ptr<testing_fs::DriveMap> map;
};

TEST_F(ExternalViewerTest, EveryNameArrivesAsOneArgumentEqualToItsHostPath) {
  configure(standIn());
  // Blanks, quotes, $, backquotes, separators and a line break are all things a shell would split
  // or expand, so an equal argument shows that none was interpreted.
  const char* const names[] = {"with blanks.txt", "it's \"quoted\".txt", "$HOME and ${x}.txt", "a;b&c|d.txt",
                               "line\nbreak.txt", "`back` $(sub).txt", "-dash.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::u16string path = file(name, "x");
    unlink(dump.c_str());
    EXPECT_EQ(0, RunExternalViewer(1, 0, path.c_str(), -1, 0));
    EXPECT_EQ(lastArguments(dump), std::vector<std::string>{tree.path() + "/" + name});
  }
}

TEST_F(ExternalViewerTest, TheFileIsAppendedUnlessTheCommandNamesAParameter) {
  const std::u16string path = file("read me.txt", "x");
  const std::string host = tree.path() + "/read me.txt";
  // Without %1 the path comes last; with it the path takes that place and is not added again, so "
  // /p %1" gives two arguments, not three.
  struct Case {
    std::string command;
    std::vector<std::string> args;
  } cases[] = {
      {standIn(), {host}},
      {standIn() + " /p %1", {"/p", host}},
      {standIn() + " --first %1 --last", {"--first", host, "--last"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    configure(c.command);
    unlink(dump.c_str());
    RunExternalViewer(1, 0, path.c_str(), -1, 0);
    EXPECT_EQ(lastArguments(dump), c.args);
  }
}

TEST_F(ExternalViewerTest, AListEntryGetsItsNameAndExtensionInItsFolder) {
  configure(standIn());
  unlink(dump.c_str());
  // A null path with index 0 picks the list entry; the other tests pass a path and -1.
  RunExternalViewer(1, 0, nullptr, 0, 0);
  EXPECT_EQ(lastArguments(dump), std::vector<std::string>{"entry one.txt"});
  const std::string data = testing_fs::readFile(dump);
  // The entry arrives as a bare name, which finds the file only when the program starts in its
  // folder.
  EXPECT_NE(data.find(std::string("CWD\0", 4) + tree.path()), std::string::npos) << "run in the entry's folder";
}

TEST_F(ExternalViewerTest, AnEmptyAltViewerUsesTheBuiltInViewer) {
  configure(standIn());
  // gszViewer stays configured, so a missing dump also shows that the alternate viewer does not
  // fall back to it.
  gszAltViewer[0] = 0;
  const std::u16string path = file("shown.txt", "shown by the viewer\n");
  unlink(dump.c_str());
  run([&] { return RunExternalViewer(2, 0, path.c_str(), -1, 0); }, {{u"shown by the viewer", vk(VK_ESCAPE)}});
  EXPECT_EQ(access(dump.c_str(), F_OK), -1) << "the program was not started";
}

TEST_F(ExternalViewerTest, TheViewPromptEndsOnEscAndOnAnEmptyLine) {
  configure(standIn());
  EXPECT_EQ(KEY_ESC, run([] { return int(ViewFileByName(u"C:\\", 0)); }, {{u"VIEW file:", vk(VK_ESCAPE)}}));
  EXPECT_EQ(KEY_ENTER, run([] { return int(ViewFileByName(u"C:\\", 0)); }, {{u"Enter name of file to view", keys(u"\r")}}));
  EXPECT_EQ(access(dump.c_str(), F_OK), -1);
  const std::u16string path = file("typed name.txt", "x");
  EXPECT_EQ(0, run([] { return int(ViewFileByName(u"C:\\", 0)); },
                   {{u"VIEW file:", [path] { type(path + u"\r"); }}}));
  EXPECT_EQ(lastArguments(dump), std::vector<std::string>{tree.path() + "/typed name.txt"});
}

}  // namespace
