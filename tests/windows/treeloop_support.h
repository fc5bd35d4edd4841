// The tree loop on a synthetic volume: T:\ > a (a1, a2), beta (b1), c, with one file in beta;
// keys run through the loop's passes as the loop runs them.
#pragma once

#include <initializer_list>
#include <string>

#include "common/records_reset.h"
#include "core/model_support.h"
#include "settings/options.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "views/filelayout.h"
#include "views/views_support.h"
#include "windows/quit.h"
#include "windows/treeloop.h"

// The loop's bar on the root.
class TreeLoop : public ViewTest {
 protected:
  void SetUp() override {
    ResetWindowsRecords();
    openView(100, 30);
    LayoutFileWindow(-1);
    model_test::AddTestTree(root, {{u"a", &a, {{u"a1", &a1}, {u"a2", &a2}}},
                                   {u"beta", &b, {{u"b1", &b1}}},
                                   {u"c", &c}});
    model_test::SetTestFiles(b, {{u"x.txt", 5}});
    gView.psi = root;
    gKeyOptions.fLegacyKeys = 0;
    RebuildAndLocate();
    SettleTree();
  }
  void TearDown() override {
    gKeyOptions.fLegacyKeys = 0;
    gfQuitAfterLog = 0;
    ViewTest::TearDown();
  }
  // Runs keys through the loop's passes as the loop does, following every next key, until a
  // command leaves none or a quit is due.
  static void press(std::initializer_list<KEYCODE> keys) {
    for (KEYCODE key : keys) {
      bool typed = true;
      for (int guard = 0; key && !gTree.quitKey && guard < 20; ++guard) {
        if (!typed && (key == KEY_QUIT || key == KEY_CTRL_Q || key == KEY_ALT_Q)) {
          gTree.quitKey = key;
          break;
        }
        key = TreeLoopPass(key, typed);
        typed = false;
      }
    }
  }
  static std::u16string current() { return gView.psi->wLevel ? gView.psi->pszName : u"\\"; }
  SUBDIRINFO *a, *a1, *a2, *b, *b1, *c;
};
