// Opening a part of a spanned ZIP on a removable drive: the last-volume question, on the test's
// own machine.
#include "commands/openarchive.h"

#include <gtest/gtest.h>

#include "archive/archiver.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/ring.h"
#include "drive_support.h"
#include "platform/pathmap.h"
#include "views/filelist.h"

namespace {

class SpannedZipOpen : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    int code = 0;
    gpArchiverFirst = LoadArchiverDefinitionsFrom(
        hostToDrivePath(std::string(QDR_SOURCE_DIR) + "/data/ARCHIVER.RO2").c_str(), &code);
    ASSERT_EQ(code, ARCDEF_LOADED);
  }
  void TearDown() override {
    FreeFileList();
    FreeArchiverList(gpArchiverFirst);
    gpArchiverFirst = nullptr;
    DriveTest::TearDown();
  }
};

// The question marks the drive for the refresh of its marked directories (the volume may be
// swapped while it waits); Esc opens nothing.
TEST_F(SpannedZipOpen, TheLastVolumeQuestionMarksTheDriveAndEscOpensNothing) {
  testing_fs::writeFile(usb + "/part.zip", std::string("PK\x07\x08PK\x03\x04", 8) + std::string(40, 'x'));
  ASSERT_EQ(0, LogDisk(u'E', 0, 0, 1));
  ASSERT_NE(nullptr, gView.pdi);
  (void)qReadDir(gView.pdi, gView.pdi->psiRoot);
  SetCurrentDir(gView.pdi->psiRoot);
  BuildDirFileList(FALSE);
  ASSERT_EQ(1, gView.count);
  ASSERT_EQ(0, gView.pdi->bChanged);
  EXPECT_EQ(0, whenShown([] { return int(OpenArchiveFile(0, 0, 0, 0)); }, 10, u"May be a multi-volume ZIP.", u"\x1b"));
  EXPECT_EQ(1, gView.pdi->bChanged);
}

}  // namespace
