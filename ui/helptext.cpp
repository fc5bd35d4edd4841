// QDR.HLP: the topic index and the reflow of a chapter.
#include "ui/helptext.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"

namespace {

// How the heading lines of one prefix give their topic: the first line, the last line, or the
// first line one topic and the later lines (the last of them) a second.
enum class Rule { First, Last, Pair };

// Finds where each help topic begins in the help file and rewraps a chapter for a narrower window.
// Indexing compares every line's start with two tables of heading prefixes, and each row's rule
// says which occurrence counts when a prefix appears more than once. Reflow splits a chapter into
// lines and feeds them in order to HelpReflow, which may hold back the rest of a long line to join
// it with the next one, so it has to be flushed before any position is taken. A separate function
// builds display names for keys.
struct Heading {
  // Compared byte for byte, so leading and trailing blanks and the case of letters all count.
  const char* prefix;
  HelpTopic topic;
  Rule rule;
  // Set only in Pair rows, where it receives the second and later matching lines.
  int later = -1;
};

// Numbered headings: the first line of each, tested while its topic is still unset.
constexpr Heading kNumbered[] = {
    {"1. M", HELP_TOPIC_TREE, Rule::First},
    {" 2.2 ", HELP_TOPIC_TREE_PROMPTS, Rule::First},
    {" 2.5 ", HELP_TOPIC_FILE_WINDOW, Rule::First},
    {" 3.4 B", HELP_TOPIC_BRANCH_VIEW, Rule::First},
    {" 1.4 ", HELP_TOPIC_FILTERS, Rule::First},
    {" 3.3 ", HELP_TOPIC_RENAME, Rule::First},
    {" 3.5 ", HELP_TOPIC_CONTENT_SEARCH, Rule::First},
    {" 1.3.3", HELP_TOPIC_TAGGING, Rule::First},
    {" 2.8 ", HELP_TOPIC_LOG_PROMPT, Rule::First},
    {" 2.9 ", HELP_TOPIC_LOG_OPTIONS, Rule::First},
    {" 3.6 ", HELP_TOPIC_HISTORY_WINDOW, Rule::First},
    {" 3.8 ", HELP_TOPIC_VIEWER, Rule::First},
    {" 3.9 ", HELP_TOPIC_COMPARE, Rule::First},
    {" 1.9 B", HELP_TOPIC_BROWSE, Rule::First},
    {" 3.10 ", HELP_TOPIC_COMPARE_PROGRAMS, Rule::First},
    {" 2.3 ", HELP_TOPIC_VOLUME_NAME, Rule::First},
    {" 1.3.4", HELP_TOPIC_TAG_BY_CRITERIA, Rule::First},
    {" 2.4 ", HELP_TOPIC_RELEASE_DRIVE, Rule::First},
    {" 2.6 ", HELP_TOPIC_LINK_DESTINATION, Rule::First},
    {" 2.7 ", HELP_TOPIC_FILE_ALT_EDIT, Rule::First},
    {" 1.6.2", HELP_TOPIC_INFO, Rule::First},
    {" 3.1 ", HELP_TOPIC_DESTINATION, Rule::First},
    {" 1.8 ", HELP_TOPIC_DISPLAY, Rule::First},
    {" 1.3.5", HELP_TOPIC_DIR_PATHS, Rule::First},
    {" 2.13", HELP_TOPIC_ERROR_LOG, Rule::First},
    {" 3.11 ", HELP_TOPIC_MENU, Rule::First},
};

// The other headings, in the order they are tried; the first that matches decides the line.
constexpr Heading kKeys[] = {
    {" 3.10 ", HELP_TOPIC_COMPARE_PROGRAMS, Rule::First},
    {"  Alt-F4 Compare", HELP_TOPIC_COMPARE_FILE_LIST, Rule::Last},
    {"  Alt-KByte", HELP_TOPIC_SIZE_COLUMN, Rule::First},
    {"  Alt-Tag", HELP_TOPIC_TREE_TAG_ALL, Rule::Pair, HELP_TOPIC_FILES_TAG},
    {"  Alt-Untag", HELP_TOPIC_TREE_UNTAG_ALL, Rule::Pair, HELP_TOPIC_FILES_UNTAG},
    {"  Compare", HELP_TOPIC_COMPARE_FILES, Rule::Last},
    {"  Invert", HELP_TOPIC_INVERT_TREE, Rule::Pair, HELP_TOPIC_INVERT_FILES},
    {"  Ctrl-Invert", HELP_TOPIC_INVERT_ALL_TREE, Rule::Pair, HELP_TOPIC_INVERT_ALL_FILES},
    {"  Print ", HELP_TOPIC_PRINT, Rule::Pair, HELP_TOPIC_PRINT_TAGGED},
    {"  Alt-Graft", HELP_TOPIC_GRAFT, Rule::Last},
    {"  Alt-Prune", HELP_TOPIC_PRUNE, Rule::Last},
    {"  Alt-Attr", HELP_TOPIC_FOLDER_ATTRIBUTES, Rule::Last},
    {"  Attr", HELP_TOPIC_FILE_ATTRIBUTES, Rule::Last},
    {"  Copy ", HELP_TOPIC_COPY, Rule::Last},
    {"  eXecute", HELP_TOPIC_EXECUTE, Rule::Pair, HELP_TOPIC_EXECUTE_FILE},
    {"  Alt-eXecute", HELP_TOPIC_EXECUTE_TAGGED, Rule::Pair, HELP_TOPIC_EXECUTE_FILE_TAGGED},
    {"  Make ", HELP_TOPIC_MAKE_FOLDER, Rule::Last},
    {"  Move ", HELP_TOPIC_MOVE, Rule::Last},
    {"  LFC ", HELP_TOPIC_LFC, Rule::Last},
    {"  Alt-M", HELP_TOPIC_MIRROR, Rule::Pair, HELP_TOPIC_MOVE_WITH_PATHS},
    {" 3.2.1 ", HELP_TOPIC_MIRROR, Rule::Last},
    {"  Alt-C", HELP_TOPIC_COMPARE_BRANCH, Rule::Pair, HELP_TOPIC_COPY_WITH_PATHS},
    {"  Ctrl-Attribute", HELP_TOPIC_TAGGED_ATTRIBUTES, Rule::Last},
    {"  Ctrl-Copy", HELP_TOPIC_COPY_TAGGED, Rule::Last},
    {"  Ctrl-Delete", HELP_TOPIC_DELETE_TAGGED, Rule::Last},
    {"  Ctrl-F5", HELP_TOPIC_ARCHIVE, Rule::Last},
    {"  Ctrl-Ins", HELP_TOPIC_CLIP_NAMES, Rule::Pair, HELP_TOPIC_CLIP_ENTRY},
    {"  Ctrl-Move", HELP_TOPIC_MOVE_TAGGED, Rule::Last},
    {"  New date", HELP_TOPIC_STAMP_FOLDER, Rule::Pair, HELP_TOPIC_STAMP_FILE},
    {"  Ctrl-New da", HELP_TOPIC_STAMP_TAGGED, Rule::Last},
    {"  Ctrl-Search", HELP_TOPIC_SEARCH_TAGGED, Rule::Last},
    {"  Del  ", HELP_TOPIC_DELETE_FOLDER, Rule::First},
    {"  Delete  ", HELP_TOPIC_DELETE_FILE, Rule::First},
    {"  sHortcut", HELP_TOPIC_LINK_FOLDER, Rule::Pair, HELP_TOPIC_LINK_FILE},
    {"  Ctrl-sHortc", HELP_TOPIC_LINK_TAGGED, Rule::Last},
    {" 1.7.2 ", HELP_TOPIC_DUPLICATES, Rule::Last},
    {" If the source window", HELP_TOPIC_PATH_MODE, Rule::Last},
    {"   Automatically replace", HELP_TOPIC_FORCE_ATTRIBUTES, Rule::First},
    {"  Alt-Release", HELP_TOPIC_RELEASE, Rule::Last},
    {"  Alt-Sort", HELP_TOPIC_SORT, Rule::Last},
    {"  Alt-Wash", HELP_TOPIC_WASH, Rule::Last},
    {"   \x18 Volumes", HELP_TOPIC_VOLUMES, Rule::Last},
    {"  Y ", HELP_TOPIC_ASSIST_FOLDER, Rule::Pair, HELP_TOPIC_ASSIST_FILE},
    {"  Ctrl-Y", HELP_TOPIC_ASSIST_TAGGED, Rule::Last},
    {"  Alt-QLog", HELP_TOPIC_QLOG_TREE, Rule::Pair, HELP_TOPIC_QLOG_FILES},
    {"  Ctrl-Qlist", HELP_TOPIC_QLIST_TREE, Rule::Pair, HELP_TOPIC_QLIST_FILES},
    {"  Alt-Info", HELP_TOPIC_INFO_TREE, Rule::Pair, HELP_TOPIC_INFO_FILES},
    {"   Destination D", HELP_TOPIC_DESTINATION_DRIVE, Rule::Last},
    {"  Ctrl-Bat", HELP_TOPIC_BATCH, Rule::First},
};

bool startsWith(std::span<const BYTE> bytes, size_t at, size_t end, const char* prefix) {
  // The length is checked first, so a short line near the end of the file is never read past its
  // end.
  size_t n = std::strlen(prefix);
  return at + n <= end && std::memcmp(bytes.data() + at, prefix, n) == 0;
}

// A line of nothing but blanks counts as indented by its whole length, an empty one by 0.
int indentOf(const std::string& line) {
  size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? int(line.size()) : int(n);
}

}  // namespace

