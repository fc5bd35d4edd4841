// The value editor's panel and its checks.
#include "cfg/valueedit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cfg/console.h"
#include "cfg/lineedit.h"

namespace {

// Runs a framed panel in which one setting is typed, checked and stored. cfgEditValue picks the
// help text by kind, lets the line editor work on a fixed-length field and passes the result to
// cfgCheckEntry, repeating until an entry is accepted or Esc is pressed. Window sizes are kept as
// one word in the option record, so cfgSizeEntryText turns that word back into editable text and
// sizeEntry does the reverse. The other kinds go back to the caller as text.
struct PanelText {
  int lines;
  const char* help[3];
};
// Indexed by CfgEditKind, so the order here must follow the enum. The line count also sets the
// height of the panel.
const PanelText kPanels[] = {
    {3,
     {"Enter full path\\filename of editor (blank = $VISUAL, $EDITOR, editor, vi)",
      "Add ' [SINGLE]' to edit a single tagged file per editor (for Ctrl-E)", "Add ' [SFN]' to pass short filenames"}},
    {2, {"Enter full path\\filename of editor (blank = START and the editor)", "Add ' [SFN]' to pass short filenames"}},
    {2, {"Enter full path\\filename of viewer (blank = internal)", "Add ' [SFN]' to pass short filenames"}},
    {3,
     {"Enter full path\\file name of compare program (blank = built-in compare)",
      "For an .EXE, LFC parameters %4 %5 passed by default, (add [SFN] for %2 %3)",
      "For a .BAT or .CMD, use none. (Use them inside the .BAT or .CMD file)"}},
    {1, {"Enter full pathname to be set for #QTTools variable (defaults to #QTHome)"}},
    {1, {"Enter Search hit offset % (0=top, 100=bottom)"}},
    {1, {"Enter window size - number of characters wide (96-1024 / MAX[:+/-c] / AUTO)"}},
    {1, {"Enter window size - number of rows high (25-200 / MAX[:+/-r] / AUTO)"}},
    {1, {"Enter MB above which View skips syntax highlighting (0=none, default 200)"}},
};

// A number of at most five digits and nothing else.
std::optional<int> numberOf(const std::string& text) {
  // The length limit keeps std::stoi in range, and the test for empty text keeps it from throwing.
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit)) return std::nullopt;
  return std::stoi(text);
}

// "AUTO", "MAX", "MAX:+n", "MAX:-n" or a plain number within [low, high]; `maxAdjust` bounds n.
std::optional<WORD> sizeEntry(const std::string& text, int low, int high, int maxAdjust, bool even) {
  // For the columns the lowest bit is cleared, so an entry of 97 is stored as 96.
  WORD clear = even ? WORD(~1) : WORD(0xFFFF);
  if (text == "AUTO") return WORD(0x7FFF);
  if (text.rfind("MAX", 0) == 0) {
    // Without a colon after MAX the entry means plain MAX, stored as 0.
    if (text.size() < 4 || text[3] != ':') return WORD(0);
    if (text.size() < 5 || (text[4] != '+' && text[4] != '-')) return std::nullopt;
    std::optional<int> n = numberOf(text.substr(5));
    if (!n || *n > maxAdjust) return std::nullopt;
    // A negative adjustment is stored as its 16-bit two's complement. For the columns "MAX:-5" is
    // 0xFFFB, becomes 0xFFFA with the low bit cleared, and reads back as "MAX:-6"; "MAX:+5"
    // becomes 4.
    return WORD(WORD(text[4] == '-' ? -*n : *n) & clear);
  }
  std::optional<int> n = numberOf(text);
  if (!n || *n < low || *n > high) return std::nullopt;
  return WORD(WORD(*n) & clear);
}

}  // namespace

