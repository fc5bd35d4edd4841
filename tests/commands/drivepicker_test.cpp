// The drive-letter table and the drive picker's list over the test's own machine.
#include "commands/drivepicker.h"

#include <gtest/gtest.h>

#include "commands/logdisk.h"
#include "core/ring.h"
#include "drive_support.h"
#include "platform/wstr.h"
#include "ui/progress.h"
#include "ui/prompts.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using DrivePicker = DriveTest;

TEST_F(DrivePicker, TheTableHoldsEveryLetterWithItsKind) {
  // The checks below read the table as this call leaves it. The fixture mounts eight file systems
  // but only seven get letters: the tmpfs on /dev/shm has none.
  EXPECT_EQ('C', ListDriveLetters(0)) << "the process's current drive";
  EXPECT_EQ(std::string("CDEFGHI"), std::string(gacDriveLetters, gacDriveLetters + gnDriveLetters));
  EXPECT_EQ((std::vector<BYTE>{DRIVE_FIXED, DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_HOTPLUG, DRIVE_REMOTE, DRIVE_RAMDISK,
                               DRIVE_CDROM}),
            std::vector<BYTE>(gabDriveKinds, gabDriveKinds + gnDriveLetters));
  // A lower-case letter is answered with its upper-case form, and a letter outside the table with
  // 0.
  EXPECT_EQ('E', ListDriveLetters('e'));
  EXPECT_EQ(0, ListDriveLetters('Q'));
  EXPECT_EQ(1, IsDriveLetterListed('G'));
  EXPECT_EQ(0, IsDriveLetterListed('Q'));
  EXPECT_EQ(std::string("CDEFGHI"), std::string(gKnownDriveLetters, gKnownDriveLetters + gnKnownDriveLetters));
}

TEST_F(DrivePicker, ListsTheGroupsFromTheTopWithLabelsAndSpace) {
  // The volume added to the model is what puts D in brackets in the expected list.
  model_test::AddTestVolume('D');
  // The result is the width of the longest label: "server:/export" has 14 characters, against 6
  // for "SYSTEM".
  EXPECT_EQ(14, DrivePickerList()) << "the network name is the longest label";
  std::vector<std::u16string> expected = {
      u"Fixed|      Free / Total",
      u"  C : SYSTEM|( 40.0 GB/100.0 GB)",
      u" [D]: HOME|(  1.5 GB/  2.0 TB)",
      u"  H : |(  1.0 GB/  2.0 GB)",
      u"External",
      u"  F : BACKUP|(  3.0 TB/  4.0 TB)",
      u"Removable",
      u"  E : STICK|(700.0 MB/900.0 MB)",
      u"  I : |        unavailable",
      u"Network",
      u"  G : server:/export|( 10.0 GB/ 20.0 GB)",
      u"  * : All marked drives ([Insert] to mark)",
  };
  EXPECT_EQ(expected, pickerLines());
  // With 1000 as the divisor, C's 40 * 2^30 free bytes are 42,949,672,960, shown as 42.9 GB
  // instead of 40.0 GB.
  gdwKiloDivisor = 1000;
  WCHAR text[300];
  ListDriveLetters(0);
  EXPECT_EQ(6, FormatDrivePickerLine(0, text));
  EXPECT_EQ(std::u16string(u"SYSTEM|( 42.9 GB/107.4 GB)"), text) << "units of the kilobyte setting";
  // The index equal to the count is one past the last drive: the result is 0 and the text is
  // emptied, so nothing of C's line stays in the buffer.
  EXPECT_EQ(0, FormatDrivePickerLine(gnDriveLetters, text));
  EXPECT_EQ(std::u16string(), text);
}

TEST_F(DrivePicker, MarksAreKeptPerLetterAcrossRebuilds) {
  DrivePickerList();
  std::lock_guard lock(gcsHistory);
  // Column 0 holds the mark and column 2 the letter. Group headings pass through here too, but
  // none has a capital E or G in column 2.
  for (int i = 0; i < gHistDrives.n; ++i)
    if (gHistDrives.items[i][2] == u'E' || gHistDrives.items[i][2] == u'G') gHistDrives.items[i][0] = HIST_MARK_INS;
  DrivePickerList();
  std::u16string marks;
  // The colon in column 4 tells drive lines from headings, and the size test keeps that index in
  // range.
  for (const auto& line : pickerLines())
    if (line.size() > 4 && line[4] == u':' && line[0] == HIST_MARK_INS) marks += line[2];
  EXPECT_EQ(u"EG", marks);
}

TEST_F(DrivePicker, AHungNetworkDriveShowsUnavailableWithinTheDeadline) {
  // The probe's thread is detached and may wake after this test has ended: it owns its gate too.
  struct Gate {
    std::mutex lock;
    std::condition_variable released;
    bool hang = true;
  };
  auto gate = std::make_shared<Gate>();
  volInjectFacts(u'G', nullptr);  // G: answers from the mount itself, which hangs
  volInjectNetworkProbe([gate](const std::string&) {
    std::unique_lock guard(gate->lock);
    gate->released.wait(guard, [&] { return !gate->hang; });
  });
  volSetNetworkDeadline(100);
  auto start = std::chrono::steady_clock::now();
  DrivePickerList();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  auto lines = pickerLines();
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), u"  G : server:/export|        unavailable"));
  {
    // The flag changes under the mutex the probe waits with, so the change cannot fall between its
    // test of the flag and its sleep and be missed.
    std::lock_guard guard(gate->lock);
    gate->hang = false;
  }
  gate->released.notify_all();
  // DriveTest::TearDown itself resets the injected facts but neither the probe nor the deadline,
  // so both are put back here.
  volInjectNetworkProbe(nullptr);
  volSetNetworkDeadline(2000);
}

}  // namespace
