// The colour setup's keys, its screen and the colour export.
#include "cfg/colorsetup.h"

#include <cstdio>

#include "cfg/colorpreview.h"
#include "cfg/console.h"
#include "cfg/help.h"
#include "cfg/keys.h"
#include "settings/savefile.h"

namespace {

// Runs an edit loop that redraws the sample screen and the element line, reads one key, and offers
// it first to cfgColorKey, which changes the selection or the colours. Keys it refuses, such as
// those for help, export, saving and leaving, are handled by the page itself. The colours being
// edited live in the shared editor state and reach the configuration record only when the user
// keeps them; otherwise the copy taken at the start is put back. The export turns the working
// colours into text, so it also writes changes not yet kept. The names below are indexed by the
// low three bits of a colour nibble, the fourth bit meaning bright.
constexpr const char* kColorNames[] = {"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Yellow", "White"};

// The element line: names and their initial letters.
struct ElementLabel {
  int col;
  const char* name;
};
// The columns must match the fixed text that drawElementLine writes, and the order must match
// CfgElement, since sel.element indexes this table.
constexpr ElementLabel kElementLabels[CFG_ELEMENT_COUNT] = {{0, "Bar"},   {5, "Frames"},     {13, "History"},
                                                            {22, "Menu"}, {28, "Tags"},      {38, "View hits"},
                                                            {59, "Window"}};
// In CfgElement order too: cfgColorKey turns a letter into an element by its position here, and an
// element back into its letter.
constexpr char kElementLetters[] = "BFHMTVW";

void drawElementLine(const CfgColorSelection& sel) {
  cfgFillBox(32, 0, 32, CFG_COLS - 1, CFG_PLAIN);
  cfgPutText(32, 0, "Bar  Frames  History  Menu  Tags (n)  View hits (current)  Window (directory  )", CFG_PLAIN);
  // Each text is 11 characters, as long as "directory  " in the line above, so it covers that
  // fully. Entry 0 is not read, because the line already shows the state for 0.
  static constexpr const char* kWindowTexts[] = {nullptr, "normal file", "global file", "F2 Browse  "};
  if (sel.sub) {
    cfgPutText(32, 34, sel.sub == 2 ? "g" : "n", CFG_PLAIN);
    cfgPutText(32, 67, kWindowTexts[sel.sub], CFG_PLAIN);
  }
  // Order matters: bright initials for all, then the chosen name in reverse, then its initial once
  // more, as the reversed name has just covered it.
  for (const ElementLabel& label : kElementLabels) cfgPutText(32, label.col, std::string(1, label.name[0]), CFG_BRIGHT);
  const ElementLabel& chosen = kElementLabels[sel.element];
  cfgPutText(32, chosen.col, chosen.name, CFG_REVERSE);
  cfgPutText(32, chosen.col, std::string(1, chosen.name[0]), 0x7F);
  // The blanks after "other" bring it to the seven characters of "current".
  if (sel.element == ELEM_HITS) cfgPutText(32, 49, sel.otherHits ? "other  " : "current", CFG_PLAIN);
}

// Draws the parts that stay the same, once; drawPass then repaints only what a key can change.
void drawSetupScreen(const CfgColors& colors) {
  cfgFillBox(0, 0, 29, CFG_COLS - 1, colors[COLOR_FRAMES]);
  cfgFillBox(31, 0, 33, CFG_COLS - 1, CFG_PLAIN);
  cfgDrawSeparator();
  // The first label writes the whole line plain and the later ones rewrite just the key names in
  // bright, so their columns must follow any change of the text.
  cfgPutLabels(31, {{0, "Select item below, then use:  F5/Shift-F5 Foreground  F6/Shift-F6 Background", CFG_PLAIN},
                    {30, "F5", CFG_BRIGHT},
                    {33, "Shift-F5", CFG_BRIGHT},
                    {54, "F6", CFG_BRIGHT},
                    {57, "Shift-F6", CFG_BRIGHT}});
  cfgPutLabels(33, {{0, "<>/Letter to select/toggle                         F1 Help  F3 Save  Esc Cancel", CFG_PLAIN},
                    {51, "F1", CFG_BRIGHT},
                    {60, "F3", CFG_BRIGHT},
                    {69, "Esc", CFG_BRIGHT}});
  // Replaces the "<>" with real arrows. They go through the wide call because the OEM conversion
  // passes codes below 128 on unchanged.
  cfgPutWideText(33, 0, u"\u2190\u2192", CFG_BRIGHT);
}

void drawPass(const CfgColorSelection& sel, const CfgColors& colors, const CONFIGREC& rec) {
  cfgColorPreview(sel, colors, rec);
  if (sel.element == ELEM_TAGS) {
    cfgPutLabels(33, {{28, "L", CFG_BRIGHT}, {29, "ong tags", CFG_PLAIN}, {38, rec.fLongTags ? "(l)" : "(s)", CFG_PLAIN}});
  } else {
    // 13 blanks cover columns 28 to 40, exactly what the long-tags hint occupies.
    cfgPutText(33, 28, std::string(13, ' '), CFG_PLAIN);
  }
  // Has to follow the preview, which paints row 0 as well and would cover these keys.
  cfgPutLabels(0, {{22, "Alt-F3 Reset  Alt-Export qcolors.txt", CFG_PLAIN}, {22, "Alt-F3", CFG_BRIGHT}, {36, "Alt-E", CFG_BRIGHT}});
  drawElementLine(sel);
}

void keepColors(const CfgColors& colors, CONFIGREC& rec) {
  for (int i = 0; i < CFG_COLOR_COUNT; ++i) cfgByte(rec, kCfgColorOffsets[i]) = colors[size_t(i)];
}

BYTE stepNibble(BYTE attr, int shift, int delta) {
  int nibble = ((attr >> shift) & 0xF) + delta;
  // Adding 16 keeps the remainder from going negative. Stepping the foreground of 0x0F up gives
  // 0x00, and stepping the background of 0x07 down gives 0xF7; the other nibble is untouched.
  nibble = (nibble + 16) % 16;
  return BYTE((attr & ~(0xF << shift)) | (nibble << shift));
}

}  // namespace

