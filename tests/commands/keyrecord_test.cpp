// The keystroke log and the macro recorder: what a recording holds and what it plays back, the
// save prompt, qkeys.log in the data folder, and the files' mode and lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/macros.h"
#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "fs/pathsvc.h"
#include "platform/wstr.h"
#include "platform/fileapi.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A key as a reader passes it: its code, its control-key state, and whether it was typed text
// (the reader's gnLastTypedChar).
struct Stroke {
  KEYCODE key;
  DWORD flags = 0;
  bool typedText = false;
};

class RecorderTest : public ConsoleUiTest {
 protected:
  RecorderTest() : map_("T=" + tree.path()) {
    mkdir((tree / "data").c_str(), 0755);
    mkdir((tree / "tmp").c_str(), 0755);
  }
  void SetUp() override {
    ConsoleUiTest::SetUp();
    savedData_ = gszDataDir;
    wcscpy(gszDataDir, u"T:\\data\\");
    wcscpy(gszRunTempDir, u"T:\\tmp");
    histFreeList(histListOfKind(HIST_MACRO));
    histFreeList(histListOfKind(HIST_MACROFILE));
    kbdEndMacro();
  }
  void TearDown() override {
    if (gKeyLog.fOpen) (void)KeyLogRecorder(4, 0, 0, nullptr);
    gKeyLog.fRecording = 0;
    gKeyLog.fTrace = 0;
    gnLastTypedChar = 0;
    kbdEndMacro();
    histFreeList(histListOfKind(HIST_MACRO));
    histFreeList(histListOfKind(HIST_MACROFILE));
    gszRunTempDir[0] = 0;
    wcscpy(gszDataDir, savedData_.c_str());
    ConsoleUiTest::TearDown();
  }
  static void strike(const Stroke& s) {
    gnLastTypedChar = s.typedText ? s.key : 0;
    (void)KeyLogRecorder(2, s.key, s.flags, nullptr);
    gnLastTypedChar = 0;
  }
  // Records the strokes and saves them with Enter at the save prompt (to the offered qsave.qtm).
  std::string record(const std::vector<Stroke>& strokes) {
    (void)KeyLogRecorder(1, 0, 0, nullptr);
    EXPECT_EQ(1, gKeyLog.fRecording);
    for (const Stroke& s : strokes) strike(s);
    answering([] { return KeyLogRecorder(5, 0, 0, nullptr); }, {{u"Save macro to filename.qtm", u"\r"}});
    EXPECT_EQ(0, gKeyLog.fRecording);
    return slurp(tree / "data/qsave.qtm");
  }

  testing_fs::TempTree tree;

 private:
  testing_fs::DriveMap map_;
  std::u16string savedData_;
};

// What the recording holds for each kind of key.
TEST_F(RecorderTest, KeysAreWrittenAsTheMacroLanguageNamesThem) {
  const struct {
    std::vector<Stroke> strokes;
    std::string text;
  } cases[] = {
      {{{'a'}, {'b'}, {0x170}, {'c'}, {'d'}, {0x00D}}, "ab,F1,c,d,RET,"},
      {{{'a'}, {','}, {'b'}}, "a,COMMA,b,"},
      {{{' '}, {'"'}, {';'}}, ",SPACE,QUOTE,SEMI,"},
      {{{'+', 0x100}, {'+'}}, ",NUM+,+,"},
      {{{0x321}, {0x221}, {0x222}, {0x20D}, {0x40D}, {0x881}}, "STOP,SH_PGUP,SH_PGDN,SH_RET,CTRL_RET,ALT_BKSL,"},
      {{{'x'}, {0x4E2D}, {'y'}}, "xSTOPy"},  // a code above 0xFF that no reader marked as typed
      {{{'x'}, {0x4E2D, 0, true}, {0x441, 0, true}, {0xE9, 0, true}}, "x\xE4\xB8\xAD\xD1\x81\xC3\xA9"},
      {{{0x441}, {0x01}, {0x858}}, ",CTRL_A,,ALT_X,"},
      {{{'a'}, {KEY_CTRL_F12}, {'b'}}, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, record(c.strokes));
  }
  EXPECT_EQ(u"@qsave.qtm", std::u16string(histListOfKind(HIST_MACRO)->items[0] + 1))
      << "a file of the data folder is offered by its name";
}

