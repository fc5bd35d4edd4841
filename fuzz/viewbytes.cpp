// The viewer over any file bytes: the mode detection, the page layout forward and backward, the
// last page and the painting of every mode, character set and Unicode kind must stay inside the
// bytes (the buffer is exactly as long as the input) and give row starts in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "settings/options.h"
#include "ui/history.h"
#include "ui/screen.h"
#include "viewer/layout.h"
#include "viewer/paint.h"
#include "viewer/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static bool opened = false;
  if (!opened) {
    conHeadlessReset(80, 25);
    ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
    gnRows = 25;
    gnCols = 80;
    opened = true;
  }
  BYTE choice = data[0], shape = data[1];
  std::vector<BYTE> bytes(data + 2, data + size);
  BYTE* buffer = static_cast<BYTE*>(malloc(bytes.size() ? bytes.size() : 1));
  if (!bytes.empty()) memcpy(buffer, bytes.data(), bytes.size());
  gViewFile.start = gViewPage.top = buffer;
  gViewFile.end = buffer + bytes.size();
  gViewFile.size = gViewFile.limit = bytes.size() + 1;
  gConfig.bNoModeDetection = 0;
  gConfig.fEbcdic = 1;
  histSetToggle(&HISTTOGGLES::bViewReturnMode, 0);
  histSetToggle(&HISTTOGGLES::bViewCharSet, choice & 3);
  gViewPage.lines = 3 + (shape & 7);
  gViewPage.width = 13 + (shape >> 3);
  gViewPage.left = 0;
  gViewDisplay.lineMode = choice >> 7;
  gViewPage.curRow = 0;
  vwChooseMode(0, 0);
  // Then every mode with the character set and kind the input asks for.
  gViewDisplay.modes.mode = BYTE(1 + (choice >> 2) % 5);
  gViewDisplay.modes.tabWidth = BYTE(gViewDisplay.modes.mode == VM_JUNK ? 1 : 2 + (choice >> 5) % 7);
  gViewDisplay.charset = VIEWCHARSET(choice & 3);
  gViewDisplay.encoding.unicode = gViewDisplay.charset == VCS_UNICODE ? BYTE(1 + (shape >> 6) % 3) : VU_NONE;
  vwSetLineEndCodes();
  int firstColumn = gViewDisplay.modes.mode == VM_ALPHA ? 2 * (shape & 3) : 0;

  PAGEGEOMETRY g = vwGetPageGeometry(0);
  ULONGLONG last = vwFindLastPageTop(gViewDisplay.modes.mode, gViewFile.size, g.pageBytes, g.bytesPerLine, gViewPage.width);
  if (last > bytes.size()) abort();
  for (ULONGLONG top : {ULONGLONG(0), last}) {
    vwPaintPage(top, firstColumn);
    const BYTE* previous = nullptr;
    for (int r = 0; r <= gViewPage.lines; ++r) {
      const BYTE* row = gViewPage.lineStart[r];
      if (!row) continue;
      if (row < buffer || row > gViewFile.end || (previous && row <= previous)) abort();
      previous = row;
    }
  }
  // Back from the end to the top, one row at a time, always moving.
  if (gViewDisplay.modes.mode != VM_DUMP && gViewDisplay.modes.mode != VM_HEX) {
    const BYTE* at = gViewFile.end;
    for (int steps = 0; at > buffer && steps < 64; ++steps) {
      const BYTE* before = vwPrevRowStart(at, gViewPage.width);
      if (before < buffer) abort();
      if (before >= at) break;
      at = before;
    }
  }
  vwCountLineEnds(buffer, gViewFile.end, gViewDisplay.encoding.unicode >= VU_UTF16LE, nullptr, false);
  free(buffer);
  gViewFile.start = gViewFile.end = gViewPage.top = nullptr;
  return 0;
}
