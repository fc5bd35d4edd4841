// Sample screens for the colour setup. Their content is fixed sample text; only the layout and
// the colours follow the selection.
#include "cfg/colorpreview.h"

#include <cstdio>
#include <string>

#include "cfg/console.h"

namespace {

// Paints one mock screen per call straight into the console grid, so later drawing overwrites
// earlier cells and the order of the calls matters. The selected element picks the menu, the
// viewer or the tree screen, and the history list is laid over a finished tree screen. Each of
// these screens fills rows 0 to 26 itself and leaves rows 27 to 29 to the shared key bar. The
// colours travel as a reference wrapped with an index operator, so a wrapper must not outlive the
// colour set it was made from.
struct Palette {
  const CfgColors& c;
  BYTE operator[](CfgColor color) const { return c[color]; }
};

// Text in `attr` where a character after '~' is drawn in `hot` (the command letters of a bar).
void putMarked(int row, int col, const char* text, BYTE attr, BYTE hot) {
  // The column advances once per drawn character, so a marker takes no cell: "e~Xecute" at column
  // 0 puts e in cell 0 and a hot X in cell 1.
  for (const char* p = text; *p && col < CFG_COLS; ++p, ++col) {
    // A '~' that ends the text is drawn as itself. Skipping it would leave the pointer on the
    // terminator, and the loop's own step would then run past it.
    bool marked = *p == '~' && p[1];
    if (marked) ++p;
    cfgPutText(row, col, std::string(1, *p), marked ? hot : attr);
  }
}

// A three-line key bar on rows 27 to 29.
void keyBar(const char* const (&lines)[3], const Palette& p) {
  for (int i = 0; i < 3; ++i) {
    // The fill comes first because a bar text can be shorter than the row, and the rest would keep
    // what an earlier screen left there.
    cfgFillBox(27 + i, 0, 27 + i, CFG_COLS - 1, p[COLOR_FRAMES]);
    putMarked(27 + i, 0, lines[i], p[COLOR_FRAMES], p[COLOR_NORMAL]);
  }
}

constexpr const char* kDirBar[3] = {
    "DIR     ~Attributes ~Branch ~Compare ~Delete ~Filespec ~Global ~Invert ~Log ~Make ~Print ~Quit",
    "COMMANDS ~Rename ~Showall ~Tag ~Untag ~Volume e~Xecute",
    "\x1B\x1A Tree  F1 Help  F2 Browse  F9 Menu  F10 Commands  Alt Ctrl"};
constexpr const char* kFileBar[3] = {
    "FILE    ~Attributes ~Copy ~Delete ~Edit ~Filespec ~Invert ~Log ~Move ~Print ~Quit ~Rename",
    "COMMANDS ~Tag ~Untag ~View e~Xecute ~New date ~Order",
    "\x1B\x1A Files  F1 Help  F8 Split  F9 Menu  F10 Commands  Alt Ctrl"};
constexpr const char* kViewBar[3] = {"VIEW    ~Ascii ~Dump ~Hex ~Wrap ~Mask ~Gather ~Search ~Tab ~Edit ~Quit",
                                     "COMMANDS ~Unicode ~Format ~Bookmark ~Line ~Percent",
                                     "PgUp/PgDn Page  Home/End File  F1 Help  Esc Exit"};
constexpr const char* kMenuBar[3] = {"MENU    ~Add ~Copy ~Delete ~Edit ~Insert ~Move ~Quit ~Rename",
                                     "COMMANDS ~Load ~Save ~Collapse ~Expand",
                                     "Enter Run  F1 Help  F9 Close  Esc Exit"};

// Some literals are split because a hex escape takes in every hex digit that follows: without the
// break, the b of "bin" would become part of the escape.
constexpr const char* kDirs[] = {"\\",        "\xC3\xC4\xC4" "bin",  "\xC3\xC4\xC4home", "\xB3  \xC0\xC4\xC4user",
                                 "\xC3\xC4\xC4projects", "\xB3  \xC3\xC4\xC4" "alpha", "\xB3  \xC0\xC4\xC4" "beta",
                                 "\xC3\xC4\xC4srv",  "\xC0\xC4\xC4tmp"};
// Every name is padded to 13 characters, which fileList relies on for its fixed column width.
constexpr const char* kFiles[] = {"README   .TXT", "NOTES    .MD ", "REPORT   .PDF", "BUDGET   .XLS", "PHOTO    .JPG",
                                  "SCRIPT   .SH ", "DATA     .CSV", "LETTER   .DOC", "ARCHIVE  .ZIP", "MAKEFILE     ",
                                  "PLAN     .TXT", "IMAGE    .PNG"};

// The frame of the tree-and-file screen with its statistics panel.
void treeFrame(const Palette& p, BYTE figures) {
  BYTE f = p[COLOR_FRAMES];
  cfgFillBox(0, 0, 26, CFG_COLS - 1, f);
  cfgPutText(0, 0, "Path: C:\\HOME", f);
  cfgPutText(0, 62, "14-12-26  9:30 pm", f);
  cfgDrawEdge(1, 0, CFG_COLS, 201, 205, 187, f);
  // The verticals leave columns 1 to 57 for the tree or the files and 59 to 78 for the statistics.
  for (int row = 2; row <= 25; ++row) {
    cfgPutText(row, 0, "\xBA", f);
    cfgPutText(row, 58, "\xBA", f);
    cfgPutText(row, 79, "\xBA", f);
  }
  cfgDrawEdge(26, 0, CFG_COLS, 200, 205, 188, f);
  static constexpr const char* kStats[][2] = {{"DISK", "C:"},          {"Available", ""},  {" Bytes", "4,502,118"},
                                              {"Disk Statistics", ""}, {" Total", ""},    {"  Files", "12,406"},
                                              {"  Bytes", "81,334,016"}, {" Matching", ""}, {"  Files", "12,406"},
                                              {" Tagged", ""},         {"  Files", "3"},   {"  Bytes", "7,018"}};
  int row = 2;
  for (const auto& line : kStats) {
    cfgPutText(row, 60, line[0], f);
    // Figures are right-aligned to end in column 77: the ten characters of "81,334,016" start at
    // 68. An empty second text marks a heading, which has no figure.
    if (line[1][0]) cfgPutText(row, 78 - int(std::string(line[1]).size()), line[1], figures);
    ++row;
  }
}

// The line at barLine is drawn twice, first whole in `attr`, then its name again in `bar`, so the
// branch characters keep the window's colour. Entries that do not fit above `bottom` are left out.
void treeLines(int top, int bottom, int left, int right, BYTE attr, BYTE bar, int barLine) {
  cfgFillBox(top, left, bottom, right, attr);
  int n = int(std::size(kDirs));
  for (int i = 0; i < n && top + i <= bottom; ++i) {
    cfgPutText(top + i, left + 1, kDirs[i], attr);
    if (i == barLine) {
      std::string name = kDirs[i];
      // The name starts after the last branch character or blank. For entry 3 that is index 6, so
      // with left 1 "user" is highlighted from column 8. With no such character, npos + 1 wraps to
      // 0 and the whole text counts as the name.
      size_t start = name.find_last_of("\xC4\xC0 ") + 1;
      cfgPutText(top + i, left + 1 + int(start), name.substr(start), bar);
    }
  }
}

// A list of file entries in columns of 18, tagged ones marked.
void fileList(int top, int bottom, BYTE attr, BYTE tag, BYTE bar, const CONFIGREC& rec, int columns, int tagged) {
  cfgFillBox(top, 1, bottom, 57, attr);
  int entry = 0;
  for (int col = 0; col < columns; ++col) {
    // Columns start at 1, 20 and 39. Each entry is 18 wide (mark, 13 for the name, 4 blanks),
    // which leaves one cell for the dividing line.
    int x = 1 + col * 19;
    // The entry number runs on from column to column; with rows 15 to 25 the second column begins
    // at entry 11.
    for (int row = top; row <= bottom; ++row, ++entry) {
      const char* name = kFiles[entry % int(std::size(kFiles))];
      // Every fifth entry from 1 on is tagged until `tagged` of them are reached: 3 gives entries
      // 1, 6 and 11.
      bool isTagged = entry % 5 == 1 && entry / 5 < tagged;
      std::string text = std::string(isTagged ? "\x10" : " ") + name + "    ";
      cfgPutText(row, x, text, attr);
      // Long tags colour the whole 18 characters, short tags just the mark in front of the name.
      if (isTagged) cfgPutText(row, x, rec.fLongTags ? text : text.substr(0, 1), tag);
      // The bar starts one cell in, so the mark column stays as it was. Entry 2 is never a tagged
      // one, so bar and tag colours do not meet.
      if (entry == 2) cfgPutText(row, x + 1, name, bar);
      if (rec.fColumnLines && col + 1 < columns) cfgPutText(row, x + 18, "\xB3", attr);
    }
  }
}

// The sub-selection picks the layout even when Tags or another element is selected: 2 shows the
// global file list, 3 the browse tree, and 0 and 1 share the split view of tree above files.
void treeScreen(const CfgColorSelection& sel, const Palette& p, const CONFIGREC& rec) {
  BYTE fileColor = sel.sub == 2 ? p[COLOR_GLOBAL] : p[COLOR_NORMAL];
  treeFrame(p, fileColor);
  if (sel.sub == 2) {
    fileList(2, 25, p[COLOR_GLOBAL], p[COLOR_TAGG], p[COLOR_BAR], rec, 3, 8);
  } else if (sel.sub == 3) {
    treeLines(2, 25, 1, 57, p[COLOR_BROWSE], p[COLOR_BAR], 3);
  } else {
    treeLines(2, 13, 1, 57, p[COLOR_DIRECTORY], p[COLOR_BAR], 3);
    // Width 59 ends the divider in column 58, on the vertical that treeFrame drew, so the frame
    // has to be there first and its cells are replaced by joints.
    cfgDrawEdge(14, 0, 59, 204, 205, 185, p[COLOR_FRAMES]);
    fileList(15, 25, p[COLOR_NORMAL], p[COLOR_TAGN], p[COLOR_BAR], rec, 3, 3);
  }
  keyBar(sel.sub == 2 ? kFileBar : kDirBar, p);
}

void historyBox(const Palette& p) {
  BYTE h = p[COLOR_HISTORY];
  cfgFillBox(3, 6, 29, 60, h);
  // Width 55 from column 6 ends at column 60, where the right-hand vertical stands.
  cfgDrawEdge(3, 6, 55, 218, 196, 191, h);
  for (int row = 4; row <= 28; ++row) {
    cfgPutText(row, 6, "\xB3", h);
    cfgPutText(row, 60, "\xB3", h);
  }
  // Drawn after the verticals so that its joints replace them on row 25; rows 26 to 28 below it
  // hold the key hints.
  cfgDrawEdge(25, 6, 55, 195, 196, 180, h);
  cfgDrawEdge(29, 6, 55, 192, 196, 217, h);
  static constexpr const char* kEntries[] = {"C:\\HOME\\USER\\PROJECTS", "*.TXT",          "C:\\TMP",
                                             "REPORT.PDF",             "D:\\BACKUP",      "*.CPP *.H",
                                             "C:\\SRV\\WWW",           "NOTES.MD",        "C:\\HOME\\USER"};
  // Entries take every second row from 5 to 21, with the bar on the fifth, at row 13.
  for (int i = 0; i < 9; ++i) cfgPutText(5 + i * 2, 8, kEntries[i], i == 4 ? p[COLOR_BAR] : h);
  putMarked(26, 8, "~Enter Select  ~Del Remove  ~Ins Keep", p[COLOR_FRAMES], p[COLOR_NORMAL]);
  putMarked(27, 8, "~Ctrl-C/V/X Bookmarks", p[COLOR_FRAMES], p[COLOR_NORMAL]);
  putMarked(28, 8, "~Esc Cancel  ~Home/~End First/last", p[COLOR_FRAMES], p[COLOR_NORMAL]);
}

void menuScreen(const Palette& p) {
  BYTE m = p[COLOR_MENU], f = p[COLOR_FRAMES];
  cfgFillBox(0, 0, 26, CFG_COLS - 1, f);
  cfgPutText(0, 0, "Menu: QDR.QAM", f);
  cfgPutText(0, 70, "14-12-26", f);
  // Refills all but the title row, so row 0 alone keeps the frame colour.
  cfgFillBox(1, 0, 26, CFG_COLS - 1, m);
  cfgDrawEdge(1, 0, CFG_COLS, 201, 205, 187, m);
  for (int row = 2; row <= 25; ++row) {
    cfgPutText(row, 0, "\xBA", m);
    cfgPutText(row, 79, "\xBA", m);
  }
  cfgDrawEdge(26, 0, CFG_COLS, 200, 205, 188, m);
  cfgPutText(2, 30, "M A I N   M E N U", m);
  // 17 matches the length of the spaced-out title above it.
  cfgPutText(3, 30, std::string(17, char(205)), m);
  static constexpr const char* kItems[] = {"Editors",        "Compilers",    "Backups",       "Archives",
                                           "Network drives", "Disk tools",   "Source control", "Documents",
                                           "Images",         "System",       "Shell"};
  for (int i = 0; i < 11; ++i) {
    char text[40];
    // Padding to 20 gives each item the same 24 characters, so the bar has a fixed width whatever
    // the item's name; the buffer of 40 leaves room.
    std::snprintf(text, sizeof text, " %c  %-20s", 'A' + i, kItems[i]);
    // With 11 items at two rows each the last one lands on row 25, the last row inside the frame.
    // One more would need another spacing.
    cfgPutText(5 + i * 2, 26, text, i == 2 ? p[COLOR_BAR] : m);
  }
  keyBar(kMenuBar, p);
}

void viewerScreen(const Palette& p) {
  BYTE f = p[COLOR_FRAMES], n = p[COLOR_NORMAL];
  cfgFillBox(0, 0, 26, CFG_COLS - 1, f);
  cfgPutText(0, 0, "File: NOTES.TXT", f);
  cfgDrawEdge(1, 0, CFG_COLS, 218, 196, 191, f);
  for (int row = 2; row <= 25; ++row) {
    cfgPutText(row, 0, "\xB3", f);
    cfgPutText(row, 79, "\xB3", f);
    cfgFillBox(row, 1, row, 78, n);
  }
  cfgDrawEdge(26, 0, CFG_COLS, 192, 196, 217, f);
  static constexpr const char* kText[] = {"The quarterly report is due at the end of the month.",
                                          "Collect the figures from every branch before the report",
                                          "is written, and keep a copy of each source file.",
                                          "",
                                          "The report goes to the board, the branches and the archive."};
  for (int i = 0; i < 5; ++i) cfgPutText(3 + i, 2, kText[i], n);
  // The hits are painted over the text by fixed position, so they depend on the sample lines. Text
  // starts in column 2 and "quarterly" is at index 4, hence column 6; "report" at index 49 of the
  // second line gives 51. Changing a sample line means recounting these.
  cfgPutText(3, 6, "quarterly", p[COLOR_VHITO]);
  cfgPutText(4, 51, "report", p[COLOR_VHITC]);
  cfgPutText(7, 6, "report", p[COLOR_VHITO]);
  keyBar(kViewBar, p);
}

}  // namespace

void cfgColorPreview(const CfgColorSelection& sel, const CfgColors& colors, const CONFIGREC& rec) {
  Palette p{colors};
  if (sel.element == ELEM_MENU) {
    menuScreen(p);
  } else if (sel.element == ELEM_HITS) {
    viewerScreen(p);
  } else {
    // Bar, Frames, Tags and Window have no screen of their own and show up in the tree screen,
    // which also serves as the background of the history box.
    treeScreen(sel, p, rec);
    if (sel.element == ELEM_HISTORY) historyBox(p);
  }
}
