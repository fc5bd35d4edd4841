// Screen colours and the colour file QCOLORS.INI. The option record gives every screen element a
// default colour; the colour file overrides them and adds colours for file and directory
// attributes, the statistics texts and the built-in compare, and file-colour rules: filters whose
// matching files get their own colours (compiled into filters by the reader above, in core).
//
// A colour is a console attribute: foreground in the low four bits, background in the high four.
// A half that is not given is COLOR_NONE.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "settings/options.h"

constexpr BYTE COLOR_NONE = 255;

// The screen colours (SCREENCOLORS) the drawing code reads; the option reader (through
// ApplyOptionColors), the colour file and the black-and-white switch (UseMonoColorSet) set them,
// and only this module writes them: the windows above set the file window's colour
// (SetWindowColor) and draw hot letters in another colour for a while (HotKeyColorScope).
// Hot letters of labels (gAttrHotKey), unavailable commands (gAttrDim) and the hot letters in the
// branch, showall and global views (gAttrGlobal); the highlight bar (gAttrBar: also the error
// box's surround and default answers); tagged entries (gAttrTagN: also the busy spinner).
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

// NORMAL's background with foreground 8, or black when that background is 8.
BYTE DimColorOf(BYTE normal);

// Sets the screen colours the option record gives (fromRecord: the record was read; else the
// defaults). The directory, browse and viewer-hit colours come from the record only when it is of
// a version that has them (laterColors), else from NORMAL, BAR and their defaults. The window and
// hot-letter colours follow NORMAL, the second frame colour FRAMES; MENU is the record's, or its
// default when the record holds none.
void ApplyOptionColors(const CONFIGREC& c, bool fromRecord, bool laterColors);
// The colour the file window in front draws its entries in (gAttrWindow): NORMAL, DMNORMAL or
// a wider view's GLOBAL colours, or a pane's remembered one.
void SetWindowColor(BYTE attr);
// Hot letters drawn in another colour (gAttrHotKey) while the scope lives, on every way out: a
// field whose hot letters would stand out, the hex editor's key bar.
class HotKeyColorScope {
 public:
  // Sets `shown` for the scope's life.
  explicit HotKeyColorScope(BYTE shown);
  // Keeps the colour found, which a colour switch inside the scope may change, and gives it back.
  HotKeyColorScope();
  HotKeyColorScope(const HotKeyColorScope&) = delete;
  HotKeyColorScope& operator=(const HotKeyColorScope&) = delete;
  ~HotKeyColorScope();

 private:
  BYTE saved_;
};
// Puts the black-and-white set in force (mono), keeping the colours in force, or brings back the
// colours kept when it was put in force.
void UseMonoColorSet(bool mono);

// A file-colour rule as the file gives it: its key (upper case), its colours and its line.
struct COLORRULETEXT {
  std::u16string key;
  BYTE bFore;  // 0-15 or COLOR_NONE
  BYTE bBack;  // 0xN0 or COLOR_NONE
  int line;
};

// Reads the colour file's bytes (UTF-8 or ANSI text, a UTF-8 or UTF-16 byte-order mark allowed)
// into the colours above; the file-colour rules go to `rules` in file order. Lines that cannot
// be used are named in problems.
void ReadColorBytes(std::span<const BYTE> bytes, const WCHAR* fileName, SettingsProblems* problems,
                    std::vector<COLORRULETEXT>* rules);
