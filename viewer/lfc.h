// The built-in compare of two text files (LFC): both files are loaded whole, decoded to UTF-16,
// cut into lines (or hex blocks) and lined up against each other; the compare screen
// (viewer/lfcscreen.cpp) shows the pairs side by side.
//
// The line-up walks both line lists; at a line that differs it looks for the nearest point where
// the next `blockSize` lines agree, within `window` lines (the whole file with Sync), and makes
// the lines skipped on the way one-sided rows. Candidate points are taken from an index of each
// file's line hashes, so only points where at least one line could match are scored; the choice
// is the same as scoring every point of the window.
#pragma once

#include <memory>
#include <vector>

#include "platform/wintypes.h"

struct LFCLINE {
  ULONGLONG start = 0;  // unit index into the text, or byte offset into the data in hex mode
  DWORD length = 0;     // units or bytes, the line break excluded
  DWORD number = 0;     // physical line number or block number, from 1
  DWORD hash = 0;
};

struct LFCPAIR {
  int left = -1;  // line index, -1 when the row has no left line
  int right = -1;
  int equal = 0;
};

enum LfcEncoding { LFC_ANSI = 0, LFC_UTF8 = 1, LFC_UTF16 = 2 };

struct LFCFILE {
  std::vector<BYTE> data;  // the whole file and four zero bytes
  ULONGLONG size = 0;
  int encoding = LFC_ANSI;
  DWORD bomLength = 0;
  std::vector<WCHAR> text;  // decoded, without the BOM, NUL-terminated
  ULONGLONG textLength = 0;
  bool decoded = false;
  int decodeCodePage = 0;
  std::vector<LFCLINE> lines;
  int physicalLines = 0;
};

// The options a line-up reads (the display options live beside them in LFCCONTEXT).
struct LFCOPTIONS {
  int caseInsensitive = 0;
  int white = 0;
  int empty = 0;
  int hex = 0;
  int oem = 0;
  int blockSize = 4;
  int sync = 0;
};

struct LFCCONTEXT;
// Called now and then during a long line-up with the left line reached; nonzero cancels.
using LfcProgress = int (*)(LFCCONTEXT* context, int done, int total);

constexpr int kLfcWindow = 2400;
constexpr int kLfcWholeFile = 0x7FFFFFFF;

struct LFCCONTEXT {
  LFCFILE files[2];
  std::vector<LFCPAIR> pairs;
  int similar = 0;
  int hexActive = 0;
  int unitSize = 1;
  std::unique_ptr<WORD[]> fold;  // 65536 entries, built on first need
  LFCOPTIONS opt;
  int codePage = 0;
  int window = kLfcWindow;
  int hexUnitsPerRow = 0;
  LfcProgress progress = nullptr;
  const WCHAR* paths[2] = {};
  // Display options.
  int diff = 0, lineNumbers = 1, returns = 0, split = 0, tab = 4;
  int top = 0;
  int hOffset = 0;
  int linedUp = 0;
  WORD linesPerPane = 0;
  WORD layout[8] = {};
  DWORD lineUpStart = 0;
  int progressShown = 0;
  int colorSetup = 0;
  // Matching work since the last progress call.
  DWORD work = 0;
  int cancelled = 0;
};

// Layout slots.
enum { LFC_LEFTCOL, LFC_RIGHTCOL, LFC_LEFTROW, LFC_RIGHTROW, LFC_LEFTWIDTH, LFC_RIGHTWIDTH, LFC_INNER, LFC_NUMWIDTH };

// Reads one file whole into `file` (pipes, sockets and devices are refused with 50): 0, or the
// Windows code (223 for an impossible size, 8 when the memory is short).
[[nodiscard]] DWORD lfcLoadFile(LFCFILE& file, const WCHAR* path);
// Whether `bytes` more can be held now, with room left for the rest of the program.
bool lfcEnoughMemory(ULONGLONG bytes);

void lfcDetectEncoding(LFCFILE& file);
[[nodiscard]] int lfcDecodeText(LFCFILE& file, int codePage);
[[nodiscard]] int lfcBuildFoldTable(LFCCONTEXT& c);
[[nodiscard]] int lfcBuildLineTable(LFCCONTEXT& c, LFCFILE& file, DWORD blockBytes);
int lfcLinesEqual(const LFCCONTEXT& c, int left, int right);
// 0 lined up, 2 out of memory, 3 cancelled.
int lfcMatchLines(LFCCONTEXT& c);
// The whole line-up: decode, tables, similar, pairs. 0, 2 or 3.
[[nodiscard]] int lfcLineUp(LFCCONTEXT& c);
// The file position of a pair's first present line and its side (0 left, 1 right).
ULONGLONG lfcPairPosition(const LFCCONTEXT& c, int pair, int* side);
// The last pair with a line on `side` at or before `position` (0 when none).
int lfcPairAtPosition(const LFCCONTEXT& c, ULONGLONG position, int side);
void lfcFreeContext(LFCCONTEXT& c);

// The line-up screen's layout (slots above, lines per pane, hex units per row).
void lfcLayout(LFCCONTEXT& c);
