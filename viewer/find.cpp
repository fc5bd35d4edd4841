// The viewer's search command: the prompt, setting up a search, the scan over the data in either
// direction, placing the hit on the page, "End of Search" and carrying a search into the next file
// of a walk over tagged files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/regex.h"
#include "platform/codepage.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "search/content.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "viewer/commands.h"
#include "viewer/keybars.h"
#include "viewer/layout.h"
#include "viewer/paint.h"
#include "viewer/search.h"
#include "viewer/state.h"

WCHAR gszViewSearchText[260] = {};
int gfSearchHandedToViewer = 0;

void HandSearchToViewer() { gfSearchHandedToViewer = 1; }

namespace {

constexpr ULONGLONG kScanChunk = 1 << 20;
// Scans over more data than this run in the busy state, so that Esc stops them.
constexpr ULONGLONG kBusyScanBytes = 16ull << 20;

ULONGLONG findDataBytes() { return ULONGLONG(gViewFile.end - gViewFile.start); }
bool findTextModes() { return gViewDisplay.modes.mode == VM_ALPHA || gViewDisplay.modes.mode == VM_WRAP; }
bool haveSearch() { return gViewSearch.regex || gViewSearch.nSlots > 0; }

// ---- The scan ----

// The bytes a candidate position starts with: every slot's first byte in memory and its partner's.
struct Candidates {
  bool table[256] = {};
  BYTE bytes[2] = {};
  int distinct = 0;
  void add(BYTE b) {
    if (table[b]) return;
    table[b] = true;
    if (distinct < 2) bytes[distinct] = b;
    ++distinct;
  }
};

Candidates candidates() {
  Candidates c;
  for (int i = 0; i < gViewSearch.nSlots; ++i) {
    const VIEWSLOT& s = gViewSearch.slots[i];
    if (!s.found) continue;
    auto lead = [&](WCHAR u) { return s.unit == 2 ? BYTE(s.form == VF_UTF16BE ? u >> 8 : u & 0xFF) : BYTE(u); };
    c.add(lead(s.first));
    c.add(lead(s.firstOther));
  }
  return c;
}

// The next position in [from, to) whose byte is a candidate, or `to`.
ULONGLONG nextCandidate(const Candidates& c, ULONGLONG from, ULONGLONG to) {
  const BYTE* d = gViewFile.start;
  ULONGLONG pos = from;
#if defined(__SSE2__)
  if (c.distinct <= 2) {
    const __m128i a = _mm_set1_epi8(char(c.bytes[0]));
    const __m128i b = _mm_set1_epi8(char(c.distinct == 2 ? c.bytes[1] : c.bytes[0]));
    for (; pos + 16 <= to; pos += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + pos));
      unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b))));
      if (mask) return pos + ULONGLONG(__builtin_ctz(mask));
    }
  }
#endif
  for (; pos < to; ++pos)
    if (c.table[d[pos]]) return pos;
  return to;
}

bool stopAt(ULONGLONG offset, VIEWSEARCHPROGRESS progress) {
  if (gfAbort) return true;
  return progress && progress(offset);
}

int scanForward(ULONGLONG start, ULONGLONG* hit, ULONGLONG* length, VIEWSEARCHPROGRESS progress) {
  const Candidates c = candidates();
  const ULONGLONG n = findDataBytes();
  const ULONGLONG shortest = ULONGLONG(std::max(1, gViewSearch.slotMin));
  if (!c.distinct || n < shortest) return 0;
  const ULONGLONG last = n - shortest;  // the last position a pattern fits at
  for (ULONGLONG pos = start; pos <= last;) {
    const ULONGLONG chunkEnd = std::min(last + 1, pos + kScanChunk);
    while ((pos = nextCandidate(c, pos, chunkEnd)) < chunkEnd) {
      if (vwMatchSlotsAt(pos, length) >= 0) {
        *hit = pos;
        return 1;
      }
      ++pos;
    }
    if (pos <= last && stopAt(pos, progress)) {
      *hit = pos;
      return VR_ABORT;
    }
  }
  return 0;
}

