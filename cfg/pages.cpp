// The page loop, the frame and key bar, and what every page does with its items.
#include "cfg/pages.h"

#include <cstdio>
#include <cstring>

#include "cfg/colorsetup.h"
#include "cfg/console.h"
#include "cfg/help.h"
#include "cfg/keys.h"
#include "cfg/valueedit.h"
#include "settings/version.h"

namespace {

// Runs the option pages on the terminal. cfgPageLoop draws the frame and keeps the page number,
// and cfgRunPage handles the keys of one page until one of them leaves it. Both work on the shared
// gCfg, whose edit copy changes as keys are pressed, while F3 leads to cfgSaveIni. What a page
// holds comes from its CfgPage table: an item's show, step and flags choose how its field becomes
// text and what its key does. One pass of a page draws the values, sets the bar, reads a key and
// acts on it.
constexpr int kValueColumn = 53;
constexpr int kStringColumn = 26;

bool spellOn(const CONFIGREC& rec) { return rec.fSpellSearch != 0; }
bool timeoutOn(const CONFIGREC& rec) { return rec.bErrorTimeout != 0; }

// A window size as page 2 shows it: "AUTO", the number, "MAX" with its adjustment.
std::string sizeText(WORD value, int low, int adjust) {
  // The AUTO test has to come first, because 0x7FFF is 32767 and would otherwise be caught by the
  // test for values above 32766.
  char text[16];
  if (value == 0x7FFF) return "AUTO   ";
  if (value >= low && value <= 32766) {
    std::snprintf(text, sizeof text, "%-7d", value);
    return text;
  }
  // Small values are additions to the maximum and values from 32768 up are negative 16-bit
  // numbers. For columns (low 80, adjust 79), 100 shows "100", 5 shows "MAX:+5", 65526 shows
  // "MAX:-10" and 0 shows plain "MAX".
  if (value >= 1 && value <= adjust)
    std::snprintf(text, sizeof text, "MAX:+%d ", value);
  else if (value > 32766)
    std::snprintf(text, sizeof text, "MAX:-%d ", 65536 - value);
  else
    return "MAX    ";
  return text;
}

// Gives the text shown for a program string; an empty string is replaced on screen by its fallback
// but stays empty in the options. The item must carry a real string index, since the default of -1
// would index outside the array.
std::string programText(const CfgItem& item, const CfgState& s) {
  const std::string& text = s.edit.strings[size_t(item.string)];
  if (!text.empty()) return text;
  switch (item.string) {
    case STR_EDITOR:
      return "$VISUAL, $EDITOR, editor, vi";
    case STR_ALT_EDITOR: {
      const std::string& editor = s.edit.strings[STR_EDITOR];
      if (editor.empty()) return "START $VISUAL, $EDITOR, editor, vi";
      // An empty alternate editor falls back to the main editor run through START. The prefix is
      // compared without regard to case, so "vim" shows "START vim" while "start vim" is shown
      // unchanged.
      bool started = editor.size() >= 6 && strncasecmp(editor.c_str(), "START ", 6) == 0;
      return started ? editor : "START " + editor;
    }
    case STR_TOOLS:
      return "";
    default:
      return "(Internal)";
  }
}

// Bit i stands for name i, so 5 gives "View, Autoview" and 0 gives "None".
std::string archiveText(int bits) {
  static const char* const kNames[] = {"View", "Alt-View", "Autoview"};
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if (!(bits & (1 << i))) continue;
    if (!text.empty()) text += ", ";
    text += kNames[i];
  }
  return text.empty() ? "None" : text;
}

int valueColumn(const CfgItem& item) { return item.show == CfgShow::String ? kStringColumn : kValueColumn; }

// The item rows of a page: letters bright, labels plain, values bright, headings bright.
void drawPage(int page, const CfgPage& p) {
  char title[16];
  std::snprintf(title, sizeof title, "Page %d of 7", page);
  cfgPutText(1, 68, title, CFG_BRIGHT);
  // Rows 3 to 24 are cleared for the new page, so an item or heading must lie in them to be wiped
  // by the next page. The message cfgPageLoop puts on row 30 is outside and survives page changes.
  cfgFillBox(3, 1, 24, 78, CFG_PLAIN);
  for (int i = 0; i < p.headingCount; ++i) cfgPutText(p.headings[i].row, 3, p.headings[i].text, CFG_BRIGHT);
  for (int i = 0; i < p.itemCount; ++i) {
    const CfgItem& item = p.items[i];
    cfgPutText(item.row, 5, std::string(1, item.letter), CFG_BRIGHT);
    cfgPutText(item.row, 7, item.label, CFG_PLAIN);
  }
}

