// The log-disk prompt, its picker and runs, the Alt+L prompt and the volume name, on the test's
// own machine.
#include "commands/logdisk.h"

#include <gtest/gtest.h>

#include "commands/drivepicker.h"
#include "core/ring.h"
#include "drive_support.h"
#include "fs/readdir.h"
#include "platform/keylayout.h"
#include "platform/wstr.h"
#include "ui/prompts.h"

namespace {

// Function keys have consecutive virtual-key codes, so F2 is one after F1 and F4, used below as
// VK_F1 + 3, is three after.
constexpr WORD kVkF2 = VK_F1 + 1;

class LogDiskPrompt : public DriveTest {
 protected:
  // Spells the logged drives in ring order, such as "CDFH", or an empty string when none is
  // logged. The list is circular, so the walk is bounded by gnDisks and not by a null link.
  static std::string ring() {
    std::string out;
    DISKINFO* pdi = gpdiFirst;
    for (WORD i = 0; pdi && i < gnDisks; ++i, pdi = pdi->pdiNext) out += char(pdi->cDrive);
    return out;
  }
  static std::u16string trimmed(std::u16string row) {
    row.erase(row.find_last_not_of(u' ') + 1);
    return row;
  }
  // Reads the captured screen, so it has to follow a whenShown call; the rows come in the order
  // command, command, message.
  std::vector<std::u16string> promptRows() const {
    return {trimmed(shown[gyCmd1]), trimmed(shown[gyCmd2]), trimmed(shown[gyMsg])};
  }
};

TEST_F(LogDiskPrompt, ShowsTheLettersAndSettingsAndCancels) {
  model_test::AddTestVolume('D');
  gHistToggles.bLogAllMode = 2;
  // The first argument chooses between LOG and SWITCH, the second adds the release of the other
  // drives, and the third is the quiet form. Cancelling returns 27.
  EXPECT_EQ(27, whenShown([] { return PromptLogDisk(1, 1, 0); }, gyCmd1, u"LOG DISK DRIVE", u"\x1b"));
  std::vector<std::u16string> golden = {
      u"RELEASE ALL DRIVES, LOG DISK DRIVE (Logged drives: D)",
      u" F2 Method (root only)  F3 All mode (local fixed)  F4 Map to network  F5 Skip junctions (no )",
      u" C D E F G H I                            F6 FTP/MTP/UNC   \u2191 Volumes  * All  F1 Help  Esc Cancel",
  };
  EXPECT_EQ(golden, promptRows());
  EXPECT_EQ(0, gScreenState);
  EXPECT_EQ(27, whenShown([] { return PromptLogDisk(0, 0, 0); }, gyCmd1, u"SWITCH", u"\r")) << "Enter cancels";
}

TEST_F(LogDiskPrompt, MapToNetworkSaysSharesAreMountedOutside) {
  // F4 is queued ahead of the prompt. Once the message is up, Enter dismisses it and Esc then
  // leaves the prompt itself.
  pressVk(VK_F1 + 3);
  // The text takes two rows: it begins on the row above the message row.
  EXPECT_EQ(27, whenShown([] { return PromptLogDisk(1, 0, 0); }, gyCmd2, u"Shares are mounted outside", u"\r\x1b"));
  EXPECT_EQ(0, gnDisks);
}

TEST_F(LogDiskPrompt, F2ChangesTheMethodOnlyForThisPrompt) {
  pressVk(kVkF2);
  // The method starts as "root only"; a single F2 moves it to "tree only", and H is logged that
  // way.
  EXPECT_EQ(0, whenShown([] { return PromptLogDisk(1, 0, 1); }, gyCmd2, u"tree only", u"h"));
  EXPECT_EQ("H", ring());
  EXPECT_EQ(0, gwLogMethod) << "the method in force before the prompt is back";
  EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));
}

