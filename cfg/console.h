// The option editor's own console layer: a fixed grid of 34 rows by 80 columns kept in memory and
// written through to the console at every change, 8-bit OEM text turned into UTF-16 cells, and
// rectangles saved from the grid for pop-up panels. It runs on the platform's console (the
// terminal, or the headless console in tests) and shares nothing with QDR64's screen.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

constexpr int CFG_ROWS = 34;
constexpr int CFG_COLS = 80;

// The editor's own frames and texts; the colours being edited never change these.
constexpr BYTE CFG_PLAIN = 0x07;
constexpr BYTE CFG_BRIGHT = 0x0F;
constexpr BYTE CFG_REVERSE = 0x70;

// The attribute the line editor draws in.
extern BYTE gCfgEditAttr;

// Takes the console over: the alternate screen, a buffer of the program's own when `ownBuffer`,
// the cursor hidden. Asks the terminal once for 80 x 34 cells when it is smaller and waits up to
// `waitMs` for it to grow. Returns false when it stayed smaller (the console is taken over all
// the same; cfgConsoleClose gives it back).
bool cfgConsoleOpen(bool ownBuffer, DWORD waitMs);
void cfgConsoleClose();
// The console's current rows and columns.
COORD cfgConsoleSize();
// Draws the whole grid again (after the terminal changed its size).
void cfgRepaint();

WCHAR cfgOemCharToWide(BYTE c);

// Text at a cell, at most 99 characters, cut at column 80.
void cfgPutText(int row, int col, std::string_view text, BYTE attr);
void cfgPutWideText(int row, int col, std::u16string_view text, BYTE attr);
// Texts on one row, each at its column in its attribute (key bars and prompts).
struct CfgLabel {
  int col;
  const char* text;
  BYTE attr;
};
void cfgPutLabels(int row, std::initializer_list<CfgLabel> labels);
void cfgFillBox(int top, int left, int bottom, int right, BYTE attr);
// A line of character 196 across row 30 in the plain attribute.
void cfgDrawSeparator();
// The left character, width - 2 characters 196, the right character.
void cfgDrawHorizontalEdge(int row, int col, int width, BYTE left, BYTE right, BYTE attr);
// The same with any middle character (double-line frames).
void cfgDrawEdge(int row, int col, int width, BYTE left, BYTE middle, BYTE right, BYTE attr);
// The attribute of `length` cells from (row, col), characters unchanged; stops at the grid's end.
void cfgSetAttribute(int row, int col, BYTE attr, int length);

// Rows top to bottom, columns 0 to right, as saved from the grid.
struct CfgRect {
  int top = 0, bottom = -1, right = -1;
  std::vector<CHAR_INFO> cells;
};
CfgRect cfgSaveRect(int top, int bottom, int right);
void cfgRestoreRect(const CfgRect& rect);
CfgRect cfgSaveScreen();

void cfgSetCursor(int row, int col);
// 0 hidden, 1 visible at 20 percent of the cell, 2 visible at 99 percent.
void cfgSetCursorShape(int shape);
// Every cell blank in attribute 0x07.
void cfgClearScreen();
void cfgBeep();

// What the grid holds (tests and the panels that read it back).
CHAR_INFO cfgCell(int row, int col);
std::u16string cfgRowText(int row);

void cfgTrimEnd(std::string& text);
