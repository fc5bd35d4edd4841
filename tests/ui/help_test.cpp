// Context help: the topic index of QDR.HLP, the viewer window's reflow, the shipped help file and
// the message for a missing file.
#include "ui/help.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/console_ui_support.h"
#include "platform/wstr.h"
#include "ui/hooks.h"

namespace {

std::vector<BYTE> bytesOf(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// Binary mode keeps each CR LF pair, so that an index in the vector is an offset in the file. A
// file that cannot be opened gives an empty vector.
std::vector<BYTE> shippedHelpFile() {
  std::ifstream in(std::string(QDR_SOURCE_DIR) + "/data/QDR.HLP", std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Several topics share one prefix and differ in which occurrence they take: first, second, third
// or last. The numbers beside the lines are the topics expected to point there, and a line without
// one must not be chosen.
TEST(HelpIndex, OccurrenceRulesOfTheTopicTable) {
  const std::string file =
      "intro\r\n"
      "  Alt-Tag first\r\n"          // 25
      "  Alt-Tag second\r\n"
      "  Alt-Tag third\r\n"          // 28
      "  Alt-QLog first\r\n"         // 65
      "  Alt-QLog second\r\n"        // 64
      "  Make one\r\n"
      "  Make two\r\n"               // 9: the last
      "  Del  first\r\n"             // 73: the first
      "  Del  second\r\n"
      " 1. Moving\r\n"               // 0: compared from the second character
      " 2.2 Logging\r\n"             // 1
      " 2.2 Again\r\n"
      "  Alt-M first\r\n"            // 30 ...
      " 3.2.1 Tagged\r\n"            // ... until the heading of 3.2.1 takes 30 over
      "  Alt-M second\r\n";          // 31
  HelpTopicOffsets t = helpIndexTopics(bytesOf(file));
  // The word at the end of each line makes it unique, so find gives the offset of that very line
  // and not of an earlier one with the same prefix.
  auto at = [&](const char* line) { return DWORD(file.find(line)); };
  EXPECT_EQ(t[25], at("  Alt-Tag first"));
  EXPECT_EQ(t[28], at("  Alt-Tag third"));
  EXPECT_EQ(t[65], at("  Alt-QLog first"));
  EXPECT_EQ(t[64], at("  Alt-QLog second"));
  EXPECT_EQ(t[9], at("  Make two"));
  EXPECT_EQ(t[73], at("  Del  first"));
  EXPECT_EQ(t[0], at(" 1. Moving"));
  EXPECT_EQ(t[1], at(" 2.2 Logging"));
  EXPECT_EQ(t[30], at(" 3.2.1 Tagged"));
  EXPECT_EQ(t[31], at("  Alt-M second"));
  // 0 stands both for the start of the file and for a heading that was not found, which is why the
  // test of the shipped file insists on offsets other than 0.
  EXPECT_EQ(t[14], 0u) << "a heading missing from the file opens at its start";
}

TEST(HelpIndex, TheShippedFileHasEveryTopic) {
  std::vector<BYTE> file = shippedHelpFile();
  // An ASSERT, because the loop below reads from the file's data at the offsets found.
  ASSERT_FALSE(file.empty());
  HelpTopicOffsets t = helpIndexTopics(file);
  for (int topic = 0; topic < kHelpTopics; ++topic) {
    if (topic == 3) continue;  // the start of the file
    SCOPED_TRACE(topic);
    const char* prefix = helpTopicPrefix(topic);
    // The test has to stop here on a null prefix, since strlen is applied to it further down.
    ASSERT_NE(prefix, nullptr);
    EXPECT_NE(t[size_t(topic)], 0u) << prefix;
    // The offset is the start of a line that begins with the prefix.
    std::string line(reinterpret_cast<const char*>(file.data()) + t[size_t(topic)], std::strlen(prefix) + 1);
    // Topic 30 is the later of the first "  Alt-M" line and the last " 3.2.1 " line.
    if (topic == 30 && line.rfind(" 3.2.1 ", 0) == 0) prefix = " 3.2.1 ";
    // The prefix of topic 0 is stored without its leading blank, as that heading is compared from
    // its second character. The blank is put back here, and the line was read one character longer
    // than the prefix to make room for it.
    EXPECT_EQ(line.find(topic == 0 ? std::string(" ") + prefix : std::string(prefix)), 0u) << line;
  }
  // The viewer chapter lies between the viewer and compare topics and holds the search and the
  // hex editor; QDR_CFG's chapter ends where it begins.
  std::string viewer(file.begin() + t[HELP_TOPIC_VIEWER], file.begin() + t[HELP_TOPIC_COMPARE]);
  // rfind with position 0 can match only at index 0, so this asks whether the chapter starts with
  // the heading.
  EXPECT_EQ(viewer.rfind(" 3.8 T", 0), 0u);
  // The line break in front makes sure a heading is found and not a mention of the number within a
  // sentence.
  EXPECT_NE(viewer.find("\r\n 3.8.4"), std::string::npos);
  EXPECT_NE(viewer.find("\r\n 3.8.6"), std::string::npos);
}

// What the shipped file says a key does in a window's section (up to the next numbered heading)
// is what the program does there, and F1 at a prompt opens at the line about that prompt.
TEST(HelpIndex, TheShippedFileSaysWhatTheKeysDo) {
  std::vector<BYTE> bytes = shippedHelpFile();
  const std::string file(bytes.begin(), bytes.end());
  HelpTopicOffsets t = helpIndexTopics(bytes);
  // At the last line find returns npos; the length is then far too large and substr stops at the
  // end of the file.
  auto lineAt = [&](size_t at) { return file.substr(at, file.find("\r\n", at) - at); };
  // The key's line in the section of a topic, empty when the section has none.
  auto keyLine = [&](int topic, const std::string& key) {
    const size_t begin = t[size_t(topic)];
    // A section ends at a line that begins with one blank and a digit. The break and the blank
    // take three characters, so file[end + 3] is the one after them: '3' for a heading like "
    // 3.8", but a blank for a key line, which is indented by two, and the search goes on.
    size_t end = file.find("\r\n ", begin + 1);
    while (end != std::string::npos && !(file[end + 3] >= '0' && file[end + 3] <= '9')) end = file.find("\r\n ", end + 1);
    // The break and two blanks in front keep F12 from matching the line of Alt-F12, and the blank
    // behind keeps a key from matching a longer name that starts the same way.
    const size_t at = file.find("\r\n  " + key + " ", begin);
    // A key found only in a later section lies at or after end and counts as absent. So does one
    // not found at all, because npos is never less than end.
    return at < end ? lineAt(at + 2) : std::string();
  };
  // The same key is listed for several windows because each section must describe it itself; a
  // line in another section does not count.
  const struct {
    int topic;
    const char* key;
    const char* says;
  } cases[] = {
      {HELP_TOPIC_TREE, "F12", "Play a macro"},
      {HELP_TOPIC_TREE, "Alt-F12", "Play the last macro again"},
      {HELP_TOPIC_TREE, "Ctrl-F12", "Record keys"},
      {HELP_TOPIC_TREE_PROMPTS, "Alt-F12", "Play the last macro again"},
      {HELP_TOPIC_TREE_PROMPTS, "Ctrl-F12", "Record keys"},
      {HELP_TOPIC_FILE_WINDOW, "Alt-F12", "Play the last macro again"},
      {HELP_TOPIC_FILE_WINDOW, "Ctrl-F12", "Record keys"},
      {HELP_TOPIC_FILE_WINDOW, "Ctrl-F5", "Pack the tagged files into an archive"},
      {HELP_TOPIC_FILE_WINDOW, "Ctrl-Z", "Run a command file"},
      {HELP_TOPIC_VIEWER, "Alt-F12", "Play the last macro again"},
      {HELP_TOPIC_VIEWER, "Ctrl-F12", "Record keys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.topic) + " " + c.key);
    // An absent key gives an empty line, which cannot contain the words, so it fails here without
    // a check of its own.
    EXPECT_NE(keyLine(c.topic, c.key).find(c.says), std::string::npos) << keyLine(c.topic, c.key);
  }
  // F1 at a prompt opens at the line about that prompt.
  const struct {
    // There is no search within the section here: the line at the topic's own offset must hold the
    // words. A topic left at offset 0 would show the first line of the file.
    int topic;
    const char* says;
  } prompts[] = {
      {HELP_TOPIC_ARCHIVE, "into an archive"},
      {HELP_TOPIC_MIRROR, "Mirroring a branch"},
      {HELP_TOPIC_MOVE_WITH_PATHS, "Move the tagged files with their paths"},
      {HELP_TOPIC_COMPARE_BRANCH, "Compare the files of the branch"},
      {HELP_TOPIC_COPY_WITH_PATHS, "Copy the tagged files with their paths"},
      {HELP_TOPIC_ASSIST_FOLDER, "assisting program"},
      {HELP_TOPIC_ASSIST_FILE, "assisting program about the file"},
      {HELP_TOPIC_ASSIST_TAGGED, "assisting program about the tagged files"},
      {HELP_TOPIC_INFO, "information screen"},
      {HELP_TOPIC_DUPLICATES, "duplicate files"},
      {HELP_TOPIC_BROWSE, "Browsing for a folder"},
      {HELP_TOPIC_VOLUME_NAME, "Volume names"},
      {HELP_TOPIC_RELEASE_DRIVE, "Releasing volumes"},
      {HELP_TOPIC_LINK_DESTINATION, "new links"},
      {HELP_TOPIC_FILE_ALT_EDIT, "second editor"},
      {HELP_TOPIC_LOG_PROMPT, "Logging a volume"},
      {HELP_TOPIC_LOG_OPTIONS, "Logging options"},
      {HELP_TOPIC_ERROR_LOG, "error log"},
      {HELP_TOPIC_DESTINATION, "destination of a copy"},
      {HELP_TOPIC_RENAME, "Renaming"},
      {HELP_TOPIC_QLIST_TREE, "command file"},
      {HELP_TOPIC_QLIST_FILES, "command file"},
      {HELP_TOPIC_QLOG_TREE, "QLOG file"},
      {HELP_TOPIC_TREE_TAG_ALL, "attributes, dates, sizes"},
      {HELP_TOPIC_LINK_FOLDER, "link to the folder"},
      {HELP_TOPIC_LINK_FILE, "link to the file"},
      {HELP_TOPIC_STAMP_FOLDER, "date of the folder"},
      {HELP_TOPIC_STAMP_FILE, "the file a new date"},
      {HELP_TOPIC_INFO_FILES, "Information about the file"},
      {HELP_TOPIC_EXECUTE_FILE_TAGGED, "with the tagged files"},
  };
  for (const auto& p : prompts) EXPECT_NE(lineAt(t[size_t(p.topic)]).find(p.says), std::string::npos) << lineAt(t[size_t(p.topic)]);
  // Holding a modifier shows nothing in most terminals; the way to the bars is F4.
  const std::string start = file.substr(t[HELP_TOPIC_TREE], 800);
  EXPECT_EQ(start.find("Hold Ctrl"), std::string::npos);
  EXPECT_NE(start.find("F4 steps the bar"), std::string::npos);
}

// A command's F1 opens on a line about that command: the line at its topic's offset names it.
TEST(HelpIndex, TheShippedFileOpensEachCommandOnItsOwnLine) {
  std::vector<BYTE> file = shippedHelpFile();
  ASSERT_FALSE(file.empty());
  HelpTopicOffsets t = helpIndexTopics(file);
  const struct {
    int topic;
    const char* says;
  } cases[] = {
      {HELP_TOPIC_ARCHIVE, "into an archive"},
      {HELP_TOPIC_COPY_TAGGED, "Copy the tagged files"},
      {HELP_TOPIC_MOVE_TAGGED, "Move the tagged files"},
      {HELP_TOPIC_DELETE_TAGGED, "Delete the tagged files"},
  };
  for (const auto& c : cases) {
    const char* at = reinterpret_cast<const char*>(file.data()) + t[size_t(c.topic)];
    // The line ends before its CR, or at the end of the file when there is none, so the pointer
    // does not run past the data.
    const std::string line(at, std::find(at, reinterpret_cast<const char*>(file.data()) + file.size(), '\r'));
    EXPECT_NE(line.find(c.says), std::string::npos) << c.topic << ": " << line;
  }
}

TEST(HelpReflow, TheViewerWindowJoinsParagraphsAndKeepsTables) {
  const std::string chapter =
      " 3.8 The viewer\r\n"
      " A paragraph written over several source lines is joined and wrapped to the width of\r\n"
      " the window.  This line follows on.\r\n"
      "\r\n"
      "  Key    table   line kept as it is\r\n"
      "  \xC4\xC4\xC4 box line\r\n"
      " 3.8.4 Search\r\n"
      " Search text.\r\n";
  // The arguments after the bytes are the start and end of the chapter and the offset to open at.
  // That offset comes back as text.first, an index into the reflowed lines, because the wrapping
  // changes where lines begin.
  HelpText text = helpReflowChapter(bytesOf(chapter), 0, DWORD(chapter.size()), DWORD(chapter.find(" 3.8.4")),
                                    uiViewerHelpShape(78));
  ASSERT_GE(text.lines.size(), 7u);
  // The line ends at column 75: with the next word, a blank and five letters, it would be 81 wide,
  // more than the 78 allowed.
  EXPECT_EQ(text.lines[1], " A paragraph written over several source lines is joined and wrapped to the");
  EXPECT_EQ(text.lines[2], " width of the window.  This line follows on.");
  EXPECT_EQ(text.lines[4], "  Key    table   line kept as it is");
  EXPECT_EQ(text.lines[5], "  \xC4\xC4\xC4 box line");
  EXPECT_EQ(text.lines[size_t(text.first)], " 3.8.4 Search");
  for (const std::string& line : text.lines) EXPECT_LE(line.size(), 78u);
}

TEST(HelpReflow, AUtf8FileShowsThroughTheOemPage) {
  const std::string file = "\xEF\xBB\xBF 3.8 T\r\n caf\xC3\xA9 \xE2\x82\xAC\r\n";
  // Starting at 3 steps over the byte order mark. Each UTF-8 sequence becomes one byte of the OEM
  // page, and a character the page lacks becomes a dot.
  HelpText text = helpReflowChapter(bytesOf(file), 3, DWORD(file.size()), 0, uiViewerHelpShape(78));
  ASSERT_EQ(text.lines.size(), 2u);
  EXPECT_EQ(text.lines[1], " caf\x82 .");  // e-acute is 0x82 in page 437; the euro sign is not there
}

TEST(HelpKeyNames, KeysAndLabelsAsTheHeadingsNameThem) {
  // The label is the text shown on the key bar, or null. For Alt-T it completes the name to
  // Alt-Tag, while F1, Up and Enter keep their key names whatever the label adds. A control code
  // counts from A, so 0x0B, the eleventh, is Ctrl-K.
  struct Case {
    int key;
    const char16_t* label;
    const char* name;
  } cases[] = {
      {' ', nullptr, "Space"},          {'c', nullptr, "C"},           {KEY_CTRL_LEFT, nullptr, "Ctrl-Left"},
      {KEY_ALT + 'S', nullptr, "Alt-S"}, {KEY_ALT + 'T', u"Tag", "Alt-Tag"}, {KEY_F1, u"F1 Help", "F1"},
      {KEY_NUM_PLUS, nullptr, "Num+"},  {keyAltF(10), nullptr, "Alt-F10"}, {KEY_ENTER, nullptr, "Enter"},
      {KEY_UP, u"\u2191", "Up"},        {KEY_ENTER, u"\u25C4\u2500\u2518 Retrieve", "Enter"},
      {keyAlone(VK_CLEAR), nullptr, "Num5"}, {KEY_SHIFT_NUM_MINUS, nullptr, "Shift-Num-"},
      {keyAlt(VK_OEM_1), nullptr, "Alt-;"}, {keyCtrl(VK_OEM_4), nullptr, "Ctrl-["}, {KEY_CTRL_BACKSLASH, nullptr, "Ctrl-\\"},
      {0x0B, nullptr, "Ctrl-K"},         {KEY_SHIFT_PGUP_PAD, nullptr, "Shift-PgUp"}, {keyAlone(VK_APPS), nullptr, "Menu"},
  };
  for (const Case& c : cases) EXPECT_EQ(helpKeyName(c.key, c.label), c.name);
}

class ShowHelpTest : public ConsoleUiTest {};

TEST_F(ShowHelpTest, AMissingFileIsNamed) {
  // The offset table is global, so it is emptied first and no offset from an earlier index can be
  // used.
  gHelpTopicOffsets = {};
  gHelpHooks.filePath = [] { return std::u16string(u"C:\\nowhere\\QDR.HLP"); };
  int shown = whenShown([] { return ShowHelp(5); }, gyMsg, u"Cannot find [C:\\nowhere\\QDR.HLP]", u"\r");
  // 999 is also the result for an index-only call and for a call while help is open, so the
  // message is what tells this case apart.
  EXPECT_EQ(shown, 999);
}

TEST_F(ShowHelpTest, IndexOnlyAndAnOpenHelpShowNothing) {
  // The hook lambdas capture nothing and can name these variables only because they are static.
  // The values are assigned separately, since a static initialiser runs just once.
  static std::string path;
  path = ::testing::TempDir() + "QDR.HLP";
  // The unnamed stream is closed at the end of the statement, so the file is complete before
  // ShowHelp reads it.
  std::ofstream(path, std::ios::binary) << " 1. Moving\r\n 2.2 Logging\r\n";
  gHelpTopicOffsets = {};
  gHelpHooks.filePath = [] { return lineFromHost(path); };
  static int viewed;
  viewed = 0;
  // One is added so that 0 can mean the viewer was not opened, even for a view that starts at
  // offset 0.
  gHelpHooks.viewFile = [](const WCHAR*, DWORD offset) { viewed = int(offset) + 1; };
  EXPECT_EQ(ShowHelp(HELP_INDEX_ONLY), 999);
  EXPECT_EQ(viewed, 0);
  // The first line has 10 characters and its line break 2, so the second heading starts at 12.
  EXPECT_EQ(gHelpTopicOffsets[1], 12u);
  gfHelpOpen = 1;
  EXPECT_EQ(ShowHelp(1), 999);
  // The flag must be cleared again, or the next call would return at once as well.
  gfHelpOpen = 0;
  ShowHelp(1);
  EXPECT_EQ(viewed, 13) << "the view starts at the topic's heading";
  ShowHelp(7);
  EXPECT_EQ(viewed, 1) << "a topic without its heading opens at the start";
}

}  // namespace
