// The saved-volumes dialog and loading at start-up, on real files in a fresh folder mapped to T:
// (the history file's folder) and another one mapped to U: (a current directory elsewhere).
#include "commands/qlogdialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "commands/qlogfile.h"
#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/histfile.h"
#include "core/model_support.h"
#include "core/options.h"
#include "core/ring.h"
#include "fs/qio.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "fs/pathsvc.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/history.h"

namespace {

using model_test::AddTestDir;
using model_test::AddTestVolume;

class QlogDialogTest : public ConsoleUiTest {
 protected:
  QlogDialogTest() : map_("T=" + home.path() + ";U=" + elsewhere.path()) {}
  void SetUp() override {
    ConsoleUiTest::SetUp();
    model_test::ResetModel();
    histTogglesFromText("", 0);
    wcscpy(gszHistFile, u"T:\\QDR.HST");
    gszQlogFile[0] = 0;
    ASSERT_NE(0u, GetCurrentDirectoryW(DWORD(std::size(startDir_)), startDir_));
  }
  void TearDown() override {
    // A test may move the current directory: the tests after it find it where it was.
    (void)SetCurrentDirectoryW(startDir_);
    model_test::ResetModel();
    gszHistFile[0] = 0;
    gszQlogFile[0] = 0;
    ConsoleUiTest::TearDown();
  }
  static void buildModel() {
    DISKINFO* c = AddTestVolume('C');
    AddTestDir(AddTestDir(c->psiRoot, u"work"), u"inner");
    for (int p = 0; p < 2; ++p) wcscpy(c->szSavedPathname[p], u"C:\\");
    wcscpy(gaPane[0].szPath, u"C:\\work");
  }
  static std::string read(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static bool exists(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0;
  }

  testing_fs::TempTree home, elsewhere;
  WCHAR startDir_[PATH_BUFFER_CHARS] = {};

 private:
  testing_fs::DriveMap map_;
};

TEST_F(QlogDialogTest, DefaultFileLivesBesideTheHistoryFile) {
  WCHAR path[PATH_BUFFER_CHARS];
  QlogDefaultPath(path);
  EXPECT_EQ(std::u16string(u"T:\\TEMP.QLOG"), std::u16string(path));
}

TEST_F(QlogDialogTest, SaveAndLoadTheDefaultFileWhichIsThenDeleted) {
  buildModel();
  WCHAR path[PATH_BUFFER_CHARS];
  QlogDefaultPath(path);
  ASSERT_EQ(0u, SaveQlogFile(path, 0));
  ASSERT_TRUE(exists(home / "TEMP.QLOG"));
  model_test::ResetModel();
  LONG first = -1;
  WORD bar = 99;
  kbdPushKey(u'x');  // a key pushed for the model that was replaced
  ASSERT_EQ(1, LoadQlogFile(&first, &bar, 1));
  EXPECT_EQ(0, gnPendingKeys) << "the loaded model drops the keys pushed before it";
  EXPECT_EQ(1, gnDisks);
  EXPECT_TRUE(FindVolumeByLetter(u'C'));
  EXPECT_EQ(0, first);
  EXPECT_FALSE(exists(home / "TEMP.QLOG"));
}

TEST_F(QlogDialogTest, TempFileInTheCurrentDirectoryIsNeverTaken) {
  buildModel();
  ASSERT_EQ(0u, SaveQlogFile(u"U:\\TEMP.QLOG", 0));
  ASSERT_TRUE(qioSetCurrentDirectoryW(u"U:\\"));
  model_test::ResetModel();
  EXPECT_EQ(0, LoadQlogFile(nullptr, nullptr, 1));
  EXPECT_EQ(0, gnDisks);
  EXPECT_TRUE(exists(elsewhere / "TEMP.QLOG"));  // an unrelated file stays
}

TEST_F(QlogDialogTest, NamedFileIsLoadedAndKept) {
  buildModel();
  ASSERT_EQ(0u, SaveQlogFile(u"U:\\mine.qlog", 0));
  model_test::ResetModel();
  wcscpy(gszQlogFile, u"U:\\mine.qlog");
  EXPECT_EQ(1, LoadQlogFile(nullptr, nullptr, 1));
  EXPECT_EQ(0, gszQlogFile[0]);
  EXPECT_TRUE(exists(elsewhere / "mine.qlog"));
}

TEST_F(QlogDialogTest, InvalidFileIsRefusedWithItsMessageAndStays) {
  testing_fs::writeFile(home / "TEMP.QLOG", std::string(2000, 'x'));
  DISKINFO* e = AddTestVolume('E');
  (void)e;
  EXPECT_EQ(0, answering([] { return LoadQlogFile(nullptr, nullptr, 1); }, {{u"Invalid volumes file - cannot load", u" "}}));
  EXPECT_EQ(1, gnDisks);
  EXPECT_TRUE(exists(home / "TEMP.QLOG"));
}

TEST_F(QlogDialogTest, MissingFileWithADiskLoggedSaysSo) {
  AddTestVolume('E');
  EXPECT_EQ(0, answering([] { return LoadQlogFile(nullptr, nullptr, 1); }, {{u"Cannot load volumes file", u" "}}));
}

// A file the user named (/QV, or typed at Load) that cannot be read says why, even before any
// disk is logged.
TEST_F(QlogDialogTest, NamedFileThatCannotBeReadSaysWhy) {
  wcscpy(gszQlogFile, u"U:\\Missing.qlog");
  EXPECT_EQ(0, answering([] { return LoadQlogFile(nullptr, nullptr, 1); }, {{u"[02] File Not Found", u"\r"}}));
}

// A path typed as this system writes it: saved there and loaded back from there (the dialog once
// dropped every resolved name and asked to make a folder of it).
TEST_F(QlogDialogTest, AHostPathTypedSavesAndLoads) {
  buildModel();
  gConfig.fHighlightDefault = 1;
  gnPendingKeys = 0;
  const std::u16string host = utf8ToWide(elsewhere / "Host.qlog");
  EXPECT_EQ('R', answering([] { return QlogVolumesDialog(nullptr, nullptr, 0); }, {{u"QLOG VOLUMES:", u"r" + host + u"\r"}}));
  ASSERT_TRUE(exists(elsewhere / "Host.qlog"));
  model_test::ResetModel();
  AddTestVolume('E');
  gConfig.fHighlightDefault = 1;
  EXPECT_EQ('L', answering([] { return QlogVolumesDialog(nullptr, nullptr, 0); }, {{u"QLOG VOLUMES:", u"l" + host + u"\r"}}));
  EXPECT_TRUE(FindVolumeByLetter(u'C'));
  EXPECT_TRUE(exists(elsewhere / "Host.qlog"));
}

TEST_F(QlogDialogTest, FailedSaveLeavesTheOldFileAsItWas) {
  buildModel();
  testing_fs::writeFile(home / "old.qlog", "old bytes");
  chmod((home / "old.qlog").c_str(), 0444);  // a read-only file refuses to be replaced
  EXPECT_NE(0u, SaveQlogFile(u"T:\\old.qlog", 0));
  EXPECT_EQ("old bytes", read(home / "old.qlog"));
  chmod((home / "old.qlog").c_str(), 0644);
}

// Esc while saving asks whether to go on: Esc stops and leaves the old file as it was; any other
// key goes on and the whole file is written.
TEST_F(QlogDialogTest, EscWhileSavingAsksWhetherToGoOn) {
  const struct {
    const char* what;
    const char16_t* answer;
    DWORD error;
  } cases[] = {
      {"Esc stops", u"\x1b", ERROR_CANCELLED},
      {"another key goes on", u" ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::ResetModel();
    buildModel();
    testing_fs::writeFile(home / "snap.qlog", "old bytes");
    const int error = answering(
        [] {
          SetBusy(1);
          gfAbort = 1;  // Esc pressed while busy
          const int r = int(SaveQlogFile(u"T:\\snap.qlog", 0));
          SetBusy(0);
          return r;
        },
        {{u"QLOG saving interrupted!  Continue?", c.answer}});
    gfAbort = 0;
    EXPECT_EQ(int(c.error), error);
    EXPECT_EQ(c.error != 0, read(home / "snap.qlog") == "old bytes");
    if (!c.error) {
      model_test::ResetModel();
      wcscpy(gszQlogFile, u"T:\\snap.qlog");
      EXPECT_EQ(1, LoadQlogFile(nullptr, nullptr, 1)) << "the whole file was written";
    }
  }
}

// Esc while loading asks whether to go on: Esc stops and takes nothing of the file (what was
// logged stays); any other key goes on and the file is loaded.
TEST_F(QlogDialogTest, EscWhileLoadingAsksWhetherToGoOn) {
  buildModel();
  ASSERT_EQ(0u, SaveQlogFile(u"T:\\snap.qlog", 0));
  const struct {
    const char* what;
    const char16_t* answer;
    int result;
    WCHAR logged;  // the volume logged afterwards
  } cases[] = {
      {"Esc stops", u"\x1b", 0, u'D'},
      {"another key goes on", u" ", 1, u'C'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model_test::ResetModel();
    AddTestVolume('D');
    const int result = answering(
        [] {
          SetBusy(1);
          gfAbort = 1;  // Esc pressed while busy
          wcscpy(gszQlogFile, u"T:\\snap.qlog");
          const int r = LoadQlogFile(nullptr, nullptr, 1);
          SetBusy(0);
          return r;
        },
        {{u"QLOG loading interrupted!  Continue?", c.answer}});
    gfAbort = 0;
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(1, gnDisks);
    EXPECT_NE(nullptr, FindVolumeByLetter(c.logged));
  }
}

TEST_F(QlogDialogTest, AltQSavesToTheNameShownWithoutAskingAndQuits) {
  buildModel();
  gnPendingKeys = 0;
  kbdPushKey(keyAlt('Q'));
  EXPECT_EQ('Q', QlogVolumesDialog(nullptr, nullptr, 0));
  EXPECT_TRUE(exists(home / "TEMP.QLOG"));
}

TEST_F(QlogDialogTest, AltLLoadsTheNameShownAndReplacesWhatWasLogged) {
  buildModel();
  WCHAR path[PATH_BUFFER_CHARS];
  QlogDefaultPath(path);
  ASSERT_EQ(0u, SaveQlogFile(path, 0));
  model_test::ResetModel();
  AddTestVolume('E');
  gnPendingKeys = 0;
  kbdPushKey(keyAlt('L'));
  EXPECT_EQ('L', QlogVolumesDialog(nullptr, nullptr, 0));
  EXPECT_TRUE(FindVolumeByLetter(u'C'));
  EXPECT_FALSE(FindVolumeByLetter(u'E'));
  EXPECT_TRUE(exists(home / "TEMP.QLOG"));  // a file loaded from the dialog is named, and stays
}

// R, a name typed over the one shown and Enter: the file is written under the typed name (a long
// one too: the field has 255 cells whatever the length of the name shown). The keys are typed
// once the menu waits; should the dialog wait for more (a name that never reached the field),
// it is shown in the failure and ended with Esc, so the test never hangs.
// A typed name that differs from the name shown only in case is another file here: an existing
// one is replaced only when the target-exists question says so.
TEST_F(QlogDialogTest, ANameDifferingOnlyInCaseIsAnotherFileAndIsAskedAbout) {
  buildModel();
  testing_fs::writeFile(home / "temp.qlog", "someone else's bytes");
  gConfig.fHighlightDefault = 1;  // the name shown is highlighted: typing replaces it
  gnPendingKeys = 0;
  EXPECT_EQ(0, answering([] { return QlogVolumesDialog(nullptr, nullptr, 0); },
                         {{u"QLOG VOLUMES:", u"rT:\\temp.qlog\r"}, {u"File exists, replace?", u"n"}}));
  EXPECT_EQ("someone else's bytes", read(home / "temp.qlog"));
  EXPECT_FALSE(exists(home / "TEMP.QLOG"));
}

TEST_F(QlogDialogTest, TypedNameIsWhereTheSnapshotGoes) {
  const std::string longName = std::string(200, 'n') + ".qlog";
  for (const std::string& name : {std::string("typed.qlog"), longName}) {
    SCOPED_TRACE(name.size());
    model_test::ResetModel();
    buildModel();
    gConfig.fHighlightDefault = 1;  // the name shown is highlighted: typing replaces it
    gnPendingKeys = 0;
    const std::u16string keys = u"rU:\\" + std::u16string(name.begin(), name.end()) + u"\r";
    EXPECT_EQ('R', answering([] { return QlogVolumesDialog(nullptr, nullptr, 0); }, {{u"QLOG VOLUMES:", keys}}));
    EXPECT_TRUE(exists(elsewhere / name));
    EXPECT_FALSE(exists(home / "TEMP.QLOG"));
  }
}

}  // namespace