void drawValues(const CfgPage& p, const CfgState& s) {
  for (int i = 0; i < p.itemCount; ++i) {
    const CfgItem& item = p.items[i];
    int col = valueColumn(item);
    // The value area is blanked up to column 78 first, so a shorter text leaves nothing of a
    // longer one. The cut to 79 - col characters (26, or 53 for strings) keeps the text off the
    // frame in column 79.
    cfgFillBox(item.row, col, item.row, 78, CFG_PLAIN);
    cfgPutText(item.row, col, cfgItemText(item, s).substr(0, size_t(79 - col)), CFG_BRIGHT);
  }
}

// The bar off the current row: letter columns bright, the rest plain (values come back bright at
// the next pass).
void barOff(const CfgItem& item) {
  // The bar covers columns 4 to 78. These two calls split it into 3 letter columns and 72 others,
  // and strings, which start at column 26, are made bright again for their 53 columns.
  cfgSetAttribute(item.row, 4, CFG_BRIGHT, 3);
  cfgSetAttribute(item.row, 7, CFG_PLAIN, 72);
  if (item.show == CfgShow::String) cfgSetAttribute(item.row, kStringColumn, CFG_BRIGHT, 53);
}

// An item's key: the value editor, or a step of the value.
void actOn(const CfgItem& item, CfgState& s) {
  CONFIGREC& rec = s.edit.rec;
  if (item.step != CfgStep::Edit) {
    cfgStepItem(item, rec);
    return;
  }
  switch (item.edit) {
    case EDIT_COLUMNS:
    case EDIT_ROWS: {
      std::string unused;
      // The sizes are read back from the record after the edit, so the text argument is only there
      // to satisfy the call.
      if (!cfgEditValue(item.edit, unused, 7, rec)) return;
      // AUTO in one size makes the other AUTO too.
      WORD offset = item.edit == EDIT_COLUMNS ? 0x100 : 0x04, other = item.edit == EDIT_COLUMNS ? 0x04 : 0x100;
      if (cfgWord(rec, offset) == 0x7FFF) cfgSetWord(rec, other, 0x7FFF);
      return;
    }
    case EDIT_HIT_OFFSET: {
      std::string text = std::to_string(rec.bSearchHitOffset);
      // The accepted text is checked again to get its number, and the result is used without a
      // test. This relies on cfgEditValue returning true only for text that cfgCheckEntry accepts
      // for the same kind.
      if (cfgEditValue(item.edit, text, 3, rec)) rec.bSearchHitOffset = BYTE(*cfgCheckEntry(item.edit, text));
      return;
    }
    case EDIT_SYNTAX_LIMIT: {
      // No limit is stored as 0xFFFF but typed as 0. The value is translated both ways: 0xFFFF
      // opens the editor with "0", and an entered 0 is stored as 0xFFFF, which cfgItemText shows
      // as "None".
      std::string text = rec.wSyntaxLimit == 0xFFFF ? "0" : std::to_string(rec.wSyntaxLimit);
      if (cfgEditValue(item.edit, text, 3, rec)) {
        WORD mb = *cfgCheckEntry(item.edit, text);
        rec.wSyntaxLimit = mb ? mb : 0xFFFF;
      }
      return;
    }
    default: {
      std::string& target = s.edit.strings[size_t(item.string)];
      // The editor works on a copy, so a cancelled edit leaves the stored string as it was.
      std::string text = target;
      if (cfgEditValue(item.edit, text, 255, rec)) target = text;
      return;
    }
  }
}

// Tells whether a key ends cfgRunPage. Keys that would lead to the page already shown are mostly
// ignored, such as '3' on page 3 or PgDn on the last page. Esc is not among them, because it has
// to go through the exit prompt first.
bool leavesPage(int key, int page) {
  if (key >= '1' && key <= '7') return key - '0' != page;
  if (key == cfgkey::Home) return page != 1;
  if (key == cfgkey::PgDn) return page != CFG_PAGE_COUNT;
  return key == cfgkey::PgUp || key == cfgkey::End || key == cfgkey::F3 || key == cfgkey::ShiftF3;
}

