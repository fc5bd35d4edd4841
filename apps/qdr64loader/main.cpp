// qdr64loader: starts qdr64 from the loader's own folder in a new terminal window of the graphical
// session, with the loader's arguments (each passed on as it is) and "/CONHOST" last, and ends at
// once without waiting for it.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/winerror.h"

namespace {

constexpr int kNoTerminal = 2;
constexpr size_t kMaxOwnPath = 32766;

// What the new terminal runs: qdr64 beside the loader, the arguments, then "/CONHOST".
std::vector<std::string> LoaderCommandLine(const std::string& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv{folder + "qdr64"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("/CONHOST");
  return argv;
}

int StartInConsoleHost(const std::vector<std::string>& args) {
  std::string self = platformExecutablePath();
  size_t slash = self.rfind('/');
  if (self.size() > kMaxOwnPath || slash == std::string::npos) return ERROR_FILENAME_EXCED_RANGE;
  if (!procHasGraphicalSession() || !procStartInNewTerminal(LoaderCommandLine(self.substr(0, slash + 1), args))) {
    std::fputs("qdr64loader: no graphical session or terminal program to open a window; run qdr64 in a terminal instead\n",
               stderr);
    return kNoTerminal;
  }
  return 0;
}

int LoaderMain(int argc, char** argv) {
  try {
    return StartInConsoleHost(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace

int main(int argc, char** argv) { return LoaderMain(argc, argv); }
