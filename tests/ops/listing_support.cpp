/*
 * Sets up volumes and file lists for the operation tests through the program's own calls, and
 * reads host folders directly for comparison. logDrive has to come first, since openDirList looks
 * its path up in the logged tree. listSlot then searches the list that openDirList left in gView.
 */
#include "ops/listing_support.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "platform/wstr.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filelist.h"

namespace ops_test {

DISKINFO* logDrive(WCHAR letter) {
  DISKINFO* pdi = nullptr;
  EXPECT_EQ(0, AddVolume(letter, 1, &pdi, 1));
  EXPECT_TRUE(LogVolume(0));
  return pdi;
}

void openDirList(const char16_t* path, bool dirs) {
  FreeFileList();
  gView.psi = FindNodeByPath(path, nullptr, 1);
  ASSERT_TRUE(gView.psi) << wideToUtf8(path);
  gaPane[0].fInFileWindow = 1;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  gafDirEntries[0] = dirs ? 1 : 0;
  RecountAllVolumes();
  BuildDirFileList(FALSE);
}

LONG listSlot(const char16_t* name) {
  for (LONG i = 0; i < gView.count; ++i) {
    WCHAR n[MAX_NAME_CHARS + 1];
    GetEntryDisplayName(n, gView.list->apEntries[i]);
    if (std::u16string(n) == name) return i;
  }
  ADD_FAILURE() << "no list entry " << wideToUtf8(name);
  return -1;
}

// A folder that cannot be opened gives an empty set, just like an empty folder, and raises no test
// failure.
std::set<std::string> hostNames(const std::string& folder) {
  std::set<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

}  // namespace ops_test
