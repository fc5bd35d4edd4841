// The desktop's applications as qshell reads them: a desktop entry, the MIME database's name
// patterns and type hierarchy and a mimeapps.list, all from the input (split at NULs), written
// into a folder of the run's own that the desktop's variables point to.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "qshell/openwith.h"

namespace {

std::string gFolder;

void put(const std::string& relative, std::string_view bytes) {
  std::ofstream(gFolder + "/" + relative, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

const char* const kFiles[] = {"applications/tool.desktop", "mime/globs2", "mime/subclasses", "mime/aliases",
                              "mimeapps.list"};

// The folder goes with the run.
void removeFolder() {
  for (const char* file : kFiles) unlink((gFolder + "/" + file).c_str());
  for (const char* sub : {"/mime", "/applications", ""}) rmdir((gFolder + sub).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  char pattern[] = "/tmp/qdrfuzz.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  gFolder = pattern;
  std::atexit(removeFolder);
  for (const char* sub : {"/mime", "/applications"}) mkdir((gFolder + sub).c_str(), 0700);
  for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
    setenv(name, gFolder.c_str(), 1);
  setenv("DISPLAY", ":0", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const char* file : kFiles) {
    size_t nul = input.find('\0');
    put(file, input.substr(0, nul));
    input = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
  }
  SHELLITEM item{"/nonexistent/" + std::string(input.substr(0, 64)), "/nonexistent", std::string(input.substr(0, 64))};
  std::string type = MimeTypeOfObject(item);
  for (const DesktopApp& app : ApplicationsForType(type.empty() ? "text/plain" : type))
    (void)ExecArguments(app, item.path);
  return 0;
}
