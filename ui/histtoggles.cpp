// The toggles: settings of other windows that the last line of QDR.HST remembers, one character
// each, then five colour bytes in hexadecimal.
#include "ui/history.h"

#include <cstdio>
#include <cstring>

#include "ui/prompts.h"
#include "ui/screen.h"

BYTE gfRecycleDeletes, gbCmpListIdentical, gfCmpListUnique, gfCmpListNewer, gfCmpListOlder, gfCmpListNoCase;
BYTE gbCmpListBinary, gbCmpListSize;
BYTE gbCmpBranchIdentical, gfCmpBranchUnique, gfCmpBranchNewer, gfCmpBranchOlder, gbCmpBranchBinary;
BYTE gfCmpBranchNoCase, gbCmpBranchSize;
BYTE gbMaskCaseName, gbMaskCaseExt;
BYTE gbViewTabWidth, gbViewReturnMode, gbViewCharSet;
BYTE gfMenuTreeLines, gfArcDisplayOutput, gnArcArchiverPos;
BYTE gbTreeSizeColumn, gbLogAllMode, gfMakeDirJump, gfLogSkipJunctions;
BYTE gbPrintWrap, gfPrintMargin, gbFileWindowWidth;
BYTE gfLfcCase, gfLfcWhite, gfLfcEmpty, gfLfcDiff, gfLfcLineNumbers, gfLfcReturns, gfLfcSplit;
BYTE gbLfcTab, gfLfcOem, gbLfcBlockSize;
BYTE gabLfcColours[5];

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
    {&gfRecycleDeletes, Form::Flag, 0, 0, 0},
    {&gbCmpListIdentical, Form::Digit, '1', '4', 0},
    {&gfCmpListUnique, Form::Flag, 0, 0, 0},
    {&gfCmpListNewer, Form::Flag, 0, 0, 0},
    {&gfCmpListOlder, Form::Flag, 0, 0, 0},
    {&gfCmpListNoCase, Form::Flag, 0, 0, 0},
    {&gbMaskCaseName, Form::Digit, '1', '3', 0},
    {&gbViewTabWidth, Form::Digit, '1', '8', 4},
    {&gfMenuTreeLines, Form::Flag, 0, 0, 0},
    {&gfArcDisplayOutput, Form::Flag, 0, 0, 0},
    {&gbTreeSizeColumn, Form::Digit, '1', '8', 0},
    {&gbLogAllMode, Form::Digit, '1', '4', 0},
    {&gbCmpListBinary, Form::Digit, '1', '2', 0},
    {&gbMaskCaseExt, Form::Digit, '1', '3', 0},
    {&gnArcArchiverPos, Form::At, 0, 0, 0},
    {&gbViewReturnMode, Form::Digit, '1', '5', 0},
    {&gbViewCharSet, Form::Digit, '1', '1', 0},
    {&gbPrintWrap, Form::OwnCode, 0, 0, 0},
    {&gfPrintMargin, Form::Flag, 0, 0, 0},
    {&gbTreeSizeValue, Form::Divider, 0, 0, 0},
    {&gbGatherGap, Form::Digit, '0', '2', 2},
    {&gbFileWindowWidth, Form::Width, 0, 0, 3},
    {&gbCmpBranchIdentical, Form::Digit, '1', '4', 0},
    {&gfCmpBranchUnique, Form::Flag, 0, 0, 0},
    {&gfCmpBranchNewer, Form::Flag, 0, 0, 0},
    {&gfCmpBranchOlder, Form::Flag, 0, 0, 0},
    {&gbCmpBranchBinary, Form::Digit, '1', '2', 0},
    {&gfCmpBranchNoCase, Form::Flag, 0, 0, 0},
    {&gfMakeDirJump, Form::Flag, 0, 0, 0},
    {&gbCmpBranchSize, Form::Digit, '1', '3', 0},
    {&gbCmpListSize, Form::Digit, '1', '3', 0},
    {&gfLogSkipJunctions, Form::Flag, 0, 0, 0},
    {&gfLfcCase, Form::Flag, 0, 0, 0},
    {&gfLfcWhite, Form::Flag, 0, 0, 0},
    {&gfLfcEmpty, Form::Flag, 0, 0, 0},
    {&gfLfcDiff, Form::Flag, 0, 0, 0},
    {&gfLfcLineNumbers, Form::FlagOn, 0, 0, 0},
    {&gfLfcReturns, Form::Flag, 0, 0, 0},
    {&gfLfcSplit, Form::Flag, 0, 0, 0},
    {&gbLfcTab, Form::Digit, '1', '9', 4},
    {&gfLfcOem, Form::Flag, 0, 0, 0},
    {&gbLfcBlockSize, Form::Digit, '1', '9', 4},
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
    std::snprintf(pair, sizeof pair, "%02X", gabLfcColours[i]);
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
    gabLfcColours[i] = hi < 0 || lo < 0 ? 0 : BYTE(hi * 16 + lo);
  }
}
