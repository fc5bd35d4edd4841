// The viewer opened from a file window over real files keeps the screen its own: a file it writes
// (a hex save, marked text gathered into a file) updates the model and the list behind it, but
// nothing of the hidden windows (the statistics panel beside the list) is drawn over the view,
// whatever the screen's width; the window shows the new figures once the viewer closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/temptree.h"
#include "platform/console.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "core/neighbours.h"
#include "core/options.h"
#include "fs/pathsvc.h"
#include "viewer/external.h"
#include "viewer/state.h"
#include "views/filelayout.h"
#include "views/filewin_support.h"
#include "windows/fileloop.h"
#include "windows/filewindow.h"

namespace {

class ViewerScreen : public FileWindowTest {
 protected:
  void SetUp() override { FileWindowTest::SetUp(); }
  void open(SHORT cols) {
    saved_ = gConfig;
    gConfig.bEmptyWindowAccess = gConfig.bNoMatchWindowAccess = 0;
    gConfig.fSpellSearch = gConfig.fSpaceInvertsTag = 0;
    gKeyOptions.fEnterViews = 0;
    gConfig.bAutoRefresh = 0;  // the model follows a written file at once
    gConfig.bNoModeDetection = 1;
    histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
    histSetToggle(&HISTTOGGLES::bViewCharSet, 0);
    gViewDisplay.ruler = gViewDisplay.info = gViewDisplay.lineMode = 0;
    mkdir((disk / "Files").c_str(), 0755);
    testing_fs::writeFile(disk / "Files/a.txt", "alpha one\nalpha two\n");
    openFiles(cols, 30, FD_LONGNAME, false, {{u"a.txt", 20}});
    gaUiPane[0].viewMode = VIEW_DIRECTORY;
    gaUiPane[0].taggedOnly = gafDirEntries[0] = FALSE;
    gView.pdi = pdi;
    kbdOpenInput(1);
    FlushConsoleInputBuffer(ghConIn);
    gwModifierBar = 0;
    gnPendingKeys = 0;
    savedViewer_ = gpfnRunExternalViewer;
    gpfnRunExternalViewer = vwRunExternalViewer;  // v opens the built-in viewer
  }
  void TearDown() override {
    FlushConsoleInputBuffer(ghConIn);
    ghConIn = nullptr;
    gpfnRunExternalViewer = savedViewer_;
    gConfig = saved_;
    histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
    FileWindowTest::TearDown();
  }
  // Runs the window over the keys; each F12 among them keeps the screen in `screens`.
  void run(std::vector<KEYCODE> keys) {
    auto* const macroPrompt = gCommandHooks.macroPrompt;
    screens.clear();
    gCommandHooks.macroPrompt = [](int) {
      std::vector<std::u16string>& shown = screens.emplace_back();
      for (WORD r = 0; r < gnRows; ++r) {
        std::u16string text;
        for (WORD c = 0; c < gnCols; ++c) text += gScreen[size_t(r) * kGridCols + c].Char.UnicodeChar;
        shown.push_back(text);
      }
      return 0;
    };
    push(keys);
    KEYCODE r = FileWindowLoop(1);
    while (r == 1) r = FileWindowLoop(0);
    gCommandHooks.macroPrompt = macroPrompt;
  }

