#include "core/ring.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <string>
#include <vector>

#include "core/logging.h"
#include "disk_support.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"

using namespace disk_test;
using model_test::ModelIsConsistent;

namespace {

class Ring : public DiskTest {
 protected:
  Ring() : letters_("A=" + a.path() + ";B=" + b.path() + ";D=" + d.path() + ";E=" + e.path() + ";F=" + f.path()) {}
  ~Ring() override {
    for (WCHAR c : std::u16string(u"ABDEFT")) volInjectFacts(c, nullptr);
  }
  // The letters of the ring from gpdiFirst, after checking that it is closed both ways.
  static std::string ringLetters() {
    std::string out;
    DISKINFO* pdi = gpdiFirst;
    for (WORD i = 0; pdi && i < gnDisks; ++i, pdi = pdi->pdiNext) {
      out += char(pdi->cDrive);
      if (gnDisks > 1) {
        EXPECT_EQ(pdi, pdi->pdiNext->pdiPrev);
        EXPECT_LT(pdi->cDrive, pdi == gpdiLast ? 0x7F : pdi->pdiNext->cDrive);
      } else {
        EXPECT_EQ(nullptr, pdi->pdiNext) << "a lone record's links are null";
      }
    }
    if (gnDisks > 1) {
      EXPECT_EQ(gpdiFirst, gpdiLast->pdiNext);
    }
    return out;
  }
  static DISKINFO* add(WCHAR letter) {
    DISKINFO* pdi = nullptr;
    EXPECT_EQ(0, AddVolume(letter, 1, &pdi, 1));
    return pdi;
  }

  testing_fs::TempTree a, b, d, e, f;

