// qshell entry point: the terminal (when there is one), then the menu for the path in qshell/.
#include <string>
#include <vector>

#include "platform/spawn.h"
#include "qshell/qshell.h"
#include "qshell/trace.h"

int main(int argc, char** argv) {
  std::string why;
  if (!ShellAttachConsole(&why)) ShellTrace("no terminal: %s", why.c_str());
  int status = ShellHelperMain(std::vector<std::string>(argv + 1, argv + argc));
  // A clipboard tool started for Copy path gets the whole text before this program ends.
  (void)procFinishDetachedInput(2000);
  return status;
}