// Makes one pass over the file. Topics whose heading never appears keep offset 0, which callers
// cannot tell from the start of the file.
HelpTopicOffsets helpIndexTopics(std::span<const BYTE> file) {
  HelpTopicOffsets topics{};
  // Kept per topic and used to retire numbered headings once found; prefixSeen below is kept per
  // row of kKeys.
  std::array<bool, kHelpTopics> seen{};
  std::array<bool, std::size(kKeys)> prefixSeen{};
  // Overwrites any earlier offset, and that is what makes the Last rule end up with the last line.
  auto set = [&](int topic, size_t at) {
    topics[size_t(topic)] = DWORD(at);
    seen[size_t(topic)] = true;
  };
  for (size_t at = 0; at < file.size();) {
    const BYTE* lf = static_cast<const BYTE*>(std::memchr(file.data() + at, '\n', file.size() - at));
    // A last line without a line feed ends at the end of the file.
    size_t next = lf ? size_t(lf - file.data()) + 1 : file.size();
    size_t end = std::min(next, at + 511);  // lines are read up to 511 characters
    bool decided = false;
    for (const Heading& h : kNumbered) {
      // Skipping a found topic lets a repeated heading fall through to kKeys. The first " 3.10 "
      // line is taken here, the second matches the " 3.10 " row of kKeys and moves the topic
      // there, and a third changes nothing.
      if (seen[size_t(h.topic)]) continue;
      // The tree heading is looked for one byte into the line, yet the offset stored is that of
      // the line's start.
      bool match = h.topic == HELP_TOPIC_TREE ? startsWith(file, at + 1, end, h.prefix) : startsWith(file, at, end, h.prefix);
      if (match) {
        set(h.topic, at);
        decided = true;
        break;
      }
    }
    for (size_t k = 0; k < std::size(kKeys) && !decided; ++k) {
      const Heading& h = kKeys[k];
      if (!startsWith(file, at, end, h.prefix)) continue;
      // The line is used up even when its rule then stores nothing, as with a second "  Alt-KByte"
      // line.
      decided = true;
      // The occurrence rules count the lines of each prefix, not of its topic: the first
      // "  Alt-M" line gives topic 30 even after a " 3.2.1 " line gave it.
      bool first = !prefixSeen[k];
      prefixSeen[k] = true;
      // With three "  Alt-Tag" lines the first sets HELP_TOPIC_TREE_TAG_ALL, and the second and
      // third both set HELP_TOPIC_FILES_TAG, which ends at the third.
      if (h.rule == Rule::Last || first)
        set(h.topic, at);
      else if (h.rule == Rule::Pair)
        set(h.later, at);
    }
    // Moves on by the real line end, not by the 511-character limit used for matching.
    at = next;
  }
  return topics;
}

