// Macro playback through the readers: the control codes, repeats, loops and the pause.
#include "keys_support.h"

#include <functional>

#include "ui/hooks.h"

namespace {

// The tests put a macro straight into the shared key stack, read it back through the window
// reader, and check which keys come out, which codes are acted on instead, and what the counters
// hold afterwards. Answers and other typed input are queued before the first read, because the
// reads run on the test's own thread. load must come before reading, and an endless macro has to
// be ended with kbdEndMacro before windowKeys can run dry.
class Macro : public KeysTest {
 protected:
  // Queues a macro as the macro loader does: its keys last key first.
  void load(const std::vector<KEYCODE>& keys, int32_t repeat = 0) {
    // The keys and their counts change under one lock, so another holder never sees a count that
    // does not match the stack.
    std::lock_guard lock(gMacroKeysLock);
    // The reader takes the highest index first: for a, b, PAUSE, c the a goes to index 3 and c to
    // index 0.
    for (size_t i = 0; i < keys.size(); ++i) MacroKeyStack[keys.size() - 1 - i] = keys[i];
    gnMacroKeys = gnQueuedKeys = WORD(keys.size());
    gnMacroRepeat = repeat;
  }
};

TEST_F(Macro, PauseAnsweredNoEndsTheMacroYesGoesOn) {
  gScreenState = SCREEN_TREE;
  conPutText(gyMsg, 0, "message row", gAttrFrames);
  load({u'a', u'b', PAUSE, u'c'});
  typeBytes("n");
  EXPECT_EQ((std::vector<KEYCODE>{u'a', u'b'}), windowKeys());
  EXPECT_EQ(0, gnQueuedKeys);
  EXPECT_EQ(u"message row", consoleText(gyMsg, 0, 11)) << "the rows come back after the question";

  // The "no" emptied the queue, so the macro is loaded afresh for the other answer.
  load({u'a', u'b', PAUSE, u'c'});
  typeBytes("xY");  // other keys are not an answer
  EXPECT_EQ((std::vector<KEYCODE>{u'a', u'b', u'c'}), windowKeys());
}

// The terminal takes a new size while the pause question waits: the rows it covered come back as
// they stood, at the new bottom, none wider than it was taken.
TEST_F(Macro, ANewTerminalSizeWhileThePauseWaitsLeavesTheScreenWhole) {
  gScreenState = SCREEN_TREE;
  conPutText(gyCmd1, 0, "COPYING: a", gAttrFrames);
  conPutText(gyCmd2, 90, "RIGHT", gAttrFrames);
  conPutText(gyMsg, 0, "message row", gAttrFrames);
  load({u'a', PAUSE, u'c'});
  // The new size is reported before the answer is typed, so the question meets it while still
  // waiting for the n.
  conHeadlessResize(120, 36);
  typeBytes("n");
  EXPECT_EQ((std::vector<KEYCODE>{u'a'}), windowKeys());
  ASSERT_EQ(36, gnRows);
  // The row variables now name the new bottom rows, so these reads also prove that the text moved.
  EXPECT_EQ(u"COPYING: a", consoleText(gyCmd1, 0, 10));
  EXPECT_EQ(u"RIGHT", consoleText(gyCmd2, 90, 5));
  EXPECT_EQ(u"message row", consoleText(gyMsg, 0, 11));
  // Columns 100 to 119 exist only since the resize and must be blank.
  for (WORD row : {gyCmd1, gyCmd2, gyMsg})
    EXPECT_EQ(std::u16string(20, u' '), consoleText(row, 100, 20)) << "nothing past the width the rows had";
  EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr)) << "the windows draw the new size next";
}

TEST_F(Macro, RepeatsPlayAgainAndShowThePassesLeft) {
  // The count is the total number of passes, not the extra ones: 3 gives a, b three times. The
  // last pass writes no number, so the 2 is still on the row at the end.
  load({u'a', u'b'}, 3);
  EXPECT_EQ((std::vector<KEYCODE>{u'a', u'b', u'a', u'b', u'a', u'b'}), windowKeys());
  EXPECT_EQ(u"          2", consoleText(gyMsg, WORD(gxLast - 10), 11)) << "shown while more than one pass was left";
  EXPECT_EQ(0, gnMacroKeys);
  EXPECT_TRUE(gfRedrawKeyBar) << "the bar is redrawn after a pass";
}

TEST_F(Macro, EscTypedDuringAPassEndsItThere) {
  load({u'a', u'b'}, 3);
  // The Esc waits from the start, yet b is still delivered: it is looked for when the pass runs
  // out, not between keys. The counters are therefore already zero once b has been returned.
  typeRecords({keyDown(VK_ESCAPE, KEY_ESC)});
  EXPECT_EQ(u'a', kbdReadKeyEvent(1, nullptr));
  EXPECT_EQ(u'b', kbdReadKeyEvent(1, nullptr));
  EXPECT_EQ(0, gnQueuedKeys);
  EXPECT_EQ(0, gnMacroRepeat);
  EXPECT_EQ(0u, waitingEvents()) << "the Esc was taken";
}

