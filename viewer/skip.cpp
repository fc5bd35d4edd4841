/*
 * Turns a typed position into the viewer's new top offset. The prompt collects one field, the
 * parser reduces it to a number or a percentage, and vwSkipTarget maps that onto the file for the
 * mode in use; input that does not parse leaves the top where it was. Lines are found by walking
 * the bytes from the start of the file and comparing units with the line-end codes in
 * gViewDisplay, so those codes must already fit the current encoding. In line mode the cursor row
 * in gViewPage may change as well.
 */
#include "viewer/skip.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "viewer/layout.h"
#include "viewer/state.h"

namespace {

bool skipTextMode() { return gViewDisplay.modes.mode == VM_ALPHA || gViewDisplay.modes.mode == VM_WRAP; }
bool wide() { return gViewDisplay.charset == VCS_UNICODE && gViewDisplay.encoding.unicode >= VU_UTF16LE; }
int step() { return wide() ? 2 : 1; }
// UTF-16 units are put together low byte first for both byte orders; big-endian text still
// compares right because vwSetLineEndCodes swaps the codes. Callers first check that a whole unit
// is left at `at`.
WORD unitAt(ULONGLONG at) {
  return wide() ? WORD(gViewFile.start[at] | gViewFile.start[at + 1] << 8) : gViewFile.start[at];
}
ULONGLONG byteCount() { return ULONGLONG(gViewFile.end - gViewFile.start); }

// Steps over the line end at `at` (CR LF once); false when `at` holds none.
bool overLineEnd(ULONGLONG& at) {
  ULONGLONG n = byteCount();
  WORD u = unitAt(at);
  bool eightBitZero = !wide() && u == 0;
  if (u != gViewDisplay.crCode && u != gViewDisplay.lfCode && !eightBitZero) return false;
  at += ULONGLONG(step());
  if (u == gViewDisplay.crCode && at + ULONGLONG(step()) <= n && unitAt(at) == gViewDisplay.lfCode) at += ULONGLONG(step());
  return true;
}

// The offset of line n (1-based), or the byte count plus 2 when the text has fewer lines.
ULONGLONG lineStart(ULONGLONG line) {
  ULONGLONG n = byteCount(), at = 0;
  for (ULONGLONG current = 1; current < line; ++current) {
    while (at + ULONGLONG(step()) <= n && !overLineEnd(at)) at += ULONGLONG(step());
    if (at + ULONGLONG(step()) > n) {
      uiBeep();
      return gViewFile.size + 1;
    }
  }
  return at;
}

}  // namespace

// The last character picks the base: "7C41H" gives 31809, while "12.5%" gives a fraction of 12.5.
// Text modes take only decimal digits or a percentage. A lone suffix or a stray character leaves
// valid false.
SKIPINPUT vwParseSkipInput(const char* text, bool textModeInput) {
  SKIPINPUT input{};
  std::string s(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  if (s.empty()) return input;
  char last = s.back();
  int base = 10;
  if (last == '%') {
    s.pop_back();
    char* end = nullptr;
    double p = strtod(s.c_str(), &end);
    if (s.empty() || *end || p < 0 || p > 100) return input;
    input = {true, true, 0, p};
    return input;
  }
  if (!textModeInput && (last == 'H' || last == 'X')) base = 16;
  if (!textModeInput && last == 'O') base = 8;
  if (base != 10) s.pop_back();
  if (s.empty()) return input;
  for (char c : s)
    if (!(base == 16 ? isxdigit(c) : (c >= '0' && c < '0' + base))) return input;
  input.valid = true;
  input.number = strtoull(s.c_str(), nullptr, base);
  return input;
}

ULONGLONG vwSkipTarget(ULONGLONG top, const SKIPINPUT& in) {
  if (!in.valid) return top;
  if (in.percent ? in.fraction == 0 : in.number == 0) return 0;
  if (in.percent && in.fraction >= 100) return gViewFile.size;
  BYTE mode = gViewDisplay.modes.mode;
  ULONGLONG total = gViewFile.size;  // size + 1
  if (skipTextMode() && gViewDisplay.lineMode && !in.percent) {
    LONG current = gnViewLineNo.load();
    if (LONG(in.number) == current) return top;
    if (mode == VM_WRAP) {
      gViewPage.curRow = 0;
      return lineStart(in.number);
    }
    // A line number within the page height needs no scrolling: the top becomes 0 and the cursor
    // row moves instead, stepping back over rows without a line.
    if (in.number <= ULONGLONG(gViewPage.lines)) {
      int row = int(in.number) - 1;
      while (row > 0 && !gViewPage.lineStart[row]) --row;
      if (row != int(in.number) - 1) uiBeep();
      gViewPage.curRow = WORD(row);
      return 0;
    }
    return lineStart(in.number - gViewPage.curRow);
  }
  if (mode == VM_HEX || mode == VM_DUMP) {
    ULONGLONG align = mode == VM_HEX ? 16 : 64;
    ULONGLONG at = in.percent ? ULONGLONG(double(total) / 100.0 * in.fraction) : in.number;
    // A typed offset is pulled back before rounding: 500 in a 100-byte file (total 101) becomes 86
    // in HEX, then 80. A percentage below 100 stays under total anyway.
    if (!in.percent && total > align && at > total - align) at = total - (align - 1);
    return at - at % align;
  }
  if (in.percent) {
    ULONGLONG at = ULONGLONG(double(total) / 100.0 * in.fraction);
    // An odd offset would pair bytes of two neighbouring units. The walk below then moves past the
    // next line end, so the top is a line start.
    if (wide()) at &= ~1ull;
    ULONGLONG n = byteCount();
    while (at + ULONGLONG(step()) <= n && !overLineEnd(at)) at += ULONGLONG(step());
    return at;
  }
  return lineStart(in.number);
}

ULONGLONG vwSkipPrompt(ULONGLONG top, KEYCODE firstKey) {
  bool lines = skipTextMode();
  WCHAR buffer[64];
  uiFillBlanks(buffer, 21);
  // The current line number is offered as the field's default: shown highlighted, the first
  // typed digit replaces it (or set aside for Tab when defaults are not highlighted).
  int preset = 0;
  if (firstKey >= '0' && firstKey <= '9') {
    kbdPushKey(firstKey);
  } else if (lines && gViewDisplay.lineMode && gnViewLineNo.load() > 0) {
    WCHAR number[24];
    int n = qswprintf(number, 24, u"%ld ", long(gnViewLineNo.load()));
    // The terminator is not copied, so the rest of the field stays blank; the parser trims those
    // blanks.
    for (int i = 0; i < n && i < 20; ++i) buffer[i] = number[i];
    preset = 1;
  }
  conClearBox(gyCmd1, 0, gyMsg, 79, gAttrFrames);
  conPutText(gyCmd1, 0, lines ? "Skip to line number:" : "Skip to file offset:", gAttrFrames);
  conPutText(gyCmd2, 0, "Optional suffixes: %=Percentage", gAttrFrames);
  if (!lines) conPutText(gyCmd2, 31, ", H/X=Hex, O=Octal, (eg. 7C41H)", gAttrFrames);
  uiShowHistoryHints();
  KEYCODE key = EditInputLine(gyCmd1, 21, buffer, 0x58, HIST_OFFSET, 3, 0, preset, 0, 0);
  if (key != KEY_ENTER) return top;
  char text[64];
  int n = WideCharToMultiByte(437, 0, buffer, -1, text, sizeof text, nullptr, nullptr);
  if (n <= 0) return top;
  return vwSkipTarget(top, vwParseSkipInput(text, lines));
}