// Gives the first prefix that leads to a topic, numbered headings before the others, so
// HELP_TOPIC_MIRROR gives "  Alt-M" and not " 3.2.1 ". Null when no row has the topic.
const char* helpTopicPrefix(int topic) {
  for (const Heading& h : kNumbered)
    if (h.topic == topic) return h.prefix;
  for (const Heading& h : kKeys)
    if (h.topic == topic || h.later == topic) return h.prefix;
  return nullptr;
}

// Tells whether a line is running text that may be joined to the one before. Bytes 176 to 223 are
// the shades and box-drawing characters of code page 437, so pictures and frames stay as they are.
// Callers compare the indents themselves, because a line indented less than `indent` can pass
// here.
bool helpIsContinuation(const std::string& line, int indent) {
  for (char c : line)
    if (BYTE(c) >= 176 && BYTE(c) <= 223) return false;
  // Turns away blank and empty lines as well as lines indented deeper than asked.
  if (int(line.size()) <= indent || line[size_t(indent)] == ' ') return false;
  // Three blanks in a row after the indent are taken as a table's column gap, and joining would
  // spoil the columns.
  return line.find("   ", size_t(indent)) == std::string::npos;
}

std::string helpOemOfUtf8(const std::string& line) {
  // UTF-8 never decodes to more UTF-16 units than it has bytes, so this size is enough.
  std::u16string wide(line.size() + 1, u'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), wide.data(), int(wide.size()));
  std::string out;
  // One byte comes out per UTF-16 unit, with '.' for whatever code page 437 cannot show; later
  // code can then treat bytes as columns.
  for (int i = 0; i < n; ++i) {
    char b = '.';
    BOOL lost = FALSE;
    if (wide[size_t(i)] < 128)
      b = char(wide[size_t(i)]);
    else if (WideCharToMultiByte(437, 0, &wide[size_t(i)], 1, &b, 1, nullptr, &lost) != 1 || lost)
      b = '.';
    out += b;
  }
  return out;
}

// Looks for the mark at the start of the file, so the whole file has to be passed, not a chapter
// of it.
bool helpIsUtf8(std::span<const BYTE> file) {
  return file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF;
}

void HelpReflow::emit(const std::string& line) {
  // Lines past the limit are dropped without notice, and a line too wide for the window is cut.
  if (out_.size() < limit_) out_.push_back(line.substr(0, shape_.width));
}

void HelpReflow::flush() {
  // An indent of -1 means that nothing is held back, since 0 is a valid indent.
  if (pendingIndent_ < 0) return;
  emit(std::string(size_t(pendingIndent_), ' ') + pending_);
  pending_.clear();
  pendingIndent_ = -1;
}

// Wraps one source line, after joining any rest held back from the line before. With a wrap of 10
// and no next line, "  alpha beta gamma" gives "  alpha", "  beta" and "  gamma": each rest takes
// the hanging indent. `next` is only looked at, to choose that indent and to decide whether the
// rest should wait for it.
void HelpReflow::add(const std::string& source, const std::string* next) {
  const size_t wrap = shape_.wrap;
  std::string line = source.substr(0, 511);
  int indent = indentOf(line);
  std::string work;
  // Joins only at the same indent; a heading, table row or new indent makes the held rest come out
  // first as a line of its own.
  if (pendingIndent_ >= 0 && indent == pendingIndent_ && helpIsContinuation(line, indent)) {
    char last = pending_.empty() ? ' ' : pending_.back();
    // A sentence end is followed by two blanks in the joined text, other words by one.
    bool sentence = last == '.' || last == '!' || last == '?';
    work = std::string(size_t(indent), ' ') + pending_ + (sentence ? "  " : " ") + line.substr(size_t(indent));
    pending_.clear();
    pendingIndent_ = -1;
  } else {
    flush();
    work = line;
  }
  int nextIndent = next ? indentOf(*next) : 0;
  // The carried rest is indented by at most the hanging limit, so that every pass shortens it: a
  // line indented past the wrap column would otherwise be carried unchanged for ever.
  int hang = std::min(next && !next->empty() && nextIndent > indent && nextIndent <= shape_.hangLimit ? nextIndent
                                                                                                     : indent,
                      shape_.hangLimit);
  for (;;) {
    if (work.size() <= wrap) {
      emit(work);
      return;
    }
    // Used when no blank is found in range: the word is then split at the wrap column.
    size_t cut = wrap;
    // Starts at the wrap column itself, so a word ending just before it still fits. Stopping above
    // the indent means each cut takes some text and not just the indent.
    for (size_t i = wrap; i > size_t(hang + shape_.breakFloor); --i) {
      if (work[i] == ' ') {
        cut = i;
        break;
      }
    }
    std::string head = work.substr(0, cut);
    // For a head of blanks only, the search gives npos, and adding 1 wraps to 0, so all of it is
    // erased.
    head.erase(head.find_last_not_of(' ') + 1);
    emit(head);
    std::string rest = work.substr(cut);
    size_t firstText = rest.find_first_not_of(' ');
    rest.erase(0, firstText == std::string::npos ? rest.size() : firstText);
    // Only trailing blanks went over the edge, so no further line is due.
    if (rest.empty()) return;
    // The rest waits when the following line continues the paragraph at the same indent, which
    // avoids a short line in the middle of it. The next add() call then joins the two.
    if (next && nextIndent == hang && helpIsContinuation(*next, hang)) {
      pending_ = rest.substr(0, 255);
      pendingIndent_ = hang;
      return;
    }
    work = std::string(size_t(hang), ' ') + rest;
  }
}

// `begin`, `end` and `start` are byte offsets in the whole file; a `start` of 0 means no start
// line is wanted. An empty range gives a result without lines.
HelpText helpReflowChapter(std::span<const BYTE> file, DWORD begin, DWORD end, DWORD start, HelpShape shape) {
  HelpText text;
  end = std::min<DWORD>(end, DWORD(file.size()));
  if (begin >= end) return text;
  bool utf8 = helpIsUtf8(file);
  // Source lines end at CR (an LF after it is skipped) or at a lone LF.
  std::vector<std::string> lines;
  // Runs parallel to `lines`, so that a source line can still be found by its offset after its
  // text was converted.
  std::vector<DWORD> starts;
  for (size_t at = begin; at < end;) {
    size_t stop = at;
    while (stop < end && file[stop] != '\r' && file[stop] != '\n') ++stop;
    std::string line(reinterpret_cast<const char*>(file.data()) + at, std::min<size_t>(stop - at, 255));
    // Converted before reflow, since widths there are counted in bytes.
    lines.push_back(utf8 ? helpOemOfUtf8(line) : line);
    starts.push_back(DWORD(at));
    at = stop;
    if (at < end && file[at] == '\r') ++at;
    if (at < end && file[at] == '\n') ++at;
  }
  // Wrapping makes more lines than it is given, so the limit allows three per source line and 64
  // more.
  HelpReflow reflow(3 * lines.size() + 64, shape);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Matches only an offset at which a source line begins. Flushing first puts the held text
    // above the start line and keeps the two from being joined, so `first` is exactly the row
    // where that line begins.
    if (start && starts[i] == start) {
      reflow.flush();
      text.first = int(reflow.lines().size());
    }
    // The last line gets a null `next`, so none of its text is held back.
    reflow.add(lines[i], i + 1 < lines.size() ? &lines[i + 1] : nullptr);
  }
  reflow.flush();
  text.lines = reflow.lines();
  return text;
}

