/*
 * Exercises mapped file views against real files in a temporary tree, which are opened through the
 * Windows-style file API. A view is read through a callback run under a guard, so a read of pages
 * lost to truncation comes back as an error code. The other cases cover a refused mapping and a
 * fault with no guard around it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/fileapi.h"
#include "platform/fileview.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "tests/common/temptree.h"

namespace {

struct Open {
  HANDLE h;
  explicit Open(const std::string& host) {
    std::u16string path = hostToDrivePath(host);
    h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~Open() { (void)CloseHandle(h); }
};

// Carries the callback's input and result through the single void pointer, since a captureless
// lambda can't hold them itself.
struct Sum {
  const BYTE* view;
  size_t length;
  unsigned total;
};

TEST(FileView, MapsReadOnlyAndGuardsAgainstAFileCutShort) {
  testing_fs::TempTree tree;
  std::string host = tree.path() + "/data.bin";
  std::string content(256 * 1024, 'v');
  testing_fs::writeFile(host, content);
  Open file(host);
  ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
  const BYTE* view = nullptr;
  ASSERT_EQ(MapFileView(file.h, content.size(), &view), 0u);
  Sum sum{view, content.size(), 0};
  auto add = [](void* context) {
    Sum& s = *static_cast<Sum*>(context);
    // One read per 4096 bytes touches the whole mapping without summing every byte.
    for (size_t i = 0; i < s.length; i += 4096) s.total += s.view[i];
  };
  EXPECT_EQ(RunGuardedFileView(add, &sum), 0u);
  // 256 * 1024 / 4096 gives 64 reads, each adding one 'v'.
  EXPECT_EQ(sum.total, 64u * 'v');
  // Another program cuts the file: its pages vanish, and reading them is an error, not a crash.
  ASSERT_EQ(truncate(host.c_str(), 0), 0);
  EXPECT_EQ(RunGuardedFileView(add, &sum), ERROR_FILE_INVALID);
  // The guard stays in force for the next section.
  EXPECT_EQ(RunGuardedFileView(add, &sum), ERROR_FILE_INVALID);
  UnmapFileView(view);
}

TEST(FileView, AnInjectedLimitRefusesLargerViews) {
  testing_fs::TempTree tree;
  std::string host = tree.path() + "/data.bin";
  testing_fs::writeFile(host, std::string(100000, 'x'));
  Open file(host);
  const BYTE* view = nullptr;
  // The limit is inclusive: 100000 bytes is refused and leaves view null, while exactly 50000
  // succeeds.
  fileViewInjectMapLimit(50000);
  EXPECT_EQ(MapFileView(file.h, 100000, &view), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(MapFileView(file.h, 50000, &view), 0u);
  // The limit outlives this call, so it is set back to 0 before later tests map files.
  fileViewInjectMapLimit(0);
  UnmapFileView(view);
}

TEST(FileViewDeathTest, AFaultOutsideAGuardStillEndsTheProgram) {
  EXPECT_DEATH(
      {
        testing_fs::TempTree tree;
        std::string host = tree.path() + "/data.bin";
        testing_fs::writeFile(host, std::string(8192, 'x'));
        Open file(host);
        const BYTE* view = nullptr;
        if (MapFileView(file.h, 8192, &view)) abort();
        if (truncate(host.c_str(), 0)) abort();
        volatile BYTE b = view[4096];
        (void)b;
      },
      "");
}

}  // namespace
