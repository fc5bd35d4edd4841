// The colour setup's keys, its F3 and Esc, and qcolors.txt.
#include "cfg/colorsetup.h"

#include <algorithm>
#include <thread>

#include "cfg/cfg_support.h"
#include "cfg/console.h"
#include "cfg/keys.h"

namespace {

class ColorSetup : public CfgTest {
 protected:
  void SetUp() override {
    // The base class must go first: it replaces gCfg as a whole and would wipe out the settings
    // applied on the next line.
    CfgTest::SetUp();
    cfgApplyIniBytes({}, false, gCfg);
  }
};

// The high four bits name the background and the low four the foreground: 0x1E is background 1,
// Blue, and foreground 14, Bright Yellow. In 0x8F the top bit makes the background bright.
TEST(ColorText, NamesForegroundAndBackground) {
  EXPECT_EQ(cfgColorText(0x1E), "Bright Yellow On Blue");
  EXPECT_EQ(cfgColorText(0x70), "Black On White");
  EXPECT_EQ(cfgColorText(0x07), "White On Black");
  EXPECT_EQ(cfgColorText(0x8F), "Bright White On Bright Black");
}

TEST_F(ColorSetup, KeysStepColoursAndSelectElements) {
  CfgColorSelection sel;
  CfgColors& c = gCfg.colors;
  CONFIGREC& rec = gCfg.edit.rec;
  sel.element = ELEM_BAR;
  (void)cfgColorKey(cfgkey::F5, sel, c, rec);
  EXPECT_EQ(c[COLOR_BAR], 0x71);
  // Foreground 0 stepped back wraps to 15 while background 7 stays, giving 0x7F.
  c[COLOR_BAR] = 0x70;
  (void)cfgColorKey(cfgkey::ShiftF5, sel, c, rec);
  EXPECT_EQ(c[COLOR_BAR], 0x7F);
  // Background 15 stepped forward wraps to 0, and foreground 0 is left alone.
  c[COLOR_BAR] = 0xF0;
  (void)cfgColorKey(cfgkey::F6, sel, c, rec);
  EXPECT_EQ(c[COLOR_BAR], 0x00);

  // T three times from the start: Tags normal, then global, then normal again.
  sel = CfgColorSelection{};
  // The first T only moves the selection to Tags; the next two switch between normal and global.
  std::vector<CfgColor> edited;
  for (int i = 0; i < 3; ++i) {
    (void)cfgColorKey('t', sel, c, rec);
    edited.push_back(cfgSelectedColor(sel));
  }
  EXPECT_EQ(edited, (std::vector<CfgColor>{COLOR_TAGN, COLOR_TAGG, COLOR_TAGN}));
  // Tags global, then W: the window keeps the sub-selection (global file).
  (void)cfgColorKey('T', sel, c, rec);
  (void)cfgColorKey('W', sel, c, rec);
  EXPECT_EQ(cfgSelectedColor(sel), COLOR_GLOBAL);
  (void)cfgColorKey(cfgkey::Enter, sel, c, rec);
  EXPECT_EQ(cfgSelectedColor(sel), COLOR_BROWSE);
  (void)cfgColorKey(cfgkey::Right, sel, c, rec);
  // Window is the last element and Bar the first, so Right wraps round and Left comes back.
  EXPECT_EQ(sel.element, ELEM_BAR);
  (void)cfgColorKey(cfgkey::Left, sel, c, rec);
  EXPECT_EQ(sel.element, ELEM_WINDOW);
  // L switches long tags only while Tags is selected.
  (void)cfgColorKey('L', sel, c, rec);
  EXPECT_EQ(rec.fLongTags, 0);
  (void)cfgColorKey('T', sel, c, rec);
  (void)cfgColorKey('L', sel, c, rec);
  EXPECT_EQ(rec.fLongTags, 1);
  (void)cfgColorKey('V', sel, c, rec);
  (void)cfgColorKey('V', sel, c, rec);
  EXPECT_EQ(cfgSelectedColor(sel), COLOR_VHITO);
}

TEST_F(ColorSetup, AltF3AndF3StoreTheDefaultsInTheRecord) {
  CONFIGREC& rec = gCfg.edit.rec;
  // Both the record and the working colours get 0x4F, so the check for 0x70 fails if either the
  // reset or the store is left out.
  rec.bAttrBar = gCfg.colors[COLOR_BAR] = 0x4F;
  rec.fLongTags = 1;
  keys("{A-F3}{F3}");
  cfgColorPage();
  EXPECT_EQ(rec.bAttrBar, 0x70);
  EXPECT_EQ(rec.bAttrNormal, 0x1E);
  // Despite its name, this field is expected to hold a value after the store.
  EXPECT_EQ(rec.bUnused25, 0x18);
  EXPECT_EQ(rec.fLongTags, 0);
}

TEST_F(ColorSetup, EscDropsChangedColoursButKeepsLongTags) {
  CONFIGREC& rec = gCfg.edit.rec;
  BYTE before = gCfg.colors[COLOR_TAGN];
  // T selects Tags, L switches long tags on and F5 changes the tag colour; Esc then raises the
  // question. The "q" is sent only once the question is visible, and the checks show that L took
  // effect in the record at once while the colour was dropped.
  keys("TL{F5}{Esc}");
  std::vector<std::string> shown;
  whenShown([] { cfgColorPage(); return 0; }, "You have unsaved changes!", "q", &shown);
  EXPECT_EQ(gCfg.colors[COLOR_TAGN], before);
  EXPECT_EQ(rec.bAttrTagN, before);
  EXPECT_EQ(rec.fLongTags, 1);
  // This call runs on the test's own thread with a single key queued, so an unexpected question
  // would find no answer.
  keys("{Esc}");
  cfgColorPage();  // nothing changed: no question
}

TEST_F(ColorSetup, TheScreenNamesTheElementsAndKeys) {
  std::thread setup([] { cfgColorPage(); });
  // The element line is drawn last in each pass, its selected letter last of all.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Column 59 of row 32 is the W of "Window", the element selected at the start. Its attribute is
  // polled because the text of the line could be complete before the highlight is drawn.
  while (cfgCell(32, 59).Attributes != 0x7F && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(cfgCell(32, 59).Attributes, 0x7F) << "the selected element's letter";
  EXPECT_EQ(cfgCell(32, 60).Attributes, CFG_REVERSE);
  EXPECT_EQ(gridRow(32), "Bar  Frames  History  Menu  Tags (n)  View hits (current)  Window (directory  )");
  EXPECT_NE(gridRow(31).find("F5/Shift-F5 Foreground  F6/Shift-F6 Background"), std::string::npos);
  EXPECT_NE(gridRow(0).find("Alt-F3 Reset  Alt-Export qcolors.txt"), std::string::npos);
  // The page returns only after Esc, so the key must be queued before join. The checks above are
  // non-fatal, so this point is reached even when they fail.
  queueKeys("{Esc}");
  setup.join();
}

TEST_F(ColorSetup, AltEWritesQcolorsBesideQdrIni) {
  gCfg.iniPath = drivePath("QDR.INI");
  keys("{A-E}{Esc}");
  cfgColorPage();
  std::vector<BYTE> bytes = fileBytes("qcolors.txt");
  std::string text(bytes.begin(), bytes.end());
  // Cutting at the first '\n' and adding 1 keeps the line end in the comparison, so CR LF is
  // checked as well.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "BAR:       Black On White                  ; Highlight bar\r\n");
  EXPECT_NE(text.find("NORMAL:    Bright Yellow On Blue           ; Normal file window\r\n"), std::string::npos);
  EXPECT_NE(text.find("VHITO:     Black On White                  ; Viewer hits (other)\r\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
  // Without an INI path the file falls back to the current folder. The expected name is a plain
  // concatenation, which relies on currentDir ending in a backslash.
  gCfg.iniPath.clear();
  EXPECT_EQ(cfgColorsFilePath(), gCfg.currentDir + u"qcolors.txt");
}

}  // namespace
