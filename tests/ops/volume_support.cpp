#include "ops/volume_support.h"

#include "common/records_reset.h"
#include "core/logging.h"
#include "fs/qnt.h"
#include "ui/busy.h"
#include "ui/errors.h"

void OpsVolumeTest::SetUp() {
  ConsoleUiTest::SetUp();
  ResetViewsRecords();
  map_.emplace("T=" + tree.path());
  gwLogMethod = 2;
  gfAbort = 0;
  gnLastErrorAnswer = 0;
  gnErrorQuiet = 0;
}

void OpsVolumeTest::TearDown() {
  map_.reset();
  ConsoleUiTest::TearDown();
}