// Keys recorded, saved and played come back from the loop reader as they were read; the keypad's
// Shift+PgUp (0x221) comes back as the name SH_PGUP gives (0x321).
TEST_F(RecorderTest, ARecordingPlaysBackTheKeysRecorded) {
  const std::vector<Stroke> strokes = {{'a'},         {','},   {' '},     {'+', 0x100}, {'+'},        {0x323},
                                       {0x221},       {0x4E2D, 0, true},  {0x441, 0, true}, {0x170}, {'Z'},
                                       {0x20D},       {0x858}, {'z'},     {0x00D}};
  record(strokes);
  ASSERT_EQ(int(strokes.size()), LoadMacro(u"@qsave"));
  for (const Stroke& s : strokes) {
    DWORD detail = 0;
    const KEYCODE key = kbdReadKeyEvent(1, &detail);
    EXPECT_EQ(s.key == 0x221 ? 0x321 : s.key, key);
    EXPECT_EQ(s.flags & 0x100, detail & 0x100) << "the enhanced flag of " << key;
  }
  // The grey Shift+PgUp is written as STOP: a token it begins ends the playback; within a run of
  // characters it is typed.
  record({{0x170}, {0x321}, {'b'}});
  EXPECT_EQ(1, LoadMacro(u"@qsave"));
  kbdEndMacro();
  record({{'a'}, {0x321}, {'b'}});
  EXPECT_EQ(6, LoadMacro(u"@qsave"));
}

// Saving elsewhere keeps the full path in the history; Esc saves nothing; an empty recording asks
// nothing; the recording's file goes in every case.
TEST_F(RecorderTest, TheSavePromptCopiesOrDrops) {
  (void)KeyLogRecorder(1, 0, 0, nullptr);
  strike({'q'});
  whenShown([] { return KeyLogRecorder(5, 0, 0, nullptr); }, gyMsg, u"Save macro to filename.qtm", [] {
    // The offered name goes before and after the cursor, wherever the editor put it.
    queueKeyDown(VK_HOME, 0, LEFT_CTRL_PRESSED);
    type(u"T:\\elsewhere.qtm");
    queueKeyDown(VK_END, 0, LEFT_CTRL_PRESSED);
    type(u"\r");
  });
  EXPECT_EQ("q", slurp(tree / "elsewhere.qtm"));
  EXPECT_EQ(u"@T:\\elsewhere.qtm", std::u16string(histListOfKind(HIST_MACRO)->items[0] + 1));
  EXPECT_EQ(0600, modeOf(tree / "elsewhere.qtm"));

  (void)KeyLogRecorder(1, 0, 0, nullptr);
  strike({'r'});
  answering([] { return KeyLogRecorder(5, 0, 0, nullptr); }, {{u"Save macro to filename.qtm", u"\x1b"}});
  EXPECT_FALSE(std::ifstream(tree / "data/qsave.qtm").good());

  (void)KeyLogRecorder(1, 0, 0, nullptr);
  EXPECT_EQ(0, KeyLogRecorder(5, 0, 0, nullptr)) << "nothing recorded: no prompt";
  EXPECT_TRUE(seen.size() <= 2);

  int left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tree / "tmp")) left += entry.path().filename().string().rfind("qtm", 0) == 0;
  EXPECT_EQ(0, left) << "the recordings are removed";
}

// Without a temporary folder the recording cannot start: the message names the file, recording
// ends.
TEST_F(RecorderTest, ARecordingThatCannotBeWrittenEnds) {
  wcscpy(gszRunTempDir, u"T:\\missing");
  (void)KeyLogRecorder(1, 0, 0, nullptr);
  answering([] {
    strike({'a'});
    return 0;
  }, {{u"Unable to write to T:\\missing\\", u"\r"}});
  EXPECT_EQ(0, gKeyLog.fRecording);
}

