// What the option editor saves, the file window shows: a configuration begun without QDR.INI, one
// option changed as its page's key changes it and saved by the editor's writer, then read by the
// program at start-up; the file window at 120 columns shows the names as it did without the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg/options.h"
#include "cfg/pages.h"
#include "common/temptree.h"
#include "core/options.h"
#include "filewin_support.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/formats.h"
#include "settings/options.h"
#include "ui/services.h"
#include "views/filedraw.h"
#include "views/filelayout.h"

namespace {

class SavedOptions : public FileWindowTest {
 protected:
  void SetUp() override {
    FileWindowTest::SetUp();
    saved_ = gConfig;
  }
  void TearDown() override {
    gConfig = saved_;
    gScreenOptions.wDateExtra = 0;
    gfFourDigitYear = 0;
    FileWindowTest::TearDown();
  }
  CONFIGREC saved_{};
};

const CfgItem& itemOnPage(int page, char letter) {
  const CfgPage& p = cfgPage(page);
  for (int i = 0; i < p.itemCount; ++i)
    if (p.items[i].letter == letter) return p.items[i];
  ADD_FAILURE() << "no item " << letter << " on page " << page;
  return p.items[0];
}

TEST_F(SavedOptions, AnOptionSavedWithoutAFileBeforeKeepsTheNamesWhole) {
  const std::vector<model_test::FileSpec> files = {
      {u"changelog.Debian.gz", 1}, {u"inputrc.arch_dbg", 2}, {u"README.Debian", 3}, {u"copyright", 4}};
  struct Case {
    const char* what;
    int page;
    char letter;  // the key pressed once on the page
  };
  const Case cases[] = {
      {"the date format", 1, 'K'},
      {"the time format", 1, 'L'},
      {"the numeric format", 1, 'J'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_fs::TempTree folder;
    CfgState state;
    cfgApplyIniBytes({}, false, state);
    ASSERT_TRUE(cfgStepItem(itemOnPage(c.page, c.letter), state.edit.rec));
    const std::u16string path = hostToDrivePath(folder / "QDR.INI");
    ASSERT_EQ(0u, WriteIniFile(path.c_str(), cfgRecordToSave(state.edit), state.edit.strings));

    openFiles(120, 40, FD_LONGNAME, false, files);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(ReadSettingsFile(path.c_str(), &bytes, INI_MAX_BYTES));
    SettingsProblems problems;
    ApplyIniBytes(bytes, true, 1, u"QDR.INI", &problems);
    EXPECT_TRUE(problems.empty());
    LayoutFileWindow(-1);
    DrawFileList(0, 0, -1);
    const std::u16string window = screenText(2, WORD(gnRows - 5), gnCols);
    for (const model_test::FileSpec& f : files)
      EXPECT_NE(std::u16string::npos, window.find(f.name)) << wideToUtf8(f.name) << " is cut:\n" << wideToUtf8(window);
  }
}

}  // namespace
