// The toggles: settings of other windows that the last line of QDR.HST remembers, one character
// each, then five colour bytes in hexadecimal.
#include "ui/history.h"

#include <cstdio>
#include <cstring>

#include "ui/screen.h"

HISTTOGGLES gHistToggles;

namespace {

enum class Form {
  Flag,      // '1' on, '0' off; read as on only for '1'
  FlagOn,    // read as on for anything but '0'
  Digit,     // '0' + value; read within [lo, hi], else the fallback
  At,        // '@' + value; read: above '@' gives the character - 64
  OwnCode,   // the value's own character, '0' for 0; read: above '0' gives the character
  Divider,   // value + 15, or 255 for 0
  Width,     // 255 - value
};

struct Toggle {
  BYTE HISTTOGGLES::*value;  // null for the divider, which is the screen's (gbTreeSizeValue)
  Form form;
  char lo, hi;
  BYTE fallback;
};

// Positions 0 to 41, in order.
const Toggle kToggles[42] = {
    {&HISTTOGGLES::fRecycleDeletes, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::bCmpListIdentical, Form::Digit, '1', '4', 0},
    {&HISTTOGGLES::fCmpListUnique, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fCmpListNewer, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fCmpListOlder, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fCmpListNoCase, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::bMaskCaseName, Form::Digit, '1', '3', 0},
    {&HISTTOGGLES::bViewTabWidth, Form::Digit, '1', '8', 4},
    {&HISTTOGGLES::fMenuTreeLines, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fArcDisplayOutput, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::bTreeSizeColumn, Form::Digit, '1', '8', 0},
    {&HISTTOGGLES::bLogAllMode, Form::Digit, '1', '4', 0},
    {&HISTTOGGLES::bCmpListBinary, Form::Digit, '1', '2', 0},
    {&HISTTOGGLES::bMaskCaseExt, Form::Digit, '1', '3', 0},
    {&HISTTOGGLES::nArcArchiverPos, Form::At, 0, 0, 0},
    {&HISTTOGGLES::bViewReturnMode, Form::Digit, '1', '5', 0},
    {&HISTTOGGLES::bViewCharSet, Form::Digit, '1', '1', 0},
    {&HISTTOGGLES::bPrintWrap, Form::OwnCode, 0, 0, 0},
    {&HISTTOGGLES::fPrintMargin, Form::Flag, 0, 0, 0},
    {nullptr, Form::Divider, 0, 0, 0},
    {&HISTTOGGLES::bGatherGap, Form::Digit, '0', '2', 2},
    {&HISTTOGGLES::bFileWindowWidth, Form::Width, 0, 0, 3},
    {&HISTTOGGLES::bCmpBranchIdentical, Form::Digit, '1', '4', 0},
    {&HISTTOGGLES::fCmpBranchUnique, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fCmpBranchNewer, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fCmpBranchOlder, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::bCmpBranchBinary, Form::Digit, '1', '2', 0},
    {&HISTTOGGLES::fCmpBranchNoCase, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fMakeDirJump, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::bCmpBranchSize, Form::Digit, '1', '3', 0},
    {&HISTTOGGLES::bCmpListSize, Form::Digit, '1', '3', 0},
    {&HISTTOGGLES::fLogSkipJunctions, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fLfcCase, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fLfcWhite, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fLfcEmpty, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fLfcDiff, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fLfcLineNumbers, Form::FlagOn, 0, 0, 0},
    {&HISTTOGGLES::fLfcReturns, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::fLfcSplit, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::bLfcTab, Form::Digit, '1', '9', 4},
    {&HISTTOGGLES::fLfcOem, Form::Flag, 0, 0, 0},
    {&HISTTOGGLES::bLfcBlockSize, Form::Digit, '1', '9', 4},
};

// The toggles a file without a toggles line gives (positions 19 and 21 hold 255 and 252).
char defaultText(size_t i) {
  static const char kDefaults[] = "101101000000000000002_011001000000001004040000000000";
  return i == 19 ? char(255) : i == 21 ? char(252) : kDefaults[i];
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

BYTE readToggle(const Toggle& t, unsigned char c) {
  switch (t.form) {
    case Form::Flag: return c == '1';
    case Form::FlagOn: return c != '0';
    case Form::Digit: return c >= BYTE(t.lo) && c <= BYTE(t.hi) ? BYTE(c - '0') : t.fallback;
    case Form::At: return c > '@' ? BYTE(c - 64) : 0;
    case Form::OwnCode: return c > '0' ? c : 0;
    case Form::Divider: return c == 255 ? 0 : BYTE(c - 15);
    // A width of 255 would be written as a terminator: such a value reads as the default.
    case Form::Width: return c == 255 || c < 1 ? t.fallback : BYTE(255 - c);
  }
  return 0;
}

// The divider between the tree window and the small file window, by the window-sizing mode.
BYTE dividerValue() {
  int r = gySplitRow, rows = gnRows;
  int value = 0;
  switch (gbTreeSizeMode) {
    case 0: value = rows > 7 ? (r - 3) * 100 / (rows - 7) : 0; break;
    case 1: value = r; break;
    case 2: value = rows - r - 4; break;
    default: break;
  }
  return BYTE(value < 0 || value > 240 ? 0 : value);
}

char writeToggle(const Toggle& t) {
  BYTE v = t.value ? gHistToggles.*t.value : 0;
  switch (t.form) {
    case Form::Flag:
    case Form::FlagOn: return v ? '1' : '0';
    case Form::Digit: return char('0' + v);
    case Form::At: return char('@' + v);
    case Form::OwnCode: return v ? char(v) : '0';
    case Form::Divider: {
      BYTE d = dividerValue();
      return d ? char(d + 15) : char(255);
    }
    case Form::Width: return char(255 - (v >= 3 && v < 255 ? v : t.fallback));
  }
  return '0';
}

}  // namespace

void histSetToggle(BYTE HISTTOGGLES::*toggle, BYTE value) { gHistToggles.*toggle = value; }

void histSetLfcColour(size_t index, BYTE value) { gHistToggles.abLfcColours[index] = value; }

void histTogglesToText(char (&text)[52]) {
  for (size_t i = 0; i < 42; ++i) text[i] = writeToggle(kToggles[i]);
  for (size_t i = 0; i < 5; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", gHistToggles.abLfcColours[i]);
    text[42 + 2 * i] = pair[0];
    text[43 + 2 * i] = pair[1];
  }
}

void histTogglesFromText(const char* text, size_t length) {
  char line[52];
  for (size_t i = 0; i < 52; ++i) line[i] = i < length ? text[i] : defaultText(i);
  HISTTOGGLES toggles;
  for (size_t i = 0; i < 42; ++i) {
    const BYTE value = readToggle(kToggles[i], BYTE(line[i]));
    if (kToggles[i].value)
      toggles.*kToggles[i].value = value;
    else
      gbTreeSizeValue = value;
  }
  for (size_t i = 0; i < 5; ++i) {
    int hi = hexDigit(line[42 + 2 * i]), lo = hexDigit(line[43 + 2 * i]);
    toggles.abLfcColours[i] = hi < 0 || lo < 0 ? 0 : BYTE(hi * 16 + lo);
  }
  gHistToggles = toggles;
}
