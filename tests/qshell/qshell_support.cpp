/*
 * Drives the shell helper in step with the test: start() runs ShellHelperMain on its own thread
 * over the headless console, and press() and click() queue one input record and return when the
 * helper has taken it and waits again or has ended. screen() therefore reads a settled picture.
 * status() takes the result out of the future, after which TearDown() has nothing left to end.
 * StandIns and ScopedEnv change the environment of the test process and put it back in their
 * destructors, while runProgram() starts a real program with an environment of its own.
 */
#include "qshell/qshell_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "qshell/qshell.h"

namespace {

// Polls a condition (every millisecond, at most 10 s).
template <typename F>
bool waitFor(F condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// getenv and the console platform's own environment are kept alike here; a change to just one
// would let code see a different value depending on which it asks. A null value removes the
// variable from both.
void setBoth(const std::string& name, const char* value) {
  if (value) {
    setenv(name.c_str(), value, 1);
    SetEnvironmentVariableW(utf8ToWide(name).c_str(), lineFromHost(value).c_str());
  } else {
    unsetenv(name.c_str());
    SetEnvironmentVariableW(utf8ToWide(name).c_str(), nullptr);
  }
}

}  // namespace

void QShellTest::SetUp() {
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    desktopEnv_.push_back(std::make_unique<ScopedEnv>(name, (desktop_ / name).c_str()));
  conHeadlessReset(80, 25);
  gfShellConsole = true;
}

void QShellTest::TearDown() {
  // A run still waiting is ended with Esc until it returns.
  if (run_.valid()) {
    // Leaving the helper may take several Esc keys, so one is sent whenever it waits for input,
    // until its future is ready.
    while (run_.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      if (conHeadlessReaderWaiting()) press(0x1B, 27);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run_.get();
  }
}

void QShellTest::start(const std::vector<std::string>& args) {
  // The arguments are captured by value because the thread may outlive the caller's list.
  // launch::async is needed: a deferred run would not begin, and its future would not become
  // ready. An earlier run must have ended, since replacing its future blocks until it does.
  run_ = std::async(std::launch::async, [args] { return ShellHelperMain(args); });
  ASSERT_TRUE(waitFor([this] {
    return conHeadlessReaderWaiting() || run_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
  }));
}

namespace {

void sendRecord(const INPUT_RECORD& rec) {
  DWORD written = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &rec, 1, &written);
}

}  // namespace

void QShellTest::press(WORD vk, WCHAR c) {
  INPUT_RECORD rec{};
  rec.EventType = KEY_EVENT;
  rec.Event.KeyEvent.bKeyDown = TRUE;
  rec.Event.KeyEvent.wRepeatCount = 1;
  rec.Event.KeyEvent.wVirtualKeyCode = vk;
  rec.Event.KeyEvent.uChar.UnicodeChar = c;
  sendRecord(rec);
  EXPECT_TRUE(waitFor([this] {
    DWORD queued = 0;
    GetNumberOfConsoleInputEvents(GetStdHandle(STD_INPUT_HANDLE), &queued);
    // Both conditions are needed: right after the write the helper can still count as waiting
    // while the record lies unread in the queue.
    return queued == 0 && (conHeadlessReaderWaiting() ||
                           run_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready);
  }));
}

void QShellTest::click(SHORT x, SHORT y) {
  INPUT_RECORD rec{};
  rec.EventType = MOUSE_EVENT;
  rec.Event.MouseEvent.dwMousePosition = COORD{x, y};
  rec.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  sendRecord(rec);
  EXPECT_TRUE(waitFor([this] {
    DWORD queued = 0;
    GetNumberOfConsoleInputEvents(GetStdHandle(STD_INPUT_HANDLE), &queued);
    return queued == 0 && (conHeadlessReaderWaiting() ||
                           run_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready);
  }));
}

int QShellTest::status() {
  EXPECT_EQ(run_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // get() empties the future, so this can be called once for each start().
  return run_.get();
}

std::vector<std::u16string> QShellTest::screen() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out, &info);
  std::vector<std::u16string> rows;
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    std::u16string row(size_t(info.dwSize.X), u' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(out, row.data(), DWORD(row.size()), COORD{0, y}, &read);
    // Cut to the cells really read, so a failed read leaves an empty row.
    row.resize(read);
    while (!row.empty() && row.back() == u' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

int QShellTest::rowWith(std::u16string_view text) {
  auto rows = screen();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].find(text) != std::u16string::npos) return int(i);
  return -1;
}

StandIns::StandIns(const std::string& folder, const std::vector<std::string>& names) : folder_(folder) {
  mkdir(folder.c_str(), 0755);
  for (const auto& name : names) {
    // These take their data on standard input. The others get an empty input record instead,
    // because cat could wait for an end of input that does not come.
    bool readsInput = name == "xclip" || name == "wl-copy" || name == "xsel";
    // The input is moved into place before the arguments, so the arguments file marks a complete
    // record. The shell's process id in the temporary names keeps two runs at once apart.
    std::ofstream script(folder + "/" + name);
    script << "#!/bin/sh\n"
           << "d='" << folder << "'; n='" << name << "'\n"
           << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/.$n.args.$$\"\n"
           << (readsInput ? "/bin/cat > \"$d/.$n.in.$$\"\n" : ": > \"$d/.$n.in.$$\"\n")
           << "/bin/mv \"$d/.$n.in.$$\" \"$d/$n.in\"\n"
           << "/bin/mv \"$d/.$n.args.$$\" \"$d/$n.args\"\n";
    script.close();
    chmod((folder + "/" + name).c_str(), 0755);
  }
  const char* old = getenv("PATH");
  oldPath_ = old ? old : "/usr/bin:/bin";
  setBoth("PATH", (folder + ":" + oldPath_).c_str());
}

StandIns::~StandIns() { setBoth("PATH", oldPath_.c_str()); }

// The record stays after it is read, so after a second run of the same program this may still
// return the first one's arguments.
std::vector<std::string> StandIns::args(const std::string& name) const {
  std::string path = folder_ + "/" + name + ".args";
  EXPECT_TRUE(waitFor([&] { return access(path.c_str(), F_OK) == 0; })) << name << " was not run";
  std::string bytes = readFile(path);
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1)
    out.push_back(bytes.substr(start, nul - start));
  return out;
}

std::string StandIns::input(const std::string& name) const {
  args(name);  // the input is in place once the arguments are
  return readFile(folder_ + "/" + name + ".in");
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = getenv(name);
  // An unset variable and an empty one both leave old_ empty; this flag tells the destructor
  // whether to remove the variable or set it.
  had_ = old != nullptr;
  old_ = old ? old : "";
  setBoth(name_, value);
}

ScopedEnv::~ScopedEnv() { setBoth(name_, had_ ? old_.c_str() : nullptr); }

RunResult runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool asNobody) {
  int pipeFds[2];
  RunResult result;
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(pipeFds[1], 2);
    setsid();  // no controlling terminal
    // The group goes first, since the process may no longer change it once it has given up root.
    if (asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(124);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent's write end must be closed, or the read loop below would not see the end. The loop
  // also waits for any program the child started that still holds standard error.
  close(pipeFds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) result.errors.append(buf, size_t(n));
  close(pipeFds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // An end by a signal is reported as shells do: SIGKILL (9) gives 137.
  result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return result;
}

// Drops the test program's name and then its folder: /b/tests/t gives /b.
std::string buildFolder() {
  std::string self = platformExecutablePath();
  self = self.substr(0, self.rfind('/'));
  return self.substr(0, self.rfind('/'));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}
