// The two programs run as the desktop or the file manager runs them: qshell's error codes and
// their text when no terminal is there, and qdr64loader's arguments, window and refusals.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "qshell/qshell_support.h"
#include "common/temptree.h"

using testing_fs::TempTree;

namespace {

// The whole environment of a run program, with no DISPLAY, WAYLAND_DISPLAY or TERMINAL, so that a
// test adds just the ones it means to have. PATH has to stay the first element, because the test
// without a window replaces it by index.
std::vector<std::string> baseEnv() { return {"PATH=/usr/bin:/bin", "HOME=/tmp", "LC_ALL=C.UTF-8", "QDR_AUTODRIVES=0"}; }

TEST(QShellProgram, ErrorCodesAndTheirTextWithoutATerminal) {
  TempTree tree;
  std::string qshell = buildFolder() + "/qshell";
  std::string file = tree / "there.txt";
  std::ofstream(file) << "x";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string shown;
  };
  // No argument at all gives 8 and an empty second pair of brackets. A path below a plain file
  // cannot exist, so it gives 5 like a missing one, and so does a drive path that maps to nothing.
  // The file that is there gets past those checks and ends with 11 in a run without a terminal.
  const Case cases[] = {
      {{}, 8, ""},
      {{tree / "missing"}, 5, tree / "missing"},
      {{tree / "there.txt/below"}, 5, tree / "there.txt/below"},
      {{"Q:\\unknown\\letter"}, 5, "Q:\\unknown\\letter"},
      {{file}, 11, file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<std::string> argv{qshell};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunResult r = runProgram(argv, baseEnv());
    EXPECT_EQ(r.status, c.code);
    EXPECT_EQ(r.errors, "QSHELL Error: Error code: [" + std::to_string(c.code) + "]\n[" + c.shown + "]\n");
  }
}

TEST(QShellProgram, AFolderThatCannotBeEnteredIsCodeSeven) {
  // runProgram() changes to user 65534 in the child, which takes root; without it the child would
  // end with 124 before the program starts.
  if (getuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  TempTree tree;
  // The tree itself is opened to other users, so that the refusal comes from `locked` (0700) and
  // not from the folder above it.
  chmod(tree.path().c_str(), 0755);
  std::string locked = tree / "locked";
  mkdir(locked.c_str(), 0700);
  std::ofstream(locked + "/inside") << "x";
  std::string qshell = buildFolder() + "/qshell";
  if (access(qshell.c_str(), X_OK) != 0) GTEST_SKIP();
  RunResult r = runProgram({qshell, locked + "/inside"}, baseEnv(), true);
  // 127 is what the child returns when execve fails, for example when the build folder is closed
  // to that user. That says nothing about the error code under test, so the test is skipped.
  if (r.status == 126 || r.status == 127) GTEST_SKIP() << "the program cannot be run as nobody from " << qshell;
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.errors, "QSHELL Error: Error code: [7]\n[" + locked + "/inside]\n");
}

// A loader copied beside a recording qdr64, with a recording terminal that runs what follows its
// "-e" the way a terminal does.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = tree_ / "install";
    mkdir(folder_.c_str(), 0755);
    loader_ = folder_ + "/qdr64loader";
    // Copied rather than run where it was built, so that the qdr64 in the loader's own folder is
    // the recording script.
    std::filesystem::copy_file(buildFolder() + "/qdr64loader", loader_);
    chmod(loader_.c_str(), 0755);
    records_ = tree_ / "records";
    mkdir(records_.c_str(), 0755);
    // Each records its arguments (each ended by a NUL) and its process id; qdr64 then stays.
    writeScript(folder_ + "/qdr64",
                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + records_ + "/.q'\n" +
                    "echo $$ > '" + records_ + "/qdr64.pid'\n/bin/mv '" + records_ + "/.q' '" + records_ +
                    "/qdr64.args'\nexec /bin/sleep 30\n");
    // For "-e /x/qdr64 a /CONHOST" the script records all of it, shift drops the "-e", and exec
    // runs qdr64 with "a" and "/CONHOST". The move into place makes the record appear complete.
    terminal_ = tree_ / "terminal";
    writeScript(terminal_, "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + records_ + "/.t'\n/bin/mv '" +
                               records_ + "/.t' '" + records_ + "/terminal.args'\nshift\nexec \"$@\"\n");
  }
  void TearDown() override {
    // The script's exec keeps its process id, so the recorded one is by now that of the sleep.
    // Without the kill it would outlive the test by up to 30 s.
    std::string pid = readFile(records_ + "/qdr64.pid");
    if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
  }
  static void writeScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
  }
  // Waits about 10 s for the record, then splits it at the NULs. The bytes "a\0\0" give "a" and an
  // empty argument, so empty arguments survive; a record that does not come gives an empty list,
  // which the caller's comparison reports.
  std::vector<std::string> recorded(const std::string& name) {
    std::string path = records_ + "/" + name + ".args";
    for (int i = 0; i < 10000 && access(path.c_str(), F_OK) != 0; ++i) usleep(1000);
    std::string bytes = readFile(path);
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1)
      out.push_back(bytes.substr(start, nul - start));
    return out;
  }
  // Needed between two runs of one test: recorded() takes whatever file is there, so a record left
  // behind would be read as the next run's. The process id is read before its file is removed.
  void forget() {
    std::string pid = readFile(records_ + "/qdr64.pid");
    if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
    for (const char* name : {"/qdr64.args", "/terminal.args", "/qdr64.pid"}) unlink((records_ + name).c_str());
  }

  TempTree tree_;
  std::string folder_, loader_, records_, terminal_;
};

