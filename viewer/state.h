// The viewer's state: the display modes and character sets, the loaded bytes, the page, the
// remembered choices between views, and the small services that turn that state into code pages,
// line-end codes and the first mode of a freshly loaded file.
//
// Invariants: gViewFile.start..gViewFile.end is the loaded data (null when nothing is loaded) and
// gViewFile.size is its byte count plus 1; every read of the data stays inside that range, which is
// the size seen at load even when the file shrinks later. The state is the main thread's, except
// what the line counter reads (see layout.h).
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

enum VIEWMODE : BYTE { VM_NONE = 0, VM_ALPHA = 1, VM_DUMP = 2, VM_HEX = 3, VM_WRAP = 4, VM_JUNK = 5 };
enum VIEWCHARSET : BYTE { VCS_ANSI = 0, VCS_OEM = 1, VCS_EBCDIC = 2, VCS_UNICODE = 3 };
// The Unicode kind.
constexpr BYTE VU_NONE = 0, VU_UTF8 = 1, VU_UTF16LE = 2, VU_UTF16BE = 3;

struct VIEWENCODING {
  BYTE entryAttr;  // the console text attribute when the viewer started
  BYTE regexKind;
  BYTE unicode;    // VU_* while gViewDisplay.charset is Unicode
};
struct VIEWMODES {
  BYTE search;
  BYTE openMode;  // the mode chosen at open (DUMP: taken for binary)
  BYTE viewAttr;
  BYTE tabWidth;  // 2, 3, 4, 6, 8 (1 while in JUNK)
  BYTE mode;      // VIEWMODE
};

// ---- The loaded data ----
extern const BYTE* gViewFile.start;
extern const BYTE* gViewFile.end;
extern ULONGLONG gViewFile.size;   // bytes + 1
extern ULONGLONG gViewFile.limit;  // forward scrolling stops past this offset
extern int gViewFile.mapped;        // the data is a mapped file view

// ---- The page ----
constexpr int kViewMaxLines = 1024;
extern const BYTE* gViewPage.top;
extern const BYTE* gViewPage.lineStart[kViewMaxLines + 1];
extern int gViewPage.lines;  // text rows per page: gnRows - 6
extern int gViewPage.width;  // text columns
extern int gViewPage.left;   // left column of the text window

// ---- Modes and character sets ----
extern VIEWCHARSET gViewDisplay.charset;
extern VIEWENCODING gViewDisplay.encoding;
extern VIEWMODES gViewDisplay.modes;
extern BYTE gViewFile.detected;  // the Unicode kind the detection found, 0 none
extern int gViewDisplay.mask;
extern int gViewDisplay.lineMode, gViewDisplay.ruler, gViewDisplay.info;
extern int gViewDisplay.preferWrap;
extern UINT gViewDisplay.oemCodePage;
extern WORD gViewDisplay.tabCode, gViewDisplay.crCode, gViewDisplay.lfCode, gViewDisplay.ffCode;
// The colours of the view's text and of its line number.
extern BYTE gViewDisplay.attrText, gViewDisplay.attrLineNo;

// ---- Current line (line mode) ----
extern WORD gViewPage.curRow, gViewPage.curRowEnd;
extern const BYTE* gViewPage.curStart;
extern const BYTE* gViewPage.curEnd;

// ---- Document, syntax and walk state ----
extern int gViewFile.docText, gViewFile.docFile, gViewFile.docRaw, gViewFile.rawBytes;
extern int gViewSyntax.view, gViewSyntax.candidate, gViewSyntax.tooBig, gViewSyntax.off, gViewSyntax.force, gViewSyntax.toggled;
extern int gViewSyntax.deferred;
extern int gViewFile.arcExtract, gViewFile.helpFile, gViewRun.allTagged, gViewRun.searching, gViewFile.slow;
extern int gViewRun.autoReload, gViewRun.scrollLoop;
// A command of this view read the file again or wrote it (an edit, a reload, a format change, a
// gather): when the view ends, a file that is not the one the view opened has its folder read
// again into the model.
extern int gViewFile.changed;
extern int gViewRun.taggedCount;
// The file-list entry shown (null when the view is of a path): the information line formats it.
struct FILEINFO;
extern const FILEINFO* gViewFile.entry;
extern char gViewRun.counter[16];

// The remembered mode, character set and tab width (kept in the QDR.HST toggles).
struct VIEWLASTMODE {
  BYTE& mode;
  BYTE& charset;
  BYTE& tabWidth;
};
extern VIEWLASTMODE gViewLastMode;

// ---- Services ----
// The code page 8-bit text is shown through.
UINT vwViewCodePage();
// The four code values of the shown text from the Unicode kind.
void vwSetLineEndCodes();
// EBCDIC bytes to the 8-bit characters shown (in place allowed).
void vwEbcdicToDisplay(const BYTE* source, BYTE* destination, size_t count);
// Values 1-31 of text[0..last] become their code page 437 glyphs.
void vwControlGlyphs(WCHAR* text, int last);
// Sets #QTLine to `line` and #QTSearch to the newest search text.
void vwSetLineEnvironment(LONG line);

// What the byte scan of the detection found.
struct VIEWDETECTION {
  BYTE kind;        // VU_*
  bool binaryRun;   // six zero bytes in a row
  DWORD lowBytes;   // bytes below 9
};
// Scans `n` bytes for a Unicode kind and binary runs (the mode detection's scan).
VIEWDETECTION vwScanBytes(const BYTE* bytes, DWORD n);
// Chooses the mode and character set of the freshly loaded data.
void vwChooseMode(int noModeMemory, int autoview);
// The mode a mode key gives: the key of the current mode gives the remembered mode instead.
VIEWMODE vwModeForKey(VIEWMODE wanted);
// Switches the display mode by key ('a', 'd', 'h', 'j', 'w'); returns the new mode. `top` is moved
// where the new mode needs it.
VIEWMODE vwSwitchMode(VIEWMODE wanted, ULONGLONG* top);
// The view's own tab width back after JUNK showed it as 1.
void vwRestoreTabWidth();
// Steps the character set forward or backward.
void vwCycleCharset(int backward);
// Steps the tab width up or down.
void vwCycleTabWidth(int down);
// The name of the Unicode kind ("   UTF-8", "UTF-16LE", "UTF-16BE").
const char* vwEncodingName(BYTE kind);
