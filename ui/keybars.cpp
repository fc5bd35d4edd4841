// The command key bars of every window, for each modifier, and their choice by screen state.
#include "ui/keybars.h"

#include <span>
#include <string>
#include <vector>

#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/history.h"
#include "ui/screen.h"


namespace {

ScreenState gwLastBarState = SCREEN_NONE;
WORD gwLastBarModifier = 0;

// The three rows as the last bar left them: where they stood, how wide they were, their cells.
struct DrawnBar {
  WORD top = 0;
  WORD cols = 0;
  std::vector<CHAR_INFO> cells;
};
DrawnBar gDrawnBar;

// The compared columns of a bar row: all but the last, where the clock blinks the macro marks.
WORD barColumns() { return gxLast; }

const CHAR_INFO* barRow(WORD row) { return &gScreen[size_t(row) * kGridCols]; }

void keepDrawnBar() {
  gDrawnBar.top = gyCmd1;
  gDrawnBar.cols = barColumns();
  gDrawnBar.cells.clear();
  for (WORD row = gyCmd1; row <= gyMsg; ++row)
    gDrawnBar.cells.insert(gDrawnBar.cells.end(), barRow(row), barRow(row) + gDrawnBar.cols);
}

bool barRowsAsDrawn() {
  if (gDrawnBar.top != gyCmd1 || gDrawnBar.cols != barColumns() ||
      gDrawnBar.cells.size() != size_t(gyMsg - gyCmd1 + 1) * gDrawnBar.cols)
    return false;
  const CHAR_INFO* kept = gDrawnBar.cells.data();
  for (WORD row = gyCmd1; row <= gyMsg; ++row, kept += gDrawnBar.cols) {
    const CHAR_INFO* shown = barRow(row);
    for (WORD c = 0; c < gDrawnBar.cols; ++c)
      if (shown[c].Char.UnicodeChar != kept[c].Char.UnicodeChar || shown[c].Attributes != kept[c].Attributes)
        return false;
  }
  return true;
}

constexpr const char16_t* kEnterGlyph = u"\u25C4\u2500\u2518";

// When a label is drawn.
enum When : uint8_t {
  kAlways = 0,
  kWide = 1,       // the screen is wider than 90 columns
  kFilesMode = 2,  // the pane lists files, not subdirectories
  kLinkEntry = 4,  // the current entry of a file list is a shortcut (".LNK")
  kDeletable = 8,  // its hot letter is dimmed when the open archive's definition cannot delete
};

// A letter command: its label, the offset of its hot letter and its key (0: the hot letter as
// the bar's modifier gives it).
struct Cmd {
  const char16_t* text;
  uint8_t hot;
  KEYCODE key;
  uint8_t when;
};

bool dirEntries() { return gafDirEntries[gUi.pane]; }

bool currentEntryIsLink() {
  PANEFACTS facts{};
  if (gpfnPaneFacts) gpfnPaneFacts(&facts);
  if (!facts.fList || !gpfnEntryName) return false;
  WCHAR name[PATH_BUFFER_CHARS] = {};
  int isLong = 0;
  int length = gpfnEntryName(facts.nCursor, name, &isLong);
  return length > 4 && _wcsicmp(name + length - 4, u".LNK") == 0;
}

// One bar being drawn: its modifier gives the keys of letters and function keys.
class Bar {
 public:
  explicit Bar(WORD modifier) : modifier_(modifier) { uiClearHotSpots(1); }

  void captions(const char16_t* first, const char16_t* second) {
    conPutTextW(gyCmd1, 0, first, gAttrFrames);
    conPutTextW(gyCmd2, 0, second, gAttrFrames);
  }
  void row(WORD y, WORD x = 10) {
    y_ = y;
    x_ = x;
  }
  void at(WORD x) { x_ = x; }
  WORD x() const { return x_; }

