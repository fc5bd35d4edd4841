// The colour setup: mock-ups of QDR64's screens in the colours being chosen, the screen elements
// to pick from, keys that step foreground and background, the defaults, and qcolors.txt.
#pragma once

#include <string>
#include <vector>

#include "cfg/options.h"

// The elements in the order Left and Right step through them.
enum CfgElement { ELEM_BAR, ELEM_FRAMES, ELEM_HISTORY, ELEM_MENU, ELEM_TAGS, ELEM_HITS, ELEM_WINDOW, CFG_ELEMENT_COUNT };

// What the setup has selected: the element, the shared sub-selection of Tags and Window (0
// directory, 1 normal file, 2 global file, 3 F2 Browse; 2 means global for Tags), and whether
// View hits edits the other hits rather than the current one.
struct CfgColorSelection {
  int element = ELEM_WINDOW;
  int sub = 0;
  bool otherHits = false;
};

// The working colour the selection edits.
CfgColor cfgSelectedColor(const CfgColorSelection& sel);
// One key of the setup that changes the selection or the colours (not F1, F3, Esc, Alt+E);
// returns false for a key it does not know.
[[nodiscard]] bool cfgColorKey(int key, CfgColorSelection& sel, CfgColors& colors, CONFIGREC& rec);

// Runs the setup from an option page.
void cfgColorPage();

// "Bright Yellow On Blue" and the like.
std::string cfgColorText(BYTE attr);
// The text of qcolors.txt (lines ended by CR LF).
std::string cfgColorsFileText(const CfgColors& colors);
// Where qcolors.txt goes: beside QDR.INI, else the current folder.
std::u16string cfgColorsFilePath();
// Writes qcolors.txt; returns the error (nothing is shown).
[[nodiscard]] DWORD cfgExportColors(const CfgColors& colors);
