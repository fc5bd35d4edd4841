/*
 * Checks which colours the viewer counts as light, and how slot 15 of the console's colour table
 * is restored. The palette tests set gViewPalette by hand, call vwAdjustPaletteForTheme and read
 * the slot back from the console, so they cover both the changed flag and the colour really
 * written.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "tests/common/screen_support.h"
#include "viewer/theme.h"

namespace {

TEST(ViewerTheme, LightColoursByWeightedBrightness) {
  struct Case {
    DWORD rgb;
    bool light;
  } cases[] = {
      {0xFFFFFF, true},  {0x000000, false}, {0x00FF00, true},   // green weighs most: 587 x 255
      {0xFF0000, false}, {0x0000FF, false}, {0xFFFF00, true},
      {0x808080, true},  // 1000 x 128 = 128,000: exactly the threshold
      {0x7F7F7F, false},
  };
  for (const Case& c : cases) EXPECT_EQ(vwIsLightColour(c.rgb), c.light) << std::hex << c.rgb;
}

class ViewerPalette : public ScreenTest {
 protected:
  void SetUp() override { open(80, 25); }
  DWORD slot15() {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    // The console call fails unless cbSize holds the size of the structure beforehand.
    info.cbSize = sizeof info;
    EXPECT_TRUE(GetConsoleScreenBufferInfoEx(ghConOut, &info));
    return info.ColorTable[15];
  }
};

TEST_F(ViewerPalette, NoStyleSetLeavesThePaletteAlone) {
  DWORD before = slot15();
  gViewPalette.changed = 0;
  vwAdjustPaletteForTheme(1);
  EXPECT_EQ(gViewPalette.changed, 0);
  EXPECT_EQ(slot15(), before);
}

TEST_F(ViewerPalette, RestorePutsTheSavedColourBackOnce) {
  DWORD original = slot15();
  gViewPalette.changed = 1;
  gViewPalette.savedRgb = 0x123456;  // as 0xRRGGBB; the console table holds 0xBBGGRR
  vwAdjustPaletteForTheme(0);
  EXPECT_EQ(gViewPalette.changed, 0);
  EXPECT_EQ(slot15(), DWORD(0x563412));
  // With nothing changed a restore writes nothing.
  gViewPalette.savedRgb = 0xABCDEF;
  vwAdjustPaletteForTheme(0);
  EXPECT_EQ(slot15(), DWORD(0x563412));
  gViewPalette.changed = 1;
  // Swaps red and blue, since the slot was read as 0xBBGGRR and savedRgb is 0xRRGGBB: 0x563412
  // would become 0x123456. The restore then leaves slot 15 as the test found it.
  gViewPalette.savedRgb = ((original & 0xFF) << 16) | (original & 0xFF00) | ((original >> 16) & 0xFF);
  vwAdjustPaletteForTheme(0);
}

}  // namespace
