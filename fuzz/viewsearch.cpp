// The viewer's search over random bytes: the first two bytes pick the kind, the case, the mode
// (plain, And/or, regular expression), the character set, the Unicode kind and the display
// mode; the UTF-16 text up to the first NUL is the search, and the bytes after it are the viewed
// data, held in a buffer of exactly their size. The scan from offset 0 must find what a naive
// position-by-position test under the same rules finds; a regular expression searched in small
// windows must find what one call over the whole text finds; both scans end. The hits the painter
// collects over the whole data start with the scan's and lie inside the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/neighbours.h"
#include "core/regex.h"
#include "fuzz_support.h"
#include "platform/wstr.h"
#include "search/terms.h"
#include "ui/history.h"
#include "viewer/commands.h"
#include "viewer/search.h"
#include "viewer/session.h"
#include "viewer/state.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  fuzzing::noKeyboard();
  if (!ProbePcre2()) __builtin_trap();  // the regular-expression mode would go untested
  return 0;
}

namespace {

// Every position tried with the viewer's own tests, one at a time (each its own pass, so nothing
// learnt at one position decides another).
long long naiveFirstHit(size_t n) {
  const bool lineModes = gViewDisplay.modes.mode == VM_ALPHA || gViewDisplay.modes.mode == VM_WRAP;
  const bool wide = gViewDisplay.charset == VCS_UNICODE &&
                    (gViewDisplay.encoding.unicode == VU_UTF16LE || gViewDisplay.encoding.unicode == VU_UTF16BE);
  const bool bigEndian = gViewDisplay.encoding.unicode == VU_UTF16BE;
  for (size_t pos = 0; pos < n; ++pos) {
    const BYTE* p = gViewFile.start + pos;
    // Line ends: units of UTF-16 text (at unit starts), bytes of 8-bit text.
    const unsigned u = !wide ? p[0] : pos % 2 || n - pos < 2 ? 1u : bigEndian ? unsigned(p[0] << 8 | p[1]) : unsigned(p[0] | p[1] << 8);
    if (lineModes && gSearchKind != SEARCH_HEX && (u == '\n' || u == '\f' || u == '\r' || u == 0)) continue;
    for (int i = 0; i < gViewSearch.nSlots; ++i) {
      const VIEWSLOT& s = gViewSearch.slots[i];
      if (!s.found || (wide && s.unit == 2 && pos % 2) || size_t(vwSlotMinLength(s)) > n - pos ||
          !vwFirstCharMatches(i, p))
        continue;
      vwSelectSlot(i);
      vwBeginPatternPass();
      ULONGLONG length = 0;
      if (vwMatchAtCursor(p, &length)) return (long long)pos;
    }
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const BYTE kind = data[0] & 3;
  const int caseSensitive = (data[0] >> 2) & 1;
  BYTE mode = (data[0] >> 3) & 3;
  if (mode == 3) mode = 0;
  static constexpr VIEWMODE modes[5] = {VM_ALPHA, VM_DUMP, VM_HEX, VM_WRAP, VM_JUNK};
  gViewDisplay.charset = VIEWCHARSET(data[1] & 3);
  gViewDisplay.encoding.unicode = gViewDisplay.charset == VCS_UNICODE ? BYTE(1 + (data[1] >> 2) % 3) : VU_NONE;
  gViewDisplay.modes.mode = modes[(data[1] >> 4) % 5];
  gViewDisplay.modes.tabWidth = 4;
  std::u16string all = fuzzing::wideText(data + 2, size - 2);
  std::u16string text = fuzzing::upToNul(all);
  if (text.empty() || text.size() >= SEARCH_TERM_CHARS) return 0;
  const size_t at = 2 + 2 * (text.size() + 1);
  if (at >= size) return 0;
  const size_t n = size - at;
  auto bytes = std::make_unique<BYTE[]>(n);
  memcpy(bytes.get(), data + at, n);
  gViewFile.start = bytes.get();
  gViewFile.end = gViewFile.start + n;
  gViewFile.size = gViewFile.limit = n + 1;
  gViewPage.top = gViewFile.start;
  gViewerSession.szPath[0] = 0;
  vwSetLineEndCodes();

  wcscpy(gszViewSearchText, text.c_str());
  gViewSearch.kindPrompt = kind;
  gfSearchCase = caseSensitive;
  gbSearchMode = mode;
  ViewerLoop v;
  vwSetupSearch(v);
  ULONGLONG hit = 0, length = 0;
  if (gViewSearch.regex) {
    gViewSearch.regexWindow = 1ull << 40;
    ULONGLONG wholeAt = 0, wholeLength = 0, windowAt = 0, windowLength = 0;
    int whole = vwRegexFindForward(0, n, &wholeAt, &wholeLength);
    gViewSearch.regexWindow = 1 + data[1] % 64;
    gViewSearch.regexMargin = data[0] >> 5;
    int windowed = vwRegexFindForward(0, n, &windowAt, &windowLength);
    gViewSearch.regexWindow = 1 << 20;
    gViewSearch.regexMargin = 64 << 10;
    if (whole != VR_LIMIT && windowed != VR_LIMIT &&
        (whole != windowed || (whole == 1 && (wholeAt != windowAt || wholeLength != windowLength))))
      __builtin_trap();
    if (whole == 1 && wholeAt + wholeLength > n) __builtin_trap();
    ULONGLONG back = 0, backLength = 0;
    int b = vwRegexFindBackward(n, &back, &backLength);
    if (b == 1 && back > n) __builtin_trap();
  } else {
    int rc = vwScanForHit(0, 0, &hit, &length);
    long long expected = naiveFirstHit(n);
    if ((rc == 1 ? (long long)hit : -1) != expected) __builtin_trap();
    if (rc == 1 && hit + length > n) __builtin_trap();
    // The painter's hits over the whole data: the first is the scan's, each inside the data.
    std::vector<VIEWREGEXHIT> hits;
    vwCollectPatternHits(gViewFile.start, gViewFile.end, &hits);
    if ((hits.empty() ? -1 : (long long)hits[0].start) != expected) __builtin_trap();
    for (size_t i = 0; i < hits.size(); ++i)
      if (!hits[i].length || hits[i].start + hits[i].length > n || (i && hits[i].start <= hits[i - 1].start))
        __builtin_trap();
  }
  vwSetRegexSearch(0, nullptr, 0, 0);
  gViewFile.start = gViewFile.end = gViewPage.top = nullptr;
  return 0;
}