TEST_F(LogDiskPrompt, APathTypedInPlaceOfALetterGoesToThePathPrompt) {
  const struct {
    const char16_t* keys;
    KEYCODE queued;  // the key the path prompt reads first, or 0
  } cases[] = {{u"/", u'/'}, {u"~", u'~'}, {u"\\", 0}};
  // With no disk logged yet there is no tree to type the path in: the keys are passed over.
  EXPECT_EQ(27, whenShown([] { return PromptLogDisk(1, 0, 0); }, gyCmd1, u"LOG DISK DRIVE", u"/~\\\x1b"));
  ASSERT_EQ(0, LogDisk(u'D', 0, 0, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.keys[0]));
    EXPECT_EQ(kLogPromptPath, whenShown([] { return PromptLogDisk(1, 0, 0); }, gyCmd1, u"LOG DISK DRIVE", c.keys));
    // The slash and the tilde are put back for the path prompt, as they begin the path; the
    // backslash is used up. A key is read only where one is expected, and the next check shows
    // that nothing else waits.
    EXPECT_EQ(c.queued, c.queued ? kbdGetKey(0, 0) : KEYCODE(0));
    EXPECT_EQ(0u, waitingInput());
    EXPECT_EQ("D", ring());
  }
  EXPECT_EQ(27, whenShown([] { return PromptLogDisk(0, 0, 1); }, gyCmd1, u"SWITCH", u"/\x1b")) << "not while quiet";
}

TEST_F(LogDiskPrompt, ThePickerListsTheDrivesAndAChosenLineLogsItsLetter) {
  pressVk(VK_UP);
  // Up opens the picker, and the letter logs its drive at once, without Enter.
  EXPECT_EQ(0, answering([] { return PromptLogDisk(1, 0, 1); }, {{u"All marked drives", u"e"}}));
  EXPECT_EQ("E", ring());
  std::vector<std::u16string> window;
  for (const auto& row : seen[0]) {
    std::u16string t = trimmed(row);
    if (!t.empty()) window.push_back(t);
  }
  // Joining the rows with line breaks keeps a match within one row and lets positions in the text
  // stand for the order from top to bottom.
  std::u16string all;
  for (const auto& row : window) all += row + u"\n";
  for (std::u16string_view line : {u"Fixed", u"C : SYSTEM", u"( 40.0 GB/100.0 GB)", u"External", u"F : BACKUP",
                                   u"Removable", u"E : STICK", u"I :", u"unavailable", u"Network",
                                   u"G : server:/export", u"* : All marked drives ([Insert] to mark)"})
    EXPECT_NE(std::u16string::npos, all.find(line)) << wideToUtf8(std::u16string(line)) << "\n" << wideToUtf8(all);
  EXPECT_LT(all.find(u"Fixed"), all.find(u"External"));
  EXPECT_LT(all.find(u"Removable"), all.find(u"Network"));
}

TEST_F(LogDiskPrompt, ThePickersStarLineLogsTheMarkedDrivesAndReleasesTheOthers) {
  ASSERT_EQ(0, LogDisk(u'D', 0, 0, 1));
  // The list must exist before its lines can be marked. In a line, character 0 holds the mark and
  // character 2 the drive letter.
  DrivePickerList();
  {
    // The list is changed under its lock, and the block releases it before the prompt rebuilds the
    // list.
    std::lock_guard lock(gcsHistory);
    for (int i = 0; i < gHistDrives.n; ++i)
      if (gHistDrives.items[i][2] == u'E' || gHistDrives.items[i][2] == u'H') gHistDrives.items[i][0] = HIST_MARK_INS;
  }
  pressVk(VK_UP);
  // The star line answers 3, where a single letter chosen in the picker answers 0.
  EXPECT_EQ(3, answering([] { return PromptLogDisk(1, 1, 1); }, {{u"All marked drives", u"*"}}));
  EXPECT_EQ("EH", ring()) << "the marks survive the picker's rebuild; D, unmarked, is released";
}

