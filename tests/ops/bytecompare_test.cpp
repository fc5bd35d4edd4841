// Comparing two files byte for byte: equal and different files on disk, a difference in the last
// block only, paths that cannot be opened, and pipes refused without blocking in the open; with
// sizes asked of the files and with the size a list gives them, also when that is out of date.
#include "ops/bytecompare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "ops/opsupport.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace {

class ByteCompare : public ConsoleUiTest {
 protected:
  testing_fs::TempTree tree;
  testing_fs::DriveMap map{"T=" + tree.path()};
};

TEST_F(ByteCompare, ContentsSizesAndUnopenedPaths) {
  // Larger than one read block, so that a difference near the end is found in a later block.
  std::string big(200000, 'q');
  std::string bigChanged = big;
  bigChanged[199990] = 'r';
  testing_fs::writeFile(tree / "big1", big);
  testing_fs::writeFile(tree / "big2", big);
  testing_fs::writeFile(tree / "big3", bigChanged);
  testing_fs::writeFile(tree / "short", big.substr(0, 1000));
  testing_fs::writeFile(tree / "short2", big.substr(0, 1000));
  testing_fs::writeFile(tree / "tail1", big.substr(0, 1000) + "ab");
  testing_fs::writeFile(tree / "tail2", big.substr(0, 1000) + "ac");
  testing_fs::writeFile(tree / "empty1", "");
  testing_fs::writeFile(tree / "empty2", "");
  ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0644), 0);
  struct Case {
    const char16_t* first;
    const char16_t* second;
    LONGLONG listedSize;  // -1: the sizes are asked of the files
    int result;
    DWORD error;  // the last error when a path was not opened
  } cases[] = {
      {u"T:\\big1", u"T:\\big2", -1, COMPARE_EQUAL, 0},
      {u"T:\\empty1", u"T:\\empty2", -1, COMPARE_EQUAL, 0},
      {u"T:\\big1", u"T:\\big3", -1, COMPARE_DIFFERENT, 0},
      {u"T:\\big1", u"T:\\short", -1, COMPARE_DIFFERENT, 0},
      {u"T:\\missing", u"T:\\big1", -1, COMPARE_FIRST_UNOPENED, ERROR_FILE_NOT_FOUND},
      {u"T:\\big1", u"T:\\missing", -1, COMPARE_SECOND_UNOPENED, ERROR_FILE_NOT_FOUND},
      {u"T:\\pipe", u"T:\\big1", -1, COMPARE_FIRST_UNOPENED, ERROR_NOT_SUPPORTED},
      {u"T:\\big1", u"T:\\pipe", -1, COMPARE_SECOND_UNOPENED, ERROR_NOT_SUPPORTED},
      {u"T:\\big1", u"T:\\big2", 200000, COMPARE_EQUAL, 0},
      {u"T:\\big1", u"T:\\big3", 200000, COMPARE_DIFFERENT, 0},
      {u"T:\\short", u"T:\\short2", 1000, COMPARE_EQUAL, 0},
      {u"T:\\empty1", u"T:\\empty2", 0, COMPARE_EQUAL, 0},
      // Listed sizes out of date: the files are read to their ends.
      {u"T:\\tail1", u"T:\\tail2", 1000, COMPARE_DIFFERENT, 0},
      {u"T:\\short", u"T:\\tail1", 1000, COMPARE_DIFFERENT, 0},
      {u"T:\\big2", u"T:\\big1", 1000, COMPARE_EQUAL, 0},
      {u"T:\\pipe", u"T:\\short", 1000, COMPARE_FIRST_UNOPENED, ERROR_NOT_SUPPORTED},
  };
  OpsProgressBytes progress;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first, c.first + std::char_traits<char16_t>::length(c.first)) + " " +
                 std::string(c.second, c.second + std::char_traits<char16_t>::length(c.second)) + " " +
                 std::to_string(c.listedSize));
    SetLastError(0);
    EXPECT_EQ(CompareFileBytes(c.first, c.second, progress, c.listedSize), c.result);
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

// While a progress line runs a compare counts the first file's bytes on it, all of them also when
// the files differ in their first block.
TEST_F(ByteCompare, TheProgressLineCountsTheFirstFilesBytes) {
  const std::string bytes(100000, 'a');
  testing_fs::writeFile(tree / "a1", bytes);
  testing_fs::writeFile(tree / "a2", bytes);
  testing_fs::writeFile(tree / "d", "b" + bytes.substr(1));
  OpsProgressBytes progress;
  ShowProgress(ProgressMode::Start, 400000);
  EXPECT_EQ(COMPARE_EQUAL, CompareFileBytes(u"T:\\a1", u"T:\\a2", progress));
  EXPECT_NE(std::u16string::npos, rowText(gyMsg).find(u" 25%")) << wideToUtf8(rowText(gyMsg));
  EXPECT_EQ(COMPARE_DIFFERENT, CompareFileBytes(u"T:\\a1", u"T:\\d", progress));
  EXPECT_NE(std::u16string::npos, rowText(gyMsg).find(u" 50%")) << wideToUtf8(rowText(gyMsg));
  ShowProgress(ProgressMode::End, 0);
}

}  // namespace
