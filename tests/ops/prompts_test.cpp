// The operation prompts: the force confirmation, the target-exists question and the entry
// description, on the headless console.
#include <gtest/gtest.h>

#include "common/console_ui_support.h"
#include "core/model.h"
#include "ops/forcersh.h"
#include "ops/replaceprompt.h"
#include "ops/uphooks.h"
#include "settings/colors.h"
#include "settings/formats.h"
#include "ui/busy.h"
#include "ui/errors.h"

namespace {

class OpPrompts : public ConsoleUiTest {
 protected:
  // Tests below set these globals to stage a tagged run. They outlive the fixture, so a value left
  // set would change the keys and answers of the next test's prompts.
  void TearDown() override {
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    ConsoleUiTest::TearDown();
  }
};

TEST_F(OpPrompts, ForceOutsideATaggedRunOnlyOverridesOrPasses) {
  BYTE level = RSH_NONE;
  auto ask = [&] { return AskForceRsh(FORCE_DELETE, nullptr, nullptr, true, false, &level, 'D'); };
  // VK_F1 + 1 is F2. It is queued before the prompt opens, so the prompt reads it ahead of the
  // Enter that whenShown types; the level must still be RSH_NONE afterwards.
  pressVk(WORD(VK_F1 + 1));
  EXPECT_EQ(0, whenShown(ask, gyMsg, u"Error: Directory is read-only", u"\r")) << "F2 does nothing, Enter passes";
  EXPECT_EQ(RSH_NONE, level);
  EXPECT_EQ('Y', whenShown(ask, gyMsg, u"Error: Directory is read-only", u"o"));
  EXPECT_EQ(ERR_ANSWER_CANCEL, whenShown(ask, gyMsg, u"Error: Directory is read-only", u"\x1b"));
}

TEST_F(OpPrompts, ForceLevelsInATaggedRun) {
  gfTaggedOperation = 1;
  gaPane[0].fInFileWindow = 1;
  struct Case {
    bool readOnly, sysHidden;
    // One F2 moves the level a step: none to +R, +R to +SH, +SH to +RSH. Enter then returns
    // ERR_ANSWER_RETRY if the new level covers the file's attributes, else 0. The third case
    // starts at +R, steps to +SH and so covers a hidden file that is not read-only.
    BYTE start;
    int f2;
    int expected;
    BYTE level;
  } cases[] = {
      {true, true, RSH_NONE, 1, 0, RSH_READONLY},       // +R does not cover a read-only hidden file
      {true, true, RSH_SYSHIDDEN, 1, ERR_ANSWER_RETRY, RSH_ALL},    // +RSH does
      {false, true, RSH_READONLY, 1, ERR_ANSWER_RETRY, RSH_SYSHIDDEN},
  };
  for (const Case& c : cases) {
    BYTE level = c.start;
    // Queued ahead of the question, so the level has already been raised when Enter is read.
    for (int i = 0; i < c.f2; ++i) pressVk(WORD(VK_F1 + 1));
    int result = whenShown([&] { return AskForceRsh(FORCE_DELETE, u"C:\\x", u"x", c.readOnly, c.sysHidden, &level, 'D'); },
                           gyMsg, u"Error: File is", u"\r");
    EXPECT_EQ(c.expected, result);
    EXPECT_EQ(c.level, level);
  }
  EXPECT_TRUE(ForceCovers(RSH_ALL, true, true));
  EXPECT_FALSE(ForceCovers(RSH_READONLY, false, true));
  EXPECT_STREQ("+SH ", ForceLevelText(RSH_SYSHIDDEN));
}

TEST_F(OpPrompts, TheQuestionNamesTheTargetsAttributes) {
  struct Case {
    WORD attributes;
    const char16_t* question;
  } cases[] = {
      {0, u"File exists, replace?"},
      {FILE_ATTRIBUTE_READONLY, u"Read-only file exists, replace?"},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, u"RO/Hid file exists, replace?"},
      {FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN, u"Sys/Hid file exists, replace?"},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN, u"RO/Sys/Hid file exists, replace?"},
  };
  for (const Case& c : cases) {
    // The record is filled by hand and the path names no real file, so the wording can come from
    // the record's attributes alone.
    DIRFILEREC rec{};
    rec.wAttributes = c.attributes;
    WCHAR target[] = u"C:\\nowhere\\x.txt";
    EXPECT_EQ('N', whenShown([&] { return AskReplaceExisting(0, nullptr, target, -1, &rec, 0, 0); }, gyMsg,
                             c.question, u"\r"));
  }
  DIRFILEREC rec{};
  WCHAR target[] = u"C:\\nowhere\\x.txt";
  // The last argument makes the difference here: with 1 the key A is an answer even outside a
  // tagged run, while the next check passes 0 and the same key is ignored until Enter gives N.
  EXPECT_EQ('A', whenShown([&] { return AskReplaceExisting(0, nullptr, target, -1, &rec, 0, 1); }, gyMsg, u"File exists", u"a"));
  EXPECT_EQ('N', whenShown([&] { return AskReplaceExisting(0, nullptr, target, -1, &rec, 0, 0); }, gyMsg, u"File exists",
                           u"ao\r"))
      << "All and Older are refused outside tagged runs";
  EXPECT_EQ(REPLACE_RENAME_SOURCE, whenShown([&] { return AskReplaceExisting(9, u"C:\\a\\x.txt", target, -1, &rec, 0, 0); },
                                             gyMsg, u"Src", u"s"));
}

