// GATHER's text of any marked range of any bytes, in every display mode, character set, mask and
// gap, for a file and for the clipboard: the output must read nothing outside the data (the
// buffer is exactly as long as it), have the length each mode's lines give, and stop when its
// sink says so.
//
// The input: a byte of mode, character set and encoding; a byte of mask, gap, target and an
// existing file; two bytes for each marked end; a byte of line width; a byte after how many pieces
// the sink stops (0: never); then the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/history.h"
#include "ui/prompts.h"
#include "viewer/gather.h"
#include "viewer/state.h"

namespace {

constexpr size_t kHeader = 8;

void check(bool ok) {
  if (!ok) abort();
}

// The data the view holds: a heap block exactly as long as the bytes.
struct ViewData {
  BYTE* bytes;
  size_t size;
  ViewData(const uint8_t* data, size_t n) : bytes(static_cast<BYTE*>(malloc(n ? n : 1))), size(n) {
    if (n) memcpy(bytes, data, n);
    gViewFile.start = gViewPage.top = bytes;
    gViewFile.end = bytes + n;
    gViewFile.size = gViewFile.limit = n + 1;
  }
  ~ViewData() {
    free(bytes);
    gViewFile.start = gViewFile.end = gViewPage.top = nullptr;
  }
};

// The lines of a DUMP, HEX or JUNK output: each `width` characters and CR LF.
size_t wholeLines(const std::string& out, size_t width) {
  check(out.size() % (width + 2) == 0);
  for (size_t at = 0; at < out.size(); at += width + 2) check(out.compare(at + width, 2, "\r\n") == 0);
  return out.size() / (width + 2);
}

// An ALPHA or WRAP output of 8-bit data against the rules read off the data: the range runs from
// the earlier end to the later one (in ALPHA moved on to the first NUL, CR or LF, or to the last
// byte); the byte there decides the line end (CR then LF takes the LF in); a file gets the gap's
// line ends first (only when it existed) and CR LF after a range that does not end in CR LF.
void checkText(BYTE mode, const std::string& out, size_t start, size_t last, bool toFile, bool existed, int gap,
               const ViewData& d) {
  size_t end = last;
  if (mode == VM_ALPHA) {
    while (end < d.size && d.bytes[end] != 0 && d.bytes[end] != '\r' && d.bytes[end] != '\n') ++end;
    if (end == d.size) end = d.size - 1;
  }
  enum { kNone, kCrLf, kCr, kLf } lineEnd = kNone;
  if (d.bytes[end] == '\r' && end + 1 < d.size && d.bytes[end + 1] == '\n') {
    ++end;
    lineEnd = kCrLf;
  } else if (d.bytes[end] == '\r') {
    lineEnd = kCr;
  } else if (d.bytes[end] == '\n') {
    lineEnd = kLf;
  }
  const size_t count = end + 1 - start;
  size_t expected = count;
  size_t prefix = 0;
  if (toFile) {
    if (existed) prefix = size_t(gap) * (lineEnd == kCrLf || lineEnd == kNone ? 2 : 1);
    expected += prefix + (lineEnd == kCrLf ? 0 : 2);
  }
  check(out.size() == expected);
  check(memcmp(out.data() + prefix, d.bytes + start, count) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size <= kHeader) return 0;
  const BYTE kinds = data[0], flags = data[1];
  const size_t n = size - kHeader;
  ViewData view(data + kHeader, n);
  const size_t a = size_t(data[2] | (data[3] << 8)) % n, b = size_t(data[4] | (data[5] << 8)) % n;
  const BYTE mode = BYTE(1 + kinds % 5);
  gViewDisplay.charset = VIEWCHARSET((kinds >> 3) & 3);
  gViewDisplay.encoding.unicode = gViewDisplay.charset == VCS_UNICODE ? BYTE((kinds >> 5) & 3) : VU_NONE;
  vwSetLineEndCodes();
  gViewDisplay.mask = flags & 1;
  gHistToggles.bGatherGap = BYTE(((flags >> 1) & 3) % 3);  // the gap steps through 0, 1 and 2
  const bool toFile = flags & 8, existed = flags & 16;
  gViewPage.width = 1 + data[6] * 4;
  const int stopAfter = data[7];

  std::string out;
  int pieces = 0;
  const bool whole = vwGatherFormat(mode, view.bytes + a, view.bytes + b, toFile, existed, [&](const char* p, size_t count) {
    check(stopAfter == 0 || pieces < stopAfter);  // nothing more after the sink said stop
    out.append(p, count);
    return ++pieces != stopAfter;
  });
  check(whole == (stopAfter == 0 || pieces < stopAfter));

  const size_t start = std::min(a, b), last = std::max(a, b);
  const size_t prefix = toFile && existed && mode != VM_ALPHA && mode != VM_WRAP ? 4 : 0;
  if (whole && (mode == VM_HEX || mode == VM_DUMP)) {
    check(out.compare(0, prefix, "\r\n\r\n", prefix) == 0);
    const std::string lines = out.substr(prefix);
    const size_t width = mode == VM_HEX ? 80 : size_t(std::min(gViewPage.width, 1024));
    const size_t perLine = mode == VM_HEX ? 16 : std::max<size_t>(width > 12 ? width - 12 : 0, 1);
    check(wholeLines(lines, width) == (last - start) / perLine + 1);
    if (mode == VM_HEX) {
      char offset[16];
      snprintf(offset, sizeof offset, "%08zX", start);
      check(lines.compare(0, 8, offset) == 0);
    }
  } else if (whole && mode == VM_JUNK) {
    check(out.compare(0, prefix, "\r\n\r\n", prefix) == 0);
    const std::string lines = out.substr(prefix);
    check(wholeLines(lines, size_t(gViewPage.width)) >= 1);
    for (size_t at = 0; at < lines.size(); at += size_t(gViewPage.width) + 2)
      for (size_t j = 0; j < size_t(gViewPage.width); ++j) check(lines[at + j] >= 0x20 && lines[at + j] <= 0x7E);
  } else if (whole && gViewDisplay.encoding.unicode < VU_UTF16LE) {
    checkText(mode, out, start, last, toFile, existed, gHistToggles.bGatherGap, view);
  }

  // The clipboard's conversions of the same range.
  const std::u16string text = vwGatherClipboardText(mode, view.bytes + a, view.bytes + b);
  if (mode == VM_ALPHA || mode == VM_WRAP) check(text.size() <= n);
  return 0;
}