void drawFrame() {
  std::string bar(CFG_COLS - 2, char(196));
  for (int row = 1; row <= 31; ++row) {
    cfgPutText(row, 0, "\xB3", CFG_PLAIN);
    cfgPutText(row, 79, "\xB3", CFG_PLAIN);
  }
  // The horizontal edges come after the side lines because their end characters, corners and tees,
  // must replace what stands in columns 0 and 79. Row 2 is crossed by the loop above, so there the
  // order matters.
  cfgDrawHorizontalEdge(0, 0, CFG_COLS, 218, 191, CFG_PLAIN);
  std::string title = "Quadrell - Configuration - v";
  // The version is narrowed one character at a time, which keeps the text intact only for
  // single-byte characters.
  for (WCHAR c : std::u16string_view(kProgramVersion)) title += char(c);
  cfgPutText(1, 3, title, CFG_BRIGHT);
  cfgDrawHorizontalEdge(2, 0, CFG_COLS, 195, 180, CFG_PLAIN);
  cfgDrawHorizontalEdge(32, 0, CFG_COLS, 192, 217, CFG_PLAIN);
  cfgDrawKeyBar();
}

}  // namespace

int cfgFieldValue(const CONFIGREC& rec, const CfgField& f) {
  if (f.letters) {
    BYTE b = cfgByte(rec, f.offset);
    // A zero byte is kept from strchr, which would find the string's terminator and return an
    // index one past the last letter. With the list ",.' " a '.' gives 1, and a byte not in the
    // list gives 0.
    const char* at = b ? std::strchr(f.letters, b) : nullptr;
    return at ? int(at - f.letters) : 0;
  }
  if (f.width == 2) return cfgWord(rec, f.offset);
  return (cfgByte(rec, f.offset) >> f.shift) & f.mask;
}

// Writes a value in the form cfgFieldValue reads. For a lettered field the value is an index into
// the list and must be inside it; a 16-bit field is replaced whole, without shift or mask.
void cfgSetFieldValue(CONFIGREC& rec, const CfgField& f, int value) {
  if (f.letters) {
    cfgByte(rec, f.offset) = BYTE(f.letters[value]);
  } else if (f.width == 2) {
    cfgSetWord(rec, f.offset, WORD(value));
  } else {
    BYTE& b = cfgByte(rec, f.offset);
    // Only the field's own bits change, so other options packed in the byte keep theirs. With
    // shift 4 and mask 3, writing 2 into 0x41 gives 0x61.
    b = BYTE((b & ~(f.mask << f.shift)) | ((value & f.mask) << f.shift));
  }
}

std::string cfgItemText(const CfgItem& item, const CfgState& s) {
  const CONFIGREC& rec = s.edit.rec;
  if ((item.flags & CFG_NEEDS_TIMEOUT) && !timeoutOn(rec)) return "";
  // String items carry an empty field description, so their field is not read.
  int v = item.show == CfgShow::String ? 0 : cfgFieldValue(rec, item.field);
  char text[32];
  switch (item.show) {
    case CfgShow::YesNo:
      return v ? "Yes" : "No ";
    case CfgShow::Inverted:
      return v ? "No " : "Yes";
    case CfgShow::Texts:
      // A toggle takes its second text for any nonzero value, so a stored 5 still reads as
      // switched on.
      if (item.step == CfgStep::Toggle) return item.texts[v ? 1 : 0];
      // A stored value outside the list has no text of its own: nothing is shown for it.
      return v < item.count ? item.texts[v] : "";
    case CfgShow::String:
      return programText(item, s);
    case CfgShow::Columns:
      return sizeText(WORD(v), 80, 79);
    case CfgShow::Rows:
      return sizeText(WORD(v), 25, 24);
    case CfgShow::ScrollChar:
      return std::string(1, char(v));
    case CfgShow::ArchiveOutput:
      return archiveText(v);
    case CfgShow::Percent:
      std::snprintf(text, sizeof text, "%d%%   ", v);
      return text;
    case CfgShow::Megabytes:
      if (v == 0xFFFF) return "None    ";
      std::snprintf(text, sizeof text, "%d MB  ", v);
      return text;
  }
  return "";
}

