// What QDR_CFG saves, QDR64's own reader of QDR.INI takes: the two programs' contract.
#include "cfg/cfg_support.h"
#include "cfg/keys.h"
#include "cfg/pages.h"
#include "core/options.h"
#include "settings/colors.h"

namespace {

class Qdr64Reads : public CfgTest {
 protected:
  // QDR64's reading after the option editor ran.
  void readAsQdr64() {
    std::vector<BYTE> bytes = fileBytes("QDR.INI");
    gszEditor[0] = gszAltEditor[0] = gszViewer[0] = gszAltViewer[0] = 0;
    SettingsProblems problems;
    ApplyIniBytes(bytes, true, 0, u"QDR.INI", &problems);
    EXPECT_TRUE(problems.empty());
  }
};

TEST_F(Qdr64Reads, AColourAndAnOptionChangedInTheEditor) {
  loadFixture("current.ini");
  // The frames colour one foreground step up (0x1B to 0x1C), long tags on, dates as dd-mm-yy.
  keys("{F4}F{F5}TL{F3}K{F3}");
  EXPECT_EQ(cfgPageLoop(), cfgkey::F3);
  readAsQdr64();
  EXPECT_EQ(gAttrFrames, 0x1C);
  EXPECT_EQ(gConfig.fLongTags, 1);
  EXPECT_EQ(gConfig.wDateFormat, 0);
  // The editor's command is normalised as it is read: its program's host path where PATH has it.
  EXPECT_TRUE(std::string(gszEditor) == "vim" || std::string(gszEditor).ends_with("/vim")) << gszEditor;
  EXPECT_TRUE(gfEditorSingle);
}

TEST_F(Qdr64Reads, AFreshConfigurationLeavesTheEditorToQdr64) {
  cfgLoadIni(u"");
  keys("{F3}");
  EXPECT_EQ(cfgPageLoop(), cfgkey::F3);
  readAsQdr64();
  EXPECT_STREQ(gszEditor, "");  // the edit command takes the user's editor from the environment
  EXPECT_FALSE(gfEditorSingle);
  EXPECT_EQ(gAttrNormal, 0x1E);
  EXPECT_EQ(gAttrFrames, 0x1B);
}

}  // namespace
