// QDR_CFG from its arguments to its exit code.
#include "cfg/program.h"

#include <thread>

#include "cfg/cfg_support.h"
#include "cfg/console.h"
#include "platform/console.h"
#include "settings/cfgexit.h"

namespace {

// Follows the program from its arguments to its exit code. The first two tests call the argument
// parser and the exit-code mapping directly. The terminal tests run cfgRun on a second thread,
// because it waits for input while the test watches the screen and sends keys.
TEST(CfgArguments, NcCountsOnlyAsTheFirstArgument) {
  struct Case {
    std::vector<std::u16string> args;
    bool ownBuffer;
    std::u16string path;
  };
  // A later /NC is dropped, not taken as the path, while /NCX is no switch and becomes the path.
  const Case cases[] = {
      {{}, true, u""},
      {{u"/nc"}, false, u""},
      {{u"/NC", u"C:\\q\\QDR.INI"}, false, u"C:\\q\\QDR.INI"},
      {{u"C:\\q\\QDR.INI", u"/NC"}, true, u"C:\\q\\QDR.INI"},
      {{u"/NCX"}, true, u"/NCX"},
  };
  for (const Case& c : cases) {
    CfgArguments parsed = cfgParseArguments(c.args);
    EXPECT_EQ(parsed.ownBuffer, c.ownBuffer);
    EXPECT_EQ(parsed.iniPath, c.path);
  }
}

TEST(CfgExitCodes, FitInEightBitsAndTellWhatHappened) {
  EXPECT_EQ(cfgOutcomeOfExitCode(CFG_EXIT_SAVED), CfgOutcome::Saved);
  EXPECT_EQ(cfgOutcomeOfExitCode(CFG_EXIT_NOT_SAVED), CfgOutcome::NotSaved);
  EXPECT_EQ(cfgOutcomeOfExitCode(CFG_EXIT_NOT_RUN), CfgOutcome::NotRun);
  EXPECT_EQ(cfgOutcomeOfExitCode(127), CfgOutcome::NotRun) << "a program that could not be started";
  // Process exit codes keep eight bits, so F3's key code 370 would arrive as 114 and must not pass
  // for a save.
  EXPECT_EQ(cfgOutcomeOfExitCode(370 & 0xFF), CfgOutcome::NotRun);
  for (int code : {CFG_EXIT_SAVED, CFG_EXIT_NOT_SAVED, CFG_EXIT_NOT_RUN}) EXPECT_EQ(code & 0xFF, code);
}

class SmallTerminal : public CfgTest {};

TEST_F(SmallTerminal, ATooSmallTerminalIsToldTheSizeNeeded) {
  // The fixture's console is closed first because cfgRun opens its own; the test opens it again at
  // the end.
  cfgConsoleClose();
  conHeadlessReset(80, 25);
  std::thread program([] { EXPECT_EQ(cfgRun(CfgArguments{}, 0), CFG_EXIT_NOT_RUN); });
  EXPECT_TRUE(waitShown("QDR_CFG needs a window of 80 columns and 34 rows; this one has 80 x 25."));
  EXPECT_TRUE(waitShown("Make the window larger to go on, or press any key to leave."));
  queueKeys("x");
  program.join();
  EXPECT_FALSE(conAlternateScreenOn());
  conHeadlessReset(80, 34);
  ASSERT_TRUE(cfgConsoleOpen(true, 0));
}

TEST_F(SmallTerminal, EnlargingTheTerminalGoesOnToThePages) {
  cfgConsoleClose();
  conHeadlessReset(80, 25);
  std::thread program([] { EXPECT_EQ(cfgRun(CfgArguments{}, 0), CFG_EXIT_NOT_SAVED); });
  EXPECT_TRUE(waitShown("this one has 80 x 25"));
  conHeadlessResize(100, 40);
  EXPECT_TRUE(waitShown("Page 1 of 7"));
  // No option file was loaded, so the defaults count as unsaved: Esc asks, and q leaves with the
  // not-saved code.
  queueKeys("{Esc}q");
  program.join();
  conHeadlessReset(80, 34);
  ASSERT_TRUE(cfgConsoleOpen(true, 0));
}

}  // namespace