TEST_F(Macro, WhileNotEndLoopsUntilACursorMoverEndsIt) {
  load({u'x', WHILE_NOT_END, KEY_DOWN});
  EXPECT_EQ(u'x', kbdReadKeyEvent(1, nullptr));
  // The keys are read one by one because windowKeys would never finish on a loop without an end.
  // The x before the loop code is played only once.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(KEY_DOWN, kbdReadKeyEvent(1, nullptr)) << "pass " << i;
  EXPECT_TRUE(gfMacroStopOnEnd);
  EXPECT_LT(gnMacroRepeat, 0);
  kbdEndMacro();  // the file window reports the bottom of the list
  EXPECT_TRUE(windowKeys().empty());
}

PANEFACTS gFacts;
// The hook copies out gFacts, so a case changes what the reader learns about the pane just by
// assigning it.
void facts(PANEFACTS* out) { *out = gFacts; }

TEST_F(Macro, StopConditions) {
  gViewHooks.paneFacts = facts;
  struct Case {
    const char* name;
    KEYCODE code;
    std::function<void()> setUp;
    bool stops;
  } cases[] = {
      {"split, split", STOP_IF_SPLIT, [] { gUi.split = 1; }, true},
      {"split, unsplit", STOP_IF_SPLIT, [] { gUi.split = 0; }, false},
      {"unsplit, unsplit", STOP_IF_UNSPLIT, [] { gUi.split = 0; }, true},
      {"tree window", STOP_IF_DW, [] { gScreenState = SCREEN_TREE; }, true},
      {"tree window, file window shown", STOP_IF_DW, [] { gScreenState = SCREEN_FILES; }, false},
      {"file window", STOP_IF_FW, [] { gScreenState = SCREEN_FILES; }, true},
      {"dir-entries mode", STOP_IF_DMODE, [] { gafDirEntries[0] = TRUE; }, true},
      {"file mode", STOP_IF_FMODE, [] { gafDirEntries[0] = TRUE; }, false},
      {"tags", STOP_IF_TAGS, [] { gFacts = {0, 1, 5, 2}; }, true},
      {"tags, none tagged", STOP_IF_TAGS, [] { gFacts = {0, 1, 5, 0}; }, false},
      {"no tags", STOP_IF_NOTAGS, [] { gFacts = {0, 1, 5, 0}; }, true},
      {"no tags, no list", STOP_IF_NOTAGS, [] { gFacts = {}; }, false},
      {"match", STOP_IF_MATCH, [] { gFacts = {0, 1, 5, 0}; }, true},
      {"no match, empty list", STOP_IF_NOMATCH, [] { gScreenState = SCREEN_FILES, gFacts = {0, 1, 0, 0}; }, true},
      {"no match, tree window", STOP_IF_NOMATCH, [] { gScreenState = SCREEN_TREE, gFacts = {}; }, false},
      {"not viewer", STOP_IF_NOT_VIEWER, [] {}, true},
  };
  for (const Case& c : cases) {
    // Each setUp writes only what its case needs, so everything the conditions look at is reset
    // first.
    gUi.split = 0;
    gScreenState = SCREEN_NONE;
    gafDirEntries[0] = FALSE;
    gFacts = {};
    c.setUp();
    // The k is the probe: it comes out only if the code before it let the macro go on.
    load({c.code, u'k'});
    std::vector<KEYCODE> expected;
    if (!c.stops) expected.push_back(u'k');
    EXPECT_EQ(expected, windowKeys()) << c.name;
  }
}

TEST_F(Macro, FlagsBeepAndQueuedKeyDetails) {
  unsigned beeps = conHeadlessBeeps();
  // Five entries give three keys: STOP_ON_ERROR only sets its flag and BEEP only sounds.
  load({STOP_ON_ERROR, BEEP, KEY_NUM_PLUS, u'_', 0x326});
  auto keys = readAll();
  // A failed count must end the test here, since the lines below index the list.
  ASSERT_EQ(3u, keys.size());
  EXPECT_EQ(u'+', keys[0].first) << "numpad plus";
  // The detail bit is what tells the numpad plus from a plain one, as both arrive as the same
  // character.
  EXPECT_EQ(0x100u, keys[0].second & 0x100u);
  EXPECT_EQ(u'_', keys[1].first);
  EXPECT_EQ(DWORD(KEY_SHIFT), keys[1].second & KEY_SHIFT) << "counts as shifted";
  EXPECT_EQ(0x326, keys[2].first);
  EXPECT_EQ(DWORD(KEY_SHIFT), keys[2].second & KEY_SHIFT);
  EXPECT_TRUE(gfMacroStopOnError);
  EXPECT_EQ(beeps + 1, conHeadlessBeeps());
}

}  // namespace
