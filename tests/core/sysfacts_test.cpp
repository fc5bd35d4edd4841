// The system facts core reads through the platform: the commit figures of the information screen
// and the network connections the error box would reconnect.
#include <gtest/gtest.h>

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

TEST(SystemFigures, CommitFiguresComeFromMeminfoAndThePeakOnlyGrows) {
  PERFORMANCE_INFORMATION info{};
  EXPECT_FALSE(GetPerformanceInfo(&info, sizeof info - 1));
  EXPECT_EQ(ERROR_BAD_LENGTH, GetLastError());
  ASSERT_TRUE(GetPerformanceInfo(&info, sizeof info));
  EXPECT_EQ(sizeof info, info.cb);
  ASSERT_GT(info.PageSize, 0u);
  EXPECT_EQ(meminfo("CommitLimit") / info.PageSize, info.CommitLimit);
  // Committed_AS moves with every process: within 10% of a fresh read.
  const double committed = double(meminfo("Committed_AS") / info.PageSize);
  EXPECT_NEAR(committed, double(info.CommitTotal), committed / 10 + 1);
  EXPECT_GE(info.CommitPeak, info.CommitTotal);
  PERFORMANCE_INFORMATION again{};
  ASSERT_TRUE(GetPerformanceInfo(&again, sizeof again));
  EXPECT_GE(again.CommitPeak, info.CommitPeak);

  // The information screen's units: 1,024,000 bytes.
  DWORD peak = 0;
  const DWORD total = GetMemoryFigures(&peak);
  EXPECT_NEAR(double(total), committed * double(info.PageSize) / 1024000, committed * double(info.PageSize) / 1024000 / 10 + 1);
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
