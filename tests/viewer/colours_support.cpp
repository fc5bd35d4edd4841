// Every test of the viewer's program starts with the screen colours the program starts with:
// tests set the colours they paint with (the hits, the bar, the viewer's text), and the screens
// of the next ones, whichever they are, read them.
#include <gtest/gtest.h>

#include <vector>

#include "settings/colors.h"
#include "viewer/state.h"

namespace {

BYTE* const kColours[] = {&gAttrNormal,   &gAttrDmNormal,  &gAttrWindow,    &gAttrHotKey,  &gAttrFrames,
                          &gAttrFramesAlt, &gAttrBar,      &gAttrBrowse,    &gAttrGlobal,  &gAttrDmGlobal,
                          &gAttrTagN,     &gAttrTagG,      &gAttrMenu,      &gAttrDirectory, &gAttrVHitO,
                          &gAttrVHitC,    &gAttrDim,       &gViewDisplay.attrText,  &gViewDisplay.attrLineNo};

class StartColours : public testing::EmptyTestEventListener {
 public:
  // The globals hold their start values here: they are constants, set before any code runs.
  StartColours() {
    for (const BYTE* c : kColours) start_.push_back(*c);
  }
  void OnTestStart(const testing::TestInfo&) override {
    for (size_t i = 0; i < start_.size(); ++i) *kColours[i] = start_[i];
  }

 private:
  std::vector<BYTE> start_;
};

const bool gInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new StartColours);
  return true;
}();

}  // namespace
