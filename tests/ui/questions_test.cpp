/*
 * Checks the one-key questions and error lines by the answer they return, the cells they draw and
 * the state they leave behind. A case either queues its keys before the call, or hands whenShown
 * the call, a row, a text to wait for there and the keys or click that answer it. Afterwards shown
 * and shownAttrs hold the rows as they were while the question stood, whereas rowText reads the
 * screen as it is now. Busy depth, gfAbort and gfTaggedOperation are globals that steer the
 * questions, so a case sets them before the call and pairs its SetBusy calls. Later cases cover
 * output without a console, the hooks, the fatal stop and mouse answers.
 */
#include "ui/questions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "common/console_ui_support.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/hooks.h"
#include "ui/progress.h"
#include "ui/screen.h"
#include "platform/wstr.h"

namespace {

using Questions = ConsoleUiTest;

TEST_F(Questions, NoYesAnswersAndEnterMeansNo) {
  const struct {
    const char16_t* keys;
    int allowAll;
    KEYCODE answer;
  } cases[] = {
      {u"y", 0, 'Y'}, {u"n", 0, 'N'}, {u"\r", 0, 'N'}, {u"\x1b", 0, 27},
      {u"qa\x1b", 0, 27},  // refused keys beep and are passed over
      {u"a", 1, 'A'},      // All without its label outside a tagged run
  };
  // The keys are queued first, so the question finds its answer waiting. The last key of a string
  // answers and each one before it costs a beep: "qa" and Esc is three keys, hence two beeps.
  for (const auto& c : cases) {
    unsigned beeps = conHeadlessBeeps();
    type(c.keys);
    EXPECT_EQ(c.answer, AskYesNoAll(gyMsg, c.allowAll));
    EXPECT_EQ(std::u16string(c.keys).size() - 1, conHeadlessBeeps() - beeps);
  }
  KEYCODE answer = whenShown([] { return AskYesNoAll(gyMsg, 1); }, gyMsg, u"[No]", u"y");
  EXPECT_EQ('Y', answer);
  EXPECT_EQ(u"[No]  Yes  Esc Cancel", shown[gyMsg].substr(58, 21));
  // The All label would take columns 53 to 55 and two blanks up to [No] at 58, so these five cells
  // tell whether it was drawn.
  EXPECT_EQ(std::u16string(5, u' '), shown[gyMsg].substr(53, 5)) << "no All label outside a tagged run";
  gfTaggedOperation = 1;
  whenShown([] { return AskYesNoAll(gyMsg, 1); }, gyMsg, u"All", u"n");
  EXPECT_EQ(53, int(shown[gyMsg].find(u"All")));
  // Column 58 holds the bracket of [No], so 59 is its N; the mask compares the low byte of the
  // cell's attribute only.
  EXPECT_EQ(gAttrHotKey, shownAttrs[gyMsg][59] & 0xFF) << "the hot N";
}

// An error text or question over a waiting prompt gives the prompt's hints back once answered: the
// prompt takes keys again at once and draws nothing itself in between.
TEST_F(Questions, ErrorsAndQuestionsRestoreTheMessageRow) {
  const struct {
    const char* what;
    std::function<KEYCODE()> show;
    const char16_t* answer;
    KEYCODE key;
  } kinds[] = {
      {"the No/Yes question", [] { return uiAskErrorYesNo("Cannot read"); }, u"y", 'Y'},
      {"the OK line", [] { return ShowErrorText(0, "Cannot read"); }, u"\r", 13},
      {"the busy line", [] { return ShowErrorText(1, "Cannot read"); }, u"\x1b", 27},
  };
  // Each round sets up a prompt with one text and one clickable label, lets the error cover the
  // row, and then tests both the cells and the hot spots, since either could come back without the
  // other.
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    conPutText(gyMsg, 0, "before", gAttrFrames);
    uiClearHotSpots(0);
    uiPutKeyLabel(gyMsg, 70, 0, 3, 27, u"Esc hint");
    KEYCODE answer = whenShown(k.show, gyMsg, u"Cannot read", k.answer);
    gyMouse = gyMsg;
    // Column 74 lies inside the hint, which covers 70 to 77. Column 60, tried next, is outside it
    // but inside the [No] that the No/Yes question draws at 58 to 61.
    gxMouse = 74;
    EXPECT_EQ(27, kbdHotSpotHit()) << "the prompt's label answers a click again";
    gxMouse = 60;
    EXPECT_EQ(-1, kbdHotSpotHit()) << "no answer label of the error is left";
    EXPECT_EQ(k.key, answer);
    EXPECT_EQ(0, int(shown[gyMsg].find(u"Error: Cannot read")));
    EXPECT_EQ(u"before", rowText(gyMsg).substr(0, 6));
    EXPECT_EQ(u"Esc hint", rowText(gyMsg).substr(70, 8));
  }
}