TEST_F(OpPrompts, EntryDescriptionSizes) {
  // The divisor is a global setting, so it is saved here and put back at the end. The results are
  // rounded, not cut: 1234567890 / 1024 is 1205632.7 and shows as 1,205,633K, and / 1000 is
  // 1234567.89 and shows as 1,234,568K. The nine digits of 999999999 still fit and stay in bytes.
  // Comparing find with 0 demands the text at the very start.
  DWORD kilo = gdwKiloDivisor;
  gdwKiloDivisor = 1024;
  EXPECT_EQ(0, std::string(FormatEntryInfo(1234567890ULL, 0, 0, 0, 0)).find("  1,205,633K...."));
  gdwKiloDivisor = 1000;
  EXPECT_EQ(0, std::string(FormatEntryInfo(1234567890ULL, 0, 0, 0, 0)).find("  1,234,568K"));
  EXPECT_EQ(0, std::string(FormatEntryInfo(999999999ULL, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 0, 0, 0))
                   .find("999,999,999 r..h"));
  gdwKiloDivisor = kilo;
}

}  // namespace

#include <sys/stat.h>

#include <functional>

#include "common/temptree.h"
#include "fs/qnt.h"
#include "platform/wstr.h"

namespace {

// Asks the replace question about real files: a temporary host folder is mapped as drive T:, so
// the emulated paths in the tests and the host paths under tree reach the same files.
class ReplacePrompt : public ConsoleUiTest {
 protected:
  ReplacePrompt() : map_("T=" + tree.path()) {}
  void SetUp() override {
    ConsoleUiTest::SetUp();
    // The lengths matter to the tests: the source has 11 bytes and the target 3, so the two rows
    // show different sizes and a file can be recognised by its size after a rename.
    testing_fs::writeFile(tree / "src.txt", "source text");
    testing_fs::writeFile(tree / "Dst.txt", "old");
    testing_fs::writeFile(tree / "taken.txt", "t");
  }
  void TearDown() override {
    gfTaggedOperation = 0;
    gaPane[0].fInFileWindow = 0;
    ConsoleUiTest::TearDown();
  }
  testing_fs::TempTree tree;

