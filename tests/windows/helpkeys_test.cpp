// Every key of every registered key table has its heading in QDR.HLP, in the section F1 opens
// for that window: a key added to a window without its help fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ui/helptext.h"
#include "ui/keytable.h"

namespace {

// The heading names of a section: the first word of every line indented by exactly two blanks.
std::set<std::string> headingsOf(const std::string& section) {
  std::set<std::string> names;
  for (size_t at = section.find("\r\n  "); at != std::string::npos; at = section.find("\r\n  ", at + 1)) {
    size_t begin = at + 4;
    if (begin >= section.size() || section[begin] == ' ') continue;
    size_t end = section.find_first_of(" \r", begin);
    names.insert(section.substr(begin, end - begin));
  }
  return names;
}

// Whether a numbered heading (" 2.5 ", " 1. M", " 3.10 ") begins at `at`, after its blank.
bool numberedHeading(const std::string& file, size_t at) {
  size_t end = at;
  while (end < file.size() && ((file[end] >= '0' && file[end] <= '9') || file[end] == '.')) ++end;
  return end > at && file[at] != '.' && end < file.size() && file[end] == ' ';
}

// One unit of a range's end: a function key's number or a single character.
int unitValue(const std::string& unit) {
  if (unit.size() > 1 && unit[0] == 'F') return 0x100 + std::stoi(unit.substr(1));
  return unit.size() == 1 ? (unsigned char)unit[0] : -1;
}

// Whether a range heading ("Alt-1..9", "Ctrl-0..9", "Alt-A..Z", "Shift-F1..F12") covers a key:
// the key is the range's prefix and a unit between the two ends.
bool rangeCovers(const std::string& heading, const std::string& name) {
  size_t dots = heading.find("..");
  if (dots == std::string::npos) return false;
  std::string left = heading.substr(0, dots), right = heading.substr(dots + 2);
  for (size_t split = 0; split < left.size(); ++split) {
    std::string prefix = left.substr(0, split);
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string last = right.compare(0, prefix.size(), prefix) == 0 && right.size() > prefix.size()
                           ? right.substr(prefix.size())
                           : right;
    int low = unitValue(left.substr(split)), high = unitValue(last), value = unitValue(name.substr(prefix.size()));
    if (low >= 0 && high >= low && value >= low && value <= high) return true;
  }
  return false;
}

TEST(HelpForEveryKey, EachRegisteredTableHasItsSectionAndEachKeyItsHeading) {
  std::ifstream in(std::string(QDR_SOURCE_DIR) + "/data/QDR.HLP", std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), {});
  std::vector<BYTE> bytes(file.begin(), file.end());
  HelpTopicOffsets topics = helpIndexTopics(bytes);
  // For each window's table, the topic F1 opens there; `characters` names the heading that
  // covers every typed character of a table that takes them; `byKey` names each key by the key
  // alone, not by its label: the labels of the tree, file and archive tree windows are the words
  // of key headings that the topic index takes for other topics ("Alt-Tag", "eXecute"), so their
  // sections name the keys by the keys.
  // The line editor has no topic of its own (F1 there opens the prompt's): its section is found by
  // its heading, given as a negative topic.
  constexpr int kLineEditor = -1;
  struct Row {
    const char* window;
    int topic;
    const char* characters = nullptr;
    bool byKey = false;
  } rows[] = {
      {"tree window", 0, nullptr, true},
      {"file window", 2, nullptr, true},
      {"archive tree window", 1, nullptr, true},
      {"viewer", HELP_TOPIC_VIEWER},
      {"compare", HELP_TOPIC_COMPARE},
      {"menu", HELP_TOPIC_MENU},
      {"menu script", HELP_TOPIC_MENU},
      {"history window", 12},
      {"line editor", kLineEditor},
      {"line editor typing", kLineEditor, "Characters"},
      {"line editor end keys", kLineEditor},
      {"line editor aids", kLineEditor},
      {"line editor text aids", kLineEditor},
  };
  std::set<std::string> covered;
  for (const Row& row : rows) covered.insert(row.window);
  for (const KeyTableFacts& table : registeredKeyTables())
    EXPECT_TRUE(covered.count(table.window)) << table.window << ": a key table without its help section";

  for (const Row& row : rows) {
    const KeyTableFacts* table = nullptr;
    for (const KeyTableFacts& t : registeredKeyTables())
      if (std::string(t.window) == row.window) table = &t;
    ASSERT_NE(table, nullptr) << row.window;
    // The section runs from the topic's heading to the next numbered heading.
    size_t begin = row.topic == kLineEditor ? file.find("\r\n 1.7.1 The line editor") + 2 : topics[size_t(row.topic)];
    ASSERT_NE(begin, 0u) << row.window;
    size_t end = begin + 1;
    do end = file.find("\r\n ", end + 1);
    while (end != std::string::npos && !numberedHeading(file, end + 3));
    std::set<std::string> headings = headingsOf(file.substr(begin, end - begin));
    for (const KeyTableRowFacts& key : table->rows) {
      if (key.key >= KEY_PSEUDO || key.key == KEY_MOUSE_RIGHT) continue;  // no keyboard types these
      std::string name = row.characters && key.key < 0x100 ? row.characters
                                                          : helpKeyName(key.key, row.byKey ? nullptr : key.label);
      bool found = headings.count(name) > 0;
      for (const std::string& heading : headings) found = found || rangeCovers(heading, name);
      EXPECT_TRUE(found) << row.window << ": no heading " << name << " (key 0x" << std::hex << key.key << ")";
    }
  }
}

TEST(HelpForEveryKey, RangeHeadingsCoverTheirKeysOnly) {
  struct Case {
    const char* heading;
    const char* name;
    bool covered;
  } cases[] = {
      {"Alt-1..9", "Alt-5", true},      {"Alt-1..9", "Alt-0", false},       {"Alt-1..9", "5", false},
      {"Ctrl-0..9", "Ctrl-0", true},    {"Alt-A..Z", "Alt-Q", true},        {"Alt-A..Z", "Ctrl-Q", false},
      {"Shift-F1..F12", "Shift-F10", true}, {"F1..F12", "F11", true},      {"F1..F12", "Alt-F1", false},
      {"1..9", "Alt-1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(rangeCovers(c.heading, c.name), c.covered) << c.heading << " " << c.name;
}

}  // namespace