// Computes the next value from the present one and writes it back, then applies the flags that tie
// options together. A false return means the record was not touched, either because a needed
// option is off or because the item belongs to the value editor.
bool cfgStepItem(const CfgItem& item, CONFIGREC& rec) {
  if ((item.flags & CFG_NEEDS_SPELL) && !spellOn(rec)) return false;
  if ((item.flags & CFG_NEEDS_TIMEOUT) && !timeoutOn(rec)) return false;
  int v = cfgFieldValue(rec, item.field);
  int next = 0;
  switch (item.step) {
    case CfgStep::Toggle:
      next = v ? 0 : 1;
      break;
    case CfgStep::Cycle:
      // The test is for reaching or passing the end, so a stored value beyond the list also
      // returns to 0.
      next = v + 1 >= item.count ? 0 : v + 1;
      break;
    case CfgStep::CountDown:
      next = v == 0 || v > 3 ? 3 : v - 1;
      break;
    case CfgStep::AutoRefresh:
      next = v == 0 ? 2 : v == 2 ? 1 : 0;
      break;
    case CfgStep::SortMethod:
      // Values 5 and 6 are stepped over, so the key goes from 4 to 7 and from 12 back to 0.
      next = v == 4 ? 7 : v >= 12 ? 0 : v + 1;
      break;
    case CfgStep::ScrollChar:
      next = v == 179 ? 176 : 179;
      break;
    case CfgStep::ZeroTwo:
      next = v == 0 ? 2 : 0;
      break;
    case CfgStep::EmptyAccess:
      // The no-match access is the upper bound. With it at 1 the value alternates between 0 and 1,
      // and with it at 0 the value stays 0.
      next = v + 1 > rec.bNoMatchWindowAccess ? 0 : v + 1;
      break;
    case CfgStep::Edit:
      return false;
  }
  cfgSetFieldValue(rec, item.field, next);
  // The no-match access steps up by one until it wraps to 0, so clearing here is enough to keep
  // the empty-window access from exceeding it.
  if ((item.flags & CFG_CLEARS_EMPTY) && next == 0) rec.bEmptyWindowAccess = 0;
  if ((item.flags & CFG_CLEARS_SPELL) && next == 0)
    rec.fReassignPlusMinus = rec.fReassignLessGreater = rec.fReassignBrackets = rec.bUnused3F = 0;
  return true;
}

// Unpacks the three copy modes and repacks them, turning the encryption mode 3, which has no text,
// into 0: 0xE1 becomes 0x21. Unknown or zero error letters become 'C', the letter cfgFieldValue
// already treats them as. It runs on page 6 before a key is read, so opening the page may already
// change the record.
void cfgNormalisePage6(CONFIGREC& rec) {
  int a = rec.bCopyAttribModes & 0x0F, r = (rec.bCopyAttribModes >> 4) & 3, e = (rec.bCopyAttribModes >> 6) & 3;
  if (e == 3) e = 0;
  rec.bCopyAttribModes = BYTE(a + 16 * r + 64 * e);
  const char* errors = "CRNS";
  const char* searches = "CRKL";
  const char* at = rec.cErrorDefault ? std::strchr(errors, rec.cErrorDefault) : nullptr;
  rec.cErrorDefault = at ? *at : 'C';
  at = rec.cSearchErrorDefault ? std::strchr(searches, rec.cSearchErrorDefault) : nullptr;
  rec.cSearchErrorDefault = at ? *at : 'C';
}

void cfgDrawKeyBar() {
  cfgFillBox(33, 0, 33, CFG_COLS - 1, CFG_PLAIN);
  cfgPutLabels(33, {{1, "F4", CFG_BRIGHT},       {4, "Colors", CFG_PLAIN},       {12, "1", CFG_BRIGHT},
                    {13, "-", CFG_PLAIN},        {14, "7", CFG_BRIGHT},          {16, "Page#", CFG_PLAIN},
                    {23, "A", CFG_BRIGHT},       {24, "-", CFG_PLAIN},           {25, "Z/Enter", CFG_BRIGHT},
                    {33, "Change", CFG_PLAIN},   {44, "F1", CFG_BRIGHT},         {47, "Help", CFG_PLAIN},
                    {53, "F3", CFG_BRIGHT},      {56, "Save & exit", CFG_PLAIN}, {69, "Esc", CFG_BRIGHT},
                    {73, "Cancel", CFG_PLAIN}});
}

