/*
 * Holds the viewer's global records and decides how the bytes of a file are read: the display
 * mode, the character set and the Unicode kind. vwChooseMode sets them when a file is opened, from
 * the remembered settings and a scan of its first bytes, and ends in finishChoice, which makes the
 * fields agree. vwSwitchMode and vwCycleCharset change the same fields later. Each of these paths
 * must finish with vwSetLineEndCodes, since line walking compares against codes that depend on the
 * encoding. Two file-local values carry the text modes' Unicode kind and the user's tab width
 * across the byte modes.
 */
#include "viewer/state.h"

#include <cstring>
#include <mutex>

#include "platform/process.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/history.h"
#include "ui/screen.h"

VIEWFILE gViewFile;
VIEWPAGE gViewPage;
VIEWDISPLAY gViewDisplay;
VIEWSYNTAX gViewSyntax;
VIEWRUN gViewRun;

namespace {

// Code page 037 to the 8-bit characters shown.
constexpr BYTE kEbcdicToDisplay[256] = {
    0x00, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x20, 0x2E, 0xE2, 0xE4, 0xE0, 0xE1, 0x61, 0xE5, 0xE7, 0xF1, 0xA2, 0x2E, 0x3C, 0x28, 0x2B, 0x7C,
    0x26, 0xE9, 0xEA, 0xEB, 0xE8, 0xED, 0xEE, 0xEF, 0xEC, 0xDF, 0x21, 0x24, 0x2A, 0x29, 0x3B, 0xAC,
    0x2D, 0x2F, 0x41, 0xC4, 0x41, 0x41, 0x41, 0xC5, 0xC7, 0xD1, 0xA6, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0x6F, 0xC9, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0x4F, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xAB, 0xBB, 0x64, 0x79, 0x5F, 0xB1,
    0xB0, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xAA, 0xBA, 0xE6, 0x2C, 0xC6, 0xA4,
    0xB5, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA1, 0xBF, 0x44, 0x59, 0x5F, 0x72,
    0x5E, 0xA3, 0xA5, 0xB7, 0x63, 0xA7, 0xB6, 0xBC, 0xBD, 0x5F, 0x5B, 0x5D, 0x5F, 0x22, 0x27, 0x78,
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x2D, 0xF4, 0xF6, 0xF2, 0xF3, 0x6F,
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x31, 0xFB, 0xFC, 0xF9, 0xFA, 0xFF,
    0x5C, 0xF7, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xB2, 0x4F, 0xD6, 0x4F, 0x4F, 0x4F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x33, 0x55, 0xDC, 0x55, 0x55, 0x00,
};

// Code page 437's glyphs of the values 1-31.
constexpr char16_t kControlGlyphs[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

bool ebcdicOn() { return gConfig.fEbcdic != 0; }
// The value 1 keeps vwChooseMode from scanning the bytes for a mode; any nonzero value lets
// vwCycleCharset step through the Unicode kinds one by one.
BYTE detectionOption() { return gConfig.bNoModeDetection; }

}  // namespace

UINT vwViewCodePage() {
  switch (gViewDisplay.charset) {
    case VCS_OEM: return gViewFile.helpFile ? 437 : gViewDisplay.oemCodePage;
    case VCS_EBCDIC: return gViewDisplay.oemCodePage;
    default: return 1252;  // 8-bit text shows one character per byte; Unicode rows convert themselves
  }
}

// Readers build a UTF-16 unit low byte first, so a big-endian CR (bytes 00 0D) arrives as 0x0D00;
// swapping the codes here saves swapping every unit. Must run again after each change of character
// set or Unicode kind.
void vwSetLineEndCodes() {
  bool swapped = gViewDisplay.charset == VCS_UNICODE && gViewDisplay.encoding.unicode == VU_UTF16BE;
  gViewDisplay.tabCode = swapped ? 0x0900 : 9;
  gViewDisplay.crCode = swapped ? 0x0D00 : 13;
  gViewDisplay.lfCode = swapped ? 0x0A00 : 10;
  gViewDisplay.ffCode = swapped ? 0x0C00 : 12;
}

// Each byte is read before its own place is written, so source and destination may be the same
// buffer.
void vwEbcdicToDisplay(const BYTE* source, BYTE* destination, size_t count) {
  for (size_t i = 0; i < count; ++i) destination[i] = kEbcdicToDisplay[source[i]];
}

// `last` is the index of the last character, not a count; -1 does nothing. Zeros stay as they are.
void vwControlGlyphs(WCHAR* text, int last) {
  for (int i = 0; i <= last; ++i)
    if (text[i] >= 1 && text[i] < 32) text[i] = kControlGlyphs[text[i]];
}

// Publishes the line number and the text of the first search history entry as environment
// variables. Without such an entry #QTSearch keeps its earlier value. The lock stays held to the
// end because `text` points into the history's own storage.
void vwSetLineEnvironment(LONG line) {
  WCHAR number[24];
  qswprintf(number, 24, u"%ld", long(line));
  SetEnvironmentVariableW(u"#QTLine", number);
  std::lock_guard lock(gcsHistory);
  HISTLIST* list = histListOfKind(HIST_SEARCH);
  if (!list || list->n == 0 || !list->items[0] || !list->items[0][0]) return;
  const WCHAR* text = list->items[0] + 1;  // without the mark
  if (*text >= 0xFDD0 && *text <= 0xFDEF) ++text;
  // A part enclosed in two 0xFFFE units is skipped; if the second one is missing, the text ends up
  // empty.
  if (*text == 0xFFFE) {
    const WCHAR* next = text + 1;
    while (*next && *next != 0xFFFE) ++next;
    text = *next ? next + 1 : next;
  }
  SetEnvironmentVariableW(u"#QTSearch", text);
}

// Every name is eight characters wide, UTF-8 by leading blanks. VU_NONE also yields the UTF-8
// name.
const char* vwEncodingName(BYTE kind) {
  switch (kind) {
    case VU_UTF16LE: return "UTF-16LE";
    case VU_UTF16BE: return "UTF-16BE";
    default: return "   UTF-8";
  }
}

// Guesses the encoding in two stages. The first two bytes may propose a UTF-16 order, which
// survives only while every unit has a zero high byte and a nonzero low byte, as in "A" 00 "B" 00.
// If it falls, DetectTextEncoding and then the share of zero bytes decide. The counts in the
// result help vwChooseMode tell text from binary data.
VIEWDETECTION vwScanBytes(const BYTE* bytes, DWORD n) {
  VIEWDETECTION found{};
  BYTE proposal = VU_NONE;
  if (n >= 4) {
    if (bytes[0] != 0 && bytes[1] == 0) proposal = VU_UTF16LE;
    else if (bytes[0] == 0 && bytes[1] != 0) proposal = VU_UTF16BE;
  }
  DWORD zerosEven = 0, zerosOdd = 0;
  for (DWORD i = 0; i < n; ++i) {
    // Six zero bytes in a row mark binary data and end the scan, so lowBytes then covers only the
    // part before them. The test n > 6 comes first because n - 6 is unsigned and would wrap for
    // shorter input.
    if (n > 6 && i < n - 6 && !bytes[i] && !bytes[i + 1] && !bytes[i + 2] && !bytes[i + 3] && !bytes[i + 4] &&
        !bytes[i + 5]) {
      found.binaryRun = true;
      proposal = VU_NONE;
      break;
    }
    BYTE b = bytes[i];
    if (b < 9) ++found.lowBytes;
    if (b == 0) ++((i & 1) ? zerosOdd : zerosEven);
    if (proposal == VU_UTF16LE && ((i & 1) == 0 ? b == 0 : b != 0)) proposal = VU_NONE;
    if (proposal == VU_UTF16BE && (i & 1) == 0 && (b != 0 || (i + 1 < n && bytes[i + 1] == 0))) proposal = VU_NONE;
  }
  found.kind = proposal;
  if (proposal == VU_NONE && !found.binaryRun) {
    found.kind = BYTE(DetectTextEncoding(bytes, n));
    if (found.kind == VU_NONE) {
      // Catches UTF-16 text in which some characters have a nonzero high byte. With 4096 bytes,
      // little-endian needs at least 1366 zeros at odd offsets and at most 819 at even ones. The
      // 64-bit factors keep the products from overflowing.
      if (3ull * zerosOdd > n && 5ull * zerosEven < n) found.kind = VU_UTF16LE;
      else if (3ull * zerosEven > n && 5ull * zerosOdd < n) found.kind = VU_UTF16BE;
    }
  }
  return found;
}

namespace {

// The Unicode kind of the text modes, put aside while a byte mode shows 8-bit characters: the
// text modes take it back (0: they keep the 8-bit character set).
BYTE gbTextKind = VU_NONE;

bool byteMode(BYTE mode) { return mode == VM_DUMP || mode == VM_HEX || mode == VM_JUNK; }

// Brings the fields into agreement: afterwards a Unicode character set has a valid kind and an
// 8-bit one has VU_NONE. The line-end codes come last, as they depend on both.
void finishChoice() {
  if (gViewDisplay.charset > VCS_UNICODE) gViewDisplay.charset = VCS_OEM;
  if (gViewDisplay.charset == VCS_UNICODE && (gViewDisplay.encoding.unicode == VU_NONE || gViewDisplay.encoding.unicode > VU_UTF16BE))
    gViewDisplay.encoding.unicode = gViewFile.detected ? gViewFile.detected : VU_UTF8;
  if (gViewDisplay.charset != VCS_UNICODE) gViewDisplay.encoding.unicode = VU_NONE;
  // A file opened in a byte mode keeps its detected kind here, so a later switch to ALPHA or WRAP
  // can still show it as Unicode.
  gbTextKind = gViewDisplay.charset == VCS_UNICODE ? gViewDisplay.encoding.unicode : byteMode(gViewDisplay.modes.mode) ? gViewFile.detected : VU_NONE;
  vwSetLineEndCodes();
}

// gViewFile.size is one more than the byte count, so an empty file has size 1 and gives 0 here; a
// size of 0 would wrap round.
DWORD scanLength() { return gViewFile.size - 1 > 4096 ? 4096 : DWORD(gViewFile.size - 1); }

}  // namespace

// The first case that applies wins: help file, converted or syntax text, no mode memory, the last
// mode carried over while autoviewing or viewing tagged files, and finally remembered mode or
// detection. Each one ends in finishChoice.
void vwChooseMode(int noModeMemory, int autoview) {
  DWORD n = scanLength();
  if (gViewFile.helpFile) {
    gViewDisplay.modes.mode = VM_ALPHA;
    // Help files are examined over their whole length, not just the first 4096 bytes; the cap
    // keeps the length within a DWORD.
    int kind = DetectTextEncoding(gViewFile.start, DWORD(gViewFile.size - 1 > 0xFFFFFFFFull ? 0xFFFFFFFFull : gViewFile.size - 1));
    gViewDisplay.charset = kind ? VCS_UNICODE : VCS_OEM;
    gViewDisplay.encoding.unicode = BYTE(kind);
    gViewFile.detected = BYTE(kind);
    gViewDisplay.mask = 0;
    finishChoice();
    return;
  }
  BYTE remembered = gHistToggles.bViewCharSet;
  gViewDisplay.charset = remembered > VCS_UNICODE ? VCS_ANSI : VIEWCHARSET(remembered);
  // This text is taken as UTF-16LE without detection, whatever character set was remembered.
  if (gViewFile.docText || gViewSyntax.view) {
    gViewDisplay.modes.mode = gViewFile.docText ? VM_WRAP : VM_ALPHA;
    gViewDisplay.charset = VCS_UNICODE;
    gViewDisplay.encoding.unicode = gViewFile.detected = VU_UTF16LE;
    gViewDisplay.modes.openMode = gViewDisplay.modes.mode;
    gViewDisplay.mask = 0;
    finishChoice();
    return;
  }
  if (noModeMemory) {
    gViewDisplay.modes.mode = VM_ALPHA;
    gViewFile.detected = BYTE(DetectTextEncoding(gViewFile.start, n));
    if (gViewFile.detected) gViewDisplay.charset = VCS_UNICODE;
    gViewDisplay.encoding.unicode = gViewFile.detected;
    gViewDisplay.modes.openMode = VM_ALPHA;
    finishChoice();
    return;
  }
  BYTE lastMode = gHistToggles.bViewReturnMode;
  if ((autoview || gViewRun.allTagged) && (lastMode == VM_HEX || (lastMode && detectionOption() == 1))) {
    gViewDisplay.modes.mode = lastMode;
    finishChoice();
    return;
  }
  VIEWDETECTION found{};
  // Without a scan the counts stay zero, so the text test further down succeeds and the file is
  // never opened in DUMP on that account.
  if (detectionOption() == 1) {
    found.kind = gViewDisplay.encoding.unicode;
  } else {
    found = vwScanBytes(gViewFile.start, n);
    gViewFile.detected = found.kind;
  }
  // A file extracted from an archive takes over the remembered mode only when that is ALPHA or
  // WRAP.
  if (lastMode >= VM_ALPHA && lastMode <= VM_JUNK && detectionOption() == 1 &&
      (!gViewFile.arcExtract || lastMode == VM_ALPHA || lastMode == VM_WRAP)) {
    gViewDisplay.modes.mode = lastMode;
    if (gViewDisplay.charset == VCS_UNICODE) gViewDisplay.encoding.unicode = gViewFile.detected;
  } else {
    // With no encoding found, up to a third of the scanned bytes may be below 9: 1365 of 4096
    // still count as text, 1366 do not.
    bool text = found.kind || (found.lowBytes <= n / 3 && !found.binaryRun);
    gViewDisplay.modes.mode = text ? ((lastMode == VM_WRAP || gViewDisplay.preferWrap) ? VM_WRAP : VM_ALPHA) : VM_DUMP;
    if (found.kind && text) {
      gViewDisplay.charset = VCS_UNICODE;
      gViewDisplay.encoding.unicode = found.kind;
    } else if (gViewDisplay.charset == VCS_UNICODE) {
      gViewDisplay.encoding.unicode = VU_UTF8;
    }
    if (gViewDisplay.modes.mode == VM_DUMP && gViewDisplay.charset == VCS_UNICODE) gViewDisplay.charset = VCS_ANSI;
    if (detectionOption() != 1) gViewDisplay.mask = gViewDisplay.modes.mode == VM_DUMP || gViewDisplay.modes.mode == VM_HEX;
  }
  // vwCycleCharset reads this later: a file opened in DUMP gets the full round of Unicode kinds.
  gViewDisplay.modes.openMode = gViewDisplay.modes.mode;
  finishChoice();
}

namespace {

// The view's own tab width, put aside while JUNK shows it as 1.
BYTE gbOwnTabWidth = 4;

}  // namespace

// Width 1 serves as the sign that JUNK replaced the user's width; vwCycleTabWidth never produces
// it.
void vwRestoreTabWidth() {
  if (gViewDisplay.modes.tabWidth == 1) gViewDisplay.modes.tabWidth = gbOwnTabWidth;
}

// Makes each mode key a toggle: the current mode's own key leads back to the remembered mode, or
// to a fallback. In HEX with DUMP remembered, the HEX key gives DUMP; with ALPHA remembered, it
// gives ALPHA. The lists leave out the current mode, so the result always differs from it.
VIEWMODE vwModeForKey(VIEWMODE wanted) {
  const BYTE current = gViewDisplay.modes.mode;
  if (wanted != current) return wanted;
  // The key of the current mode goes back to the remembered one.
  const BYTE last = gHistToggles.bViewReturnMode;
  auto pick = [&](std::initializer_list<BYTE> order) -> VIEWMODE {
    for (BYTE m : order)
      if (last == m) return VIEWMODE(m);
    return VM_ALPHA;
  };
  switch (current) {
    case VM_ALPHA: return byteMode(last) ? VIEWMODE(last) : VM_WRAP;
    case VM_DUMP: return pick({VM_HEX, VM_WRAP, VM_JUNK});
    case VM_HEX: return pick({VM_DUMP, VM_WRAP, VM_JUNK});
    case VM_JUNK: return pick({VM_DUMP, VM_HEX, VM_WRAP});
    default: return pick({VM_DUMP, VM_HEX, VM_JUNK});
  }
}

VIEWMODE vwSwitchMode(VIEWMODE wanted, ULONGLONG* top) {
  const BYTE current = gViewDisplay.modes.mode;
  // Must come before the next statement, which overwrites the remembered mode that vwModeForKey
  // reads.
  wanted = vwModeForKey(wanted);
  histSetToggle(&HISTTOGGLES::bViewReturnMode, current);
  if (current == VM_JUNK) vwRestoreTabWidth();
  if (wanted == VM_ALPHA || wanted == VM_WRAP) {
    if (wanted == VM_ALPHA && gViewFile.start) {
      // Back to the start of the line the top is in.
      ULONGLONG at = *top;
      bool wide = gViewDisplay.charset == VCS_UNICODE && gViewDisplay.encoding.unicode >= VU_UTF16LE;
      if (wide) {
        // Units start at even offsets; from an odd one the walk back would compare halves of two
        // characters.
        at &= ~1ull;
        while (at >= 2) {
          WORD u = WORD(gViewFile.start[at - 2] | gViewFile.start[at - 1] << 8);
          if (u == 0 || u == gViewDisplay.lfCode || u == gViewDisplay.crCode) break;
          at -= 2;
        }
      } else {
        while (at > 0 && gViewFile.start[at - 1] != 0 && gViewFile.start[at - 1] != '\n' && gViewFile.start[at - 1] != '\r') --at;
      }
      *top = at;
    }
    // Coming back from a byte mode, text regains the Unicode kind put aside, unless it was
    // VU_NONE.
    if (byteMode(current) && gbTextKind != VU_NONE && gViewDisplay.charset != VCS_UNICODE) {
      gViewDisplay.encoding.unicode = gbTextKind;
      gViewDisplay.charset = VCS_UNICODE;
    }
  } else {
    // Only a text mode's kind is saved; a move between two byte modes must not replace it with
    // VU_NONE.
    if (!byteMode(current)) gbTextKind = gViewDisplay.charset == VCS_UNICODE ? gViewDisplay.encoding.unicode : VU_NONE;
    if (gViewDisplay.charset == VCS_UNICODE)
      gViewDisplay.charset = gHistToggles.bViewCharSet < VCS_UNICODE ? VIEWCHARSET(gHistToggles.bViewCharSet) : VCS_ANSI;
    // HEX tops lie on 16-byte rows: 0x1237 becomes 0x1230.
    if (wanted == VM_HEX) *top &= ~0xFull;
    if (wanted == VM_JUNK) {
      // A width of 1 is not saved, as it would replace the user's own width.
      if (gViewDisplay.modes.tabWidth > 1) gbOwnTabWidth = gViewDisplay.modes.tabWidth;
      gViewDisplay.modes.tabWidth = 1;
    }
  }
  gViewDisplay.modes.mode = wanted;
  gViewFile.limit = gViewFile.size;
  if (gViewDisplay.charset != VCS_UNICODE) gViewDisplay.encoding.unicode = VU_NONE;
  vwSetLineEndCodes();
  return wanted;
}

// Steps to the next or previous character set, wrapping between Unicode and ANSI. With `full`,
// Unicode takes several steps, one for each kind; otherwise it is a single stop. EBCDIC is passed
// over when its option is off.
void vwCycleCharset(int backward) {
  BYTE mode = gViewDisplay.modes.mode;
  bool full = detectionOption() != 0 || gViewDisplay.modes.openMode == VM_DUMP;
  VIEWCHARSET set = gViewDisplay.charset;
  BYTE kind = gViewDisplay.encoding.unicode;
  if (!backward) {
    if (set == VCS_UNICODE) {
      if (full && kind != VU_NONE && kind < VU_UTF16BE) {
        kind = BYTE(kind + 1);
      } else {
        set = VCS_ANSI;
        kind = VU_NONE;
      }
    } else {
      set = VIEWCHARSET(set + 1);
      if (set == VCS_EBCDIC && !ebcdicOn()) set = VCS_UNICODE;
      // Going forward, the full round enters Unicode at UTF-8 so that the steps upward reach every
      // kind; with detection option 0 a detected kind comes first.
      if (set == VCS_UNICODE) kind = full ? ((detectionOption() == 0 && gViewFile.detected) ? gViewFile.detected : VU_UTF8)
                                          : (gViewFile.detected ? gViewFile.detected : VU_UTF8);
    }
    // Byte modes show no Unicode, so the forward round goes straight on to ANSI.
    if (byteMode(mode) && set == VCS_UNICODE) set = VCS_ANSI, kind = VU_NONE;
  } else {
    if (set == VCS_UNICODE) {
      if (full && kind > VU_UTF8) kind = BYTE(kind - 1);
      else set = VCS_EBCDIC, kind = VU_NONE;
    } else if (set == VCS_ANSI) {
      set = VCS_UNICODE;
      // With nothing detected, the full round enters from the top, UTF-16BE, because going
      // backward counts the kind down.
      kind = gViewFile.detected ? gViewFile.detected : (full ? VU_UTF16BE : VU_UTF8);
    } else {
      set = VIEWCHARSET(set - 1);
    }
    if (set == VCS_EBCDIC && !ebcdicOn()) set = VCS_OEM;
    if (byteMode(mode) && set == VCS_UNICODE) set = VCS_OEM, kind = VU_NONE;
  }
  gViewDisplay.charset = set;
  gViewDisplay.encoding.unicode = set == VCS_UNICODE ? kind : VU_NONE;
  // An 8-bit choice made in a byte mode clears the kind put aside, so the next text mode keeps
  // that choice.
  gbTextKind = gViewDisplay.encoding.unicode;
  // The chosen kind replaces the detected one, so later rounds that start from the detected kind
  // return to it.
  if (set == VCS_UNICODE) gViewFile.detected = kind;
  vwSetLineEndCodes();
}

// Upward the widths run 2, 3, 4, 6, 8 and back to 2; downward they run the other way, with 2 going
// to 8. From 4, w becomes 5 and then 6, since only 3 and 4 are reached by a single step.
void vwCycleTabWidth(int down) {
  int w = gViewDisplay.modes.tabWidth;
  if (!down) {
    ++w;
    if (w != 3 && w != 4) ++w;
    if (w > 8) w = 2;
  } else {
    --w;
    if (w != 3 && w != 2) --w;
    if (w <= 2 && gViewDisplay.modes.tabWidth <= 2) w = 8;
  }
  gViewDisplay.modes.tabWidth = BYTE(w);
  // Keeps the saved width in step, so that JUNK hands back the latest choice.
  gbOwnTabWidth = BYTE(w);
}