// A flashed message gives way to the next key, which stays for the reader after it; the row is as
// it was. (That it shows while no key comes, and goes after the moment, the treespec's refused
// letter shows.)
TEST_F(Questions, AFlashedMessageGivesWayToTheNextKey) {
  conPutText(gyMsg, 0, "before", gAttrFrames);
  // The key must be waiting before the call, so that the message ends on it and not by running out
  // its time.
  type(u"k");
  uiFlashMessage(u"\"x\" matches no directory");
  EXPECT_EQ(u"before", rowText(gyMsg).substr(0, 6));
  EXPECT_EQ(std::u16string::npos, rowText(gyMsg).find(u"matches"));
  EXPECT_EQ(1u, waitingInput()) << "the key is left for the next read";
  EXPECT_EQ(KEYCODE(u'k'), kbdGetKey(0, 0));
}

TEST_F(Questions, CancelOperationDrawsNothingWithoutEsc) {
  std::u16string before = rowText(gyCmd1);
  // This y would confirm a cancel if the question were asked. A result of 0 with the key still
  // queued shows that it was not.
  type(u"y");
  EXPECT_EQ(0, AskCancelOperation());
  EXPECT_EQ(1u, waitingInput()) << "no key was read";
  EXPECT_EQ(before, rowText(gyCmd1));
}

TEST_F(Questions, GoingOnClearsTheAbortFlagAtEveryBusyLevel) {
  // Esc declines here just as n and Enter do: it means go on, not cancel.
  for (const char16_t* key : {u"n", u"\r", u"\x1b"}) {
    // Two levels, because a question that suspends busy mode has to bring back the full depth;
    // with one level, a restore to 1 would look right.
    SetBusy(1);
    SetBusy(1);
    gfAbort = 1;
    EXPECT_EQ(0, whenShown([] { return AskCancelOperation(); }, gyCmd1, u"Cancel operation?", key));
    EXPECT_EQ(0, gfAbort.load()) << "the work the user continues is not cancelled after all";
    EXPECT_EQ(2, gBusyDepth.load());
    EXPECT_EQ(1, gfBusy.load());
    EXPECT_EQ(58, int(shown[gyMsg].find(u"[No]")));
    SetBusy(0);
    SetBusy(0);
  }
  SetBusy(1);
  SetBusy(1);
  gfAbort = 1;
  EXPECT_EQ(1, whenShown([] { return AskCancelOperation(); }, gyCmd1, u"Cancel operation?", u"y"));
  EXPECT_EQ(1, gfAbort.load());
  // After a Yes the taskbar stays paused and gfAbort stays set, so the running work can still see
  // the cancel.
  EXPECT_EQ(DWORD(TBPF_PAUSED), gTaskbarState);
  SetBusy(0);
  SetBusy(0);
}

