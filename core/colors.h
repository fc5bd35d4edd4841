// Screen colours and entry colours. The option record gives every screen element a default
// colour; the colour file QCOLORS.INI overrides them, adds colours for file and directory
// attributes, the statistics texts and the built-in compare, and defines file-colour rules:
// filters whose matching files get their own colours. EntryColor combines all of these for one
// entry of a file list.
//
// A colour is a console attribute: foreground in the low four bits, background in the high four.
// A half that is not given is COLOR_NONE.
#pragma once

#include <span>

#include "core/filters.h"
#include "core/options.h"

constexpr BYTE COLOR_NONE = 255;

// The screen colours (SCREENCOLORS) the drawing code reads.
extern BYTE gAttrNormal, gAttrDmNormal, gAttrWindow, gAttrHotKey;
extern BYTE gAttrFrames, gAttrFramesAlt;
extern BYTE gAttrBar, gAttrBrowse, gAttrGlobal, gAttrDmGlobal;
extern BYTE gAttrTagN, gAttrTagG, gAttrMenu;
extern BYTE gAttrDirectory, gAttrVHitO, gAttrVHitC, gAttrDim;
extern BYTE& gAttrHistory;  // kept in the option record (+0x2A)

// A colour kept as its two halves and their sum.
struct COLORSET {
  BYTE bFore;  // 0-15 or COLOR_NONE
  BYTE bBack;  // 0x00-0xF0 or COLOR_NONE
  BYTE bAttr;
};

// Tag colours as halves (QCOLORS TAGN and TAGG).
extern COLORSET gTagNColor, gTagGColor;
// File attribute colours (ATTR-): halves as given, COLOR_NONE when not.
enum FileAttrColor { ATTRC_H, ATTRC_S, ATTRC_R, ATTRC_A, ATTRC_E, ATTRC_J, ATTRC_COUNT };
extern COLORSET gaFileAttrColors[ATTRC_COUNT];
// Directory attribute colours (DATTR-): halves not given come from DIRECTORY.
enum DirAttrColor { DATTRC_H, DATTRC_S, DATTRC_R, DATTRC_E, DATTRC_J, DATTRC_COUNT };
extern COLORSET gaDirAttrColors[DATTRC_COUNT];
// Statistics texts: halves not given come from FRAMES (all zero when the file defines none).
extern COLORSET gCurrPathColor, gTagStatsColor, gFsStatsColor;
// The built-in compare: LFRAME, LEQUAL, LLNUM, LMATCH, LDIFF.
extern BYTE gaCompareColors[5];

// One file-colour rule: a filter and the colours of the files it matches.
struct COLORRULE {
  FILTERREC* pRecords;
  int nRecords;
  BYTE bFore;  // 0-15 or COLOR_NONE
  BYTE bBack;  // 0xN0 or COLOR_NONE
};
extern COLORRULE* gaColorRules;  // in file order
extern int gnColorRules;

extern WCHAR gszColorFile[1025];  // the colour file in use (#QTQColorsPath)
extern BOOL gfLongTags;           // tagged entries take the tag colour (option +0x28)
extern BOOL gfMonoColours;        // the black-and-white set is in force

// NORMAL's background with foreground 8, or black when that background is 8.
BYTE DimColorOf(BYTE normal);

// Finds and reads the colour file; 1 when one was read.
int LoadColorFile();
// The reading itself, on the file's bytes (UTF-8 or ANSI text, a UTF-8 or UTF-16 byte-order mark
// allowed). Lines that cannot be used are named in problems.
void ApplyColorBytes(std::span<const BYTE> bytes, const WCHAR* fileName, SettingsProblems* problems);
// Frees the colour rules.
void FreeColorRules();
// The first directory attribute colour (reparse point, encrypted, hidden, system, read-only, in
// that order) that applies to a directory and differs from DIRECTORY, or null.
const COLORSET* DirAttrColor(const ENTRYHEAD* dir);
// The colour of list entry `index`: from node's file array when a node is given, else from the
// file list; in directory-entries mode node is the entry itself.
BYTE EntryColor(const SUBDIRINFO* node, LONG index);
// Switches to the black-and-white set and back; returns the redraw key.
KEYCODE SwapColorSets();
