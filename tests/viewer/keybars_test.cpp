#include <gtest/gtest.h>

#include <string>

#include "archive/openarchive.h"
#include "platform/keydecode.h"
#include "platform/keylayout.h"
#include "platform/wstr.h"
#include "search/terms.h"
#include "tests/common/screen_support.h"
#include "tests/viewer/viewer_keys_support.h"
#include "tests/viewer/viewer_support.h"
#include "ui/keybars.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "viewer/commands.h"
#include "viewer/keybars.h"

namespace {

class ViewerKeyBars : public ScreenTest {
 protected:
  void SetUp() override {
    open(100, 30);
    conResizeScreen(30, 100, 1, 0);
    resetViewer(30, 100);
  }
  std::u16string rowText(WORD row) { return consoleText(row, 0, 100); }
};

TEST_F(ViewerKeyBars, ViewBarByMode) {
  vwDrawKeyBar();
  std::u16string first = rowText(gyCmd1), second = rowText(gyCmd2), message = rowText(gyMsg);
  EXPECT_EQ(first.substr(0, 4), u"VIEW");
  EXPECT_EQ(first.substr(63, 4), u"Line");
  EXPECT_EQ(first.substr(74, 6), u"Offset");
  EXPECT_EQ(second.substr(25, 7), u"Tab (4)");
  EXPECT_EQ(second.substr(34, 4), u"Wrap");
  EXPECT_EQ(message.substr(55, 8), u"    ANSI");
  EXPECT_EQ(message.substr(64, 6), u"ALPHA ");
  EXPECT_EQ(message.substr(70, 9), u"(no mask)");
  gViewDisplay.modes.mode = VM_JUNK;
  gViewDisplay.mask = 1;
  gViewRun.allTagged = 1;
  vwDrawKeyBar();
  first = rowText(gyCmd1);
  message = rowText(gyMsg);
  EXPECT_EQ(first.substr(0, 8), u"VIEW ALL");
  EXPECT_EQ(first.substr(63, 4), u"    ") << "no Mask in JUNK";
  EXPECT_EQ(first.substr(69, 6), u"Offset");
  EXPECT_EQ(rowText(gyCmd2).substr(25, 4), u"Wrap");
  EXPECT_EQ(message.substr(21, 14), u"Next/Prev file");
  EXPECT_EQ(message.substr(64, 15), u"JUNK  (masked )");
}

TEST_F(ViewerKeyBars, TheDispatcherDrawsTheModifierBars) {
  gScreenState = SCREEN_VIEWER;
  ShowKeyBar(1, 1);
  EXPECT_EQ(rowText(gyCmd1).substr(0, 9), u"CTRL VIEW");
  EXPECT_EQ(rowText(gyCmd2).substr(10, 17), u"0..9 Set bookmark");
  EXPECT_EQ(gViewDisplay.keyBarShown, 1);
  ShowKeyBar(2, 1);
  EXPECT_EQ(rowText(gyCmd1).substr(0, 8), u"ALT VIEW");
  EXPECT_EQ(rowText(gyMsg).substr(58, 7), u"F7 Zoom");
  ShowKeyBar(3, 1);
  EXPECT_EQ(rowText(gyCmd2).substr(0, 52), u"COMMANDS  F2 F3 F4 F5 F6 Scroll speed  F7 Loop (no )");
  ShowKeyBar(0, 1);
  EXPECT_EQ(rowText(gyCmd1).substr(0, 4), u"VIEW");
  gScreenState = SCREEN_NONE;
}

}  // namespace