TEST_F(Questions, CancelOrSkipPlacesItsLabelsByTheWidth) {
  // At 96 columns the labels end at column 94. With Skip they take 4+2+3+2+17+2+10 = 40 cells and
  // start at 55, which puts Skip at 55+11 = 66; without it they take 21 and start at 74.
  openSized(96, 30);
  SetBusy(1);
  SetBusy(1);
  gfAbort = 1;
  gfTaggedOperation = 1;
  EXPECT_EQ(ERR_ANSWER_SKIP, whenShown([] { return AskCancelOrSkip(); }, gyMsg, u"[No]", u"s"));
  EXPECT_EQ(55, int(shown[gyMsg].find(u"[No]")));
  EXPECT_EQ(66, int(shown[gyMsg].find(u"Skip current file"))) << "each label where the previous one ended";
  EXPECT_EQ(0, gfAbort.load());

  gfTaggedOperation = 0;
  // The Skip answer cleared the flag, so it is raised again for each further question.
  gfAbort = 1;
  // Outside a tagged run s is no answer: it is passed over, and the Enter after it picks No.
  EXPECT_EQ(0, whenShown([] { return AskCancelOrSkip(); }, gyMsg, u"[No]", u"s\r"));
  EXPECT_EQ(74, int(shown[gyMsg].find(u"[No]")));
  EXPECT_EQ(-1, int(shown[gyMsg].find(u"Skip")));
  EXPECT_EQ(0, gfAbort.load());

  gfAbort = 1;
  EXPECT_EQ(ERR_ANSWER_CANCEL, whenShown([] { return AskCancelOrSkip(); }, gyMsg, u"[No]", u"y"));
  EXPECT_EQ(1, gfAbort.load());
  SetBusy(0);
  SetBusy(0);
}

TEST_F(Questions, AllToTheDecryptionQuestionLastsUntilTheNextRun) {
  gfTaggedOperation = 1;
  // The key a comes back as Y, so the caller need not know about All; the choice is remembered
  // behind the call.
  EXPECT_EQ('Y', whenShown([] { return uiAskCopyDecrypted(); }, gyMsg, u"File is encrypted", u"a"));
  EXPECT_EQ(0, int(shown[gyMsg].find(u"File is encrypted - copy it decrypted?")));
  // If the question were asked again, it would take this Esc. The key has to be flushed below, or
  // the last question would read it.
  type(u"\x1b");
  EXPECT_EQ('Y', uiAskCopyDecrypted()) << "no question for the rest of the run";
  EXPECT_EQ(1u, waitingInput());
  FlushConsoleInputBuffer(ghConIn);
  ShowProgress(ProgressMode::Start, 10);
  ShowProgress(ProgressMode::End, 0);
  EXPECT_EQ('N', whenShown([] { return uiAskCopyDecrypted(); }, gyMsg, u"File is encrypted", u"n"));
}

TEST_F(Questions, AWideTextIsDrawnAsItIs) {
  KEYCODE key = whenShown([] { return ShowErrorTextW(0, u"Caf\u00E9 \u65E5\u672C"); }, gyMsg, u"Error:", u"\r");
  EXPECT_EQ(13, key);
  // Seven cells of "Error: ", four of the word and a blank make 12; two wide characters of two
  // cells each fill up to 16.
  EXPECT_EQ(u"Error: Caf\u00E9 \u65E5\u65E5\u672C\u672C", shown[gyMsg].substr(0, 16))
      << "each wide character takes two cells";
  EXPECT_EQ(73, int(shown[gyMsg].find(u"\u25C4\u2500\u2518 OK")));
}

