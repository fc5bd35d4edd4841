// QDR64 entry point: the windows' drawing and the commands' services hooked into the layers below,
// the arguments in UTF-16, then the program's start-up in windows/.
#include <string>
#include <vector>

#include "commands/commandhooks.h"
#include "core/startup.h"
#include "platform/wstr.h"
#include "views/viewhooks.h"
#include "windows/startup.h"
#include "windows/windowhooks.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 0; i < argc; ++i) args.push_back(utf8ToWide(argv[i]));
  std::vector<WCHAR*> wargv;
  for (auto& a : args) wargv.push_back(a.data());
  wargv.push_back(nullptr);
  InstallViewHooks();
  InstallCommandHooks();
  InstallWindowHooks();
  return wmain(argc, wargv.data());
}
