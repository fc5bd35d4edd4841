// The system facts core reads through the platform: the commit figures of the information screen
// and the network connections the error box would reconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "common/temptree.h"
#include "core/neighbours.h"
#include "core/netmap.h"
#include "platform/sysinfo.h"
#include "platform/winerror.h"

namespace {

// A /proc/meminfo value in bytes.
ULONGLONG meminfo(const std::string& key) {
  std::ifstream f("/proc/meminfo");
  std::string name, unit;
  ULONGLONG value = 0;
  while (f >> name >> value >> unit)
    if (name == key + ":") return value * 1024;
  return 0;
}

// Committed_AS moves with every process on the machine, so a figure is judged against fresh
// reads taken just before and just after it, on a pass where those two reads agree within 2%;
// a busy machine gets a few passes to find a quiet moment.
template <typename Read>
bool matchesCommittedBetweenReads(Read read, double perPage) {
  for (int pass = 0; pass < 50; ++pass) {
    const double before = double(meminfo("Committed_AS")) / perPage;
    const double value = read();
    const double after = double(meminfo("Committed_AS")) / perPage;
    const double low = std::min(before, after), high = std::max(before, after);
    if (high - low > high / 50 + 1) continue;
    return value >= low - high / 50 - 1 && value <= high + high / 50 + 1;
  }
  ADD_FAILURE() << "the system's committed memory never held still between two reads";
  return false;
}

TEST(SystemFigures, CommitFiguresComeFromMeminfoAndThePeakOnlyGrows) {
  PERFORMANCE_INFORMATION info{};
  EXPECT_FALSE(GetPerformanceInfo(&info, sizeof info - 1));
  EXPECT_EQ(ERROR_BAD_LENGTH, GetLastError());
  ASSERT_TRUE(GetPerformanceInfo(&info, sizeof info));
  EXPECT_EQ(sizeof info, info.cb);
  ASSERT_GT(info.PageSize, 0u);
  EXPECT_EQ(meminfo("CommitLimit") / info.PageSize, info.CommitLimit);
  EXPECT_TRUE(matchesCommittedBetweenReads(
      [] {
        PERFORMANCE_INFORMATION now{};
        (void)GetPerformanceInfo(&now, sizeof now);
        return double(now.CommitTotal);
      },
      double(info.PageSize)));
  EXPECT_GE(info.CommitPeak, info.CommitTotal);
  PERFORMANCE_INFORMATION again{};
  ASSERT_TRUE(GetPerformanceInfo(&again, sizeof again));
  EXPECT_GE(again.CommitPeak, info.CommitPeak);

  // The information screen's units: 1,024,000 bytes.
  EXPECT_TRUE(matchesCommittedBetweenReads(
      [] {
        DWORD peak = 0;
        return double(GetMemoryFigures(&peak));
      },
      1024000.0));
  DWORD peak = 0;
  const DWORD total = GetMemoryFigures(&peak);
  EXPECT_GE(peak, total);
}

TEST(NetworkDrives, NothingIsRememberedSoNothingIsReconnectedOrCancelled) {
  testing_fs::TempTree tree;
  testing_fs::DriveMap map("T=" + tree.path());
  struct Case {
    const char16_t* drive;
    int interactive, probeOnly;
  };
  for (const Case& c : {Case{u"T:", 0, 1}, Case{u"T:", 1, 0}, Case{u"Q:", 0, 1}, Case{u"Q:", 1, 0}})
    EXPECT_EQ(0, ReconnectNetworkDrive(c.drive, c.interactive, c.probeOnly));
  // A letter the program did not map is left alone.
  gdwMappedDrives = 0;
  UnmapNetworkDrive(u'T');
  UnmapNetworkDrive(u'5');
  EXPECT_EQ(0u, gdwMappedDrives);
}

}  // namespace