 private:
  testing_fs::DriveMap letters_;
};

TEST_F(Ring, VolumesKeepLetterOrder) {
  add(u'D');
  EXPECT_EQ("D", ringLetters());
  add(u'F');
  add(u'B');
  EXPECT_EQ("BDF", ringLetters());
  add(u'E');
  EXPECT_EQ("BDEF", ringLetters()) << "between its neighbours";
  add(u'A');
  EXPECT_EQ("ABDEF", ringLetters()) << "first";
  EXPECT_EQ(5, gnDisks);
  EXPECT_EQ(u'A', WCHAR(gView.pdi->cDrive)) << "the volume read last is current";
  EXPECT_EQ(FindVolumeByLetter(u'E')->cDrive, 'E');
  EXPECT_EQ(nullptr, FindVolumeByLetter(u'C'));
}

TEST_F(Ring, Releasing) {
  DISKINFO* vb = add(u'B');
  DISKINFO* vd = add(u'D');
  DISKINFO* ve = add(u'E');
  gView.pdi = vd;
  EXPECT_EQ(ve, ReleaseVolume(vd)) << "the next in letter order becomes current";
  EXPECT_EQ("BE", ringLetters());
  EXPECT_EQ(ve, ReleaseVolume(vb)) << "releasing another keeps the current one";
  EXPECT_EQ("E", ringLetters());
  EXPECT_EQ(nullptr, ReleaseVolume(ve));
  EXPECT_EQ(0, gnDisks);
  EXPECT_EQ(nullptr, gView.pdi);
  EXPECT_EQ(nullptr, gpdiFirst);
}

TEST_F(Ring, VolumeFactsAndMediumChanges) {
  VolumeFacts facts;
  facts.driveType = DRIVE_REMOVABLE;
  facts.fsName = u"vfat";
  facts.totalBytes = 1 << 20;
  facts.freeBytes = 1 << 18;
  struct Step {
    const char16_t* label;
    DWORD serial;
    int expected;
  } steps[] = {
      {u"ONE", 0, 1},  // a label where there was none
      {u"ONE", 0, 0},  {u"ONE", 7, 0},  // a previous serial of 0 never reports a change on its own
      {u"ONE", 8, 1},  {u"TWO", 8, 1},  {u"TWO", 8, 0},
  };
  DISKINFO* pdi = static_cast<DISKINFO*>(ModelCalloc(1, sizeof(DISKINFO)));
  pdi->cDrive = 'D';
  for (const Step& s : steps) {
    SCOPED_TRACE(wideToUtf8(s.label) + " " + std::to_string(s.serial));
    facts.label = s.label;
    facts.serial = s.serial;
    volInjectFacts(u'D', &facts);
    EXPECT_EQ(s.expected, ReadVolumeInfo(pdi));
  }
  EXPECT_STREQ("TWO", pdi->szLabel);
  EXPECT_STREQ("vfat", pdi->szFsName);
  EXPECT_EQ(DRIVE_REMOVABLE, pdi->bDriveType);
  EXPECT_EQ(QWORD(1 << 18), pdi->qwFree);
  EXPECT_EQ(pdi->qwCapacity - pdi->qwFree, pdi->qwUsed);
  facts.driveType = DRIVE_FIXED;
  facts.label = u"THREE";
  volInjectFacts(u'D', &facts);
  EXPECT_EQ(0, ReadVolumeInfo(pdi)) << "fixed disks are never reported as changed";
  std::free(pdi);
}

// The used space is what the file system holds, as df counts it: the blocks kept for the
// administrator are neither free to the user nor used.
TEST_F(Ring, UsedSpaceLeavesOutReservedBlocks) {
  DISKINFO* pdi = static_cast<DISKINFO*>(ModelCalloc(1, sizeof(DISKINFO)));
  pdi->cDrive = 'D';
  ASSERT_EQ(0, ReadVolumeInfo(pdi));
  struct statvfs vfs;
  ASSERT_EQ(0, statvfs(d.path().c_str(), &vfs));
  const double used = double(vfs.f_blocks - vfs.f_bfree) * double(vfs.f_frsize);
  const double capacity = double(vfs.f_blocks) * double(vfs.f_frsize);
  // Other programs may write meanwhile: a margin of half a percent of the disk.
  EXPECT_NEAR(used, double(pdi->qwUsed), capacity / 200);
  EXPECT_NEAR(double(vfs.f_bavail) * double(vfs.f_frsize), double(pdi->qwFree), capacity / 200);
  std::free(pdi);
}

// A letter that reaches a folder (not the root of a mount) is a substituted drive: its location
// is the drive path of that folder, with one separator between each part, also for a folder right
// below the root ("C:\usr", never "C:\\usr").
TEST_F(Ring, ASubstitutedLetterHasItsLocation) {
  std::string leaf = d.path().substr(d.path().find_last_of('/') + 1);
  std::string parent = d.path().substr(0, d.path().find_last_of('/'));
  const struct {
    const char* what;
    std::string root;
    std::u16string location;
  } cases[] = {
      {"a folder deep in the tree", d.path(), hostToDrivePath(parent) + u"\\" + utf8ToWide(leaf)},
      {"a folder right below the root", "/usr", u"C:\\usr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    struct stat here, above;
    ASSERT_EQ(0, stat(c.root.c_str(), &here));
    ASSERT_EQ(0, stat((c.root + "/..").c_str(), &above));
    if (here.st_dev != above.st_dev) continue;  // a mount point names its device instead
    testing_fs::DriveMap letter("S=" + c.root);
    DISKINFO* pdi = static_cast<DISKINFO*>(ModelCalloc(1, sizeof(DISKINFO)));
    pdi->cDrive = 'S';
    ASSERT_EQ(0, ReadVolumeInfo(pdi));
    EXPECT_EQ(c.location, std::u16string(pdi->szRemoteName));
    std::free(pdi);
  }
}

TEST_F(Ring, LoggingADriveLetter) {
  mkdir((d / "x").c_str(), 0755);
  EXPECT_EQ(1, LogDisk(u'q', 0, 0, 1)) << "an unmapped letter";
  EXPECT_EQ(0, LogDisk(u'd', 0, 0, 1));
  DISKINFO* vd = FindVolumeByLetter(u'D');
  ASSERT_TRUE(vd);
  EXPECT_EQ(vd, gView.pdi);
  EXPECT_TRUE(FindNodeByPath(u"D:\\x", nullptr, 1));
  EXPECT_EQ(std::u16string(u"D:\\"), vd->szSavedPathname[0]);
  EXPECT_TRUE(ModelIsConsistent(vd));
  mkdir((d / "y").c_str(), 0755);
  EXPECT_EQ(0, LogDisk(u'D', 0, 0, 1)) << "the current letter without relog";
  EXPECT_EQ(nullptr, FindNodeByPath(u"D:\\y", nullptr, 1)) << "nothing was read";
  EXPECT_EQ(0, LogDisk(u'D', 1, 0, 1));
  EXPECT_TRUE(FindNodeByPath(u"D:\\y", nullptr, 1)) << "relogged";

  EXPECT_EQ(0, LogDisk(u'E', 0, 0, 1));
  EXPECT_EQ("DE", ringLetters());
  // An aborted log of a new disk takes it out again and goes back to the previous disk.
  SetBusy(1);
  gPendingKeys[gnPendingKeys++] = 27;
  gfAbort = 1;
  EXPECT_EQ(3, LogDisk(u'F', 0, 0, 1));
  SetBusy(0);
  EXPECT_EQ("DE", ringLetters());
  EXPECT_EQ(u'E', WCHAR(gView.pdi->cDrive));
  ASSERT_TRUE(gView.psi);
  EXPECT_EQ(gView.pdi, gView.psi->pdi);

  // Switching back to a logged disk without reading it: the current directory goes with it.
  EXPECT_EQ(0, LogDisk(u'D', 0, 0, 1));
  EXPECT_EQ(vd, gView.pdi);
  ASSERT_TRUE(gView.psi);
  EXPECT_EQ(vd, gView.psi->pdi);
  EXPECT_EQ(std::u16string(u"D:\\"), gView.psi->pszFullName);

  EXPECT_EQ(0, LogDisk(u'B', 0, 1, 1));
  EXPECT_EQ("B", ringLetters()) << "the others released";
}

// In split screen the other pane follows the ring: a disk logged while it shows none (or the same
// letter) becomes its disk, and when its disk is released it shows the current one at its own
// saved place there, its window closed unless it is the global view.
TEST_F(Ring, TheOtherPaneOfASplitScreenFollowsLoggingAndReleasing) {
  mkdir((e / "kept").c_str(), 0755);
  const bool split = gUi.split;
  gUi.split = TRUE;
  gUi.pane = 0;
  for (WORD view : {WORD(VIEW_DIRECTORY), WORD(VIEW_GLOBAL)}) {
    gaPane[1].pdiShown = nullptr;
    gaPane[1].fWindowSuspended = 1;
    gaUiPane[1].taggedOnly = TRUE;
    gaUiPane[1].viewMode = view;
    ASSERT_EQ(0, LogDisk(u'D', 0, 0, 1));
    DISKINFO* vd = FindVolumeByLetter(u'D');
    EXPECT_EQ(vd, gaPane[1].pdiShown) << "a pane that showed no disk";
    EXPECT_EQ(0, gaPane[1].fWindowSuspended);
    EXPECT_FALSE(gaUiPane[1].taggedOnly);
    ASSERT_EQ(0, LogDisk(u'E', 0, 0, 1));
    DISKINFO* ve = FindVolumeByLetter(u'E');
    EXPECT_EQ(vd, gaPane[1].pdiShown) << "another letter leaves the pane on its disk";
    ASSERT_TRUE(FindNodeByPath(u"E:\\kept", nullptr, 1)) << "logged";
    wcscpy(ve->szSavedPathname[1], u"E:\\kept");
    gaPane[1].fWindowSuspended = 1;
    gaPane[1].bWindowAttr = BYTE(gAttrNormal ^ 0x0F);
    EXPECT_EQ(ve, ReleaseVolume(vd));
    EXPECT_EQ(ve, gaPane[1].pdiShown);
    ASSERT_TRUE(gaPane[1].psiShown);
    EXPECT_EQ(std::u16string(u"E:\\kept"), gaPane[1].psiShown->pszFullName);
    EXPECT_EQ(view == VIEW_GLOBAL ? 1 : 0, gaPane[1].fWindowSuspended) << "view " << view;
    EXPECT_EQ(view == VIEW_GLOBAL ? BYTE(gAttrNormal ^ 0x0F) : gAttrNormal, gaPane[1].bWindowAttr) << "view " << view;
    EXPECT_EQ(nullptr, ReleaseVolume(ve));
  }
  gaUiPane[1].viewMode = VIEW_DIRECTORY;
  gaUiPane[1].taggedOnly = FALSE;
  gaPane[1].pdiShown = nullptr;
  gaPane[1].psiShown = nullptr;
  gaPane[1].fWindowSuspended = 0;
  gaPane[1].bWindowAttr = 0;
  gUi.split = split;
}

}  // namespace
