// Start-up's environment: the command interpreter that command lines run under (the system's
// shell, in the drive form the program keeps paths in, unless COMSPEC names another).
#include <gtest/gtest.h>

#include "core/startup.h"
#include "platform/pathmap.h"
#include "platform/process.h"

namespace {

TEST(Startup, TheCommandInterpreterIsComspecElseTheSystemShell) {
  struct Case {
    const char16_t* comspec;  // null: not set
    std::u16string expected;
  } cases[] = {{u"/usr/bin/zsh", u"/usr/bin/zsh"}, {nullptr, hostToDrivePath("/bin/sh")}};
  for (const Case& c : cases) {
    SetEnvironmentVariableW(u"COMSPEC", c.comspec);
    gszComSpec[0] = 0;
    ReadComSpec();
    EXPECT_EQ(c.expected, std::u16string(gszComSpec));
  }
}

}  // namespace