  KEYCODE letterKey(WCHAR c) const {
    WCHAR upper = c >= u'a' && c <= u'z' ? WCHAR(c - 0x20) : c;
    switch (modifier_) {
      case 1: return KEY_CTRL + upper;
      case 2: return KEY_ALT + upper;
      default: return upper >= u'A' && upper <= u'Z' ? KEYCODE(upper + 0x20) : KEYCODE(upper);
    }
  }
  // Function key n with the bar's modifier.
  KEYCODE fn(int n) const {
    KEYCODE vk = 0x6F + n;
    return modifier_ == 1 ? KEY_CTRL + vk : modifier_ == 2 ? KEY_ALT + vk : KEY_SPECIAL + vk;
  }

  void label(const char16_t* text, WORD hot, WORD hotLength, KEYCODE key, bool dim = false) {
    WORD next = uiPutKeyLabel(y_, x_, hot, hotLength, key, text);
    if (next != x_) {
      if (dim)
        conSetAttrRun(y_, WORD(x_ + hot), gAttrDim, hotLength);
      else
        hotCells_.push_back({WORD(x_ + hot), hotLength, y_});
    }
    x_ = next;
  }
  // A function key, Ins or Esc label: the key name is hot.
  void key(const char16_t* text, KEYCODE key) {
    std::u16string_view t(text);
    WORD hot = t.starts_with(u"F1") && t.size() > 2 && t[2] == u'0' ? 3
               : t.starts_with(u"Ins") || t.starts_with(u"Esc") || t.starts_with(kEnterGlyph) ? 3
               : t[0] == u'F' && t.size() > 1 && t[1] >= u'1' && t[1] <= u'9' ? 2
                                                                               : 1;
    label(text, 0, hot, key);
  }
  void enter(const std::u16string& rest, KEYCODE key = KEY_ENTER) {
    std::u16string text = std::u16string(kEnterGlyph) + rest;
    label(text.c_str(), 0, 3, key);
  }
  void cmds(std::span<const Cmd> list) {
    auto shown = [](const Cmd& c) {
      return !((c.when & kWide) && gnCols <= 90) && !((c.when & kFilesMode) && dirEntries()) &&
             !((c.when & kLinkEntry) && !currentEntryIsLink());
    };
    // Labels stand two blanks apart; a row that would not hold them all so on a narrow screen
    // takes one blank between them, so that no command drops off its end.
    size_t width = 0, count = 0;
    for (const Cmd& c : list)
      if (shown(c)) width += std::char_traits<char16_t>::length(c.text), ++count;
    const bool tight = count > 1 && x_ + width + 2 * (count - 1) > gnCols;
    for (const Cmd& c : list) {
      if (!shown(c)) continue;
      bool dim = (c.when & kDeletable) && gpfnArcCanDelete && !gpfnArcCanDelete();
      const WORD before = x_;
      label(c.text, c.hot, 1, c.key ? c.key : letterKey(c.text[c.hot]), dim);
      if (tight && x_ != before) --x_;
    }
  }
  // Text without a hot spot.
  void text(const char16_t* text, WORD attr = 0) {
    conPutTextW(y_, x_, text, attr ? attr : gAttrFrames);
    x_ = WORD(x_ + wcslen(text));
  }
  // A key drawn without a hot spot, its name in the colour of unavailable commands.
  void dimmed(const char16_t* text, WORD keyLength) {
    if (x_ + wcslen(text) > gnCols) return;
    conPutTextW(y_, x_, text, gAttrFrames);
    conSetAttrRun(y_, x_, gAttrDim, keyLength);
    x_ = WORD(x_ + wcslen(text) + 2);
  }
  void slashAt(WORD x) { conPutTextW(y_, x, u"/", gAttrFrames); }
  // Every hot letter drawn so far in another colour.
  void recolourHot(BYTE attr) {
    for (const auto& h : hotCells_) conSetAttrRun(h.row, h.col, attr, h.length);
  }

