// The fixture the operation tests on a real folder start from: a headless console, a fresh model,
// drive T: mapped to a temporary folder of the test's own (`tree`), logging by the whole disk,
// and no abort flag, error answer or quiet error left by an earlier test.
#pragma once

#include <optional>

#include "common/console_ui_support.h"
#include "common/temptree.h"

class OpsVolumeTest : public ConsoleUiTest {
 protected:
  void SetUp() override;
  // Gives T: back before the console goes.
  void TearDown() override;

  testing_fs::TempTree tree;
  std::optional<testing_fs::DriveMap> map_;
};
