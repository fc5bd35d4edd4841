#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "settings/colors.h"
#include "tests/viewer/viewer_keys_support.h"
#include "tests/viewer/viewer_support.h"
#include "ui/busy.h"
#include "ui/clipboard.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/history.h"
#include "ui/prompts.h"
#include "viewer/layout.h"
#include "viewer/loop.h"
#include "viewer/paint.h"
#include "viewer/session.h"
#include "viewer/state.h"

namespace {

// The five display modes in the order of the expectation columns below.
constexpr VIEWMODE kModes[5] = {VM_ALPHA, VM_DUMP, VM_HEX, VM_WRAP, VM_JUNK};
const char* const kModeNames[5] = {"ALPHA", "DUMP", "HEX", "WRAP", "JUNK"};

// 1,000 bytes: 100 lines "line 0000" .. "line 0099", each ended by LF.
std::string thousandBytes() {
  std::string text;
  char line[16];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(line, sizeof line, "line %04d\n", i);
    text += line;
  }
  return text;
}

// The viewer's keys run on one view's state as the loop runs them: the page is painted before
// every key (the commands read its rows) and after it.
class ViewerKeyFamilies : public ConsoleUiTest {
 protected:
  void SetUp() override {
    openSized(80, 25);
    data = thousandBytes();
  }
  void TearDown() override {
    gViewDisplay.lineMode = gViewDisplay.mask = gViewSearch.byHit = gViewDisplay.info = gViewDisplay.ruler = 0;
    gViewFile.start = gViewFile.end = nullptr;
    ConsoleUiTest::TearDown();
  }
  std::string data;
  ViewerLoop v;
  void start(VIEWMODE mode, int left = 0, int width = 80) {
    resetViewer(25, 80);
    viewBytes(data);
    gViewPage.left = left;
    gViewPage.width = width;
    gViewDisplay.modes.mode = mode;
    gViewDisplay.modes.tabWidth = mode == VM_JUNK ? 1 : 4;
    gViewerSession.szPath[0] = 0;
    gViewRun.autoReload = 0;
    v = ViewerLoop{};
    v.autoview = left != 0;
    paint();
  }
  void paint() {
    vwPaintPage(v.top, v.firstColumn);
    const BYTE mode = gViewDisplay.modes.mode;
    if ((mode == VM_ALPHA || mode == VM_WRAP || mode == VM_JUNK) && gViewPage.lineStart[0])
      v.top = ULONGLONG(gViewPage.lineStart[0] - gViewFile.start);
  }
  void press(const std::vector<KEYCODE>& keys) {
    for (KEYCODE key : keys) {
      vwRunKey(v, key);
      paint();
    }
  }
};

// Expectations per mode, in the order of kModes; -1: not looked at.
struct FamilyCase {
  const char* name;
  std::vector<KEYCODE> keys;
  long long top[5];
  int column[5];
};