 private:
  struct Hot {
    WORD col;
    WORD length;
    WORD row;
  };
  WORD modifier_;
  WORD y_ = 0;
  WORD x_ = 0;
  std::vector<Hot> hotCells_;
};

// ---- Pieces shared by several bars ----

// A bar with its captions and the letter commands of its command rows; drawing goes on after the
// last command.
Bar commandRows(WORD modifier, const char16_t* caption, std::span<const Cmd> row1, std::span<const Cmd> row2 = {}) {
  Bar b(modifier);
  b.captions(caption, u"COMMANDS");
  b.row(gyCmd1);
  b.cmds(row1);
  if (!row2.empty()) {
    b.row(gyCmd2);
    b.cmds(row2);
  }
  return b;
}

// The statistics selector that ends the TREE and FILE message rows.
void statisticsSelector(Bar& b) {
  if (LoggedVolumes() < 2) {
    b.label(gKeyOptions.fReassignSelector ? u"/" : u"?", 0, 1, gKeyOptions.fReassignSelector ? u'/' : u'?');
    b.text(u"Stats");
    return;
  }
  if (gKeyOptions.fLegacyKeys) {
    b.label(u"+/", 0, 2, u'+');
    b.label(u"-", 0, 1, u'-');
  } else if (gKeyOptions.fReassignSelector) {
    b.label(u",", 0, 1, u',');
    b.label(u".", 0, 1, u'.');
  } else {
    b.label(u"<", 0, 1, u'<');
    b.label(u">", 0, 1, u'>');
  }
  b.text(u"Select");
}

// "F8/F9 Video": F8, a slash over the blank after it, F9 Video one column earlier.
void videoKeys(Bar& b) {
  WORD f8 = b.x();
  b.key(u"F8", KEY_ALT_F8);
  b.slashAt(WORD(f8 + 2));
  b.at(WORD(f8 + 3));
  b.key(u"F9 Video", KEY_ALT_F9);
}

void showTagsLabel(Bar& b) {
  b.enter(gaUiPane[gUi.pane].taggedOnly ? u" Show matching" : u" Show tags only", KEY_CTRL_F4);
}

// ---- The tree window ----

void treeBar() {
  static constexpr Cmd kRow1[] = {{u"Avail", 0, 0, kAlways},  {u"Branch", 0, 0, kAlways}, {u"Compare", 0, 0, kFilesMode},
                                  {u"Del", 0, 0, kAlways},    {u"Edit", 0, 0, kWide},     {u"Filter", 0, 0, kAlways},
                                  {u"Global", 0, 0, kAlways}, {u"sHortcut", 1, 0, kAlways}, {u"Invert", 0, 0, kAlways},
                                  {u"Log", 0, 0, kAlways},    {u"Make", 0, 0, kAlways}};
  static constexpr Cmd kRow2[] = {{u"New date", 0, 0, kAlways}, {u"Oops!", 0, 0, kAlways}, {u"Print", 0, 0, kAlways},
                                  {u"Rename", 0, 0, kAlways},   {u"Showall", 0, 0, kAlways}, {u"Tag", 0, 0, kAlways},
                                  {u"Untag", 0, 0, kAlways},    {u"View", 0, 0, kAlways},  {u"sWitch", 1, 0, kWide},
                                  {u"eXecute", 1, 0, kAlways},  {u"Quit", 0, 0, kAlways}};
  Bar b = commandRows(0, u"TREE", kRow1, kRow2);
  b.row(gyMsg, 0);
  b.enter(dirEntries() ? u" Dir " : u" File");
  b.key(u"F1 Help", b.fn(1));
  if (gnCols > 90) b.key(u"F3 Refresh", b.fn(3));
  if (!dirEntries()) b.key(u"F7 Autoview", b.fn(7));
  b.key(gUi.split ? u"F8 Unsplit" : u"F8 Split", b.fn(8));
  b.key(u"F9 Menu", b.fn(9));
  b.label(u"\\ Treespec", 0, 1, u'\\');
  statisticsSelector(b);
}

void treeCtrlBar() {
  static constexpr Cmd kRow1[] = {{u"Branch", 0, 0, kAlways}, {u"Filter", 0, 0, kAlways}, {u"Global", 0, 0, kAlways},
                                  {u"Invert", 0, 0, kAlways}, {u"Log disk", 0, 0, kAlways}, {u"Quit", 0, 0, kAlways}};
  static constexpr Cmd kRow2[] = {{u"Tag", 0, 0, kAlways},
                                  {u"Untag", 0, 0, kAlways},
                                  {u"Volume", 0, 0, kAlways},
                                  {u"Qlist", 0, KEY_CTRL + 'Z', kAlways}};
  Bar b = commandRows(1, u"CTRL TREE", kRow1);
  b.label(dirEntries() ? u"Showall tagged dirs" : u"Showall tagged files", 0, 1, KEY_CTRL + 'S');
  b.row(gyCmd2);
  b.cmds(kRow2);
  b.enter(dirEntries() ? u" Show tagged dirs" : u" Show tagged files", KEY_CTRL + KEY_ENTER);
  b.row(gyMsg);
  b.key(u"F7 Tag branch", b.fn(7));
  b.key(u"F8 Untag branch", b.fn(8));
  b.key(u"F9 Invert branch tags", b.fn(9));
  b.label(u"\\ Treespec", 0, 1, KEY_CTRL_BACKSLASH);
  if (gnCols > 85) b.key(u"Ins", KEY_CTRL_INSERT);
}

// Alt+F7 Zoom: without the maximise key, drawn dimmed and without a hot spot.
void zoomKey(Bar& b, const char16_t* text) {
  if (gKeyOptions.fNoMaximise)
    b.dimmed(text, 2);
  else
    b.key(text, KEY_ALT_F7);
}

void treeAltBar() {
  static constexpr Cmd kRow1[] = {{u"Attributes", 0, 0, kAlways}, {u"Compare", 0, 0, kFilesMode},
                                  {u"File display", 0, 0, kAlways}, {u"Graft", 0, 0, kAlways},
                                  {u"Hide", 0, 0, kAlways},       {u"Info", 0, 0, kAlways},
                                  {u"KByte", 0, 0, kAlways},      {u"Log", 0, 0, kAlways}};
  static constexpr Cmd kRow2[] = {{u"Mirror", 0, 0, kAlways}, {u"Prune", 0, 0, kAlways},   {u"Release", 0, 0, kAlways},
                                  {u"Sort", 0, 0, kAlways},   {u"Tag", 0, 0, kAlways},     {u"Untag", 0, 0, kAlways},
                                  {u"View", 0, 0, kAlways},   {u"Wash", 0, 0, kAlways},    {u"eXecute", 1, 0, kAlways},
                                  {u"Quit", 0, 0, kAlways}};
  Bar b = commandRows(2, u"ALT TREE", kRow1, kRow2);
  b.row(gyMsg);
  b.key(u"F2 Format", b.fn(2));
  b.key(u"F3 Relog dir", b.fn(3));
  zoomKey(b, u"F7 Zoom");
  if (conHasWindow()) videoKeys(b);
  b.key(u"F10 Configure", b.fn(10));
}

// ---- The file window ----

void fileBar() {
  static constexpr Cmd kRow1[] = {{u"Attributes", 0, 0, kAlways}, {u"Copy", 0, 0, kAlways},  {u"Delete", 0, 0, kAlways},
                                  {u"Edit", 0, 0, kAlways},       {u"Filter", 0, 0, kAlways}, {u"sHortcut", 1, 0, kAlways},
                                  {u"Invert", 0, 0, kAlways},     {u"LFC", 0, u'j', kFilesMode}, {u"Log", 0, 0, kAlways}};
  static constexpr Cmd kRow2[] = {{u"Move", 0, 0, kAlways},    {u"New date", 0, 0, kAlways}, {u"Open", 0, 0, kAlways},
                                  {u"Print", 0, 0, kFilesMode}, {u"Rename", 0, 0, kAlways},  {u"Tag", 0, 0, kAlways},
                                  {u"Untag", 0, 0, kAlways},   {u"View", 0, 0, kAlways},     {u"sWitch", 1, 0, kWide},
                                  {u"eXecute", 1, 0, kAlways}, {u"Quit", 0, 0, kAlways}};
  Bar b = commandRows(0, dirEntries() ? u"DIR" : u"FILE", kRow1, kRow2);
  b.row(gyMsg, 0);
  b.enter(gabPaneLayout[gUi.pane] ? u" More" : gKeyOptions.fEnterViews ? u" View" : u" Tree");
  b.at(10);
  b.key(u"F1 Help", b.fn(1));
  if (gnCols > 90) b.key(u"F3 Refresh", b.fn(3));
  if (!dirEntries()) b.key(u"F7 Autoview", b.fn(7));
  b.key(gUi.split ? u"F8 Unsplit" : u"F8 Split", b.fn(8));
  b.key(u"F9 Menu", b.fn(9));
  b.label(gaUiPane[gUi.pane].viewMode == 1 ? u"\\ Treespec" : u"\\ To Dir", 0, 1, u'\\');
  statisticsSelector(b);
}

void fileCtrlBar() {
  static constexpr Cmd kRow1[] = {{u"Attributes", 0, 0, kAlways}, {u"Batch", 0, 0, kAlways},
                                  {u"Copy", 0, 0, kAlways},       {u"Delete", 0, 0, kAlways},
                                  {u"Edit", 0, 0, kFilesMode},    {u"sHortcut", 1, 0, kAlways},
                                  {u"Invert", 0, 0, kAlways},     {u"LFC", 0, KEY_CTRL + 'J', kFilesMode},
                                  {u"Log", 0, 0, kAlways}};
  static constexpr Cmd kRow2[] = {{u"Move", 0, 0, kAlways},   {u"New date", 0, 0, kAlways},
                                  {u"Open", 0, 0, kAlways},   {u"Print", 0, 0, kFilesMode},
                                  {u"Rename", 0, 0, kAlways}, {u"Search", 0, 0, kFilesMode},
                                  {u"Tag", 0, 0, kAlways},    {u"Untag", 0, 0, kAlways},
                                  {u"View", 0, 0, kFilesMode}, {u"Qlist", 0, KEY_CTRL + 'Z', kFilesMode}};
  Bar b = commandRows(1, dirEntries() ? u"CTRL DIR" : u"CTRL FILE", kRow1, kRow2);
  b.row(gyMsg);
  showTagsLabel(b);
  if (!dirEntries()) b.key(u"F5 Archive tags", b.fn(5));
  b.key(u"F6 Merge tags", b.fn(6));
  if (!dirEntries() && gnCols > 90) {
    b.at(62);
    b.key(u"F7 Zuzaveva", b.fn(7));
  }
  b.key(u"F8 Partial untag", b.fn(8));
  if (gnCols > 85) b.key(u"Ins", KEY_CTRL_INSERT);
}

void fileAltBar() {
  static constexpr Cmd kRow1[] = {{u"Batch", 0, 0, kAlways},       {u"Copy", 0, 0, kAlways},
                                  {u"Edit", 0, 0, kAlways},        {u"File display", 0, 0, kAlways},
                                  {u"Goto", 0, 0, kFilesMode | kLinkEntry}, {u"Hide", 0, 0, kAlways},
                                  {u"Info", 0, 0, kAlways},        {u"LFC", 0, KEY_ALT + 'J', kFilesMode},
                                  {u"KByte", 0, u'k', kAlways},    {u"Log disk", 0, 0, kAlways},
                                  {u"Move", 0, 0, kAlways}};
  static constexpr Cmd kRow2[] = {{u"Open", 0, 0, kAlways},    {u"Release", 0, 0, kAlways}, {u"Sort criteria", 0, 0, kAlways},
                                  {u"Tag", 0, 0, kAlways},     {u"Untag", 0, 0, kAlways},   {u"View", 0, 0, kAlways},
                                  {u"eXecute", 1, 0, kAlways}, {u"Quit", 0, 0, kAlways},    {u"QLog", 0, KEY_ALT + 'Z', kAlways}};
  Bar b = commandRows(2, dirEntries() ? u"ALT DIR" : u"ALT FILE", kRow1, kRow2);
  b.row(gyMsg);
  b.key(u"F2 Format", b.fn(2));
  b.key(u"F3 Relog dir", b.fn(3));
  b.key(u"F4 Compare", b.fn(4));
  if (!dirEntries()) b.key(u"F5 Open archive", b.fn(5));
  if (!gKeyOptions.fNoMaximise) {
    if (conHasWindow()) {
      WORD f7 = b.x();
      b.key(u"F7", b.fn(7));
      b.slashAt(WORD(f7 + 2));
      b.at(WORD(f7 + 3));
    } else {
      b.key(u"F7 Zoom", b.fn(7));
    }
  }
  if (conHasWindow()) videoKeys(b);
  b.key(u"F10 Configure", b.fn(10));
}

// ---- Archive windows ----

void arcFileBar() {
  static constexpr Cmd kRow1[] = {{u"Delete", 0, 0, kDeletable}, {u"Extract", 0, 0, kAlways}, {u"Filter", 0, 0, kAlways},
                                  {u"Invert", 0, 0, kAlways},    {u"Open", 0, 0, kAlways},    {u"Tag", 0, 0, kAlways},
                                  {u"Untag", 0, 0, kAlways},     {u"View", 0, 0, kAlways},    {u"eXecute", 1, 0, kAlways}};
  Bar b = commandRows(0, u"ARC FILE", kRow1);
  b.row(gyMsg, 0);
  b.enter(gKeyOptions.fEnterViews ? u" View" : ArchiveHasPaths() ? u" Tree" : u" Cancel");
  uiDrawArchiveCaption();
  bool wideView = gaUiPane[gUi.pane].viewMode > 2;
  if (wideView) {
    b.at(44);
    b.label(u"\\ To Dir", 0, 1, u'\\');
  }
  b.at(60);
  b.key(u"F1 Help", b.fn(1));
  b.at(69);
  b.key(u"Esc Cancel", KEY_ESC);
  if (wideView) b.recolourHot(gAttrGlobal);
}

void arcFileAltBar() {
  static constexpr Cmd kRow1[] = {{u"Extract", 0, 0, kAlways}, {u"File display", 0, 0, kAlways}, {u"Open", 0, 0, kAlways},
                                  {u"Sort criteria", 0, 0, kAlways}, {u"Tag", 0, 0, kAlways},   {u"Untag", 0, 0, kAlways},
                                  {u"View", 0, 0, kAlways},    {u"eXecute", 1, 0, kAlways}};
  Bar b = commandRows(2, u"ALT FILE", kRow1);
}

void arcFileCtrlBar() {
  static constexpr Cmd kRow1[] = {{u"Delete", 0, 0, kDeletable}, {u"Extract", 0, 0, kAlways}, {u"Invert", 0, 0, kAlways},
                                  {u"Tag all", 0, 0, kAlways},   {u"Untag all", 0, 0, kAlways}};
  Bar b = commandRows(1, u"CTRL FILE", kRow1);
  b.row(gyMsg);
  showTagsLabel(b);
  b.at(62);
  b.key(u"F8 Partial untag", b.fn(8));
}

// ---- Autoview ----

void autoviewBar() {
  static constexpr Cmd kRow1[] = {{u"Attributes", 0, 0, kAlways}, {u"Copy", 0, 0, kAlways},    {u"Delete", 0, 0, kAlways},
                                  {u"Edit", 0, 0, kAlways},       {u"Filter", 0, 0, kAlways},  {u"sHortcut", 1, 0, kAlways},
                                  {u"Invert", 0, 0, kAlways},     {u"LFC", 0, u'j', kAlways}};
  static constexpr Cmd kRow2[] = {{u"Move", 0, 0, kAlways},   {u"New date", 0, 0, kAlways}, {u"Open", 0, 0, kAlways},
                                  {u"Print", 0, 0, kAlways},  {u"Rename", 0, 0, kAlways},   {u"Tag", 0, 0, kAlways},
                                  {u"Untag", 0, 0, kAlways},  {u"View", 0, 0, kAlways},     {u"eXecute", 1, 0, kAlways},
                                  {u"Quit", 0, 0, kAlways}};
  Bar b = commandRows(0, u"AUTOVIEW", kRow1, kRow2);
  if (gabPaneLayout[gUi.pane]) {
    b.row(gyMsg, 4);
    b.text(u"More");
  }
  b.row(gyMsg);
  b.key(u"F9 Menu", b.fn(9));
  b.at(20);
  b.label(u"Shift for View menu", 0, 5, KEY_SHIFT);
  b.at(60);
  b.key(u"F1 Help", b.fn(1));
  b.at(69);
  b.key(u"Esc Cancel", KEY_ESC);
}

void autoviewAltBar() {
  static constexpr Cmd kRow1[] = {{u"Batch", 0, 0, kAlways}, {u"Copy", 0, 0, kAlways},  {u"Edit", 0, 0, kAlways},
                                  {u"Info", 0, 0, kAlways},  {u"LFC", 0, KEY_ALT + 'J', kAlways}, {u"Move", 0, 0, kAlways},
                                  {u"Open", 0, 0, kAlways},  {u"Sort criteria", 0, 0, kAlways}, {u"Tag", 0, 0, kAlways},
                                  {u"Untag", 0, 0, kAlways}};
  static constexpr Cmd kRow2[] = {{u"eXecute", 1, 0, kAlways}};
  Bar b = commandRows(2, u"ALT", kRow1, kRow2);
  b.row(gyMsg);
  b.key(u"F2 Format", b.fn(2));
  b.at(21);
  b.key(u"F5 Open archive", b.fn(5));
  b.at(64);
  if (!conHasWindow()) {
    zoomKey(b, u"F7 Zoom");
    return;
  }
  // "F7/F8/F9 Video"
  zoomKey(b, u"F7");
  b.slashAt(66);
  b.at(67);
  b.key(u"F8", b.fn(8));
  b.slashAt(69);
  b.at(70);
  b.key(u"F9 Video", b.fn(9));
}

void autoviewCtrlBar() {
  static constexpr Cmd kRow1[] = {{u"Attributes", 0, 0, kAlways}, {u"Batch", 0, 0, kAlways},  {u"Copy", 0, 0, kAlways},
                                  {u"Delete", 0, 0, kAlways},     {u"Invert", 0, 0, kAlways}, {u"Move", 0, 0, kAlways},
                                  {u"New date", 0, 0, kAlways}};
  static constexpr Cmd kRow2[] = {{u"Print", 0, 0, kAlways}, {u"Rename", 0, 0, kAlways}, {u"Search", 0, 0, kAlways},
                                  {u"Tag", 0, 0, kAlways},   {u"Untag", 0, 0, kAlways},  {u"View", 0, 0, kAlways}};
  Bar b = commandRows(1, u"CTRL", kRow1, kRow2);
  b.row(gyMsg);
  showTagsLabel(b);
  b.at(30);
  b.key(u"F5 Archive tags", b.fn(5));
}

// ---- The history window: its own bars, with the Ctrl and Shift additions ----

bool historyPicker() { return gwHistKind == 26 || gwHistKind == 31 || gwHistKind == 43; }

void historyCtrlBar() {
  histDrawWindowKeyBar();
  if (historyPicker()) return;
  WORD row = WORD(gyHistKeyLine + 1), col = WORD(gxHistLeft + 2);
  conPutTextW(row, col, u"A..Z/0..9 Mark item", gAttrFrames);
  for (WORD offset : {0, 3, 5, 8}) conSetAttrRun(row, WORD(col + offset), gAttrHotKey, 1);
}

void historyShiftBar() {
  histDrawWindowKeyBar();
  if (historyPicker()) return;
  conPutTextW(gyHistKeyLine, WORD(gxHistLeft + 36), u"/  Search", gAttrFrames);
  uiPutKeyLabel(gyHistKeyLine, WORD(gxHistLeft + 35), 0, 1, KEY_LEFT, u"\u2190");
  uiPutKeyLabel(gyHistKeyLine, WORD(gxHistLeft + 37), 0, 1, KEY_RIGHT, u"\u2192");
}

// The viewer's bars, drawn by the viewer through its hooks.
template <int modifier>
void viewerBar() {
  if (gapfnViewerKeyBars[modifier]) gapfnViewerKeyBars[modifier]();
}

// The viewer's plain bar for autoview's Shift, as if the pane's file window were closed.
void autoviewShiftBar() {
  int open = gafFileWindowOpen[gUi.pane];
  gafFileWindowOpen[gUi.pane] = 0;
  viewerBar<0>();
  gafFileWindowOpen[gUi.pane] = open;
}

using BarFn = void (*)();

// The bar of a screen state for a modifier (0 plain, 1 Ctrl, 2 Alt, 3 Shift); null for none.
BarFn barOf(ScreenState state, WORD modifier) {
  static constexpr struct {
    ScreenState state;
    BarFn bars[4];
  } kBars[] = {
      {SCREEN_TREE, {treeBar, treeCtrlBar, treeAltBar, nullptr}},
      {SCREEN_FILES, {fileBar, fileCtrlBar, fileAltBar, nullptr}},
      {SCREEN_ARCHIVE_FILES, {arcFileBar, arcFileCtrlBar, arcFileAltBar, nullptr}},
      {SCREEN_VIEWER, {viewerBar<0>, viewerBar<1>, viewerBar<2>, viewerBar<3>}},
      {SCREEN_VIEW_TAGGED, {viewerBar<0>, viewerBar<1>, viewerBar<2>, viewerBar<3>}},
      {SCREEN_AUTOVIEW, {autoviewBar, autoviewCtrlBar, autoviewAltBar, autoviewShiftBar}},
      {SCREEN_HISTORY, {histDrawWindowKeyBar, historyCtrlBar, histDrawWindowAltKeyBar, historyShiftBar}},
  };
  for (const auto& entry : kBars)
    if (entry.state == state) return entry.bars[modifier & 3];
  return nullptr;
}

}  // namespace

