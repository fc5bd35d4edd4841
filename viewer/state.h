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
#include "viewer/styledtext.h"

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

constexpr int kViewMaxLines = 1024;

// What tells the loaded file's contents apart on disk: its volume and file index, size and last
// write time (100-nanosecond ticks; on a remote drive the size and time alone). Taken when the
// file is loaded, and again after each save of the hex editor; a save finds the file as it was
// loaded or writes nothing.
struct VIEWFILESTAMP {
  bool valid = false;  // false: the file system gave no identity (nothing to compare)
  DWORD volume = 0;
  ULONGLONG index = 0, size = 0;
  ULONGLONG written = 0;
  bool operator==(const VIEWFILESTAMP&) const = default;
};

// The file being viewed: the loaded data and what kind of file it is.
struct FILEINFO;
struct VIEWFILE {
  const BYTE* start = nullptr;
  const BYTE* end = nullptr;
  ULONGLONG size = 1;   // bytes + 1
  ULONGLONG limit = 1;  // forward scrolling stops past this offset
  int mapped = 0;       // the data is a mapped file view
  BYTE detected = 0;    // the Unicode kind the detection found, 0 none
  // The data is a document's text; the file is a document; t asked for the document's bytes; a
  // byte mode asked for the file's own bytes in place of its document or syntax text.
  int docText = 0, docFile = 0, docRaw = 0, rawBytes = 0;
  int arcExtract = 0;  // the file is an archive member extracted for the view
  int helpFile = 0;    // the program's help file (always code page 437)
  int slow = 0;        // long commands on this file run busy, where Esc stops them
  // A command of this view read the file again or wrote it (an edit, a reload, a format change, a
  // gather): when the view ends, a file that is not the one the view opened has its folder read
  // again into the model.
  int changed = 0;
  // The file-list entry shown (null when the view is of a path): the information line formats it.
  const FILEINFO* entry = nullptr;
  // The file as it was loaded (or last saved by the hex editor).
  VIEWFILESTAMP stamp;
  // The heap buffer behind start, when not mapped (null otherwise).
  BYTE* heap = nullptr;
};
extern VIEWFILE gViewFile;

// The text window: its geometry, the page's rows, the current line of line mode and the ends of
// the text marked for GATHER.
struct VIEWPAGE {
  const BYTE* top = nullptr;
  const BYTE* lineStart[kViewMaxLines + 1] = {};
  int lines = 19;  // text rows per page: gnRows - 6
  int width = 80;  // text columns
  int left = 0;    // left column of the text window
  WORD curRow = 0, curRowEnd = 0;
  const BYTE* curStart = nullptr;
  const BYTE* curEnd = nullptr;
  // Marking for GATHER: the two ends of the marked text (null until the start is fixed). Rows
  // whose first byte lies between them are drawn in BAR; before the start is fixed the marking
  // cursor's row (gViewerSession.wMarkRow) is drawn in BAR with its colours swapped.
  const BYTE* markA = nullptr;
  const BYTE* markB = nullptr;
};
extern VIEWPAGE gViewPage;

// How the bytes are shown: mode, character set, the line-end codes of the shown text, the colours
// and the key bar.
struct VIEWDISPLAY {
  VIEWCHARSET charset = VCS_ANSI;
  VIEWENCODING encoding = {};
  VIEWMODES modes = {0, VM_ALPHA, 0, 4, VM_ALPHA};
  int mask = 0;
  int lineMode = 0, ruler = 0, info = 0;
  int preferWrap = 0;
  UINT oemCodePage = 437;
  WORD tabCode = 9, crCode = 13, lfCode = 10, ffCode = 12;
  // The colours of the view's text and of its line number.
  BYTE attrText = 0x1F, attrLineNo = 0x1E;
  // The text colour a view started with, which a coloured file's own colour gives way to again.
  BYTE attrBase = 0x1F;
  // The key bar shown: 0 VIEW, 1 CTRL, 2 ALT, 3 SHIFT.
  WORD keyBarShown = 0;
};
extern VIEWDISPLAY gViewDisplay;

// The syntax view: whether the file is coloured, why not, and the colouring in force.
struct VIEWSYNTAX {
  int view = 0;       // the shown text is styled text
  int candidate = 0;  // the file has a syntax type
  int tooBig = 0;     // past the size limit of colouring
  int off = 0, force = 0, toggled = 0;  // t's requests in this view
  int deferred = 0;   // autoview put colouring off (since deferTick)
  int type = 0;       // SYNTAXTYPE
  DWORD deferTick = 0;
  // The style bytes of a syntax view, one per UTF-16 unit of the shown text (null when none).
  const BYTE* styles = nullptr;
  // The syntax style set in force (0 none).
  int theme = 0;
  // The published styled text (see viewer/syntax.h).
  STYLEDTEXT text = {};
};
extern VIEWSYNTAX gViewSyntax;

// The views of one run: nested views, a walk over tagged files, the auto modes of the loop.
struct VIEWRUN {
  int nesting = 0;
  // The saved screen of a full-screen view (null when none).
  CHAR_INFO* savedScreen = nullptr;
  WORD savedRows = 0, savedCols = 0;  // the size of the screen it holds
  int allTagged = 0;  // the view is one of a walk over tagged files
  int searching = 0;  // a search is under way (it runs on into the next file of a walk)
  int taggedCount = 0;
  char counter[16] = "";  // the walk's counter ("2/5")
  int autoReload = 0, scrollLoop = 0;
};
extern VIEWRUN gViewRun;

// The remembered mode, character set and tab width are the QDR.HST toggles bViewReturnMode,
// bViewCharSet and bViewTabWidth (ui/history.h), set through histSetToggle.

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
