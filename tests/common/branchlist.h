// The file window's branch list of a logged folder with every file in it tagged: where the tests
// of the tagged commands start from. Header only.
#pragma once

#include <gtest/gtest.h>

#include "core/model.h"
#include "core/tree.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/tagging.h"

namespace testing_fs {

// Shows the branch list of `folder` (a logged folder of the left pane's volume) in the left pane's
// file window and tags every entry; the list must hold `expected` entries.
inline void ListBranchAllTagged(const char16_t* folder, LONG expected) {
  gView.psi = FindNodeByPath(folder, nullptr, 1);
  ASSERT_TRUE(gView.psi);
  gaPane[0].fInFileWindow = 1;
  gaUiPane[0].viewMode = VIEW_BRANCH;
  BuildGlobalFileList(FALSE, 0, 0);
  ASSERT_EQ(expected, gView.count);
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
}

}  // namespace testing_fs