int scanBackward(ULONGLONG start, ULONGLONG* hit, ULONGLONG* length, VIEWSEARCHPROGRESS progress) {
  const Candidates c = candidates();
  const ULONGLONG n = findDataBytes();
  const ULONGLONG shortest = ULONGLONG(std::max(1, gViewSearch.slotMin));
  if (!c.distinct || n < shortest) return 0;
  ULONGLONG pos = std::min(start, n - shortest);
  const BYTE* d = gViewFile.start;
  for (;;) {
    const ULONGLONG chunkStart = pos >= kScanChunk ? pos - kScanChunk + 1 : 0;
    for (;; --pos) {
      if (c.table[d[pos]] && vwMatchSlotsAt(pos, length) >= 0) {
        *hit = pos;
        return 1;
      }
      if (pos == chunkStart) break;
    }
    if (pos == 0) return 0;
    --pos;
    if (stopAt(pos, progress)) {
      *hit = pos;
      return VR_ABORT;
    }
  }
}

// ---- Placement ----

// The start of the line holding `offset` (text modes).
ULONGLONG lineStartOf(ULONGLONG offset) {
  const BYTE* p = gViewFile.start + offset;
  const bool wide = gViewDisplay.charset == VCS_UNICODE && (gViewDisplay.encoding.unicode == VU_UTF16LE || gViewDisplay.encoding.unicode == VU_UTF16BE);
  if (wide) {
    const bool be = gViewDisplay.encoding.unicode == VU_UTF16BE;
    p -= (p - gViewFile.start) % 2;
    while (p - gViewFile.start >= 2) {
      const BYTE* q = p - 2;
      unsigned u = be ? unsigned(q[0] << 8 | q[1]) : unsigned(q[0] | q[1] << 8);
      if (u == 10 || u == 12 || u == 13 || u == 0) break;
      p = q;
    }
  } else {
    while (p > gViewFile.start) {
      BYTE b = p[-1];
      if (b == '\n' || b == '\f' || b == '\r' || b == 0) break;
      --p;
    }
  }
  return ULONGLONG(p - gViewFile.start);
}

ULONGLONG bytesPerRow() { return ULONGLONG(std::max(1, vwGetPageGeometry(gViewPage.left != 0).bytesPerLine)); }

// The rows of the page laid out from `top` (gViewPage.lineStart filled, as the painter does; DUMP and
// HEX rows are fixed slices of bytes).
void layoutFrom(ULONGLONG top, int firstColumn) {
  gViewPage.top = gViewFile.start + top;
  if (gViewDisplay.modes.mode == VM_DUMP || gViewDisplay.modes.mode == VM_HEX) return;
  vwLayoutPage(gViewPage.width, gViewDisplay.modes.mode == VM_ALPHA ? firstColumn : 0);
  gViewPage.top = gViewFile.start + top;
}

// The start of the row holding `offset`: its line's start in ALPHA, the folded row in WRAP.
const BYTE* rowHolding(ULONGLONG offset) {
  const BYTE* row = gViewFile.start + lineStartOf(offset);
  if (gViewDisplay.modes.mode != VM_WRAP) return row;
  const BYTE* at = gViewFile.start + offset;
  for (const BYTE* next; (next = vwNextRowStart(row, gViewPage.width, 0)) <= at && next > row && next < gViewFile.end;) row = next;
  return row;
}

bool onPage(ULONGLONG hit, ULONGLONG top) {
  if (gViewDisplay.modes.mode == VM_DUMP || gViewDisplay.modes.mode == VM_HEX)
    return hit >= top && hit - top < vwGetPageGeometry(gViewPage.left != 0).pageBytes;
  const BYTE* after = gViewPage.lineStart[gViewPage.lines];
  return hit >= top && after && gViewFile.start + hit < after;
}

}  // namespace

