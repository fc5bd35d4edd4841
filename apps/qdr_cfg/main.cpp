// QDR_CFG entry point: the terminal, the arguments in UTF-16, then the editor in cfg/.
#include <cstdio>
#include <string>
#include <vector>

#include "cfg/program.h"
#include "platform/console.h"
#include "platform/wstr.h"
#include "settings/cfgexit.h"

int main(int argc, char** argv) {
  std::string why;
  if (conAttachTerminal(&why) != 0) {
    std::fprintf(stderr, "qdr_cfg: %s\n", why.c_str());
    return CFG_EXIT_NOT_RUN;
  }
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8ToWide(argv[i]));
  return cfgRun(cfgParseArguments(args), 1000);
}