// A long error text never runs under the answer labels: it wraps at blanks onto the rows above
// the message row (at most the two key-bar rows), a word longer than the room is cut at it, and
// what three rows cannot hold ends in the cut mark; the rows above are given back afterwards.
TEST_F(Questions, ALongErrorTextWrapsBeforeItsLabels) {
  const std::u16string trust = u"No phone or camera is connected (unlocked, and this computer trusted?)";
  std::u16string words;
  while (words.size() < 100) words += u"share path ";
  // The trailing blank goes because the rows are rejoined below without one, and the result must
  // equal the text exactly.
  words.pop_back();
  std::u16string many;
  while (many.size() < 300) many += u"mtp device ";
  many.pop_back();
  const std::u16string solid(100, u'x');  // a path without a blank
  const struct {
    const char* what;
    std::function<KEYCODE(const std::u16string&)> show;
    WORD labels;  // the column where the answer labels begin
    const char16_t* label;
  } kinds[] = {
      {"the OK line", [](const std::u16string& t) { return ShowErrorTextW(0, t.c_str()); }, 73, u"\u25C4\u2500\u2518 OK"},
      {"the busy line", [](const std::u16string& t) { return ShowErrorTextW(1, t.c_str()); }, 61, u"\u25C4\u2500\u2518 OK  Esc Cancel"},
      {"the No/Yes question",
       [](const std::u16string& t) { return uiAskErrorYesNoW(t.c_str()); },
       58, u"[No]  Yes  Esc Cancel"},
  };
  const struct {
    const char* what;
    const std::u16string& text;
    bool whole;  // three rows of 50 columns or more hold it
  } texts[] = {{"the MTP notice", trust, true},
               {"words over three rows", words, true},
               {"more than three rows", many, false},
               {"no blank", solid, true}};
  for (SHORT cols : {80, 120}) {
    for (const auto& k : kinds) {
      for (const auto& t : texts) {
        SCOPED_TRACE(std::string(k.what) + ", " + t.what + ", " + std::to_string(cols) + " columns");
        openSized(cols, cols == 80 ? 24 : 40);
        conPutText(gyCmd1, 0, "FIRST BAR ROW", gAttrFrames);
        conPutText(gyCmd2, 0, "SECOND BAR ROW", gAttrFrames);
        const std::u16string text = t.text;
        whenShown([&] { return int(k.show(text)); }, gyMsg, k.label, u"\x1b");
        // One blank before the labels and the seven cells of "Error: " are taken off: 58 leaves
        // 50, 61 leaves 53 and 73 leaves 65.
        const int room = k.labels - 1 - 7;
        EXPECT_EQ(size_t(k.labels), shown[gyMsg].find(k.label)) << wideToUtf8(shown[gyMsg]);
        // The text ends on the message row and grows upwards, so its first row is searched from
        // there up to gyCmd1, and the pieces are then joined downwards.
        std::u16string joined;
        WORD first = gyMsg;
        while (first > gyCmd1 && !shown[first].starts_with(u"Error: ")) --first;
        ASSERT_TRUE(shown[first].starts_with(u"Error: ")) << wideToUtf8(shown[first]);
        for (WORD r = first; r <= gyMsg; ++r) {
          EXPECT_EQ(std::u16string(r == first ? u"Error: " : u"       "), shown[r].substr(0, 7));
          EXPECT_EQ(u' ', shown[r][size_t(k.labels - 1)]) << "the blank before the labels, row " << r;
          if (r < gyMsg) {
            EXPECT_EQ(std::u16string(size_t(cols - k.labels), u' '), shown[r].substr(k.labels));
          }
          std::u16string part = shown[r].substr(7, size_t(room));
          // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
          // part is erased.
          part.erase(part.find_last_not_of(u' ') + 1);
          // Wrapping drops the blank at a row's end, so it is put back here, except for the solid
          // text, which is cut inside the word.
          joined += (joined.empty() || t.text == solid ? u"" : u" ") + part;
        }
        if (t.whole) {
          EXPECT_EQ(text, joined);
        } else {
          EXPECT_EQ(gyCmd1, first);
          EXPECT_EQ(kCutMark, joined.back());
          EXPECT_TRUE(text.starts_with(joined.substr(0, joined.size() - 1))) << wideToUtf8(joined);
        }
        // Afterwards the rows above the message row are as they were.
        EXPECT_EQ(u"FIRST BAR ROW", rowText(gyCmd1).substr(0, 13));
        EXPECT_EQ(u"SECOND BAR ROW", rowText(gyCmd2).substr(0, 14));
      }
    }
  }
}

TEST_F(Questions, TheBusyFlagOfAnErrorTextPausesOneLevel) {
  SetBusy(1);
  SetBusy(1);
  WORD depth = 0;
  // The depth is read inside the callback, straight after ShowErrorText returns, to catch what
  // that call itself left.
  whenShown([&depth] {
    KEYCODE k = ShowErrorText(1, "Disk error");
    depth = gBusyDepth;
    return k;
  }, gyMsg, u"Disk error", u"\r");
  EXPECT_EQ(2, depth) << "begun again after the wait";
  EXPECT_EQ(61, int(shown[gyMsg].find(u"\u25C4\u2500\u2518 OK")));
  SetBusy(0);
  SetBusy(0);
  whenShown([] { return ShowErrorText(1, "Disk error"); }, gyMsg, u"Disk error", u"\r");
  EXPECT_EQ(0, gBusyDepth.load()) << "outside busy mode nothing is switched on";
  EXPECT_EQ(0, gfBusy.load());
}

