// The fixture the operation tests on a real folder start from: a headless console, a fresh model,
// drive T: mapped to a temporary folder of the test's own (`tree`), logging by the whole disk,
// and no abort flag, error answer or quiet error left by an earlier test.
#pragma once

#include <optional>
#include <string>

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

// Sets or clears the immutable flag of a host file or folder, which not even root deletes, moves,
// writes into or stamps: false where the disk has no such flag.
bool setImmutable(const std::string& path, bool on);