// The key log: a block per run between "Logging Started" and "Logging Ended" in the data folder's
// qkeys.log, the files 0600 and held against other writers; the keys of the site field are not in
// it, its text is there in display form.
TEST_F(RecorderTest, TheKeyLogKeepsABlockPerRun) {
  for (int run = 0; run < 2; ++run) {
    (void)KeyLogRecorder(0, 0, 0, nullptr);
    ASSERT_EQ(1, gKeyLog.fOpen);
    EXPECT_EQ(0600, modeOf(tree / "tmp/qkeys.log"));
    int other = -1;
    EXPECT_NE(0, _wsopen_s(&other, u"T:\\tmp\\qkeys.log", _O_WRONLY | _O_APPEND, _SH_DENYWR, _S_IWRITE))
        << "another writer is denied";
    strike({'a'});
    strike({0x170});
    strike({KEY_CTRL_F12});
    (void)KeyLogRecorder(3, 0, 0, "dir \xC3\xA9");
    (void)KeyLogRecorder(4, 0, 0, nullptr);
    EXPECT_EQ(0, gKeyLog.fOpen);
    remove((tree / "tmp/qkeys.log").c_str());
  }
  const std::string log = slurp(tree / "data/qkeys.log");
  EXPECT_EQ(2u, count(log, "Logging Started: ["));
  EXPECT_EQ(2u, count(log, "Logging Ended:   ["));
  EXPECT_EQ(2u, count(log, "Key = [0061] a\nKey = [0170] F1\nString = [dir \xC3\xA9]\nLogging Ended"));
  EXPECT_EQ(0u, count(log, "047b"));
  EXPECT_LT(log.find("Ver [2.9.12]"), log.find("Key = "));
  EXPECT_EQ(0600, modeOf(tree / "data/qkeys.log"));

  // With pointer traces each key names gView.psi.
  gKeyLog.fTrace = 1;
  (void)KeyLogRecorder(0, 0, 0, nullptr);
  strike({'b'});
  (void)KeyLogRecorder(4, 0, 0, nullptr);
  const std::string traced = slurp(tree / "data/qkeys.log");
  EXPECT_NE(std::string::npos, traced.find("&psiCurrent=["));
  EXPECT_NE(std::string::npos, traced.find("Key = [0062] b      : psiCurrent=["));
}

// Keys typed into the site field (which may hold a password) go neither to the log nor into a
// recording.
TEST_F(RecorderTest, TheSiteFieldsKeysAreNeitherLoggedNorRecorded) {
  (void)KeyLogRecorder(0, 0, 0, nullptr);
  gKeyLog.fRecording = 0;
  (void)KeyLogRecorder(1, 0, 0, nullptr);
  std::vector<WCHAR> field(42, u' ');
  field[40] = 0;
  EXPECT_EQ(KEY_ENTER, answering([&] { return int(EditInputLine(gyCmd1, 13, field.data(), 'x', HIST_FTPSITE, 2, 0, 1, 0, 0)); },
                                 {{u"", u"ftp://u:secret@h\r"}}));
  const std::u16string typedText(field.data(), 16);
  EXPECT_EQ(u"ftp://u:secret@h", typedText);
  answering([] { return KeyLogRecorder(5, 0, 0, nullptr); }, {});
  (void)KeyLogRecorder(4, 0, 0, nullptr);
  const std::string log = slurp(tree / "data/qkeys.log");
  EXPECT_EQ(std::string::npos, log.find("secret"));
  EXPECT_EQ(std::string::npos, log.find("Key = [0073]"));
  EXPECT_FALSE(std::ifstream(tree / "data/qsave.qtm").good()) << "nothing was recorded: no save prompt";
}

}  // namespace