// Builds a name such as "Ctrl-A" from key 0x541: the low byte is the key, and the higher bits mark
// a special key and its modifiers. Values below 0x100 are plain characters. A label can replace
// the key's name but leaves the modifier prefix in place.
std::string helpKeyName(int key, const char16_t* label) {
  constexpr int kSpecial = 0x100, kShift = 0x200, kCtrl = 0x400, kAlt = 0x800;
  std::string prefix;
  std::string base;
  bool plainChar = key < kSpecial;
  if (!plainChar) {
    if (key & kCtrl) prefix += "Ctrl-";
    if (key & kAlt) prefix += "Alt-";
    if (key & kShift) prefix += "Shift-";
    int vk = key & 0xFF;
    // Virtual keys without a character of their own: the keypad's centre and operators, the
    // menu key and the punctuation keys, named by what they type on a US layout.
    static const struct {
      int vk;
      const char* name;
    } kNames[] = {{0x08, "Backspace"}, {0x09, "Tab"},  {0x0C, "Num5"},  {0x0D, "Enter"}, {0x1B, "Esc"},
                  {0x1C, "\\"},
                  {0x20, "Space"},     {0x21, "PgUp"}, {0x22, "PgDn"},  {0x23, "End"},   {0x24, "Home"},
                  {0x25, "Left"},      {0x26, "Up"},   {0x27, "Right"}, {0x28, "Down"},  {0x2D, "Ins"},
                  {0x2E, "Del"},       {0x5D, "Menu"}, {0x6A, "Num*"},  {0x6B, "Num+"},  {0x6D, "Num-"},
                  {0xBA, ";"},         {0xBB, "="},    {0xBC, ","},     {0xBD, "-"},     {0xBE, "."},
                  {0xBF, "/"},         {0xDB, "["},    {0xDC, "\\"},   {0xDD, "]"}};
    for (const auto& n : kNames)
      if (n.vk == vk) base = n.name;
    // Function keys run from 0x70, which gives F1, to 0x7B, which gives F12.
    if (base.empty() && vk >= 0x70 && vk <= 0x7B) base = "F" + std::to_string(vk - 0x6F);
    // Applies only without modifiers: 0x12B gives "Num+", while 0x52B, with Ctrl, falls through
    // and gives "Ctrl-+".
    if (base.empty() && (key & ~0xFF) == kSpecial && (vk == '+' || vk == '-')) base = std::string("Num") + char(vk);
    if (base.empty()) base = std::string(1, char(vk >= 'a' && vk <= 'z' ? vk - 32 : vk));
  } else {
    // These codes need their own names ahead of the default, which would turn 0x08 into "Ctrl-H";
    // other control codes go that way, 3 giving "Ctrl-C".
    switch (key) {
      case 0x08: base = "Backspace"; break;
      case 0x09: base = "Tab"; break;
      case 0x0D: base = "Enter"; break;
      case 0x1B: base = "Esc"; break;
      case 0x20: base = "Space"; break;
      default:
        // Other control characters are the Ctrl letters that type them.
        if (key < 0x20) base = std::string("Ctrl-") + char('@' + key);
        else base = std::string(1, char(key >= 'a' && key <= 'z' ? key - 32 : key));
    }
  }
  // A label's first word names the key when it is a word; a picture of the key (an arrow, the
  // Enter sign) leaves the key's own name.
  if (label && *label) {
    std::string word;
    bool plain = true;
    for (const char16_t* p = label; *p && *p != u' '; ++p) {
      // One character outside 0x21 to 0x7E spoils the word, so its narrowed copy in `word` is then
      // never used.
      plain = plain && *p > 0x20 && *p < 0x7F;
      word += char(*p);
    }
    if (plain && word != base) base = word;
  }
  return prefix + base;
}