  static inline std::vector<std::vector<std::u16string>> screens;
  testing_fs::TempTree disk;
  testing_fs::DriveMap map{"T=" + disk.path()};
  CONFIGREC saved_{};
  int (*savedViewer_)(int, int, const WCHAR*, LONG, int) = nullptr;
};

TEST_F(ViewerScreen, AFileTheViewerWritesDrawsNothingOfTheWindowsBehindIt) {
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;  // in the viewer, after v
    const char* file;           // written by them
    LONG files;                 // the directory's files afterwards
  } commands[] = {
      {"a hex save", {u'h', u'e', u'4', u'1', KEY_ENTER, u'y'}, "Files/a.txt", 1},
      {"a gather in HEX mode",
       {u'h', u'g', KEY_ENTER, KEY_DOWN, KEY_ENTER, u'o', u'u', u't', u'.', u't', u'x', u't', KEY_ENTER},
       "Files/out.txt", 2},
  };
  for (SHORT cols : {100, 120}) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(cols) + " columns");
      open(cols);
      std::vector<KEYCODE> keys = {u'v'};
      keys.insert(keys.end(), c.keys.begin(), c.keys.end());
      keys.insert(keys.end(), {KEY_F12, KEY_ESC, KEY_F12, u';'});
      run(keys);
      EXPECT_TRUE(testing_fs::exists(disk / c.file));
      ASSERT_EQ(2u, screens.size());
      const std::vector<std::u16string>& view = screens[0];
      EXPECT_TRUE(view[0].starts_with(u" T:\\Files\\a.txt")) << wideToUtf8(view[0]);
      // The text rows hold the dump (80 columns) and blanks beyond it.
      for (WORD r = 2; r + 1 < gyCmd1; ++r)
        EXPECT_EQ(std::u16string(size_t(cols - 80), u' '), view[r].substr(80)) << "row " << r << ": " << wideToUtf8(view[r]);
      // Back in the window: its list and panel count the written file.
      const std::vector<std::u16string>& window = screens[1];
      const std::u16string figure = u"\u2502Files" + std::u16string(14, u' ') + char16_t(u'0' + c.files) + u"\u2502";
      EXPECT_TRUE(std::any_of(window.begin(), window.end(), [&](const std::u16string& r) { return r.find(figure) != r.npos; }));
      EXPECT_EQ(c.files != 0, testing_fs::exists(disk / "Files/a.txt"));
    EXPECT_EQ(c.files, dir->nFiles);
      TearDown();
      SetUp();
    }
  }
}

// A file that changed under the view (the editor started by e wrote it or deleted it, or F3
// read it again after another program did) is read again into the model when the view ends: the
// list shows its size, or no longer lists it.
TEST_F(ViewerScreen, AFileChangedDuringTheViewIsReadAgainAfterIt) {
  const std::string saved = gszEditor;
  const struct {
    const char* what;
    const char* editor;
    std::vector<KEYCODE> keys;  // in the viewer, after v; F12 appends to the file meanwhile
    LONG files;                 // the directory's files afterwards
    QWORD size;                 // the first file's size afterwards
  } cases[] = {
      {"an edit", "/bin/sh -c 'printf \"alpha three\\n\" >> \"$1\"' sh %1", {u'e'}, 1, 32},
      {"an edit that deletes the file", "/bin/rm %1", {u'e'}, 0, 0},
      {"a reload", "", {KEY_F12, KEY_F3}, 1, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open(100);
    gConfig.fShowEditPrompt = 0;
    ASSERT_NE(0u, CreateSessionTempDir());  // the editor runs from the run's folder
    std::snprintf(gszEditor, TOOL_COMMAND_CHARS, "%s", c.editor);
    static std::string appendTo;
    appendTo = disk / "Files/a.txt";
    auto* const macroPrompt = gCommandHooks.macroPrompt;
    gCommandHooks.macroPrompt = [](int) {
      testing_fs::writeFile(appendTo, "alpha one\nalpha two\nalpha three\n");
      return 0;
    };
    std::vector<KEYCODE> keys = {u'v'};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.insert(keys.end(), {KEY_ESC, u';'});
    push(keys);
    KEYCODE r = FileWindowLoop(1);
    while (r == 1) r = FileWindowLoop(0);
    gCommandHooks.macroPrompt = macroPrompt;
    EXPECT_EQ(c.files != 0, testing_fs::exists(disk / "Files/a.txt"));
    EXPECT_EQ(c.files, dir->nFiles);
    if (c.files) { EXPECT_EQ(c.size, dir->pFiles[0].qwSize); }
    std::snprintf(gszEditor, TOOL_COMMAND_CHARS, "%s", saved.c_str());
    RemoveSessionTempDir();
    TearDown();
    SetUp();
  }
}

}  // namespace
