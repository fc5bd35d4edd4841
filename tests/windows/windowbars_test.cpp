// The command key bars of the tree, file, archive-file and Autoview windows, kept whole: for every
// modifier, at 80 and 132 columns and in each state that changes a bar, the three rows' characters,
// their colours and the key under every cell, compared with the golden text of the window.
#include <gtest/gtest.h>

#include <string>

#include "common/golden_support.h"
#include "common/records_reset.h"
#include "settings/colors.h"
#include "ui/hooks.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/views_support.h"
#include "windows/fileloop.h"
#include "windows/treekeys.h"
#include "windows/windowhooks.h"

// The console window of the program's terminal: a terminal without one has no video keys.
extern HWND ghConWnd;

namespace {

// One state that changes what a bar shows; `set` puts it in place after the defaults.
struct Variant {
  const char* name;
  void (*set)();
};

HWND gConsoleWindow = nullptr;
WORD gVolumes = 1;
int gArcCanDelete = 1;
int gArcHasPaths = 0;
bool gLinkEntry = false;

const Variant kVariants[] = {
    {"files", [] {}},
    {"directory entries", [] { gafDirEntries[0] = TRUE; }},
    {"split", [] { gUi.split = TRUE; }},
    {"one volume, reassigned selector", [] { gKeyOptions.fReassignSelector = 1; }},
    {"two volumes", [] { gVolumes = 2; }},
    {"two volumes, reassigned selector", [] { gVolumes = 2, gKeyOptions.fReassignSelector = 1; }},
    {"two volumes, legacy keys", [] { gVolumes = 2, gKeyOptions.fLegacyKeys = 1; }},
    {"branch view", [] { gaUiPane[0].viewMode = 3; }},
    {"global view", [] { gaUiPane[0].viewMode = 5; }},
    {"tagged only", [] { gaUiPane[0].taggedOnly = TRUE; }},
    {"window with more", [] { gabPaneLayout[0] = 1; }},
    {"Enter views", [] { gKeyOptions.fEnterViews = 1; }},
    {"no maximise", [] { gKeyOptions.fNoMaximise = 1; }},
    {"terminal without a window", [] { gfTerminal = 1, ghConWnd = nullptr; }},
    {"terminal without a window, no maximise", [] { gfTerminal = 1, ghConWnd = nullptr, gKeyOptions.fNoMaximise = 1; }},
    {"cursor on a shortcut", [] { gLinkEntry = true; }},
    {"archive cannot delete", [] { gArcCanDelete = 0; }},
    {"archive with paths", [] { gArcHasPaths = 1; }},
};

class WindowBars : public ViewTest {
 protected:
  void SetUp() override {
    ResetCommandsRecords();
    openView(80, 25);
    InstallWindowHooks();
    gConsoleWindow = ghConWnd;
    saved_ = {gVolumeRingHooks, gViewHooks, gArchiveHooks, gArchiverHooks};
  }
  void TearDown() override {
    gVolumeRingHooks = saved_.ring;
    gViewHooks = saved_.view;
    gArchiveHooks = saved_.archive;
    gArchiverHooks = saved_.archiver;
    resetState();
    ViewTest::TearDown();
  }

  static void resetState() {
    gVolumes = 1;
    gArcCanDelete = 1;
    gArcHasPaths = 0;
    gLinkEntry = false;
    gKeyOptions = {};
    gafDirEntries[0] = gafDirEntries[1] = FALSE;
    gabPaneLayout[0] = gabPaneLayout[1] = 0;
    gaUiPane[0].viewMode = gaUiPane[1].viewMode = 1;
    gaUiPane[0].taggedOnly = gaUiPane[1].taggedOnly = FALSE;
    gUi.split = FALSE;
    gUi.pane = 0;
    gfTerminal = 0;
    ghConWnd = gConsoleWindow;
  }

  // The facts the bars ask for, answered from the variant's settings.
  static void installFacts() {
    gVolumeRingHooks.loggedVolumes = [] { return gVolumes; };
    gViewHooks.paneFacts = [](PANEFACTS* facts) { *facts = PANEFACTS{0, 1, 3, 0}; };
    gViewHooks.entryName = [](int, WCHAR* out, int* isLong) {
      const std::u16string name = gLinkEntry ? u"notes.lnk" : u"notes.txt";
      name.copy(out, name.size());
      out[name.size()] = 0;
      *isLong = 0;
      return int(name.size());
    };
    gArchiverHooks.canDelete = [] { return gArcCanDelete; };
    gArchiveHooks.archiveHasPaths = [] { return gArcHasPaths; };
    gArchiveHooks.openArchivePath = [] { return static_cast<const WCHAR*>(u"C:\\work\\bundle.zip"); };
    gArchiverHooks.readerLibraryName = [] { return static_cast<const WCHAR*>(u"zip reader"); };
  }