void (*gpfnMenuKeyBar)(int) = nullptr;

void ShowKeyBar(WORD modifier, int fForce) {
  if (gfBusy || gfBrowsing) return;
  if (!fForce && gScreenState == gwLastBarState && modifier == gwLastBarModifier) return;
  if (gScreenState == SCREEN_COMPARE) {
    if (gpfnCompareKeyBar) gpfnCompareKeyBar(modifier);
  } else if (gScreenState == SCREEN_APP_MENU) {
    if (gpfnMenuKeyBar) gpfnMenuKeyBar(modifier);
  } else if (gScreenState == SCREEN_ARCHIVE_TREE) {
    if (gpfnArchiveTreeKeyBar) gpfnArchiveTreeKeyBar(modifier);
  } else if (BarFn bar = barOf(gScreenState, modifier)) {
    bar();
  }
  gwLastBarState = gScreenState;
  gwLastBarModifier = modifier;
  gwModifierBar = modifier;
  keepDrawnBar();
}

void RedrawCoveredKeyBar() {
  if (gfRedrawKeyBar)
    ShowKeyBar(0, 1);
  else if (!barRowsAsDrawn())
    ShowKeyBar(gScreenState == gwLastBarState ? gwLastBarModifier : 0, 1);
  gfRedrawKeyBar = 0;
}

void uiDrawArchiveCaption() {
  const WCHAR* path = OpenArchivePath();
  for (const WCHAR* p = OpenArchivePath(); *p; ++p)
    if (*p == u'\\') path = p + 1;
  std::u16string caption = path;
  if (const WCHAR* library = gpfnArcReaderLibraryName ? gpfnArcReaderLibraryName() : nullptr) caption += u" (" + std::u16string(library) + u")";
  WCHAR fitted[64];
  FitTextMarked(fitted, caption.data(), -1, 47);
  conPutTextW(gyMsg, 12, fitted, gAttrFrames);
}
