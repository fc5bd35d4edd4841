/*
 * Checks the Windows-style environment, process and child-start calls against what the host
 * reports through getenv, /proc, sysconf and the scheduler calls. The environment tests write into
 * the one environment the whole process shares and mostly leave their variables set, so a new test
 * needs names of its own. The last test pins its thread to one processor, starts a shell and reads
 * the niceness back from the file the shell wrote.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/temptree.h"
#include "platform/pathmap.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// A missing variable, an empty one and one that needs 512 units or more all come back as an empty
// string, so a test that must tell them apart calls the API itself.
std::u16string getVariable(const WCHAR* name) {
  WCHAR buf[512];
  DWORD n = GetEnvironmentVariableW(name, buf, 512);
  return n < 512 ? std::u16string(buf, n) : std::u16string();
}

std::u16string expand(const WCHAR* text) {
  WCHAR buf[512];
  DWORD n = ExpandEnvironmentStringsW(text, buf, 512);
  EXPECT_GT(n, 0u);
  return std::u16string(buf);
}

TEST(Environment, RoundTripWithNonAsciiAndWindowsLengths) {
  const WCHAR* name = u"#QTTest_ä";
  const std::u16string value = u"Wert äöü 😀";
  ASSERT_TRUE(SetEnvironmentVariableW(name, value.c_str()));
  EXPECT_EQ(value, getVariable(name));
  EXPECT_EQ(value, getVariable(u"#qttest_ä")) << "names match without case";

  WCHAR small[4] = {u'#', u'#', u'#', u'#'};
  // The value is 11 UTF-16 units, the emoji counting as two. A buffer of 4 gets the answer 12 and
  // the exact buffer of 12 below gets 11: the terminator counts only when the buffer is too small.
  EXPECT_EQ(value.size() + 1, GetEnvironmentVariableW(name, small, 4)) << "the size needed, terminator included";
  EXPECT_EQ(u'#', small[0]) << "nothing is written into a small buffer";
  EXPECT_EQ(value.size() + 1, GetEnvironmentVariableW(name, nullptr, 0));
  std::u16string exact(value.size() + 1, u'#');
  EXPECT_EQ(value.size(), GetEnvironmentVariableW(name, exact.data(), DWORD(exact.size())));

  auto block = platformEnvironmentBlock();
  EXPECT_NE(block.end(), std::find(block.begin(), block.end(), "#QTTest_ä=" + wideToUtf8(value)));

  ASSERT_TRUE(SetEnvironmentVariableW(name, nullptr));
  SetLastError(0);
  EXPECT_EQ(0u, GetEnvironmentVariableW(name, small, 4));
  EXPECT_EQ(ERROR_ENVVAR_NOT_FOUND, GetLastError());
  EXPECT_FALSE(SetEnvironmentVariableW(name, nullptr));
  EXPECT_EQ(ERROR_ENVVAR_NOT_FOUND, GetLastError());
}

TEST(Environment, EmptyValuesAndBadNames) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"#QTEmpty", u""));
  WCHAR buf[8] = {u'x'};
  // Starts from the failure code, so ERROR_SUCCESS below can only have been set by the call.
  SetLastError(ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(0u, GetEnvironmentVariableW(u"#QTEmpty", buf, 8));
  EXPECT_EQ(ERROR_SUCCESS, GetLastError()) << "set but empty is told apart from missing";
  EXPECT_EQ(u'\0', buf[0]);
  EXPECT_FALSE(SetEnvironmentVariableW(u"", u"x"));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
  EXPECT_TRUE(SetEnvironmentVariableW(u"=C:", u"C:\\x")) << "a leading '=' belongs to the name";
  EXPECT_EQ(u"C:\\x", getVariable(u"=C:"));
}

TEST(Environment, StartupVariablesAndAnsweredWindowsNames) {
  if (const char* path = getenv("PATH")) {
    EXPECT_EQ(utf8ToWide(path), getVariable(u"PATH"));
  }
  // The fixed answers here and below are expected only when the host does not set the variable
  // itself.
  if (!getenv("COMSPEC")) {
    EXPECT_EQ(u"C:\\bin\\sh", getVariable(u"ComSpec")) << "as a drive path";
  }
  if (!getenv("TEMP")) {
    const char* tmpdir = getenv("TMPDIR");
    EXPECT_EQ(hostToDrivePath(tmpdir && *tmpdir ? tmpdir : "/tmp"), getVariable(u"TEMP"));
  }
  if (!getenv("SYSTEMROOT")) {
    EXPECT_EQ(hostToDrivePath("/"), getVariable(u"SystemRoot")) << "the system's root";
  }
  if (!getenv("PATHEXT")) {
    WCHAR buf[4];
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    EXPECT_EQ(0u, GetEnvironmentVariableW(u"PATHEXT", buf, 4));
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  }
  auto block = platformEnvironmentBlock();
  EXPECT_TRUE(std::none_of(block.begin(), block.end(), [](const std::string& e) { return e.rfind("PATHEXT=", 0) == 0; }))
      << "answered names are not handed to children";
}

TEST(Environment, ExpandsKnownNamesAndKeepsTheRest) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"#QTHome", u"C:\\Qdr"));
  EXPECT_EQ(u"C:\\Qdr\\bin", expand(u"%#QTHome%\\bin"));
  // The first percent sign pairs with the second, but " of " is no known name, so that text stays
  // and the second sign must still be free to open "#qthome".
  EXPECT_EQ(u"50% of C:\\Qdr", expand(u"50% of %#qthome%"));
  EXPECT_EQ(u"%NO_SUCH_NAME_QT% and %% and %", expand(u"%NO_SUCH_NAME_QT% and %% and %"));
  // The value is 6 units, "xx" adds 2 and the terminator 1.
  EXPECT_EQ(9u, ExpandEnvironmentStringsW(u"%#QTHome%xx", nullptr, 0)) << "size with the terminator";
  WCHAR small[4] = {u'#'};
  EXPECT_EQ(9u, ExpandEnvironmentStringsW(u"%#QTHome%xx", small, 4));
  EXPECT_EQ(u'#', small[0]);
}

TEST(Process, OwnPathIdAndMachine) {
  char host[4096];
  // readlink writes no terminator, so one byte is held back for the zero added below.
  ssize_t n = readlink("/proc/self/exe", host, sizeof host - 1);
  ASSERT_GT(n, 0);
  host[n] = 0;
  EXPECT_EQ(host, platformExecutablePath());
  WCHAR buf[4096];
  DWORD len = GetModuleFileNameW(nullptr, buf, 4096);
  EXPECT_EQ(hostToDrivePath(host), std::u16string(buf, len)) << "as a drive path";
  // A buffer too small gets the first 4 units and a terminator, and the return is the buffer's
  // size, not the size needed as with the environment calls.
  WCHAR small[5];
  EXPECT_EQ(5u, GetModuleFileNameW(nullptr, small, 5));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(hostToDrivePath(host).substr(0, 4), std::u16string(small));

  EXPECT_EQ(DWORD(getpid()), GetCurrentProcessId());

  SYSTEM_INFO info;
  GetSystemInfo(&info);
  cpu_set_t set;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof set, &set));
  EXPECT_EQ(DWORD(CPU_COUNT(&set)), info.dwNumberOfProcessors);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  EXPECT_EQ(DWORD(sysconf(_SC_PAGESIZE)), info.dwPageSize);
}

TEST(Process, ExecutionStateIsRemembered) {
  EXECUTION_STATE before = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  // Without ES_CONTINUOUS the request is not remembered: the next call still returns the pair set
  // first, while it hands the earlier state back.
  EXPECT_EQ(ES_CONTINUOUS | ES_SYSTEM_REQUIRED, SetThreadExecutionState(ES_SYSTEM_REQUIRED));
  EXPECT_EQ(ES_CONTINUOUS | ES_SYSTEM_REQUIRED, SetThreadExecutionState(before));
}

// A child started lowered is lowered before it runs its first instruction, and so is a program
// it starts at once: on one processor the child runs before its parent gets the processor back,
// and a niceness set from outside after the start came too late.
TEST(ChildStart, ALoweredChildIsLoweredFromItsStart) {
  cpu_set_t all;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
  cpu_set_t one;
  CPU_ZERO(&one);
  // Takes the first processor the thread is allowed, as processor 0 may be outside its set. The
  // child inherits this single processor and shares it with the thread.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
  // The test thread gets all its processors back however the test ends.
  struct Restore {
    cpu_set_t set;
    ~Restore() { sched_setaffinity(0, sizeof set, &set); }
  } restore{all};
  testing_fs::TempTree tree;
  ASSERT_FALSE(tree.path().empty());
  const std::string out = tree.path() + "/nice";
  // -1 is a valid niceness, so only errno, cleared first, tells a failure.
  errno = 0;
  const int ours = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(0, errno);
  for (int round = 0; round < 10; ++round) {
    ChildSpec spec;
    // The child's own niceness and that of a program it starts (field 19 of the status line).
    spec.argv = {"/bin/sh", "-c", "cut -d' ' -f19 /proc/$$/stat; cut -d' ' -f19 /proc/self/stat"};
    spec.hidden = true;
    spec.output = out;
    spec.niceness = 3;
    int pid = -1;
    ASSERT_EQ(0u, procSpawnChild(spec, &pid));
    ASSERT_EQ(0, procWaitChild(pid));
    // The 3 is added to our own niceness and the sum stops at 19: from 0 the child gets 3, from 18
    // it gets 19.
    const std::string lowered = std::to_string(std::min(ours + 3, 19));
    EXPECT_EQ(lowered + "\n" + lowered + "\n", testing_fs::readFile(out)) << "round " << round;
  }
  EXPECT_EQ(ours, getpriority(PRIO_PROCESS, 0)) << "the starting thread keeps its own";
}

}  // namespace
