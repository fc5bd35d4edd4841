/*
 * Reduces a host folder and a logged volume model to plain values, so that a test can take one
 * before and one after a command and compare the two with ==.
 */
#include "ops/picture_support.h"

#include <ftw.h>
#include <sys/stat.h>

#include "common/temptree.h"
#include "core/model.h"
#include "core/model_support.h"
#include "platform/wstr.h"

namespace ops_test {

std::map<std::string, std::string> hostPicture(const std::string& root) {
  // nftw takes a plain function pointer, so its lambda cannot capture; it reaches this call's map
  // through the static pointer, set anew here. Calls must therefore not overlap.
  static std::map<std::string, std::string>* out;
  std::map<std::string, std::string> picture;
  out = &picture;
  nftw(
      root.c_str(),
      [](const char* p, const struct stat* st, int, FTW*) {
        std::string facts = std::to_string(st->st_mode) + "/" + std::to_string(st->st_size) + "/" +
                            std::to_string(st->st_mtim.tv_sec) + "." + std::to_string(st->st_mtim.tv_nsec);
        if (S_ISREG(st->st_mode)) facts += "/" + testing_fs::readFile(p);
        (*out)[p] = facts;
        return 0;
      },
      16, FTW_PHYS);
  return picture;
}

std::string modelPicture(DISKINFO* pdi) {
  std::string s;
  for (SUBDIRINFO* n : model_test::AllNodes(pdi)) {
    s += wideToUtf8(n->pszFullName) + " r" + std::to_string(n->bFilesRead) + "\n";
    // The array ends at an entry with an empty short name; a null array counts as empty.
    for (FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f) {
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, f);
      s += "  " + wideToUtf8(name) + " " + std::to_string(f->qwSize) + " " + std::to_string(f->stWritten.dwDate) +
           ":" + std::to_string(f->stWritten.dwTime) + "\n";
    }
  }
  return s;
}

}  // namespace ops_test