std::optional<WORD> cfgCheckEntry(int kind, const std::string& entry) {
  std::string text = entry;
  cfgTrimEnd(text);
  // The BYTE cast keeps characters above 127 from reaching toupper as negative values.
  for (char& c : text) c = char(std::toupper(BYTE(c)));
  switch (kind) {
    case EDIT_COLUMNS:
      return sizeEntry(text, 96, 1024, 79, true);
    case EDIT_ROWS:
      return sizeEntry(text, 25, 200, 24, false);
    case EDIT_HIT_OFFSET: {
      // Leading blanks are dropped here because numberOf accepts digits alone; an entry of blanks
      // leaves nothing and counts as 0.
      std::string digits = text.substr(text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                                        : text.find_first_not_of(' '));
      if (digits.empty()) return WORD(0);
      std::optional<int> n = numberOf(digits);
      if (!n || *n > 100) return std::nullopt;
      return WORD(*n);
    }
    case EDIT_SYNTAX_LIMIT: {
      if (text.find_first_not_of("0123456789 ") != std::string::npos) return std::nullopt;
      int n = 0;
      // Blanks between digits are skipped, so "1 0 0" is 100. The cap is applied at each digit, so
      // a long entry cannot overflow: 70000 ends as 65534.
      for (char c : text)
        if (c != ' ') n = std::min(n * 10 + (c - '0'), 0xFFFE);
      return WORD(n);
    }
    default:
      return WORD(0);
  }
}

// The ranges do not overlap: for the columns 1 to 79 is "MAX:+n", 80 to 32766 a plain number, and
// 32768 upwards a negative adjustment, 65530 giving "MAX:-6". Zero falls through to "MAX".
std::string cfgSizeEntryText(WORD value, bool columns) {
  int low = columns ? 80 : 25, adjust = columns ? 79 : 24;
  if (value == 0x7FFF) return "AUTO";
  if (value >= low && value <= 32766) return std::to_string(value);
  if (value >= 1 && value <= adjust) return "MAX:+" + std::to_string(value);
  if (value >= 32768) return "MAX:-" + std::to_string(65536 - value);
  return "MAX";
}

bool cfgEditValue(int kind, std::string& text, size_t length, CONFIGREC& rec) {
  const PanelText& panel = kPanels[kind];
  // The input line stays on row 32 and the lower edge on row 33, so the panel grows upwards: three
  // help lines put the top edge on row 28.
  int top = 31 - panel.lines;
  CfgRect saved = cfgSaveRect(top, 33, CFG_COLS - 1);
  cfgFillBox(top + 1, 1, 32, 78, CFG_PLAIN);
  cfgDrawEdge(top, 1, 78, 201, 205, 187, CFG_PLAIN);
  for (int row = top + 1; row <= 32; ++row) {
    cfgPutText(row, 1, "\xBA", CFG_PLAIN);
    cfgPutText(row, 78, "\xBA", CFG_PLAIN);
  }
  cfgDrawEdge(33, 1, 78, 200, 205, 188, CFG_PLAIN);
  for (int i = 0; i < panel.lines; ++i) cfgPutText(top + 1 + i, 3, panel.help[i], CFG_PLAIN);
  cfgPutText(32, 3, "->", CFG_BRIGHT);
  // The edit colour is global, so it is put back after the loop, which both Esc and an accepted
  // entry pass through.
  BYTE editAttr = gCfgEditAttr;
  gCfgEditAttr = CFG_BRIGHT;
  // The two window sizes start from the record, and the `text` passed in is ignored for them.
  std::string start = kind == EDIT_COLUMNS ? cfgSizeEntryText(cfgWord(rec, 0x100), true)
                      : kind == EDIT_ROWS  ? cfgSizeEntryText(cfgWord(rec, 0x04), false)
                                           : text;
  std::string field = start.substr(0, length);
  field.resize(length, ' ');
  bool accepted = false;
  for (;;) {
    CFGKEY key = cfgEditLine(field, kind == EDIT_COLUMNS);
    if (key == cfgkey::Esc) break;
    if (key == cfgkey::LineFeed) continue;
    std::optional<WORD> value = cfgCheckEntry(kind, field);
    // A refused entry is blanked, so the user starts again from an empty field and not from the
    // rejected text.
    if (!value) {
      cfgBeep();
      field.resize(length, ' ');
      continue;
    }
    if (kind == EDIT_COLUMNS)
      cfgSetWord(rec, 0x100, *value);
    else if (kind == EDIT_ROWS)
      cfgSetWord(rec, 0x04, *value);
    else
      text = field;
    accepted = true;
    break;
  }
  gCfgEditAttr = editAttr;
  cfgRestoreRect(saved);
  return accepted;
}