  // A cell's colour as a letter: the frames, the hot keys, unavailable commands, the showall
  // view's hot letters, anything else.
  static char16_t colourLetter(WORD attr) {
    if (attr == gAttrFrames) return u'.';
    if (attr == gAttrHotKey) return u'h';
    if (attr == gAttrDim) return u'd';
    if (attr == gAttrGlobal) return u'g';
    return u'?';
  }

  // The three rows: each row's text, its colours, and the runs of cells that give a key when
  // clicked ("col-col key").
  std::u16string capture() {
    std::u16string out;
    for (WORD y = gyCmd1; y <= gyMsg; ++y) {
      std::u16string text = consoleText(y, 0, gnCols);
      std::u16string colours;
      for (WORD x = 0; x < gnCols; ++x) colours += colourLetter(consoleAttr(y, x));
      out += u"|" + text + u"|\n|" + colours + u"|\n";
      std::string spots;
      KEYCODE runKey = KEYCODE(-1);
      WORD runStart = 0;
      gyMouse = y;
      for (WORD x = 0; x <= gnCols; ++x) {
        KEYCODE key = KEYCODE(-1);
        if (x < gnCols) {
          gxMouse = x;
          key = kbdHotSpotHit();
        }
        if (key == runKey) continue;
        if (runKey != KEYCODE(-1)) {
          char buffer[48];
          snprintf(buffer, sizeof buffer, " %u-%u:%X", unsigned(runStart), unsigned(x - 1), unsigned(runKey));
          spots += buffer;
        }
        runKey = key;
        runStart = x;
      }
      out += u"hot spots:" + std::u16string(spots.begin(), spots.end()) + u"\n";
    }
    return out;
  }

  void expectBars(ScreenState state, const char* golden) {
    std::u16string all;
    for (SHORT cols : {80, 132}) {
      for (const Variant& variant : kVariants) {
        for (WORD modifier = 0; modifier <= 2; ++modifier) {
          openView(cols, 25);
          InstallWindowHooks();
          resetState();
          installFacts();
          variant.set();
          gScreenState = state;
          conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
          ShowKeyBar(modifier, 1);
          std::string head = std::to_string(cols) + " columns, " + variant.name + ", modifier " + std::to_string(modifier);
          all += u"== " + std::u16string(head.begin(), head.end()) + u"\n" + capture();
          model_test::ResetModel();
        }
      }
    }
    expectGoldenText("windows", golden, all);
  }

 private:
  struct Hooks {
    VOLUMERINGHOOKS ring;
    VIEWHOOKS view;
    ARCHIVEHOOKS archive;
    ARCHIVERHOOKS archiver;
  } saved_{};
};

// A click on a letter command of the two command rows gives a key that the window's table runs,
// in every kind of bar and for every modifier.
TEST_F(WindowBars, EveryCommandLabelGivesAKeyOfItsWindowsTable) {
  auto runs = [](auto table, KEYCODE key) {
    for (const auto& row : table)
      if (row.key == key && row.command) return true;
    return false;
  };
  for (ScreenState state : {SCREEN_TREE, SCREEN_FILES, SCREEN_ARCHIVE_FILES, SCREEN_AUTOVIEW}) {
    for (WORD modifier = 0; modifier <= 2; ++modifier) {
      openView(132, 25);
      InstallWindowHooks();
      resetState();
      installFacts();
      gLinkEntry = true;  // Goto shows
      gScreenState = state;
      ShowKeyBar(modifier, 1);
      for (WORD y : {gyCmd1, gyCmd2}) {
        gyMouse = y;
        for (gxMouse = 10; gxMouse < gnCols; ++gxMouse) {
          const KEYCODE key = kbdHotSpotHit();
          if (key == KEYCODE(-1) || key == 0 || key == KEY_CTRL + KEY_ENTER) continue;  // no label, or Enter's
          const bool run = state == SCREEN_TREE ? runs(TreeKeyTable(), key) : runs(FileKeyTable(), key);
          EXPECT_TRUE(run) << "screen " << state << ", modifier " << modifier << ", column " << gxMouse << ": key 0x"
                           << std::hex << key;
        }
      }
      model_test::ResetModel();
    }
  }
}

TEST_F(WindowBars, TreeWindow) { expectBars(SCREEN_TREE, "windowbars_tree"); }
TEST_F(WindowBars, FileWindow) { expectBars(SCREEN_FILES, "windowbars_files"); }
TEST_F(WindowBars, ArchiveFileWindow) { expectBars(SCREEN_ARCHIVE_FILES, "windowbars_archive"); }
TEST_F(WindowBars, Autoview) { expectBars(SCREEN_AUTOVIEW, "windowbars_autoview"); }

}  // namespace
