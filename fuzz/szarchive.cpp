// Mutated archives through the engine: opened, every item read, and all extracted into a fresh
// folder two levels below a folder of the input's own, the progress line drawn (on a headless
// console) for every figure the engine reports, whatever sizes the archive claims. Nothing may
// be written outside the target folder (the levels above it are watched too), no link may be
// made and no temporary name may stay.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/password.h"
#include "archive/szengine.h"
#include "archive/szextract.h"
#include "archive/szprogress.h"
#include "archive/szread.h"
#include "archive_file.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "ui/screen.h"

namespace {

std::string gRoot;  // the input's own folder, watched
std::string gOut;   // the extraction's folder, two levels below it
bool gStray;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
// A temporary name of the extraction: ".qdr", the process id and a count in hex around '-',
// ".tmp" (an item the archive itself names ".qdr..." is the archive's, not a leftover).
bool temporaryName(std::string_view leaf) {
  constexpr std::string_view prefix = ".qdr", ending = ".tmp";
  if (leaf.size() <= prefix.size() + ending.size() || !leaf.starts_with(prefix) || !leaf.ends_with(ending)) return false;
  const std::string_view middle = leaf.substr(prefix.size(), leaf.size() - prefix.size() - ending.size());
  return middle.find('-') != std::string_view::npos &&
         middle.find_first_not_of("0123456789abcdef-") == std::string_view::npos;
}

// Anything in the watched folder but the folders on the way down (folders, not links) and what
// lies below the target is a stray, as is a link or a temporary name anywhere.
int checkEntry(const char* path, const struct stat*, int type, struct FTW* at) {
  const std::string p = path;
  if ((p == gRoot || p == gRoot + "/a" || p == gOut) && type == FTW_D) return 0;
  if (p.compare(0, gOut.size() + 1, gOut + "/") != 0 || type == FTW_SL || temporaryName(p.c_str() + at->base))
    gStray = true;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  conHeadlessReset(100, 30);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  gnRows = 30;
  gnCols = 100;
  gyLast = gyMsg = 29;
  gyCmd2 = 28;
  gyCmd1 = 27;
  gxLast = 99;
  gfEngineProgressLockstep = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (szLoadEngine() != 0) return 0;
  fuzzing::InputFile input(data, size, ".arc");
  ARCOPENINFO info{};
  if (szOpenArchive(input.path(), &info) == 0) {
    ARCSCRATCH scratch{};
    for (DWORD i = 0; i < info.itemCount && i < 4096; ++i) {
      ARCITEM item;
      if (szReadItem(&item, &scratch, i) != 0) break;
      if (item.name.size() > ARC_NAME_LIMIT) std::abort();
    }
    szReaderClose(&info);
  }
  gRoot = "/tmp/qdrfuzz-" + std::to_string(getpid()) + ".out";
  gOut = gRoot + "/a/b";
  nftw(gRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);  // what an earlier process of this id left
  if (mkdir(gRoot.c_str(), 0700) != 0 || mkdir((gRoot + "/a").c_str(), 0700) != 0) std::abort();
  const std::u16string target = hostToDrivePath(gOut);
  const WCHAR* all[] = {u"*"};
  szExtractItems(input.path(), target.c_str(), 1, all, 1);
  gStray = false;
  nftw(gRoot.c_str(), checkEntry, 16, FTW_PHYS);
  nftw(gRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (gStray) std::abort();
  return 0;
}