CfgColor cfgSelectedColor(const CfgColorSelection& sel) {
  switch (sel.element) {
    case ELEM_BAR:
      return COLOR_BAR;
    case ELEM_FRAMES:
      return COLOR_FRAMES;
    case ELEM_HISTORY:
      return COLOR_HISTORY;
    case ELEM_MENU:
      return COLOR_MENU;
    case ELEM_TAGS:
      // Tags has just two colours, so the sub-selections 0, 1 and 3 all edit the normal one.
      return sel.sub == 2 ? COLOR_TAGG : COLOR_TAGN;
    case ELEM_HITS:
      return sel.otherHits ? COLOR_VHITO : COLOR_VHITC;
    default:
      static constexpr CfgColor kWindow[] = {COLOR_DIRECTORY, COLOR_NORMAL, COLOR_GLOBAL, COLOR_BROWSE};
      return kWindow[sel.sub & 3];
  }
}

bool cfgColorKey(int key, CfgColorSelection& sel, CfgColors& colors, CONFIGREC& rec) {
  if (key >= 'a' && key <= 'z') key -= 32;
  if (key == cfgkey::Enter || key == cfgkey::Space) {
    // Enter and Space stand for the element's own letter where a second press toggles something;
    // on the other elements they count as handled and change nothing.
    if (sel.element != ELEM_TAGS && sel.element != ELEM_HITS && sel.element != ELEM_WINDOW) return true;
    key = kElementLetters[sel.element];
  }
  // Bound before the switch to the colour of the current selection; only the F5 and F6 steps use
  // it.
  BYTE& color = colors[cfgSelectedColor(sel)];
  switch (key) {
    case 'B':
    case 'F':
    case 'H':
    case 'M':
      sel.element = int(std::string_view(kElementLetters).find(char(key)));
      return true;
    case 'T':
      // The first T just selects the element, and a further one toggles: 0 and 1 go to 2, while 2
      // and 3 go to 1. The value is shared with Window, so the preview changes along.
      if (sel.element == ELEM_TAGS) sel.sub = sel.sub == 2 || sel.sub == 3 ? 1 : 2;
      sel.element = ELEM_TAGS;
      return true;
    case 'V':
      if (sel.element == ELEM_HITS) sel.otherHits = !sel.otherHits;
      sel.element = ELEM_HITS;
      return true;
    case 'W':
      // Cycles directory, normal, global, browse and back to directory, again only when Window was
      // already selected.
      if (sel.element == ELEM_WINDOW) sel.sub = (sel.sub + 1) % 4;
      sel.element = ELEM_WINDOW;
      return true;
    case 'L':
      if (sel.element == ELEM_TAGS) rec.fLongTags = rec.fLongTags ? 0 : 1;
      return true;
    case cfgkey::Left:
      // Adding the count less one steps back without a negative remainder: from 0, (0 + 7 - 1) % 7
      // is 6, the last element.
      sel.element = (sel.element + CFG_ELEMENT_COUNT - 1) % CFG_ELEMENT_COUNT;
      return true;
    case cfgkey::Right:
      sel.element = (sel.element + 1) % CFG_ELEMENT_COUNT;
      return true;
    case cfgkey::F5:
      color = stepNibble(color, 0, 1);
      return true;
    case cfgkey::ShiftF5:
      color = stepNibble(color, 0, -1);
      return true;
    case cfgkey::F6:
      color = stepNibble(color, 4, 1);
      return true;
    case cfgkey::ShiftF6:
      color = stepNibble(color, 4, -1);
      return true;
    case cfgkey::AltF3:
      for (int i = 0; i < CFG_COLOR_COUNT; ++i) colors[size_t(i)] = kCfgDefaultColors[i];
      rec.fLongTags = 0;
      return true;
    default:
      return false;
  }
}