TEST_F(LogDiskPrompt, TheAllModeRunLogsWhatTheModeTakesAndReleasesTheRest) {
  ASSERT_EQ(0, LogDisk(u'E', 0, 0, 1));
  gHistToggles.bLogAllMode = 2;  // local fixed: fixed disks and RAM disks
  EXPECT_EQ(0, whenShown([] { return PromptLogDisk(1, 1, 1); }, gyCmd1, u"LOG DISK DRIVE", u"*"));
  EXPECT_EQ("CDFH", ring()) << "the USB disk counts as fixed, the stick is released";
  // The ring has no null end: the step becomes null when the next disk would be the first again,
  // so each disk is checked once.
  for (DISKINFO* pdi = gpdiFirst; pdi; pdi = pdi->pdiNext == gpdiFirst ? nullptr : pdi->pdiNext)
    EXPECT_TRUE(model_test::ModelIsConsistent(pdi)) << char(pdi->cDrive);
  // The second run starts from C, D, F and H, so it also shows that a changed mode releases what
  // the earlier one logged.
  gHistToggles.bLogAllMode = 4;
  EXPECT_EQ(0, whenShown([] { return PromptLogDisk(1, 1, 1); }, gyCmd1, u"LOG DISK DRIVE", u"*"));
  EXPECT_EQ("G", ring()) << "network only";
}

TEST_F(LogDiskPrompt, AMountGoneBetweenListingAndLoggingIsReportedAndTheRingStays) {
  ASSERT_EQ(0, LogDisk(u'D', 0, 0, 1));
  // The letters are listed while the stick is still mounted; only then is its mount taken away. In
  // the other order E would not be a listed letter that fails on logging.
  ListDriveLetters(0);
  std::vector<testing_fs::Mount> without;
  for (const auto& m : mounts)
    if (m.point != usb) without.push_back(m);
  install(without);
  int answer = answering([] { return LogDisk(u'E', 0, 0, 1); }, {{u"not ready", u"\x1b"}});
  EXPECT_NE(0, answer);
  EXPECT_EQ("D", ring());
  EXPECT_EQ(u'D', WCHAR(gView.pdi->cDrive));
  EXPECT_TRUE(model_test::ModelIsConsistent(gView.pdi));
  EXPECT_EQ(1, IsDriveLetterListed('E')) << "the letter stays listed";
}

TEST_F(LogDiskPrompt, LogOptionsAnswerTheirKeys) {
  // Lower-case letters come back as capitals, and Home and Up answer as the keypad's 7 and 8. X
  // gives no answer at level 0, nor T at level 1, so the key after it decides.
  struct Case {
    int firstLevel;
    std::vector<std::pair<WORD, WCHAR>> keys;  // virtual key (0: a character) and character
    KEYCODE answer;
  } cases[] = {
      {0, {{0, u'b'}}, 'B'},
      {0, {{0, u'7'}}, '7'},
      {0, {{VK_HOME, 0}}, '7'},
      {0, {{VK_UP, 0}}, '8'},
      {0, {{0, u'x'}, {0, u'u'}}, 'U'},
      {0, {{0, u't'}}, 'T'},
      {1, {{0, u't'}, {0, u'r'}}, 'R'},
      {1, {{0, u'd'}}, 'D'},
      {1, {{0, u'\x1b'}}, 27},
  };
  for (const Case& c : cases) {
    for (auto [vk, ch] : c.keys) {
      if (vk) pressVk(vk);
      else type(std::u16string(1, ch));
    }
    EXPECT_EQ(c.answer, PromptLogOptions(c.firstLevel, 0)) << c.answer;
    // An empty queue shows that the prompt read the whole sequence and did not return on an
    // earlier key.
    EXPECT_EQ(0u, waitingInput());
  }
}

TEST_F(LogDiskPrompt, AVolumeNameCannotBeSet) {
  ASSERT_EQ(0, LogDisk(u'D', 0, 0, 1));
  // Error 50 is the Windows code for an unsupported request. Esc closes the message, and the label
  // in the disk's record must still be the old one, not the typed NEW.
  EXPECT_EQ(0, answering([] { return ChangeVolumeLabel(); },
                         {{u"CHANGE DISK VOLUME NAME:", u"NEW\r"}, {u"Error: [50]", u"\x1b"}}));
  EXPECT_STREQ("HOME", gView.pdi->szLabel);
}

}  // namespace