int vwScanForHit(ULONGLONG start, int backward, ULONGLONG* hit, ULONGLONG* length, VIEWSEARCHPROGRESS progress) {
  *length = 0;
  if (gViewSearch.regex) {
    gViewPage.top = gViewFile.start + std::min(start, findDataBytes());
    int rc = vwRegexSearch(backward ? 0 : 1, length, progress);
    if (rc == 1) {
      *hit = ULONGLONG(gViewPage.top - gViewFile.start);
      // An empty match at the very end holds no byte to show: the search ends there.
      if (*length == 0 && *hit >= findDataBytes()) return 0;
      if (*length == 0) *length = 1;
    }
    return rc;
  }
  if (!gViewSearch.nSlots) return 0;
  vwBeginPatternPass();
  return backward ? scanBackward(start, hit, length, progress) : scanForward(start, hit, length, progress);
}

ULONGLONG vwLastPageTop() {
  PAGEGEOMETRY g = vwGetPageGeometry(gViewPage.left != 0);
  return vwFindLastPageTop(gViewDisplay.modes.mode, gViewFile.size, g.pageBytes, g.bytesPerLine, gViewPage.width);
}

void vwPlaceHit(ViewerLoop& v, ULONGLONG hit, ULONGLONG length, int backward) {
  const BYTE mode = gViewDisplay.modes.mode;
  gViewSearch.hit = gViewFile.start + hit;
  gViewSearch.hitLength = length;
  layoutFrom(v.top, v.firstColumn);
  if (mode == VM_WRAP && gViewSearch.byHit && onPage(hit, v.top)) return;
  int p = std::min<int>(gConfig.bSearchHitOffset, 100);
  if (backward) p = 100 - p;
  gViewSearch.hitPercent = p;
  const ULONGLONG lastTop = vwLastPageTop();
  ULONGLONG at = hit;
  if (mode == VM_ALPHA) {
    // The column of the hit within its line decides the horizontal offset.
    ULONGLONG line = lineStartOf(at);
    int column = vwDisplayColumn(gViewFile.start + line, gViewFile.start + at);
    int width = vwGetPageGeometry(gViewPage.left != 0).shownWidth;
    if (column < width) {
      v.firstColumn = 0;
    } else if (column < v.firstColumn || column > v.firstColumn + width) {
      int first = column - width / 2 - int(length / 2);
      if (first % 2) ++first;
      v.firstColumn = std::max(0, first);
    }
  }
  if (p > 0) {
    int r = std::min((p * gViewPage.lines + 50) / 100, gViewPage.lines - 1);
    if (mode == VM_ALPHA || mode == VM_WRAP) {
      const BYTE* top = rowHolding(at);
      for (int i = 0; i < r && top > gViewFile.start; ++i) top = vwPrevRowStart(top, gViewPage.width);
      v.top = std::min(ULONGLONG(top - gViewFile.start), lastTop);
    } else {
      ULONGLONG row = bytesPerRow();
      ULONGLONG top = at - at % row;
      for (int i = 0; i < r && top > 0; ++i) top = (top - 1) - (top - 1) % row;
      v.top = std::min(top, lastTop);
    }
  } else if (!onPage(hit, v.top)) {
    if (mode == VM_ALPHA || mode == VM_WRAP) {
      v.top = std::min(ULONGLONG(rowHolding(at) - gViewFile.start), lastTop);
    } else {
      ULONGLONG row = bytesPerRow();
      ULONGLONG top = at - at % row;
      if (backward) {
        ULONGLONG back = ULONGLONG(gViewPage.lines - 1) * row;
        top = top > back ? top - back : 0;
      }
      v.top = std::min(top, lastTop);
    }
  }
  if (gViewDisplay.ruler) vwDrawRuler(v.firstColumn);
}