TEST_F(Questions, WithoutAConsoleTheTextGoesToStandardOutput) {
  ghConIn = nullptr;
  testing::internal::CaptureStdout();
  uiErrorDirNotLogged();
  // The text is expected without a line end.
  EXPECT_EQ("Error: Directory not logged", testing::internal::GetCapturedStdout());
  testing::internal::CaptureStdout();
  EXPECT_EQ(0, uiRequireTaggedFiles());
  EXPECT_EQ("Error: There are no tagged files to operate with", testing::internal::GetCapturedStdout());
}

TEST_F(Questions, TaggedFilesAreCountedByTheFileWindows) {
  gViewHooks.paneFacts = [](PANEFACTS* f) { f->fList = 1; f->nTagged = 3; };
  EXPECT_EQ(3, uiRequireTaggedFiles());
  gViewHooks.paneFacts = [](PANEFACTS* f) { f->fList = 1; f->nTagged = 0; };
  EXPECT_EQ(0, whenShown([] { return int(uiRequireTaggedFiles()); }, gyMsg, u"no tagged", u"\r"));
  EXPECT_EQ(u"Error: There are no tagged files to operate with", shown[gyMsg].substr(0, 48));
}

TEST_F(Questions, EncryptionFollowsTheVolume) {
  EXPECT_EQ(0, VolumeSupportsEncryption(u"C:\\tmp"));
  // The hook answers for R alone, so the result for the prefixed path below also proves that the
  // drive letter is found behind \\?\.
  gRemoteDriveHooks.flags = [](WCHAR letter, DWORD* flags) {
    *flags = 0x20000;
    return letter == u'R';
  };
  EXPECT_EQ(0, VolumeSupportsEncryption(u"C:\\other")) << "the same volume: the kept answer";
  EXPECT_EQ(1, VolumeSupportsEncryption(u"\\\\?\\R:\\x"));
  EXPECT_EQ(1, VolumeSupportsEncryption(u"relative")) << "no volume: assumed possible";
  gRemoteDriveHooks.flags = nullptr;
  // An answer obtained through the hook must not outlive it and reach a later test in the same
  // process.
  ForgetEncryptionVolume();
}

TEST(FatalStop, RestoresThePrintsAndEndsWithMinusOne) {
  // EXPECT_EXIT matches standard error only, so the child first points standard output there. An
  // exit code of -1 is seen as its low eight bits, 255.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        FatalOutOfMemory("qnt", 412, "qioReadDirEx");
      },
      testing::ExitedWithCode(255), "Fatal Memory error in module: qnt at line: 412 : qioReadDirEx");
}

}  // namespace

namespace {

using QuestionClicks = ConsoleUiTest;

TEST_F(QuestionClicks, AClickOnAnAnswerGivesItsKey) {
  // The labels cover 58 to 61, 64 to 66 and 69 to 78, so 65 hits Yes, 58 the edge of [No] and 75
  // Esc Cancel.
  EXPECT_EQ('Y', whenShown([] { return AskYesNoAll(gyMsg, 0); }, gyMsg, u"Esc Cancel", [] { click(65, gyMsg); }));
  EXPECT_EQ('N', whenShown([] { return AskYesNoAll(gyMsg, 0); }, gyMsg, u"Esc Cancel", [] { click(58, gyMsg); }));
  EXPECT_EQ(27, whenShown([] { return AskYesNoAll(gyMsg, 0); }, gyMsg, u"Esc Cancel", [] { click(75, gyMsg); }));

  SetBusy(1);
  // Without a tagged run there is no Skip label for the click at column 70 to hit.
  gfTaggedOperation = 1;
  gfAbort = 1;
  int answer = whenShown([] { return AskCancelOrSkip(); }, gyMsg, u"Esc Cancel", [] { click(70, gyMsg); });
  EXPECT_EQ(ERR_ANSWER_SKIP, answer) << "Skip current file";
  SetBusy(0);
}

}  // namespace