int cfgRunPage(int page) {
  const CfgPage& p = cfgPage(page);
  CfgState& s = gCfg;
  // A page may have at most 32 items. The letters array has one more place and starts zeroed, so
  // it stays terminated even when full.
  BYTE rows[32];
  char letters[33] = {};
  for (int i = 0; i < p.itemCount; ++i) {
    rows[i] = p.items[i].row;
    letters[i] = p.items[i].letter;
  }
  int current = 0;
  // The table points at these locals, so it is valid during this call only, and it shares the bar
  // position with the key reader.
  CfgPageTable table{rows, letters, p.itemCount, &current};
  drawPage(page, p);
  int pending = 0;
  for (;;) {
    drawValues(p, s);
    cfgSetAttribute(p.items[current].row, 4, CFG_REVERSE, 75);
    if (page == 6) cfgNormalisePage6(s.edit.rec);
    CFGKEY key = pending ? pending : cfgGetPageKey(table);
    pending = 0;
    if (key == cfgkey::Enter || key == cfgkey::Space) {
      // Enter and Space are replayed as the current item's letter on the next pass, so there is a
      // single path that changes an item.
      pending = BYTE(p.items[current].letter);
      continue;
    }
    if (key >= 'A' && key <= 'Z') {
      barOff(p.items[current]);
      for (int i = 0; i < p.itemCount; ++i) {
        if (p.items[i].letter != key) continue;
        current = i;
        // The bar moves before the action so that a value editor opens with its row already
        // marked. A letter no item has changes nothing, and the next pass puts the bar back.
        cfgSetAttribute(p.items[current].row, 4, CFG_REVERSE, 75);
        actOn(p.items[i], s);
        break;
      }
      continue;
    }
    if (key == cfgkey::Up || key == cfgkey::Down) {
      barOff(p.items[current]);
      // Adding itemCount - 1 steps back without going negative: with 19 items, Up on item 0 gives
      // 18.
      current = (current + (key == cfgkey::Up ? p.itemCount - 1 : 1)) % p.itemCount;
      continue;
    }
    if (leavesPage(key, page)) return key;
    if (key == cfgkey::Esc) {
      int answer = cfgConfirmExit(33);
      // A zero answer stays on the page. Any other is returned like a key, so cfgPageLoop saves or
      // leaves exactly as for F3 or Esc.
      if (answer) return answer;
    } else if (key == cfgkey::F1) {
      cfgShowHelp(page);
    } else if (key == cfgkey::F4 || key == cfgkey::ShiftF4) {
      cfgColorPage();
    }
  }
}

int cfgPageLoop() {
  // The screen is kept here and put back on both ways out, after a successful save and on leaving
  // without one.
  CfgRect screen = cfgSaveScreen();
  cfgFillBox(0, 0, CFG_ROWS - 1, CFG_COLS - 1, CFG_PLAIN);
  drawFrame();
  // A file that could not be read whole is named inside the frame until the program ends; it is
  // overwritten only when the user saves.
  if (!gCfg.problem.empty()) {
    cfgPutText(30, 3, "QDR.INI " + gCfg.problem, CFG_BRIGHT);
  }
  int page = 1;
  for (;;) {
    int key = cfgRunPage(page);
    if (key >= '1' && key <= '7') {
      page = key - '0';
    } else if (key == cfgkey::PgUp) {
      // PgUp on page 1 also ends cfgRunPage, so the bounds are kept here; the page is then started
      // again with the bar on its first item.
      page = page > 1 ? page - 1 : 1;
    } else if (key == cfgkey::PgDn) {
      page = page < CFG_PAGE_COUNT ? page + 1 : CFG_PAGE_COUNT;
    } else if (key == cfgkey::Home) {
      page = 1;
    } else if (key == cfgkey::End) {
      page = CFG_PAGE_COUNT;
    } else if (key == cfgkey::F3 || key == cfgkey::ShiftF3) {
      // When saving fails the loop goes on with the same page, and the edited options are still in
      // gCfg.
      if (cfgSaveIni()) {
        cfgRestoreRect(screen);
        return cfgkey::F3;
      }
    } else if (key == cfgkey::Esc) {
      cfgRestoreRect(screen);
      return cfgkey::Esc;
    }
  }
}