 private:
  // Must stay declared after tree: members are built in order of declaration, so the constructor
  // can use tree.path(), and the mapping is destroyed while the tree still exists.
  testing_fs::DriveMap map_;
};

TEST_F(ReplacePrompt, ShowsBothFilesAndMarksWhatDiffers) {
  WCHAR target[PATH_BUFFER_CHARS] = u"T:\\Dst.txt";
  DIRFILEREC rec{};
  ASSERT_EQ(0u, qioGetFileInfo(u"T:\\Dst.txt", &rec));
  EXPECT_EQ('N', whenShown([&] { return AskReplaceExisting(9, u"T:\\src.txt", target, -1, &rec, 'N', 0); }, gyMsg,
                           u"File exists, replace?", u"\r"));
  // The names start at column 9, the number passed as the first argument, and both are seven
  // characters long, hence substr(9, 7).
  std::u16string first = shown[gyCmd1], second = shown[gyCmd2], message = shown[gyMsg];
  EXPECT_EQ(std::u16string(u"src.txt"), first.substr(9, 7));
  EXPECT_EQ(std::u16string(u"Dst.txt"), second.substr(9, 7)) << "the name as the disk has it";
  EXPECT_NE(std::u16string::npos, first.find(u"11 ")) << "the source's size";
  EXPECT_NE(std::u16string::npos, second.find(u"3 ")) << "the target's size";
  // The row is padded with blanks to the screen's width; without them the whole text, gaps between
  // the labels included, can be compared at any width.
  message.erase(message.find_last_not_of(u' ') + 1);
  EXPECT_EQ(u"File exists, replace?                LFC  Rename Src Tgt  [No]  Yes  Esc Cancel", message);
}

// Asked in the middle of a busy run, the question keeps the run's titles in front of the two
// names (which is the source and which the file already there), not the key bar's words, and
// the run is busy again after the answer.
TEST_F(ReplacePrompt, InARunTheRowsKeepTheRunsTitles) {
  WCHAR target[PATH_BUFFER_CHARS] = u"T:\\Dst.txt";
  DIRFILEREC rec{};
  ASSERT_EQ(0u, qioGetFileInfo(target, &rec));
  const ScreenState state = gScreenState;
  gScreenState = SCREEN_FILES;
  // Both titles are eight characters wide, which leaves column 8 blank and lets the names begin at
  // column 9.
  conPutText(gyCmd1, 0, "COPYING:", gAttrFrames);
  conPutText(gyCmd2, 0, "     to:", gAttrFrames);
  // Busy mode nests. Two levels show that the question restores the full depth; with one, a
  // question that merely switched busy mode on again would pass as well.
  SetBusy(1);
  SetBusy(1);
  EXPECT_EQ('N', whenShown([&] { return AskReplaceExisting(9, u"T:\\src.txt", target, -1, &rec, 'N', 0); }, gyMsg,
                           u"File exists, replace?", u"\r"));
  EXPECT_EQ(u"COPYING: src.txt", shown[gyCmd1].substr(0, 16));
  EXPECT_EQ(u"     to: Dst.txt", shown[gyCmd2].substr(0, 16));
  EXPECT_EQ(2, gBusyDepth);
  EXPECT_EQ(1, gfBusy);
  while (gBusyDepth > 0) SetBusy(0);
  gScreenState = state;
}

TEST_F(ReplacePrompt, TheTargetIsRenamedOutOfTheWay) {
  WCHAR target[PATH_BUFFER_CHARS] = u"T:\\Dst.txt";
  DIRFILEREC rec{};
  ASSERT_EQ(0u, qioGetFileInfo(target, &rec));
  // "taken.txt" exists: the dialog says so and lets the user try again.
  EXPECT_EQ('T', answering([&] { return AskReplaceExisting(9, u"T:\\src.txt", target, -1, &rec, 'N', 0); },
                           {{u"File exists, replace?", u"ttaken.txt\r"},
                            {u"Filename already exists!", u"\r\b\b\b\b\b\b\b\b\bkept.txt\r"}}));
  EXPECT_EQ(std::u16string(u"T:\\Dst.txt"), target)
      << "the buffer keeps the target's path: a copy writing there next leaves the renamed file alone";
  // Looks at the host folder directly, not through the T: mapping. A size of 3 identifies the old
  // target, since the source has 11 bytes and taken.txt has 1.
  struct stat st;
  EXPECT_EQ(0, stat((tree / "kept.txt").c_str(), &st));
  EXPECT_EQ(3, st.st_size) << "the old target under its new name";
  EXPECT_NE(0, stat((tree / "Dst.txt").c_str(), &st));
}

// In a tagged run the question offers All, Older and neVer beside Yes and No, the compare key and
// both rename keys, each at its column, and answers with each key's letter.
TEST_F(ReplacePrompt, ATaggedRunOffersEveryAnswer) {
  gfTaggedOperation = 1;
  gaPane[0].fInFileWindow = 1;
  const struct {
    const char16_t* keys;
    int answer;
  } cases[] = {{u"a", 'A'}, {u"o", 'O'}, {u"v", 'V'}, {u"y", 'Y'}, {u"\r", 'N'}, {u"\x1b", 27}};
  for (const auto& c : cases) {
    // The question gets writable pointers to the path and the record, so every round starts with
    // fresh ones.
    WCHAR target[PATH_BUFFER_CHARS] = u"T:\\Dst.txt";
    DIRFILEREC rec{};
    ASSERT_EQ(0u, qioGetFileInfo(target, &rec));
    EXPECT_EQ(c.answer, whenShown([&] { return AskReplaceExisting(9, u"T:\\src.txt", target, -1, &rec, 'N', 0); }, gyMsg,
                                  u"File exists, replace?", c.keys));
  }
  const std::u16string message = shown[gyMsg];
  // Compared label by label at fixed columns, so the gaps between them are not checked. The longer
  // row starts its compare label at column 34; in the untagged question it stands at 37, where the
  // next test looks for it.
  const struct {
    size_t column;
    std::u16string_view text;
  } labels[] = {{34, u"LFC"},    {39, u"All"}, {44, u"[No]"}, {50, u"Yes"}, {55, u"Older"}, {62, u"neVer"},
                {69, u"Rename"}, {76, u"Src"}, {80, u"Tgt"},  {84, u"Esc Cancel"}};
  for (const auto& l : labels) EXPECT_EQ(l.text, message.substr(l.column, l.text.size())) << wideToUtf8(message);
}

// J asks the compare: its answer turns the question (identical files also lose the compare label);
// any other answer leaves the question as it was.
TEST_F(ReplacePrompt, TheCompareKeyTurnsTheQuestion) {
  // The hook is a plain function pointer, so the lambda replacing it cannot capture; a static
  // carries the result of the current case. Despite the name, 0 stands for identical files and 1
  // for different ones.
  static int same;
  auto* const saved = gOpsUpHooks.compareForReplace;
  gOpsUpHooks.compareForReplace = [](const WCHAR*, const WCHAR*, int) { return same; };
  const struct {
    int same;
    const char16_t* question;
    const char16_t* label;
  } cases[] = {{0, u"Files are identical, replace?", u"   "}, {1, u"Files are different, replace?", u"LFC"}};
  for (const auto& c : cases) {
    same = c.same;
    WCHAR target[PATH_BUFFER_CHARS] = u"T:\\Dst.txt";
    DIRFILEREC rec{};
    ASSERT_EQ(0u, qioGetFileInfo(target, &rec));
    // The second answer waits for the reworded question, so n is typed after the compare has
    // returned and not at the first wording.
    EXPECT_EQ('N', answeringInTurn([&] { return AskReplaceExisting(9, u"T:\\src.txt", target, -1, &rec, 'N', 0); },
                                   {{u"File exists, replace?", u"j"}, {c.question, u"n"}}));
    ASSERT_EQ(2u, seen.size());
    // seen[1] is the screen at the second answer. Three blanks at column 37 mean the compare label
    // is gone; after a difference it is still there.
    EXPECT_EQ(std::u16string(c.label), seen[1][gyMsg].substr(37, 3));
  }
  gOpsUpHooks.compareForReplace = saved;
}

// The target's row marks in the highlight colour what differs from the source: here the size.
TEST_F(ReplacePrompt, TheTargetsRowMarksADifferentSize) {
  const BYTE frames = gAttrFrames, hot = gAttrHotKey;
  // Two distinct colours, so that a marked cell can be told from an unmarked one whatever the
  // settings were before.
  gAttrFrames = 0x07;
  gAttrHotKey = 0x0E;
  WCHAR target[PATH_BUFFER_CHARS] = u"T:\\Dst.txt";
  DIRFILEREC rec{};
  ASSERT_EQ(0u, qioGetFileInfo(target, &rec));
  EXPECT_EQ('N', whenShown([&] { return AskReplaceExisting(9, u"T:\\src.txt", target, -1, &rec, 'N', 0); }, gyMsg,
                           u"File exists, replace?", u"\r"));
  // Finds the first column of the size field, which moves left by the extra date width and by 3
  // more for a 12-hour clock. With no extra width and a 24-hour clock it is 41: the loop checks
  // columns 41 to 51, and column 53 belongs to the attributes. An extra width of 2 with a 12-hour
  // clock gives 36.
  const size_t w = size_t(41 - int(gScreenOptions.wDateExtra) - (gf12HourClock ? 3 : 0));
  for (size_t x = w; x < w + 11; ++x) EXPECT_EQ(gAttrHotKey, shownAttrs[gyCmd2][x]) << x;
  EXPECT_NE(gAttrHotKey, shownAttrs[gyCmd2][w + 12]) << "the same attributes";
  EXPECT_NE(gAttrHotKey, shownAttrs[gyCmd1][w]) << "the source's row is not marked";
  gAttrFrames = frames;
  gAttrHotKey = hot;
}

// A writer without names or a target path offers Append when its caller allows it.
TEST_F(ReplacePrompt, AWriterOffersAppend) {
  DIRFILEREC rec{};
  // A is also the letter for All in a tagged run, so the answer alone does not tell the two apart;
  // the label checked below does.
  EXPECT_EQ('A', whenShown([&] { return AskReplaceExisting(0, nullptr, nullptr, -1, &rec, 0, 1); }, gyMsg,
                           u"File exists, replace?", u"a"));
  EXPECT_EQ(std::u16string(u"Append"), shown[gyMsg].substr(50, 6));
}

// The terminal takes a new size while a question of a copy or delete waits (the key reader takes the size at
// once). The answer puts the rows it covered back as they stood, at the new bottom.
TEST_F(ReplacePrompt, ANewTerminalSizeWhileAQuestionWaitsLeavesTheScreenWhole) {
  const struct {
    const char* name;
    // Gives the three questions one signature, so a single loop can drive them; a call ignores the
    // parameters it does not need.
    std::function<int(WCHAR*, DIRFILEREC*)> call;
    // Selects the row where waitFor is expected: the message row, or the first command row for the
    // new-name dialog.
    bool onMessageRow;
    std::u16string_view waitFor;
    std::u16string_view key;
    int answer;
  } cases[] = {
      {"replace the target",
       [](WCHAR* target, DIRFILEREC* rec) { return AskReplaceExisting(9, u"T:\\src.txt", target, -1, rec, 'N', 0); },
       true, u"File exists, replace?", u"n", 'N'},
      {"a new name for the target", [](WCHAR* target, DIRFILEREC*) { return AskNewNameOnConflict(0, 0, target); },
       false, u"Dst.txt", u"\x1b", 0},
      {"force a read-only target",
       [](WCHAR* target, DIRFILEREC*) {
         BYTE level = RSH_NONE;
         return AskForceRsh(FORCE_DELETE, target, u"Dst.txt", true, false, &level, 'D');
       },
       true, u"is read-only", u"\x1b", ERR_ANSWER_CANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round ended at 120 by 36, so the starting size is set again each time.
    openSized(100, 30);
    WCHAR target[PATH_BUFFER_CHARS] = u"T:\\Dst.txt";
    DIRFILEREC rec{};
    ASSERT_EQ(0u, qioGetFileInfo(target, &rec));
    // Has to come before the question: these marks are what the question covers and what must be
    // back after the answer.
    markBottomRows();
    // The callback runs once the question is on screen. It resizes before typing the key, so the
    // question is still waiting when the size changes and closes on the larger screen.
    const int answer = whenShown([&] { return c.call(target, &rec); }, c.onMessageRow ? gyMsg : gyCmd1, c.waitFor, [&] {
      conHeadlessResize(120, 36);
      type(c.key);
    });
    EXPECT_EQ(c.answer, answer);
    // Makes sure the new height was really taken; otherwise the rows could look restored merely
    // because nothing had moved.
    ASSERT_EQ(36, gnRows);
    expectBottomRowsBack();
    EXPECT_EQ(-1, findRow(c.waitFor)) << "nothing of the question is left";
  }
}

}  // namespace