namespace {

// The format key shows for a file with a syntax type or a document, never in a walk; while a
// search runs the bar is the SEARCHING line with what is searched for.
TEST_F(ViewerKeyBars, FormatLabelAndTheSearchingLine) {
  vwDrawKeyBar();
  EXPECT_EQ(rowText(gyCmd2).substr(17, 6), u"      ") << "a plain file";
  gViewSyntax.candidate = 1;
  vwDrawKeyBar();
  EXPECT_EQ(rowText(gyCmd2).substr(17, 6), u"Format");
  gViewRun.allTagged = 1;
  vwDrawKeyBar();
  EXPECT_EQ(rowText(gyCmd2).substr(17, 6), u"      ") << "not in a walk";
  gViewSyntax.candidate = 0;
  gViewRun.allTagged = 0;
  wcscpy(gszViewSearchText, u"needle");
  gSearchKind = SEARCH_TEXT;
  gViewRun.searching = 1;
  EXPECT_EQ(vwDrawKeyBar(), 0);
  gViewRun.searching = 0;
  gszViewSearchText[0] = 0;
  EXPECT_EQ(rowText(gyCmd1).substr(0, 33), u"SEARCHING file for (text): needle");
}

// Inside an archive window the file can be neither edited nor read again: Edit and F3 are grey
// on the plain bar, Ctrl+F3 is no key on the Ctrl bar and the Alt bar offers no Edit. Elsewhere
// they are keys like the others.
TEST_F(ViewerKeyBars, EditAndReloadInAnArchiveWindow) {
  for (int archive : {0, 1}) {
    SCOPED_TRACE(archive ? "archive window" : "file window");
    gOpenArchive.fWindow = archive;
    const WORD plain = archive ? gAttrDim : gAttrHotKey;
    vwDrawKeyBar();
    EXPECT_EQ(consoleAttr(gyCmd1, 32), plain) << "the E of Edit";
    EXPECT_EQ(rowText(gyMsg).substr(10, 9), u"F3 Reload");
    EXPECT_EQ(consoleAttr(gyMsg, 10), plain);
    EXPECT_EQ(consoleAttr(gyMsg, 11), plain);
    vwDrawCtrlKeyBar();
    EXPECT_EQ(rowText(gyMsg).substr(10, 14), u"F3 Auto-Reload");
    EXPECT_EQ(consoleAttr(gyMsg, 10), plain);
    vwDrawAltKeyBar();
    EXPECT_EQ(rowText(gyCmd1).substr(10, 4), archive ? u"    " : u"Edit");
  }
  gOpenArchive.fWindow = 0;
}

// While a search pattern stands, the second row shows the direction Space searches in.
TEST_F(ViewerKeyBars, TheSearchDirectionArrow) {
  struct Case {
    const char* name;
    int slots, regex, backward;
    const char16_t* arrow;
  };
  const Case cases[] = {
      {"no pattern", 0, 0, 0, u" "},
      {"forward", 1, 0, 0, u"\u2193"},
      {"backward", 1, 0, 1, u"\u2191"},
      {"a regular expression backward", 0, 1, 1, u"\u2191"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gViewSearch.nSlots = c.slots;
    gViewSearch.regex = c.regex;
    gViewSearch.backward = c.backward;
    vwDrawKeyBar();
    EXPECT_EQ(rowText(gyCmd2).substr(74, 1), c.arrow);
    EXPECT_EQ(rowText(gyCmd2).substr(76, 3), u"Esc");
  }
  gViewSearch.nSlots = gViewSearch.regex = gViewSearch.backward = 0;
}

}  // namespace

namespace {

// The first bar of a view follows the modifiers held when it opens, as far as the terminal tells:
// a terminal that reports no key releases leaves the Alt of the key that opened the view (Alt+F5
// on a file that is no archive, Alt+V) standing until the next key, and its bar must not follow.
class ViewerFirstBar : public ViewerKeysTest {};

TEST_F(ViewerFirstBar, FollowsTheModifiersOnlyWhenReleasesAreReported) {
  const struct {
    const char* what;
    unsigned kittyFlags;
    const char* bytes;  // decoded before the view opens
    const char16_t* bar;
  } cases[] = {
      {"Alt+F5, no releases", 0, "\x1b[15;3~", u"VIEW     "},
      {"Ctrl+F5, no releases", 0, "\x1b[15;5~", u"VIEW     "},
      {"Alt held", kKittyAllFlags, "\x1b[57443;3u", u"ALT VIEW "},
      {"Ctrl held", kKittyAllFlags, "\x1b[57442;5u", u"CTRL VIEW"},
      {"Alt pressed and released", kKittyAllFlags, "\x1b[57443;3u\x1b[57443;1:3u", u"VIEW     "},
  };
  const std::u16string path = file("plain.txt", "plain text\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    keyboardState().clear();
    InputDecoder decoder;
    decoder.setKittyFlags(c.kittyFlags);
    std::vector<INPUT_RECORD> records;
    decoder.feed(c.bytes, 0, records);
    decoder.flushPending(kSequenceTimeoutMs + 1, records);
    run(view(path), {{u"plain text", keys(u"\x1b")}});
    ASSERT_EQ(1u, screens.size());
    EXPECT_EQ(std::u16string(c.bar), screens[0][gyCmd1].substr(0, 9));
    vwFreeFile();
  }
  keyboardState().clear();
}

}  // namespace
