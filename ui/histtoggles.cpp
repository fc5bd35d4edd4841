// The toggles: settings of other windows that the last line of QDR.HST remembers, one character
// each, then five colour bytes in hexadecimal.
#include "ui/history.h"

#include <cstdio>
#include <cstring>

#include "ui/prompts.h"
#include "ui/screen.h"

BYTE gHistToggles.fRecycleDeletes, gHistToggles.bCmpListIdentical, gHistToggles.fCmpListUnique, gHistToggles.fCmpListNewer, gHistToggles.fCmpListOlder, gHistToggles.fCmpListNoCase;
BYTE gHistToggles.bCmpListBinary, gHistToggles.bCmpListSize;
BYTE gHistToggles.bCmpBranchIdentical, gHistToggles.fCmpBranchUnique, gHistToggles.fCmpBranchNewer, gHistToggles.fCmpBranchOlder, gHistToggles.bCmpBranchBinary;
BYTE gHistToggles.fCmpBranchNoCase, gHistToggles.bCmpBranchSize;
BYTE gHistToggles.bMaskCaseName, gHistToggles.bMaskCaseExt;
BYTE gHistToggles.bViewTabWidth, gHistToggles.bViewReturnMode, gHistToggles.bViewCharSet;
BYTE gHistToggles.fMenuTreeLines, gHistToggles.fArcDisplayOutput, gHistToggles.nArcArchiverPos;
BYTE gHistToggles.bTreeSizeColumn, gHistToggles.bLogAllMode, gHistToggles.fMakeDirJump, gHistToggles.fLogSkipJunctions;
BYTE gHistToggles.bPrintWrap, gHistToggles.fPrintMargin, gHistToggles.bFileWindowWidth;
BYTE gHistToggles.fLfcCase, gHistToggles.fLfcWhite, gHistToggles.fLfcEmpty, gHistToggles.fLfcDiff, gHistToggles.fLfcLineNumbers, gHistToggles.fLfcReturns, gHistToggles.fLfcSplit;
BYTE gHistToggles.bLfcTab, gHistToggles.fLfcOem, gHistToggles.bLfcBlockSize;
BYTE gHistToggles.abLfcColours[5];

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
  BYTE* value;
  Form form;
  char lo, hi;
  BYTE fallback;
};

// Positions 0 to 41, in order.
const Toggle kToggles[42] = {
    {&gHistToggles.fRecycleDeletes, Form::Flag, 0, 0, 0},
    {&gHistToggles.bCmpListIdentical, Form::Digit, '1', '4', 0},
    {&gHistToggles.fCmpListUnique, Form::Flag, 0, 0, 0},
    {&gHistToggles.fCmpListNewer, Form::Flag, 0, 0, 0},
    {&gHistToggles.fCmpListOlder, Form::Flag, 0, 0, 0},
    {&gHistToggles.fCmpListNoCase, Form::Flag, 0, 0, 0},
    {&gHistToggles.bMaskCaseName, Form::Digit, '1', '3', 0},
    {&gHistToggles.bViewTabWidth, Form::Digit, '1', '8', 4},
    {&gHistToggles.fMenuTreeLines, Form::Flag, 0, 0, 0},
    {&gHistToggles.fArcDisplayOutput, Form::Flag, 0, 0, 0},
    {&gHistToggles.bTreeSizeColumn, Form::Digit, '1', '8', 0},
    {&gHistToggles.bLogAllMode, Form::Digit, '1', '4', 0},
    {&gHistToggles.bCmpListBinary, Form::Digit, '1', '2', 0},
    {&gHistToggles.bMaskCaseExt, Form::Digit, '1', '3', 0},
    {&gHistToggles.nArcArchiverPos, Form::At, 0, 0, 0},
    {&gHistToggles.bViewReturnMode, Form::Digit, '1', '5', 0},
    {&gHistToggles.bViewCharSet, Form::Digit, '1', '1', 0},
    {&gHistToggles.bPrintWrap, Form::OwnCode, 0, 0, 0},
    {&gHistToggles.fPrintMargin, Form::Flag, 0, 0, 0},
    {&gbTreeSizeValue, Form::Divider, 0, 0, 0},
    {&gHistToggles.bGatherGap, Form::Digit, '0', '2', 2},
    {&gHistToggles.bFileWindowWidth, Form::Width, 0, 0, 3},
    {&gHistToggles.bCmpBranchIdentical, Form::Digit, '1', '4', 0},
    {&gHistToggles.fCmpBranchUnique, Form::Flag, 0, 0, 0},
    {&gHistToggles.fCmpBranchNewer, Form::Flag, 0, 0, 0},
    {&gHistToggles.fCmpBranchOlder, Form::Flag, 0, 0, 0},
    {&gHistToggles.bCmpBranchBinary, Form::Digit, '1', '2', 0},
    {&gHistToggles.fCmpBranchNoCase, Form::Flag, 0, 0, 0},
    {&gHistToggles.fMakeDirJump, Form::Flag, 0, 0, 0},
    {&gHistToggles.bCmpBranchSize, Form::Digit, '1', '3', 0},
    {&gHistToggles.bCmpListSize, Form::Digit, '1', '3', 0},
    {&gHistToggles.fLogSkipJunctions, Form::Flag, 0, 0, 0},
    {&gHistToggles.fLfcCase, Form::Flag, 0, 0, 0},
    {&gHistToggles.fLfcWhite, Form::Flag, 0, 0, 0},
    {&gHistToggles.fLfcEmpty, Form::Flag, 0, 0, 0},
    {&gHistToggles.fLfcDiff, Form::Flag, 0, 0, 0},
    {&gHistToggles.fLfcLineNumbers, Form::FlagOn, 0, 0, 0},
    {&gHistToggles.fLfcReturns, Form::Flag, 0, 0, 0},
    {&gHistToggles.fLfcSplit, Form::Flag, 0, 0, 0},
    {&gHistToggles.bLfcTab, Form::Digit, '1', '9', 4},
    {&gHistToggles.fLfcOem, Form::Flag, 0, 0, 0},
    {&gHistToggles.bLfcBlockSize, Form::Digit, '1', '9', 4},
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
  BYTE v = *t.value;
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
  for (size_t i = 0; i < 42; ++i) *kToggles[i].value = readToggle(kToggles[i], BYTE(line[i]));
  for (size_t i = 0; i < 5; ++i) {
    int hi = hexDigit(line[42 + 2 * i]), lo = hexDigit(line[43 + 2 * i]);
    gHistToggles.abLfcColours[i] = hi < 0 || lo < 0 ? 0 : BYTE(hi * 16 + lo);
  }
}