int vwEndOfSearch() {
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  uiClearHotSpots(0);
  conPutText(gyCmd1, 0, "End of Search", gAttrFrames);
  if (gViewSearch.backward) conPutText(gyCmd1, 14, "in BACKWARD direction", gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_OK, 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  gViewRun.searching = 0;
  return 0;
}

void vwDrawPositionGauge(ULONGLONG top) {
  PAGEGEOMETRY g = vwGetPageGeometry(gViewPage.left != 0);
  char gauge[1100];
  vwBuildPositionGauge(gauge, gViewFile.size, g.pageBytes, top, std::min<int>(gViewPage.width, 1024));
  WCHAR wide[1100];
  int n = MultiByteToWideChar(437, 0, gauge, -1, wide, 1100);
  conPutTextWN(gyFrameBottom, WORD(gViewPage.left), wide, n > 0 ? n - 1 : 0, gAttrFrames);
}

// ---- The prompt ----

namespace {

const char* kindWord(BYTE kind) {
  static const char* const words[4] = {"text   ", "hex    ", "unicode", "txt+uni"};
  return words[kind & 3];
}

BYTE gbPromptKind = SEARCH_TEXTUNICODE;
void redrawModeAndKind() {
  conPutText(gyMsg, 32, histSearchModeLabel(), gAttrFrames);
  conPutText(gyCmd2, 57, kindWord(gbPromptKind), gAttrHotKey);
}

void drawPrompt(const char* title) {
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  uiClearHotSpots(0);
  conPutText(gyCmd1, 0, title, gAttrFrames);
  uiPutKeyLabel(gyCmd2, 17, 0, 2, KEY_F2, u"F2 Case sensitive (no )");
  uiPutKeyLabel(gyCmd2, 42, 0, 2, KEY_F4, u"F4 Search for (       )");
  uiPutKeyLabel(gyCmd2, 67, 0, 2, KEY_F8, u"F8 By (    )");
  conPutText(gyMsg, 0, "Enter search string", gAttrFrames);
  uiPutKeyLabel(gyMsg, 23, 0, 2, KEY_F7, u"F7 Mode (      )");
  uiShowHistoryHints();
}

// A message on the cleared message row until a key is read.
void messageUntilKey(const char* text) {
  conClearBox(gyMsg, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  conPutText(gyMsg, 0, text, gAttrFrames);
  uiBeep();
  kbdGetKey(0, 0);
}

}  // namespace

KEYCODE vwSearchPrompt(KEYCODE key) {
  char title[80];
  snprintf(title, sizeof title, "Search %s from %s:", gViewSearch.backward ? "backwards" : "forward",
           key == 'B' ? "end of file" : key == 'F' ? "beginning of file" : "current location");
  drawPrompt(title);
  gbPromptKind = gViewDisplay.modes.mode == VM_HEX ? SEARCH_HEX : SEARCH_TEXTUNICODE;
  int caseSensitive = 0;
  if (gbPromptKind == SEARCH_HEX) histLeaveRegexMode();
  WCHAR buffer[SEARCH_TERM_CHARS + 2];
  for (int i = 0; i < SEARCH_TERM_CHARS; ++i) buffer[i] = u' ';
  buffer[SEARCH_TERM_CHARS] = 0;
  const WORD column = WORD(strlen(title) + 1);
  bool first = true;
  KEYCODE end = KEY_ESC;
  for (;;) {
    conPutText(gyCmd2, 36, caseSensitive ? "yes" : "no ", gAttrHotKey);
    conPutText(gyCmd2, 74, gViewSearch.byHit ? "hit " : "page", gAttrHotKey);
    redrawModeAndKind();
    histSetSearchFor(gbPromptKind);
    KEYCODE k = EditInputLine(gyCmd1, column, buffer, 0x78, HIST_SEARCH, gbPromptKind == SEARCH_HEX ? 2 : 4, 0,
                              first ? 1 : 0, 0xCB, 0, redrawModeAndKind);
    first = false;
    // The editor hands the text back without its padding: the field keeps its capacity.
    for (size_t i = wcsnlen(buffer, SEARCH_TERM_CHARS); i < SEARCH_TERM_CHARS; ++i) buffer[i] = u' ';
    buffer[SEARCH_TERM_CHARS] = 0;
    gbPromptKind = BYTE(gbSearchFor & 3);
    if (k == KEY_F1) {
      uiShowViewerHelp(u" 3.8.4");
    } else if (k == KEY_F2) {
      caseSensitive = !caseSensitive;
    } else if (k == KEY_F4) {
      gbPromptKind = BYTE((gbPromptKind + 1) & 3);
      if (gbPromptKind == SEARCH_HEX) histLeaveRegexMode();
    } else if (k == KEY_F7) {
      histNextSearchMode(gbPromptKind == SEARCH_HEX ? 1 : 0);
    } else if (k == KEY_F8) {
      gViewSearch.byHit = !gViewSearch.byHit;
    } else if (k == KEY_ENTER) {
      std::u16string text(buffer);
      text.erase(text.find_last_not_of(u' ') + 1);
      if (!text.empty() && gbPromptKind == SEARCH_HEX &&
          !(gbSearchMode == 1 && CheckHexSearchTerms(text.c_str()))) {
        BYTE bytes[SEARCH_TERM_CHARS];
        if (!HexTextToBytes(text.c_str(), bytes)) {
          messageUntilKey("Invalid hex string!");
          drawPrompt(title);
          continue;
        }
      }
      if (!text.empty() && gbSearchMode == 2 && gbPromptKind != SEARCH_HEX) {
        char error[200];
        if (!CheckRegexPattern(text.c_str(), gbPromptKind, caseSensitive, error)) {
          char line[240];
          snprintf(line, sizeof line, "Regex: %s", error);
          messageUntilKey(line);
          drawPrompt(title);
          continue;
        }
      }
      size_t n = std::min<size_t>(text.size(), SEARCH_TERM_CHARS - 1);
      memcpy(gszViewSearchText, text.data(), n * sizeof(WCHAR));
      gszViewSearchText[n] = 0;
      SetSearchCase(caseSensitive);
      gViewSearch.kindPrompt = gbPromptKind;
      SetSearchKind(gbPromptKind);
      end = KEY_ENTER;
      break;
    } else if (k == KEY_ESC) {
      break;
    }
  }
  return end;
}

// ---- Setting up ----

void vwSetupSearch(ViewerLoop& v) {
  const WCHAR* text = gszViewSearchText;
  gViewSearch.hitLengthSet = 0;
  SetSearchKind(gViewSearch.kindPrompt);
  if (text[0]) gViewRun.searching = 1;
  gViewSearch.nTerms = 0;
  gViewSearch.nSlots = 0;
  gViewSearch.slot = -1;
  const bool regex = gbSearchMode == 2 && gSearchKind != SEARCH_HEX && text[0];
  vwSetRegexSearch(regex, text, gfSearchCase, gSearchKind);
  if (!text[0]) {
    ClearSearchTerm();
  } else if (regex) {
    PrepareSearch(text, 2);
    PrepareSearchTerm(text);
  } else if (gSearchKind == SEARCH_HEX) {
    if (gbSearchMode == 1 && PrepareSearch(text, 1) && gSearchKind == SEARCH_HEX) {
      gViewSearch.nTerms = SaveSearchTerms(&gViewSearch.terms, nullptr);
    } else {
      PrepareSearchTerm(text);
      gViewSearch.hitLengthSet = ULONGLONG(gSearchTerm.nHexBytes);
    }
  } else if (PrepareSearch(text, gbSearchMode == 1 ? 1 : 0)) {
    gViewSearch.nTerms = SaveSearchTerms(&gViewSearch.terms, nullptr);
  } else {
    PrepareSearchTerm(text);
    vwSelectPatternVariant();
  }
  if (gViewSearch.nTerms > SEARCH_MAX_TERMS) gViewSearch.nTerms = SEARCH_MAX_TERMS;
  vwBuildSearchPatterns(1);
  gViewSearch.patternLength = vwPatternLength();
  v.endMark = false;
}

void vwSearchPrevious(ViewerLoop& v) {
  {
    std::lock_guard<std::recursive_timed_mutex> lock(gcsHistory);
    HISTLIST* list = histListOfKind(HIST_SEARCH);
    if (list && list->n >= 2) {
      std::swap(list->items[0], list->items[1]);
      const WCHAR* entry = list->items[0] + 1;  // after the entry's mark
      WCHAR flags = histIsModeChar(entry[0]) ? WCHAR(entry[0] - HIST_MODE_BASE) : 0;
      histSetSearchMode((flags & 0x10) ? (gfRegexAvailable ? 2 : 0) : (flags & 0x01) ? 1 : 0);
      if (flags & 0x08) gViewSearch.kindPrompt = BYTE((flags >> 1) & 3);
      const WCHAR* text = histSkipItemPrefix(entry);
      size_t n = std::min<size_t>(wcslen(text), SEARCH_TERM_CHARS - 1);
      memcpy(gszViewSearchText, text, n * sizeof(WCHAR));
      gszViewSearchText[n] = 0;
    }
  }
  vwSetupSearch(v);
  gViewRun.searching = 0;
  vwDrawCtrlKeyBar();
}

void vwStartSearchState(ViewerLoop& v) {
  // Placement by hit or by page starts from QDR.INI's "search skip by hit" at the first view.
  static bool placementRead = false;
  if (!placementRead) {
    placementRead = true;
    gViewSearch.byHit = gConfig.bSearchSkipHit != 0;
  }
  gViewSearch.hitPercent = std::min<int>(gConfig.bSearchHitOffset, 100);
  gViewSearch.hit = nullptr;
  gViewSearch.firstHit = nullptr;
  gViewSearch.hitLength = 0;
  if (gfSearchHandedToViewer) {
    gfSearchHandedToViewer = 0;
    if (gSearchTerm.cchWide) {
      memcpy(gszViewSearchText, gSearchTerm.szUtf16Le, sizeof(WCHAR) * size_t(gSearchTerm.cchWide + 1));
      gViewSearch.nTerms = std::min(SaveSearchTerms(&gViewSearch.terms, nullptr), SEARCH_MAX_TERMS);
      WCHAR pattern[SEARCH_TERM_CHARS];
      BYTE kind = 0;
      if (gbSearchMode == 2 && gSearchKind != SEARCH_HEX && GetLastRegexSearch(pattern, &kind))
        vwSetRegexSearch(1, pattern, gfSearchCase, kind);
      else
        vwSetRegexSearch(0, nullptr, 0, 0);
      gViewSearch.kindPrompt = gSearchKind;
    }
  }
  vwBuildSearchPatterns(0);
  gViewSearch.patternLength = vwPatternLength();
  v.endMark = v.abortMark = false;
}

// ---- The command ----

namespace {

struct ScanState {
  ULONGLONG lastThumb;
  ViewerLoop* loop;
};
ScanState gScan;

// Between chunks of a scan: the page top follows the scan and the gauge shows how far it is.
bool followScan(ULONGLONG offset) {
  if (gfAbort) return true;
  ULONGLONG size = std::max<ULONGLONG>(1, gViewFile.size);
  ULONGLONG thumb = offset * ULONGLONG(std::max(1, gViewPage.width)) / size;
  if (thumb != gScan.lastThumb) {
    gScan.lastThumb = thumb;
    vwDrawPositionGauge(offset);
  }
  return false;
}

// The offset of the line after the page, or the data's end when no line follows.
ULONGLONG afterPage(const ViewerLoop& v, bool* none) {
  const BYTE* after = gViewPage.lineStart[gViewPage.lines];
  if (!findTextModes()) {
    PAGEGEOMETRY g = vwGetPageGeometry(gViewPage.left != 0);
    ULONGLONG end = v.top + g.pageBytes;
    *none = end >= findDataBytes();
    return std::min(end, findDataBytes());
  }
  *none = !after;
  return after ? ULONGLONG(after - gViewFile.start) : findDataBytes();
}

// One search command as its key asks for it.
struct SearchCall {
  KEYCODE key;      // F, S, B or '\\' (after the prompt), '+' or '-' (the next hit)
  bool nextHit;     // '+', '-' or ' '
  bool backward;
  bool afterEnd;    // the last search of this view ended with "End of Search"
};

// The page as the scan finds it: the data's size, where the page ends, the hit it shows.
struct PageAtSearch {
  ULONGLONG n;
  ULONGLONG after;     // the line after the page, or the data's end
  bool noLineAfter;
  const BYTE* shown;   // the page's current hit, null when none
  bool hitOnPage;
};

// What a scan found.
struct ScanOutcome {
  int rc;
  ULONGLONG hit, length;
  bool aborted;
};

// The key made a command: ' ' the next hit in the last direction, and a next hit with no search
// yet asks for one as S or '\\' do.
SearchCall searchCall(const ViewerLoop& v, KEYCODE key) {
  const bool nextHit = key == '+' || key == '-' || key == ' ';
  if (key == ' ') key = gViewSearch.backward ? '-' : '+';
  if (nextHit && !gszViewSearchText[0] && !gViewSearch.regex) key = key == '+' ? 'S' : '\\';
  const bool backward = key == 'B' || key == '\\' || key == '-';
  // A prompt clears the end mark, but the search after it still starts as the mark says: S after
  // "End of Search" starts over, and a walk's last file hands the search on.
  return {key, nextHit, backward, v.endMark};
}

// The prompt of a new search; false when it was left without Enter.
bool promptForSearch(ViewerLoop& v, const SearchCall& c) {
  if (c.nextHit && (c.key == '+' || c.key == '-')) return true;
  if (vwSearchPrompt(c.key) != KEY_ENTER) {
    vwDrawKeyBar();
    return false;
  }
  vwSetupSearch(v);
  gViewSearch.hit = nullptr;
  gViewSearch.firstHit = nullptr;
  return true;
}

// The view ends so that the walk over tagged files goes on with the search in the next file in
// its direction.
void handOnToNextFile(ViewerLoop& v, bool backward) {
  v.result = backward ? 6 : 2;
  v.exitKey = 'N';
  v.done = true;
}

// The page laid out at the top as the scan will see it.
PageAtSearch pageAtSearch(const ViewerLoop& v) {
  layoutFrom(v.top, v.firstColumn);
  PageAtSearch p{};
  p.n = findDataBytes();
  p.after = afterPage(v, &p.noLineAfter);
  // The page's current hit (the painter's): the next hit is looked for from it.
  p.shown = gViewSearch.firstHit;
  // An empty regex hit (an empty line) has no cell to colour: the placed hit on the page stands
  // for it, so that the next hit is looked for after it.
  if (!p.shown && gViewSearch.regex && gViewSearch.hit && gViewSearch.hit >= gViewFile.start + v.top && gViewSearch.hit < gViewFile.start + p.after)
    p.shown = gViewSearch.hit;
  p.hitOnPage = p.shown && p.shown >= gViewFile.start + v.top;
  return p;
}

// Where a forward '+' (or S) scan starts: after the shown hit (by hit) or the page, over again
// from the top after "End of Search" on the page it left (or at the end).
ULONGLONG forwardStart(ViewerLoop& v, const SearchCall& c, const PageAtSearch& p) {
  if (c.afterEnd) {
    if (v.top < gViewFile.limit && v.top != v.endTop) return gViewSearch.byHit ? v.top : p.after;
    v.top = 0;
    v.firstColumn = 0;
    return 0;
  }
  if (p.shown) return gViewSearch.byHit && p.hitOnPage ? ULONGLONG(p.shown - gViewFile.start) + 1 : p.after;
  return v.top;
}

// Where the scan starts for the command (F and B move the page to their end first).
ULONGLONG scanStart(ViewerLoop& v, const SearchCall& c, const PageAtSearch& p) {
  if (c.key == 'F') {
    v.top = 0;
    return 0;
  }
  if (c.key == 'B' || (c.key == '\\' && v.top == 0)) {
    v.top = vwLastPageTop();
    return p.n;
  }
  // With no line after the page the scan starts from the end, so that the last byte (which the
  // page shows) is tried as from any other page.
  if (c.key == '\\') return p.noLineAfter ? p.n : p.after;
  if (!c.backward) return forwardStart(v, c, p);
  if (!p.shown) return c.afterEnd || p.noLineAfter ? p.n : p.after;
  if (c.afterEnd) return p.n;
  if (!gViewSearch.byHit) return v.top;
  return p.hitOnPage ? ULONGLONG(p.shown - gViewFile.start) : v.top;
}

// A backward scan's start: the last position a hit can start at is the one the shortest term (or
// the pieces of a '*' term) still fits before the end.
ULONGLONG backwardStart(ULONGLONG start, ULONGLONG n) {
  const ULONGLONG pattern = ULONGLONG(std::max(1, gViewSearch.slotMin));
  if (gViewSearch.regex) return start ? start - 1 : 0;
  if (n - std::min(start, n) < pattern) return n >= pattern ? n - pattern : 0;
  return start ? start - 1 : 0;
}

// The scan from `start`, busy on a slow or large file, the page following it.
ScanOutcome runScan(ViewerLoop& v, ULONGLONG start, bool backward, ULONGLONG n) {
  // A backward scan from the very start has nothing before it.
  const bool nothingBefore = backward && start == 0;
  if (backward) start = backwardStart(start, n);
  v.endMark = false;
  const bool busy = gViewFile.slow || n > kBusyScanBytes;
  if (busy) SetBusy(1);
  gScan = {~0ull, &v};
  ScanOutcome r{0, 0, 0, false};
  r.rc = nothingBefore ? 0 : vwScanForHit(start, backward, &r.hit, &r.length, followScan);
  r.aborted = r.rc == VR_ABORT || gfAbort;
  if (busy) SetBusy(0);
  v.abortMark = r.aborted;
  return r;
}

// "End of Search" stands in the key bar's place until the next key.
void showEndOfSearch(ViewerLoop& v) {
  vwEndOfSearch();
  v.endMark = true;
  v.endTop = v.top;
  v.barShown = false;
}

// The scan's outcome shown: the hit placed; a regex that hit its limit; the walk handed on; the
// page where a stopped scan was; or the end of the search on the page the search left.
struct PagePlace {
  ULONGLONG top;
  int firstColumn;
};
void showOutcome(ViewerLoop& v, const ScanOutcome& r, bool backward, ULONGLONG n, PagePlace before) {
  if (r.rc == 1) {
    vwPlaceHit(v, r.hit, r.length, backward);
    gViewRun.searching = 0;
    vwDrawKeyBar();
    return;
  }
  if (r.rc == VR_LIMIT) {
    char line[240];
    snprintf(line, sizeof line, "Regex: %s", gViewSearch.regexError);
    showEndOfSearch(v);
    conPutText(gyMsg, 0, line, gAttrFrames);
    return;
  }
  if (gViewRun.allTagged && !v.lastMarker && !r.aborted) return handOnToNextFile(v, backward);
  gViewSearch.hit = nullptr;
  if (r.aborted) {
    // The page stays where the scan was stopped.
    if (r.hit < n) v.top = findTextModes() ? lineStartOf(r.hit) : r.hit - r.hit % bytesPerRow();
    v.top = std::min(v.top, vwLastPageTop());
    gViewRun.searching = 0;
    vwDrawKeyBar();
    return;
  }
  v.top = before.top;
  v.firstColumn = before.firstColumn;
  uiBeep();
  showEndOfSearch(v);
}

}  // namespace

void vwSearchCommand(ViewerLoop& v, KEYCODE key) {
  const SearchCall c = searchCall(v, key);
  gViewSearch.backward = c.backward;
  if (!promptForSearch(v, c)) return;
  if (!haveSearch()) {
    gViewRun.searching = 0;
    vwDrawKeyBar();
    return;
  }
  // A walk whose last file ended with "End of Search" goes on from the other end.
  if (c.afterEnd && v.lastMarker && gViewRun.allTagged) {
    v.lastMarker = false;
    return handOnToNextFile(v, c.backward);
  }
  gViewRun.searching = 1;
  vwDrawKeyBar();
  const PageAtSearch page = pageAtSearch(v);
  const PagePlace before{v.top, v.firstColumn};
  const ScanOutcome r = runScan(v, scanStart(v, c, page), c.backward, page.n);
  showOutcome(v, r, c.backward, page.n, before);
}