void cfgColorPage() {
  CfgRect screen = cfgSaveScreen();
  CfgState& s = gCfg;
  CfgColorSelection sel;
  // Set before the copy below is taken, so this substitute does not count as a change when Esc
  // compares the two.
  if (!s.edit.rec.bAttrMenu) s.colors[COLOR_MENU] = 0x3E;
  CfgColors entry = s.colors;
  drawSetupScreen(s.colors);
  bool keep = false;
  for (;;) {
    drawPass(sel, s.colors, s.edit.rec);
    CFGKEY key = cfgGetKey();
    if (cfgColorKey(key, sel, s.colors, s.edit.rec)) continue;
    if (key == cfgkey::AltE) {
      (void)cfgExportColors(s.colors);  // a file that cannot be written is silently left
    } else if (key == cfgkey::F1) {
      cfgShowHelp(8);
    } else if (key == cfgkey::F3) {
      keep = true;
      break;
    } else if (key == cfgkey::Esc) {
      // Unchanged colours leave at once. Otherwise the answer decides: F3 keeps and leaves,
      // another nonzero answer leaves without keeping, and 0 returns to the loop.
      if (s.colors == entry) break;
      int answer = cfgConfirmExit(32);
      if (answer == cfgkey::F3) keep = true;
      if (answer) break;
    }
  }
  if (keep)
    keepColors(s.colors, s.edit.rec);
  else
    s.colors = entry;
  cfgRestoreRect(screen);
}

// The low nibble is the foreground and the high one the background: 0x1E gives "Bright Yellow On
// Blue".
std::string cfgColorText(BYTE attr) {
  std::string text;
  if (attr & 0x08) text += "Bright ";
  text += kColorNames[attr & 7];
  text += " On ";
  if (attr & 0x80) text += "Bright ";
  text += kColorNames[(attr >> 4) & 7];
  return text;
}

std::string cfgColorsFileText(const CfgColors& colors) {
  struct Line {
    const char* name;
    CfgColor color;
    const char* comment;
  };
  static constexpr Line kLines[] = {
      {"BAR:       ", COLOR_BAR, "Highlight bar"},
      {"FRAMES:    ", COLOR_FRAMES, "Frames"},
      {"DIRECTORY: ", COLOR_DIRECTORY, "Directory window"},
      {"BROWSE:    ", COLOR_BROWSE, "F2 Browse window"},
      {"NORMAL:    ", COLOR_NORMAL, "Normal file window"},
      {"GLOBAL:    ", COLOR_GLOBAL, "Branch/Showall/Global file window"},
      {"HISTORY:   ", COLOR_HISTORY, "Command history"},
      {"MENU:      ", COLOR_MENU, "Application menu"},
      {"TAGG:      ", COLOR_TAGG, "Tags (global)"},
      {"TAGN:      ", COLOR_TAGN, "Tags (normal)"},
      {"VHITC:     ", COLOR_VHITC, "Viewer hits (current)"},
      {"VHITO:     ", COLOR_VHITO, "Viewer hits (other)"},
  };
  std::string text;
  for (const Line& line : kLines) {
    char buffer[128];
    // The width of 31 pads but never cuts. The longest possible line is 81 characters, so 128 is
    // enough; longer names or comments need a new count.
    std::snprintf(buffer, sizeof buffer, "%s%-31s ; %s\r\n", line.name, cfgColorText(colors[line.color]).c_str(),
                  line.comment);
    text += buffer;
  }
  return text;
}

std::u16string cfgColorsFilePath() {
  size_t slash = gCfg.iniPath.rfind(u'\\');
  // Without a backslash in the path, an empty one included, the current folder is used. It is
  // joined with no separator, so it must already end in one.
  if (slash == std::u16string::npos) return gCfg.currentDir + u"qcolors.txt";
  return gCfg.iniPath.substr(0, slash + 1) + u"qcolors.txt";
}

DWORD cfgExportColors(const CfgColors& colors) {
  std::string text = cfgColorsFileText(colors);
  // The view points into `text`, which therefore has to live until the call returns.
  return ReplaceFileBytes(cfgColorsFilePath().c_str(),
                          std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()));
}