// Rows and pages: 19 text rows of 80 columns; ALPHA and WRAP hold 10 bytes a line, DUMP 68 bytes
// a row (the whole file fits a page), HEX 16, and JUNK's 900 printable bytes fit a page.
TEST_F(ViewerKeyFamilies, MovingKeysInEveryMode) {
  const KEYCODE ctrl3 = keyCtrlChar(u'3'), alt3 = keyAltChar(u'3'), alt7 = keyAltChar(u'7');
  const FamilyCase cases[] = {
      {"Down", {KEY_DOWN}, {10, 0, 16, 10, 0}, {0, 0, 0, 0, 0}},
      {"Shift+Down as Down", {KEY_SHIFT_DOWN}, {10, 0, 16, 10, 0}, {0, 0, 0, 0, 0}},
      {"Down then Up", {KEY_DOWN, KEY_UP}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"PgDn keeps the last row's line", {KEY_PGDN}, {180, 0, 304, 180, 0}, {0, 0, 0, 0, 0}},
      {"End: the last page", {KEY_END}, {810, 0, 704, 810, 0}, {0, 0, 0, 0, 0}},
      {"End then PgUp", {KEY_END, KEY_PGUP}, {620, 0, 400, 620, 0}, {0, 0, 0, 0, 0}},
      {"End then Home", {KEY_END, KEY_HOME}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      // 10 x (1001 / 100) - 1 = 99: line 9 goes to row 19/2 - 1 = 8, so line 1 is on top.
      {"Shift+keypad 1: 10 per cent", {KEY_SHIFT_END_PAD}, {10, 0, 48, 10, 0}, {0, 0, 0, 0, 0}},
      {"keypad 5 outside line mode: 50 per cent", {keyAlone(VK_CLEAR)}, {410, 0, 288, 410, 0}, {0, 0, 0, 0, 0}},
      {"a bookmark set and gone to", {KEY_PGDN, ctrl3, KEY_HOME, alt3}, {180, 0, 304, 180, 0}, {0, 0, 0, 0, 0}},
      {"an unset bookmark is the start", {KEY_PGDN, alt7}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"Right: ALPHA only, full screen", {KEY_RIGHT}, {0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}},
      {"Ctrl+Right", {KEY_CTRL_RIGHT}, {0, 0, 0, 0, 0}, {20, 0, 0, 0, 0}},
      {"Ctrl+Right then Ctrl+Left", {KEY_CTRL_RIGHT, KEY_CTRL_LEFT}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"Right then Left", {KEY_RIGHT, KEY_RIGHT, KEY_LEFT}, {0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}},
      {"Ctrl+Home: the first column", {KEY_CTRL_RIGHT, KEY_CTRL_HOME}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"Ctrl+End on lines that all fit", {KEY_CTRL_END}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
  };
  for (const FamilyCase& c : cases) {
    for (int m = 0; m < 5; ++m) {
      SCOPED_TRACE(std::string(c.name) + " in " + kModeNames[m]);
      start(kModes[m]);
      press(c.keys);
      if (c.top[m] >= 0) { EXPECT_EQ(v.top, ULONGLONG(c.top[m])); }
      if (c.column[m] >= 0) { EXPECT_EQ(v.firstColumn, c.column[m]); }
      EXPECT_EQ(gViewDisplay.modes.mode, kModes[m]) << "no key of the family changes the mode";
    }
  }
}

TEST_F(ViewerKeyFamilies, APercentJumpPutsItsLineOnTheMiddleRowLessOne) {
  for (VIEWMODE mode : {VM_ALPHA, VM_WRAP}) {
    start(mode);
    press({KEY_SHIFT_END_PAD});
    EXPECT_EQ(gViewPage.lineStart[gViewPage.lines / 2 - 1], gViewFile.start + 90) << "offset 99 is in line 9 (90..99)";
    EXPECT_EQ(consoleText(WORD(2 + gViewPage.lines / 2 - 1), 0, 9), u"line 0009");
  }
}

// Right in DUMP and HEX scrolls only in a narrow autoview window, by 2 up to an offset of 20.
TEST_F(ViewerKeyFamilies, RightInANarrowAutoviewWindow) {
  const int expected[5] = {24, 20, 20, 0, 0};
  for (int m = 0; m < 5; ++m) {
    SCOPED_TRACE(kModeNames[m]);
    start(kModes[m], 12, 70);
    press(std::vector<KEYCODE>(12, KEY_RIGHT));
    EXPECT_EQ(v.firstColumn, expected[m]);
  }
}

TEST_F(ViewerKeyFamilies, DisplayKeysApplyOnlyWhereTheyMean) {
  struct Display {
    const char* name;
    KEYCODE key;
    int (*value)();
    int changes[5];  // the value after the key differs from before
  };
  const Display cases[] = {
      {"m: the mask, not in JUNK", 'm', [] { return gViewDisplay.mask; }, {1, 1, 1, 1, 0}},
      {"l: line mode in the text modes", 'l', [] { return gViewDisplay.lineMode; }, {1, 0, 0, 1, 0}},
      {"Tab: the tab width in the text modes", KEY_TAB, [] { return int(gViewDisplay.modes.tabWidth); }, {1, 0, 0, 1, 0}},
      {"i: the information line", 'i', [] { return gViewDisplay.info; }, {1, 1, 1, 1, 1}},
      {"r: the ruler", 'r', [] { return gViewDisplay.ruler; }, {1, 1, 1, 1, 1}},
      {"F8: placement by hit or by page", KEY_F8, [] { return gViewSearch.byHit; }, {1, 1, 1, 1, 1}},
  };
  for (const Display& c : cases) {
    for (int m = 0; m < 5; ++m) {
      SCOPED_TRACE(std::string(c.name) + " in " + kModeNames[m]);
      start(kModes[m]);
      gViewDisplay.lineMode = gViewDisplay.info = gViewDisplay.ruler = 0;
      const int before = c.value();
      press({c.key});
      EXPECT_EQ(c.value() != before, c.changes[m] != 0);
      gViewDisplay.lineMode = gViewDisplay.info = gViewDisplay.ruler = 0;
    }
  }
}

// Row 1 holds the ruler or the information line: r and i each turn the other off, so the last of
// them decides what the row shows.
TEST_F(ViewerKeyFamilies, RulerAndInformationLineTakeTurns) {
  const struct {
    const char* name;
    std::vector<KEYCODE> keys;
    int ruler, info;
  } cases[] = {
      {"r", {'r'}, 1, 0},
      {"i", {'i'}, 0, 1},
      {"r then i", {'r', 'i'}, 0, 1},
      {"i then r", {'i', 'r'}, 1, 0},
      {"R then I", {'R', 'I'}, 0, 1},
      {"r twice", {'r', 'r'}, 0, 0},
      {"i twice", {'i', 'i'}, 0, 0},
      {"i, r, i", {'i', 'r', 'i'}, 0, 1},
      {"Ctrl+R then Ctrl+I", {keyCtrlChar(u'r'), keyCtrlChar(u'i')}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(VM_ALPHA);
    press(c.keys);
    EXPECT_EQ(gViewDisplay.ruler, c.ruler);
    EXPECT_EQ(gViewDisplay.info, c.info);
    // Without a file entry the information line is the plain frame line: only the ruler shows
    // anything else there.
    const std::u16string row = consoleText(1, 0, 20);
    EXPECT_EQ(row == std::u16string(20, u'\u2500'), c.ruler == 0) << wideToUtf8(row);
    gViewDisplay.ruler = gViewDisplay.info = 0;
  }
}

// t acts only on a file with a syntax type or a document: a plain file stays as it is (no reload,
// no beep), in every mode.
TEST_F(ViewerKeyFamilies, FormatOnAPlainFileDoesNothing) {
  for (int m = 0; m < 5; ++m) {
    SCOPED_TRACE(kModeNames[m]);
    start(kModes[m]);
    gViewSyntax.candidate = gViewFile.docFile = 0;
    const BYTE* loaded = gViewFile.start;
    const unsigned beeps = conHeadlessBeeps();
    press({'t', 'T'});
    EXPECT_EQ(gViewFile.start, loaded);
    EXPECT_EQ(gViewDisplay.modes.mode, kModes[m]);
    EXPECT_EQ(conHeadlessBeeps(), beeps);
    EXPECT_FALSE(v.done);
  }
}

// E with QDR.INI's "no Edit of read-only files" set refuses a read-only file in every mode (HEX
// too, before its hex editor), and waits for a key.
TEST_F(ViewerKeyFamilies, EditRefusesAReadOnlyFileInEveryMode) {
  testing_fs::TempTree tree;
  const std::string host = tree.path() + "/ro.txt";
  testing_fs::writeFile(host, data);
  chmod(host.c_str(), 0444);
  for (int m = 0; m < 5; ++m) {
    SCOPED_TRACE(kModeNames[m]);
    start(kModes[m]);
    gConfig.fNoEditReadOnly = 1;
    wcscpy(gViewerSession.szPath, hostToDrivePath(host).c_str());
    whenShown(
        [this] {
          press({'E'});
          return 0;
        },
        gyMsg, u"File is read-only and cannot be edited!", u"x");
    EXPECT_EQ(waitingInput(), 0u) << "the message waited for the key";
    EXPECT_FALSE(v.done);
    EXPECT_TRUE(rowText(gyCmd1).starts_with(u"VIEW")) << "the key bar back";
  }
  gConfig.fNoEditReadOnly = 0;
  gViewerSession.szPath[0] = 0;
}

// Files and programs over a file on disk: F3 reads the file again as it is now, Ctrl+F3 on a file
// that is gone ends the view and the busy state, Del leaves and has the file window view again,
// q leaves, and the walk's keys do nothing outside a walk.
TEST_F(ViewerKeyFamilies, FileKeysInEveryMode) {
  testing_fs::TempTree tree;
  const std::string host = tree.path() + "/file.txt";
  struct Case {
    const char* name;
    std::vector<KEYCODE> keys;
    void (*change)(const std::string& host);  // what happens to the file before the keys
    long long top[5];                          // -1: not looked at
    ULONGLONG size;                            // gViewFile.size after the keys (0: not looked at)
    bool done;
    KEYCODE pushed;  // the key left for the file window (0 none)
  };
  static std::string grown;
  grown = data + std::string(500, 'z') + "\n";
  const Case cases[] = {
      {"F3 takes a grown file and keeps the page", {KEY_PGDN, KEY_F3},
       [](const std::string& h) { testing_fs::writeFile(h, grown); }, {180, 0, 304, 180, 0}, grown.size() + 1, false, 0},
      {"F3 on a file cut short: the last page", {KEY_END, KEY_F3},
       [](const std::string& h) { testing_fs::writeFile(h, "only line\n"); }, {0, 0, 0, 0, 0}, 11, false, 0},
      {"Ctrl+F3 on a deleted file ends the view", {KEY_CTRL_F3}, [](const std::string& h) { unlink(h.c_str()); },
       {-1, -1, -1, -1, -1}, 0, true, 0},
      {"Del leaves with v for the file window", {KEY_DELETE}, nullptr, {-1, -1, -1, -1, -1}, 0, true, KEYCODE('v')},
      {"q leaves", {'q'}, nullptr, {-1, -1, -1, -1, -1}, 0, true, 0},
      {"n, p, Alt+Home and Alt+End outside a walk", {'n', 'P', 'N', 'p', KEY_ALT_HOME, KEY_ALT_END}, nullptr,
       {0, 0, 0, 0, 0}, 0, false, 0},
  };
  for (const Case& c : cases) {
    for (int m = 0; m < 5; ++m) {
      SCOPED_TRACE(std::string(c.name) + " in " + kModeNames[m]);
      testing_fs::writeFile(host, data);
      start(kModes[m]);
      wcscpy(gViewerSession.szPath, hostToDrivePath(host).c_str());
      ASSERT_EQ(vwLoadFile(), 0);
      gViewDisplay.modes.mode = kModes[m];
      gViewDisplay.modes.tabWidth = kModes[m] == VM_JUNK ? 1 : 4;
      paint();
      gnPendingKeys = 0;
      for (size_t i = 0; i < c.keys.size(); ++i) {
        if (i + 1 == c.keys.size() && c.change) c.change(host);
        // A key a command queues (auto reload's F3) is carried out next, as the loop does.
        for (KEYCODE key = c.keys[i]; key && !v.done; key = v.nextKey) {
          v.nextKey = 0;
          vwRunKey(v, key);
          if (!v.done) paint();
        }
      }
      EXPECT_EQ(v.done, c.done);
      if (c.top[m] >= 0) { EXPECT_EQ(v.top, ULONGLONG(c.top[m])); }
      if (c.size) { EXPECT_EQ(gViewFile.size, c.size); }
      if (c.done) { EXPECT_EQ(v.result, 0); }
      EXPECT_EQ(gViewRun.autoReload, 0);
      EXPECT_EQ(gfBusy.load(), 0) << "no busy state left behind";
      EXPECT_EQ(gnPendingKeys != 0 ? gPendingKeys[gnPendingKeys - 1] : KEYCODE(0), c.pushed);
      gnPendingKeys = 0;
      vwFreeFile();
    }
  }
  gViewerSession.szPath[0] = 0;
}

// In autoview the key-bar rows are the file window's: Enter draws the GATHER prompt again before
// it says "Finish marking text".
TEST_F(ViewerKeyFamilies, AutoviewMarkingDrawsTheGatherPromptAgainAtEnter) {
  start(VM_ALPHA, 12, 70);
  press({'g'});
  EXPECT_EQ(rowText(gyCmd1).substr(0, 41), u"GATHER    Press \u25C4\u2500\u2518 to begin marking text");
  EXPECT_EQ(gViewerSession.wMarkRow, 2);
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  press({KEY_DOWN, KEY_ENTER});
  EXPECT_EQ(rowText(gyCmd1).substr(0, 42), u"GATHER    Press \u25C4\u2500\u2518 to Finish marking text");
  EXPECT_EQ(rowText(gyMsg).substr(3, 15), u"Position cursor");
  EXPECT_EQ(gViewPage.markA, gViewFile.start + 10) << "the cursor's row when Enter was pressed";
  press({KEY_DOWN});
  EXPECT_EQ(gViewPage.markB, gViewFile.start + 20);
  press({KEY_ESC});
  EXPECT_EQ(gViewerSession.wMarkRow, 0);
  EXPECT_EQ(gViewPage.markA, nullptr);
}

// ---- t: document text and syntax colouring ----

// The format command on a loaded file: which request flag it turns, and how a reload that brings
// no coloured text or no document text takes the request back with a beep. The file looks like
// JSON but is none, so colouring it always fails; it is a little over 1 MiB, so a syntax size
// limit of 1 MB makes it oversized. Document text is not built into the loader yet.
class ViewerFormat : public ScreenTest {
 protected:
  void SetUp() override {
    open(80, 25);
    resetViewer(25, 80);
    const std::string host = tree.path() + "/code.c";
    testing_fs::writeFile(host, "{\"a\" 1}" + std::string(0x100100, ' '));
    wcscpy(gViewerSession.szPath, hostToDrivePath(host).c_str());
    ASSERT_EQ(vwLoadFile(), 0);
  }
  void TearDown() override {
    vwFreeFile();
    gViewSyntax.candidate = gViewSyntax.tooBig = gViewSyntax.off = gViewSyntax.force = gViewSyntax.toggled = gViewSyntax.deferred = 0;
    gViewFile.docFile = gViewFile.docRaw = gViewFile.rawBytes = 0;
    gConfig.wSyntaxLimit = 0;
    gViewerSession.szPath[0] = 0;
    ScreenTest::TearDown();
  }
  testing_fs::TempTree tree;
};

TEST_F(ViewerFormat, TheRequestItTurnsAndTheFallBack) {
  struct Flags {
    int candidate, document, tooBig, deferred, off, force, raw;
  };
  struct Case {
    const char* name;
    Flags before;
    int off, force, raw, documentAfter;
    bool beeps;
  };
  const Case cases[] = {
      {"colouring switched off", {1, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 0, false},
      {"colouring on again, none comes: off again", {1, 0, 0, 0, 1, 0, 0}, 1, 0, 0, 0, true},
      {"an oversized file forced, none comes: force taken back", {1, 0, 1, 0, 0, 0, 0}, 0, 0, 0, 0, true},
      {"an oversized file that was off: forced, off cleared", {1, 0, 1, 0, 1, 1, 0}, 0, 0, 0, 0, true},
      {"an oversized file forced already: force off, no request", {1, 0, 1, 0, 0, 1, 0}, 0, 0, 0, 0, false},
      {"deferred in autoview: colouring starts now", {1, 0, 0, 1, 0, 0, 0}, 1, 0, 0, 0, true},
      {"a document's own bytes asked for", {0, 1, 0, 0, 0, 0, 0}, 0, 0, 1, -1, false},
      {"a document's text asked for, none comes", {0, 1, 0, 0, 0, 0, 1}, 0, 0, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gViewSyntax.candidate = c.before.candidate;
    gViewFile.docFile = c.before.document;
    gViewSyntax.tooBig = c.before.tooBig;
    gConfig.wSyntaxLimit = c.before.tooBig ? 1 : 0xFFFF;
    gViewSyntax.deferred = c.before.deferred;
    gViewSyntax.off = c.before.off;
    gViewSyntax.force = c.before.force;
    gViewFile.docRaw = c.before.raw;
    gViewSyntax.toggled = 0;
    gViewFile.rawBytes = 1;
    gViewDisplay.modes.mode = VM_HEX;
    ViewerLoop v;
    v.top = 16;
    v.firstColumn = 4;
    const unsigned beeps = conHeadlessBeeps();
    ASSERT_TRUE(vwFormat(v));
    EXPECT_EQ(gViewSyntax.off, c.off);
    EXPECT_EQ(gViewSyntax.force, c.force);
    EXPECT_EQ(gViewFile.docRaw, c.raw);
    if (c.documentAfter >= 0) { EXPECT_EQ(gViewFile.docFile, c.documentAfter); }
    EXPECT_EQ(conHeadlessBeeps() != beeps, c.beeps);
    EXPECT_EQ(gViewSyntax.toggled, 1);
    EXPECT_EQ(gViewFile.rawBytes, 0);
    EXPECT_EQ(gViewDisplay.modes.mode, VM_ALPHA) << "plain text comes back in ALPHA";
    EXPECT_EQ(v.top, 0u);
    EXPECT_EQ(v.firstColumn, 0);
    EXPECT_NE(gViewFile.start, nullptr);
  }
}

TEST_F(ViewerFormat, AReloadThatFailsEndsTheView) {
  const std::string host = tree.path() + "/code.c";
  gViewSyntax.candidate = 1;
  ASSERT_EQ(unlink(host.c_str()), 0);
  ViewerLoop v;
  EXPECT_FALSE(vwFormat(v));
  EXPECT_EQ(gViewFile.start, nullptr);
}

// The byte modes of a coloured view show the file's own bytes, read again, and the text modes its
// coloured text again; keys that stay on their side read nothing.
class ViewerModeReload : public ScreenTest {
 protected:
  void SetUp() override {
    open(80, 25);
    resetViewer(25, 80);
    host = tree.path() + "/a.json";
    testing_fs::writeFile(host, kJson);
    wcscpy(gViewerSession.szPath, hostToDrivePath(host).c_str());
    gConfig.wSyntaxLimit = 0;
    gViewSyntax.off = gViewFile.rawBytes = 0;
    ASSERT_EQ(vwLoadFile(), 0);
    ASSERT_EQ(gViewSyntax.view, 1) << "the JSON file is shown coloured";
    vwGuessCharset();
  }
  void TearDown() override {
    vwFreeFile();
    gViewSyntax.candidate = gViewSyntax.tooBig = gViewSyntax.off = gViewSyntax.force = gViewSyntax.toggled = gViewSyntax.deferred = 0;
    gViewFile.rawBytes = gViewFile.changed = 0;
    gViewerSession.szPath[0] = 0;
    ScreenTest::TearDown();
  }
  static constexpr const char* kJson = "{\"name\":\"demo\",\"n\":[1,2]}";
  testing_fs::TempTree tree;
  std::string host;
  ViewerLoop v;
  bool showsFileBytes() const {
    const size_t n = strlen(kJson);
    return gViewFile.size == n + 1 && std::string(reinterpret_cast<const char*>(gViewFile.start), n) == kJson;
  }
};

TEST_F(ViewerModeReload, ByteModesShowTheFileAndTextModesItsColouredText) {
  struct Step {
    KEYCODE key;
    VIEWMODE mode;
    bool fileBytes;  // the buffer holds the file's own bytes (else the coloured text)
    VIEWCHARSET charset;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"HEX and back to ALPHA", {{'h', VM_HEX, true, VCS_ANSI}, {'a', VM_ALPHA, false, VCS_UNICODE}}},
      {"DUMP, JUNK, then WRAP", {{'d', VM_DUMP, true, VCS_ANSI}, {'j', VM_JUNK, true, VCS_ANSI},
                                 {'w', VM_WRAP, false, VCS_UNICODE}}},
      {"H twice goes back to the text", {{'h', VM_HEX, true, VCS_ANSI}, {'h', VM_ALPHA, false, VCS_UNICODE}}},
      {"WRAP and ALPHA stay with the text", {{'w', VM_WRAP, false, VCS_UNICODE}, {'a', VM_ALPHA, false, VCS_UNICODE}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gViewFile.rawBytes = 0;
    histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
    gViewDisplay.modes.mode = VM_ALPHA;
    vwFreeFile();
    ASSERT_EQ(vwLoadFile(), 0);
    vwGuessCharset();
    v = ViewerLoop{};
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::string(1, char(step.key)));
      v.top = 2;
      vwRunKey(v, step.key);
      ASSERT_FALSE(v.done);
      EXPECT_EQ(gViewDisplay.modes.mode, step.mode);
      EXPECT_EQ(showsFileBytes(), step.fileBytes);
      EXPECT_EQ(gViewSyntax.view, step.fileBytes ? 0 : 1);
      EXPECT_EQ(gViewDisplay.charset, step.charset);
      if (step.charset == VCS_UNICODE) { EXPECT_EQ(gViewDisplay.encoding.unicode, VU_UTF16LE); }
    }
  }
}

TEST_F(ViewerModeReload, AFileThatCannotBeReadAgainEndsTheView) {
  ASSERT_EQ(unlink(host.c_str()), 0);
  v.result = 7;
  vwRunKey(v, 'h');
  EXPECT_TRUE(v.done);
  EXPECT_EQ(v.result, 0);
  EXPECT_EQ(gViewFile.start, nullptr);
}

// ---- Marking for GATHER ----

// The range marking hands over: its ends in order; in WRAP the later end runs to the end of its
// screen row.
TEST(ViewerMarkedRange, EndsInOrderAndTheWrapRowEnd) {
  resetViewer(25, 80);
  const std::string text = std::string(100, 'x') + "\nshort\n";  // WRAP: rows at 0, 80, 101
  viewBytes(text);
  const BYTE* d = gViewFile.start;
  struct Case {
    const char* name;
    VIEWMODE mode;
    size_t a, b;
    size_t start, end;
  };
  const Case cases[] = {
      {"ALPHA keeps the ends", VM_ALPHA, 101, 0, 0, 101},
      {"WRAP: the first row's end", VM_WRAP, 0, 0, 0, 79},
      {"WRAP: a folded row runs to its line end", VM_WRAP, 0, 80, 0, 100},
      {"WRAP: the ends in either order", VM_WRAP, 80, 0, 0, 100},
      {"WRAP: no row after: the data's last byte", VM_WRAP, 0, 101, 0, text.size() - 1},
      {"DUMP keeps the ends", VM_DUMP, 68, 0, 0, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gViewDisplay.modes.mode = c.mode;
    const BYTE* a = d + c.a;
    const BYTE* b = d + c.b;
    vwMarkedRange(&a, &b);
    EXPECT_EQ(a, d + c.start);
    EXPECT_EQ(b, d + c.end);
  }
  gViewFile.start = gViewFile.end = nullptr;
}

class ViewerMarking : public ViewerKeysTest {
 protected:
  std::u16string lines() {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "row " + std::to_string(i) + "\n";
    return file("mark.txt", text);
  }
  WORD swappedBar() const { return WORD(((gAttrBar >> 4) | (gAttrBar << 4)) & 0xFF); }
};

// g shows the GATHER prompt with the cursor row in BAR swapped; Enter fixes the start, the rows
// up to the cursor turn BAR as it moves; Esc ends marking without gathering.
TEST_F(ViewerMarking, EnterFixesTheStartAndEscEndsMarking) {
  gHistToggles.bGatherGap = 0;
  auto path = lines();
  run(view(path), {
                      {u"row 0", keys(u"g")},
                      {u"to begin marking text", [] {
                         pressVk(VK_DOWN);
                         pressVk(VK_DOWN);
                       }},
                      {u"to begin marking text", keys(u"\r")},
                      {u"Finish marking text", [] {
                         pressVk(VK_DOWN);
                         pressVk(VK_DOWN);
                       }},
                      {u"Finish marking text", keys(u"\x1b")},
                      {u"VIEW", keys(u"\x1b")},
                  });
  EXPECT_TRUE(shows(1, u"GATHER    Press \u25C4\u2500\u2518 to begin marking text"));
  EXPECT_TRUE(shows(1, u"F2 Clear clipboard"));
  EXPECT_TRUE(shows(1, u"F4 Copy current to clipboard"));
  EXPECT_TRUE(shows(1, u"Position cursor"));
  EXPECT_EQ(rowAttrs[1][2], swappedBar()) << "the marking cursor's row";
  EXPECT_EQ(rowAttrs[2][4], swappedBar()) << "two rows down";
  EXPECT_EQ(rowAttrs[2][2], gViewDisplay.attrText);
  EXPECT_TRUE(shows(3, u"GATHER    Press \u25C4\u2500\u2518 to Finish marking text"));
  EXPECT_TRUE(shows(3, u"F4 Copy marked to clipboard"));
  EXPECT_TRUE(shows(3, u"F5 Append marked"));
  EXPECT_EQ(rowAttrs[4][3], gViewDisplay.attrText);
  for (WORD r : {4, 5, 6}) EXPECT_EQ(rowAttrs[4][r], gAttrBar) << "marked row " << r;
  EXPECT_EQ(rowAttrs[4][7], gViewDisplay.attrText);
  for (WORD r = 2; r < 21; ++r) EXPECT_EQ(rowAttrs[5][r], gViewDisplay.attrText) << "row " << r << " after Esc";
  EXPECT_EQ(gViewerSession.wMarkRow, 0);
}

// F2 empties the clipboard, F6 steps the gap and shows it; F4 gathers (the gather command beeps
// until it is built) and ends marking, and so does F5.
TEST_F(ViewerMarking, F2EmptiesTheClipboardF6StepsTheGapF4Gathers) {
  gHistToggles.bGatherGap = 0;
  ASSERT_GE(ClipboardText(1, u"kept", 5, 0, nullptr), 0);
  auto path = lines();
  unsigned beeps = 0, beeps5 = 0;
  run(view(path), {
                      {u"row 0", keys(u"g")},
                      {u"to begin marking text", [] { pressVk(VK_F1 + 1); }},
                      {u"to begin marking text", [] { pressVk(VK_F1 + 5); }},
                      {u"Gap (1)", [&] {
                         beeps = conHeadlessBeeps();
                         pressVk(VK_F1 + 3);
                       }},
                      {u"VIEW", keys(u"g")},
                      {u"to begin marking text", [&] {
                         beeps5 = conHeadlessBeeps();
                         pressVk(VK_F1 + 4);
                       }},
                      {u"VIEW", keys(u"\x1b")},
                  });
  WCHAR text[1100];
  ASSERT_GT(ClipboardText(0, nullptr, 0, 0, text), 0);
  const std::u16string clip = text;
  EXPECT_EQ(clip.find(u"kept"), std::u16string::npos) << "F2 emptied it";
  EXPECT_EQ(gHistToggles.bGatherGap, 1);
  EXPECT_EQ(screens[3][gnRows - 1].substr(21, 10), u"F6 Gap (1)");
  // F4 put the cursor's line there, F5 before the start is fixed appended it again.
  const size_t first = clip.find(u"row 0");
  ASSERT_NE(first, std::u16string::npos) << std::string(clip.begin(), clip.end());
  EXPECT_NE(clip.find(u"row 0", first + 1), std::u16string::npos);
  EXPECT_EQ(conHeadlessBeeps(), beeps5) << "no beep: the gather is there";
  EXPECT_EQ(beeps5, beeps);
  EXPECT_EQ(gViewerSession.wMarkRow, 0);
  gHistToggles.bGatherGap = 0;
}

}  // namespace

namespace {

// The clipboard's text as lines (CR LF or LF), without the empty line after the last line end.
std::vector<std::u16string> clipboardLines() {
  WCHAR text[4096] = u"";
  ClipboardText(0, nullptr, 0, 0, text);
  std::vector<std::u16string> lines;
  std::u16string line;
  for (const WCHAR* p = text; *p; ++p) {
    if (*p == u'\r') continue;
    if (*p == u'\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += *p;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Marking through the keys in every mode: the second row marked with Enter, the third reached
// with Down, and the marking finished. F4 puts the marked rows on the clipboard, F5 adds them to
// it, Esc gathers nothing, and Enter asks for a file and writes them there. What each row holds
// follows the mode (100 columns): text lines, DUMP's 88 and HEX's 16 bytes a row, JUNK's 100
// printable bytes.
TEST_F(ViewerMarking, EnterF4F5AndEscInEveryMode) {
  gHistToggles.bGatherGap = 0;
  auto path = lines();
  // Each view opens in ALPHA (nothing remembered); the key switches to the mode.
  const char16_t* modeKeys[5] = {u"", u"d", u"h", u"w", u"j"};
  // The first characters of the two marked rows as gathered in each mode.
  // (Lines 0-9 take 6 bytes, the others 7; DUMP shows an LF as a middle dot.)
  const std::u16string rows[5][2] = {{u"row 1", u"row 2"},
                                     {u"000058   row 14\u00B7row 15", u"0000B0   26\u00B7row 27"},
                                     {u"00000010  32 0A 72 6F", u"00000020  77 20 35 0A"},
                                     {u"row 1", u"row 2"},
                                     {u"w 18row 19", u"row 35row 36"}};
  struct Case {
    const char* name;
    WORD finish;
    bool kept, gathered;
  };
  const Case cases[] = {
      {"F4 copies the marked rows", VK_F1 + 3, false, true},
      {"F5 appends them", VK_F1 + 4, true, true},
      {"Esc gathers nothing", VK_ESCAPE, true, false},
      {"Enter writes them to the file asked for", VK_RETURN, true, false},
  };
  const std::string target = tree.path() + "/gathered.txt";
  for (const Case& c : cases) {
    for (int m = 0; m < 5; ++m) {
      SCOPED_TRACE(std::string(c.name) + " in " + kModeNames[m]);
      ASSERT_GE(ClipboardText(1, u"kept", 5, 0, nullptr), 0);
      unlink(target.c_str());
      histSetToggle(&HISTTOGGLES::bViewReturnMode, VM_NONE);
      gViewDisplay.preferWrap = 0;
      // The keys typed must outlive the run (a step keeps a view of its text).
      const std::u16string start = std::u16string(modeKeys[m]) + u"g", answer = hostToDrivePath(target) + u"\r";
      std::vector<Step> steps = {
          {u"row 0", keys(start)},
          {u"to begin marking text", [&c] {
             pressVk(VK_DOWN);
             pressVk(VK_RETURN);
             pressVk(VK_DOWN);
             pressVk(c.finish);
           }},
      };
      if (c.finish == VK_RETURN)
        steps.push_back({u"Append marked text to file:", keys(answer)});
      steps.push_back({u"VIEW", keys(u"\x1b")});
      run(view(path), steps);
      EXPECT_EQ(gViewerSession.wMarkRow, 0) << "marking ended";
      std::vector<std::u16string> clip = clipboardLines();
      if (c.gathered) {
        if (c.kept) {
          // Appended with gap 0: the first row goes on the old text's line.
          ASSERT_FALSE(clip.empty());
          EXPECT_TRUE(clip[0].starts_with(u"kept"));
          clip[0] = clip[0].substr(4);
        }
        ASSERT_EQ(clip.size(), 2u) << "two rows marked";
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(clip[i].starts_with(rows[m][i])) << wideToUtf8(clip[i]);
      } else {
        EXPECT_EQ(clip, std::vector<std::u16string>{u"kept"});
      }
      if (c.finish == VK_RETURN) {
        std::string written;
        if (FILE* f = fopen(target.c_str(), "rb")) {
          char buffer[4096];
          written.assign(buffer, fread(buffer, 1, sizeof buffer, f));
          fclose(f);
        }
        const std::string first = wideToUtf8(rows[m][0].substr(0, 8)), second = wideToUtf8(rows[m][1].substr(0, 8));
        EXPECT_EQ(written.find(first), 0u) << written;
        EXPECT_NE(written.find(second), std::string::npos) << written;
      }
    }
  }
  unlink(target.c_str());
}

// WRAP's end rule through the keys: the marked row of a folded line gathers up to the end of its
// screen row, where ALPHA gathers the whole line.
TEST_F(ViewerMarking, AWrapRowGathersToItsRowEnd) {
  auto path = file("long.txt", std::string(150, 'x') + "\nshort\n");
  struct Case {
    const char16_t* mode;
    std::u16string expected;
  };
  const Case cases[] = {{u"", std::u16string(150, u'x')}, {u"w", std::u16string(100, u'x')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode[0] ? "WRAP" : "ALPHA");
    histSetToggle(&HISTTOGGLES::bViewReturnMode, VM_NONE);
    gViewDisplay.preferWrap = 0;
    ASSERT_GE(ClipboardText(1, u"kept", 5, 0, nullptr), 0);
    const std::u16string start = std::u16string(c.mode) + u"g";
    run(view(path), {
                        {u"xxxx", keys(start)},
                        {u"to begin marking text", [] {
                           pressVk(VK_RETURN);
                           pressVk(VK_F1 + 3);
                         }},
                        {u"VIEW", keys(u"\x1b")},
                    });
    EXPECT_EQ(clipboardLines(), std::vector<std::u16string>{c.expected});
  }
}

}  // namespace

namespace {

// Auto scroll in every mode over 60 short lines (100 x 30: 24 text rows). Shift+F2 (11 ms a row)
// scrolls without pausing until no line follows the page (text modes) or the next row would pass
// the data's end (DUMP, HEX: the partial last row stays below), then the view reads keys again.
// Shift+F6 (2 s a row) is stopped by the next key, which is carried out: End shows the last page.
class ViewerAutoScroll : public ViewerKeysTest {};

TEST_F(ViewerAutoScroll, ScrollsToTheEndOrStopsAtAKeyInEveryMode) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "row " + std::to_string(i) + "\n";
  auto path = file("scroll.txt", text);
  const char16_t* modeKeys[5] = {u"", u"d", u"h", u"w", u"j"};
  struct Case {
    const char* name;
    WORD vk;
    bool thenEnd;
    const char16_t* top[5];  // the start of the first text row at the end
  };
  const Case cases[] = {
      {"Shift+F2 runs to the end", VK_F1 + 1, false, {u"row 36", u" 000000", u" 00000010", u"row 36", u"row 0"}},
      {"Shift+F6 stopped by End", VK_F1 + 5, true, {u"row 36", u" 000000", u" 00000020", u"row 36", u"row 0"}},
  };
  for (const Case& c : cases) {
    for (int m = 0; m < 5; ++m) {
      SCOPED_TRACE(std::string(c.name) + " in " + kModeNames[m]);
      histSetToggle(&HISTTOGGLES::bViewReturnMode, VM_NONE);
      gViewDisplay.preferWrap = 0;
      gViewRun.scrollLoop = 0;
      const std::u16string modeKey = modeKeys[m];
      run(view(path), {
                          {u"row 0", [&] {
                             type(modeKey);
                             queueKeyDown(c.vk, 0, SHIFT_PRESSED);
                             if (c.thenEnd) pressVk(VK_END);
                           }},
                          {u"row 5", keys(u"\x1b")},
                      });
      EXPECT_TRUE(screens[1][2].starts_with(c.top[m])) << wideToUtf8(screens[1][2]);
    }
  }
}

}  // namespace