TEST_F(LoaderTest, PassesItsArgumentsOnUnchangedWithConhostLast) {
  // Arguments that a shell would split, expand, drop or end early if they passed through a command
  // line, and some that look like options of the terminal or the loader.
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"two words", " ", ""},
      {"\"quoted\"", "it's"},
      {"$(touch pwned)", ";", "a;b", "`x`"},
      {"line\nbreak"},
      {"bad\xff\xfe bytes", "-e", "--help"},
  };
  for (const auto& args : lists) {
    SCOPED_TRACE(args.size());
    std::vector<std::string> argv{loader_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = baseEnv();
    env.push_back("DISPLAY=:placeholder");
    env.push_back("TERMINAL=" + terminal_);
    RunResult r = runProgram(argv, env);
    EXPECT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> expected{folder_ + "/qdr64"};
    expected.insert(expected.end(), args.begin(), args.end());
    expected.push_back("/CONHOST");
    std::vector<std::string> inTerminal{"-e"};
    inTerminal.insert(inTerminal.end(), expected.begin(), expected.end());
    EXPECT_EQ(recorded("terminal"), inTerminal);
    std::vector<std::string> got = recorded("qdr64");
    expected.erase(expected.begin());  // argv[0] is the script's name, which sh does not pass on
    EXPECT_EQ(got, expected);
    // The loader ended while what it started still runs.
    std::string pid = readFile(records_ + "/qdr64.pid");
    ASSERT_FALSE(pid.empty());
    // Signal 0 sends nothing and just tells whether the process exists.
    EXPECT_EQ(kill(std::stoi(pid), 0), 0);
    forget();
  }
  EXPECT_NE(access((folder_ + "/pwned").c_str(), F_OK), 0);
}

TEST_F(LoaderTest, WithoutAWindowToOpenItSaysSoAndEndsWithTwo) {
  struct Case {
    const char* what;
    std::vector<std::string> extra;
  };
  // The first case has a terminal program but no display, the other two a display but no terminal
  // program that can be found.
  const Case cases[] = {
      {"no graphical session", {"TERMINAL=" + terminal_}},
      {"no terminal program", {"DISPLAY=:placeholder", "TERMINAL=" + tree_ / "nothing-here"}},
      {"no terminal program, Wayland", {"WAYLAND_DISPLAY=wayland-9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> env = baseEnv();
    env[0] = "PATH=" + tree_ / "records";  // no x-terminal-emulator here
    env.insert(env.end(), c.extra.begin(), c.extra.end());
    RunResult r = runProgram({loader_, "x"}, env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors,
              "qdr64loader: no graphical session or terminal program to open a window; run qdr64 in a terminal "
              "instead\n");
    // No record means that qdr64 was not started in place of the window.
    EXPECT_NE(access((records_ + "/qdr64.args").c_str(), F_OK), 0);
  }
}

}  // namespace
