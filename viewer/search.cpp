#include "viewer/search.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cwctype>
#include <vector>

#include "core/regex.h"
#include "platform/codepage.h"
#include "search/content.h"
#include "platform/wstr.h"
#include "ui/history.h"
#include "viewer/state.h"

VIEWSEARCH gViewSearch;

namespace {

bool utf16Shown() {
  return gViewDisplay.charset == VCS_UNICODE && (gViewDisplay.encoding.unicode == VU_UTF16LE || gViewDisplay.encoding.unicode == VU_UTF16BE);
}

// The form of a term of `kind` for the shown text.
BYTE formFor(BYTE kind) {
  if (kind == SEARCH_HEX) return VF_HEX;
  if (kind == SEARCH_UNICODE) return gViewDisplay.encoding.unicode == VU_UTF16BE && gViewDisplay.charset == VCS_UNICODE ? VF_UTF16BE : VF_UTF16LE;
  if (gViewDisplay.charset == VCS_EBCDIC) return VF_EBCDIC;
  if (gViewDisplay.charset == VCS_OEM) return VF_OEM;
  return VF_ANSI;  // ANSI text and UTF-8 share the UTF-8 form
}

// The slot's bytes, length, first units and pieces from gSearchTerm for its form.
void fillForm(VIEWSLOT* s) {
  SEARCHTERM& t = s->term;
  s->unit = 1;
  s->nPieces = 0;
  const int piecesInOem = t.nPieces;
  switch (s->form) {
    case VF_HEX:
      s->bytes = t.abOemSwapped;
      s->length = t.nHexBytes;
      s->first = s->firstOther = t.abOemSwapped[0];
      return;
    case VF_UTF16LE:
    case VF_UTF16BE:
      s->bytes = reinterpret_cast<const BYTE*>(s->form == VF_UTF16LE ? t.szUtf16Le : t.szUtf16Be);
      s->length = 2 * t.cchWide;
      s->unit = 2;
      s->first = t.szUtf16Le[0];
      s->firstOther = gfSearchCase ? s->first : t.wOther;
      break;
    case VF_EBCDIC:
      s->bytes = t.abEbcdic;
      s->length = t.cbOem;
      s->first = t.abEbcdic[0];
      s->firstOther = gfSearchCase ? s->first : t.bEbcdicOther;
      break;
    case VF_OEM:
      s->bytes = t.abOem;
      s->length = t.cbOem;
      s->first = t.abOem[0];
      s->firstOther = gfSearchCase ? s->first : t.bOemOther;
      break;
    default:
      s->bytes = t.abAnsi;
      s->length = t.cbAnsi;
      s->first = t.abAnsi[0];
      s->firstOther = gfSearchCase ? s->first : t.bAnsiOther;
      if (piecesInOem) {
        // The pieces of the UTF-8 form are counted in its own bytes.
        SEARCHTERM saved = gSearchTerm;
        SetSearchTerm(t);
        ComputeWildcardPieces(t.abAnsi, t.cbAnsi);
        s->nPieces = gSearchTerm.nPieces;
        std::copy(gSearchTerm.aPieces, gSearchTerm.aPieces + SEARCH_MAX_PIECES, s->aPieces);
        SetSearchTerm(saved);
        return;
      }
      break;
  }
  s->nPieces = piecesInOem;
  for (int i = 0; i < piecesInOem; ++i)
    s->aPieces[i] = {WORD(t.aPieces[i].wOffset * s->unit), WORD(t.aPieces[i].wLength * s->unit)};
}

// EBCDIC bytes back to OEM (the inverse of the EBCDIC table).
const BYTE* ebcdicToOem() {
  static BYTE table[256];
  static bool built = false;
  if (!built) {
    for (int e = 255; e >= 0; --e) table[gabEbcdic[e]] = BYTE(e);
    built = true;
  }
  return table;
}

const BYTE* asciiFold() {
  static BYTE table[256];
  static bool built = false;
  if (!built) {
    for (int b = 0; b < 256; ++b) table[b] = BYTE(b >= 'a' && b <= 'z' ? b - 32 : b);
    built = true;
  }
  return table;
}

WCHAR unitAt(const BYTE* p, BYTE form) { return form == VF_UTF16BE ? WCHAR(p[0] << 8 | p[1]) : WCHAR(p[0] | p[1] << 8); }

// 0 when the UTF-8 text of `length` bytes at p is the text at q but for case: each character
// against its upper case (a character whose cases differ in length does not match).
int compareUtf8Folded(const BYTE* p, const BYTE* q, int length) {
  WCHAR a[SEARCH_TERM_CHARS], b[SEARCH_TERM_CHARS];
  const int na = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(p), length, a, SEARCH_TERM_CHARS);
  const int nb = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(q), length, b, SEARCH_TERM_CHARS);
  if (na != nb || na <= 0) return memcmp(p, q, size_t(length));
  for (int k = 0; k < na; ++k)
    if (a[k] != b[k] && towupper(a[k]) != towupper(b[k])) return 1;
  return 0;
}

// 0 when `length` bytes at p equal the slot's bytes from `offset` under its case rule.
int compareAt(const VIEWSLOT& s, const BYTE* p, int offset, int length) {
  const BYTE* q = s.bytes + offset;
  if (s.form == VF_HEX || gfSearchCase) return memcmp(p, q, size_t(length));
  switch (s.form) {
    case VF_UTF16LE:
    case VF_UTF16BE:
      for (int k = 0; k + 1 < length; k += 2) {
        WCHAR a = unitAt(p + k, s.form), b = unitAt(q + k, s.form);
        if (a != b && towupper(a) != towupper(b)) return 1;
      }
      return 0;
    case VF_EBCDIC: {
      const BYTE* back = ebcdicToOem();
      const BYTE* fold = OemFoldTable();
      for (int k = 0; k < length; ++k)
        if (fold[back[p[k]]] != fold[back[q[k]]]) return 1;
      return 0;
    }
    default: {
      if (s.form == VF_ANSI && !std::all_of(q, q + length, [](BYTE b) { return b < 0x80; }))
        return compareUtf8Folded(p, q, length);
      const BYTE* fold = s.form == VF_OEM ? OemFoldTable() : asciiFold();
      for (int k = 0; k < length; ++k)
        if (fold[p[k]] != fold[q[k]]) return 1;
      return 0;
    }
  }
}

bool lineEndAt(const BYTE* p, int unit, BYTE form) {
  unsigned c = unit == 2 ? unitAt(p, form) : p[0];
  return c == 0 || c == '\r' || c == '\n';
}

// Per slot, what the last start that failed on a line tells about the other starts on it. Its
// pieces were looked for greedily: piece i from from[i], up to piece `failed`, which was not found
// before `end` (the line's end or the data's). Any start on that line whose piece i is looked for
// from from[i] or later fails too, and so does one whose piece i does not occur between its own
// start of the search and from[i] (it would then find the same occurrence and go on as the failed
// start did). So a scan over one long line, forward or backward, does not look through the rest
// of the line again from every position.
struct PieceMiss {
  const BYTE* data;
  unsigned pass;        // the pass over the data that learnt it
  const BYTE* lineLow;  // no line end lies in [lineLow, end)
  const BYTE* end;
  int failed;
  const BYTE* from[SEARCH_MAX_PIECES];
};
PieceMiss gaPieceMiss[kViewMaxSlots];
unsigned gnPatternPass = 0;  // raised at each pass over the data (the bytes may have changed in place)

// True when no line end lies between `at` and the miss's line (its lower bound moves down to `at`)
// and `at` steps through the line's units as the failed start did: a UTF-16 form looked for at odd
// offsets too (an 8-bit view) reads other units, and other line ends, from an odd start.
bool onMissLine(PieceMiss& miss, const VIEWSLOT& s, const BYTE* at) {
  if (at >= miss.end || (miss.lineLow - at) % s.unit) return false;
  while (miss.lineLow > at) {
    const BYTE* p = miss.lineLow - s.unit;
    if (p < at || lineEndAt(p, s.unit, s.form)) return false;
    miss.lineLow = p;
  }
  return true;
}

// The '*' pattern at `at`: the first piece there, every further piece in order on the same line.
bool matchPieces(const VIEWSLOT& s, const BYTE* at, ULONGLONG* length) {
  const BYTE* end = gViewFile.end;
  if (ULONGLONG(end - at) < s.aPieces[0].wLength || compareAt(s, at, 0, s.aPieces[0].wLength)) return false;
  PieceMiss* miss = &s >= gViewSearch.slots && &s < gViewSearch.slots + kViewMaxSlots ? &gaPieceMiss[&s - gViewSearch.slots] : nullptr;
  const bool known = miss && miss->data == gViewFile.start && miss->pass == gnPatternPass && onMissLine(*miss, s, at);
  const BYTE* from[SEARCH_MAX_PIECES] = {};
  const BYTE* pos = at + s.aPieces[0].wLength;
  for (int i = 1; i < s.nPieces; ++i) {
    const SEARCHPIECE& piece = s.aPieces[i];
    const BYTE* bound = known && i <= miss->failed ? miss->from[i] : nullptr;
    from[i] = pos;
    for (;;) {
      if (bound && pos >= bound) {
        // From here on the search goes as the known failed one: this start fails as well, and its
        // earlier searches bound the next start's.
        for (int k = 1; k < i; ++k) miss->from[k] = from[k];
        if (from[i] < miss->from[i]) miss->from[i] = from[i];
        return false;
      }
      bool missed = ULONGLONG(end - pos) < piece.wLength;
      if (!missed && compareAt(s, pos, piece.wOffset, piece.wLength) == 0) break;
      missed = missed || ULONGLONG(end - pos) < ULONGLONG(s.unit) || lineEndAt(pos, s.unit, s.form);
      if (missed) {
        if (miss) {
          *miss = {gViewFile.start, gnPatternPass, at, pos, i, {}};
          std::copy(from, from + i + 1, miss->from);
        }
        return false;
      }
      pos += s.unit;
    }
    pos += piece.wLength;
  }
  *length = ULONGLONG(pos - at);
  return true;
}

}  // namespace

int vwPatternLength() {
  if (gViewSearch.slot >= 0 && gViewSearch.slot < gViewSearch.nSlots) return gViewSearch.slots[gViewSearch.slot].length;
  const SEARCHTERM& t = gSearchTerm;
  switch (formFor(gSearchKind)) {
    case VF_HEX: return t.nHexBytes;
    case VF_UTF16LE:
    case VF_UTF16BE: return 2 * t.cchWide;
    case VF_ANSI: return t.cbAnsi;
    default: return t.cbOem;
  }
}

void vwSelectPatternVariant() {
  // The selected form is the slot's; without slots the term's forms are recomputed for the
  // shown text when the slots are built (vwBuildSearchPatterns).
  if (gSearchTerm.nPieces && formFor(gSearchKind) == VF_ANSI) ComputeWildcardPieces(gSearchTerm.abAnsi, gSearchTerm.cbAnsi);
}

void vwBuildSearchPatterns(int fromPrompt) {
  const int savedBackward = gViewSearch.backward;
  const BYTE shownUnit = utf16Shown() ? SEARCH_UNICODE : SEARCH_TEXT;
  gViewSearch.nSlots = 0;
  gViewSearch.slot = -1;
  gViewSearch.slotMin = 0;
  vwBeginPatternPass();
  // The terms: the And/or terms of the last search, else the one prepared term.
  SEARCHEXPR one{};
  const SEARCHEXPR* terms = &gViewSearch.terms;
  int count = gViewSearch.nTerms;
  if (count == 0) {
    if (!gSearchTerm.cchWide) return;
    one.nTerms = 1;
    memcpy(one.aszTerms[0], gSearchTerm.szUtf16Le, sizeof one.aszTerms[0]);
    terms = &one;
    count = 1;
  }
  int found[SEARCH_MAX_TERMS];
  for (int i = 0; i < SEARCH_MAX_TERMS; ++i) found[i] = 1;
  if (count > 1) EvaluateSearchExpression(0, gfSearchCase, found);
  BYTE kinds[2];
  int nKinds = 0;
  const BYTE k = gSearchKind;
  if (k == SEARCH_HEX) {
    kinds[nKinds++] = SEARCH_HEX;
  } else {
    kinds[nKinds++] = fromPrompt && k != SEARCH_TEXTUNICODE ? k : shownUnit;
    if (k == SEARCH_TEXTUNICODE && shownUnit == SEARCH_TEXT &&
        (gViewDisplay.modes.mode == VM_DUMP || gViewDisplay.modes.mode == VM_HEX))
      kinds[nKinds++] = SEARCH_UNICODE;
  }
  const SEARCHTERM savedTerm = gSearchTerm;
  for (int pass = 0; pass < nKinds; ++pass) {
    for (int j = 0; j < count && gViewSearch.nSlots < kViewMaxSlots; ++j) {
      const BYTE savedKind = gSearchKind;
      SetSearchKind(kinds[pass]);
      PrepareSearchTerm(terms->aszTerms[j]);
      SetSearchKind(savedKind);
      VIEWSLOT* s = &gViewSearch.slots[gViewSearch.nSlots];
      *s = VIEWSLOT{};
      s->term = gSearchTerm;
      s->kind = kinds[pass];
      s->form = formFor(kinds[pass]);
      s->found = found[j];
      fillForm(s);
      if (s->length <= 0) continue;
      if (!gViewSearch.slotMin || vwSlotMinLength(*s) < gViewSearch.slotMin) gViewSearch.slotMin = vwSlotMinLength(*s);
      ++gViewSearch.nSlots;
    }
  }
  SetSearchTerm(savedTerm);
  gViewSearch.backward = savedBackward;
  if (gViewSearch.nSlots) vwSelectSlot(0);
}

int vwSlotMinLength(const VIEWSLOT& s) {
  if (!s.nPieces || s.form == VF_HEX) return s.length;
  // A '*' stands for any run on the line, none included: only the pieces need room.
  int pieces = 0;
  for (int i = 0; i < s.nPieces; ++i) pieces += s.aPieces[i].wLength;
  return std::max(pieces, 1);
}

void vwSelectSlot(int index) {
  if (!gViewSearch.nSlots || index == gViewSearch.slot || index < 0 || index >= gViewSearch.nSlots) return;
  const int savedBackward = gViewSearch.backward;
  SetSearchTerm(gViewSearch.slots[index].term);
  gViewSearch.backward = savedBackward;
  gViewSearch.patternLength = gViewSearch.slots[index].length;
  gViewSearch.slot = index;
}

int vwFirstCharMatches(int slot, const BYTE* at) {
  const VIEWSLOT& s = gViewSearch.slots[slot];
  if (ULONGLONG(gViewFile.end - at) < ULONGLONG(s.unit)) return 0;
  WCHAR u = s.unit == 2 ? unitAt(at, s.form) : at[0];
  return u == s.first || u == s.firstOther;
}

void vwGetSlotState(int slot, int keep, ULONGLONG* position, ULONGLONG* a, ULONGLONG* b, ULONGLONG* c) {
  vwSelectSlot(slot);
  VIEWSLOT& s = gViewSearch.slots[slot];
  if (!keep) std::fill(s.state, s.state + 4, 0);
  *position = s.state[0];
  *a = s.state[1];
  *b = s.state[2];
  *c = s.state[3];
}

void vwSetSlotState(int slot, ULONGLONG position, ULONGLONG a, ULONGLONG b, ULONGLONG c) {
  VIEWSLOT& s = gViewSearch.slots[slot];
  s.state[0] = position;
  s.state[1] = a;
  s.state[2] = b;
  s.state[3] = c;
}

int vwMatchSlotsAt(ULONGLONG at, ULONGLONG* length) {
  const BYTE* p = gViewFile.start + at;
  const ULONGLONG left = ULONGLONG(gViewFile.end - p);
  // UTF-16 text is made of the units from its first byte on: a UTF-16 pattern starts at one.
  const bool wide = utf16Shown();
  const bool unitStart = !wide || at % 2 == 0;
  if ((gViewDisplay.modes.mode == VM_ALPHA || gViewDisplay.modes.mode == VM_WRAP) && gSearchKind != SEARCH_HEX) {
    // Line ends are stepped over without a test: units of UTF-16 text (a unit such as U+010D
    // holds the byte of a CR without being one), bytes of 8-bit text.
    if (wide) {
      if (unitStart && left >= 2) {
        const WCHAR u = unitAt(p, gViewDisplay.encoding.unicode == VU_UTF16BE ? VF_UTF16BE : VF_UTF16LE);
        if (u == 0 || u == '\n' || u == '\f' || u == '\r') return -1;
      }
    } else {
      const BYTE b = *p;
      if (b == '\n' || b == '\f' || b == '\r' || b == 0) return -1;
    }
  }
  for (int i = 0; i < gViewSearch.nSlots; ++i) {
    const VIEWSLOT& s = gViewSearch.slots[i];
    if (!s.found || (s.unit == 2 && !unitStart) || ULONGLONG(vwSlotMinLength(s)) > left || !vwFirstCharMatches(i, p))
      continue;
    vwSelectSlot(i);
    if (vwMatchAtCursor(p, length)) return i;
  }
  return -1;
}

void vwBeginPatternPass() { ++gnPatternPass; }

int vwCollectPatternHits(const BYTE* pageTop, const BYTE* pageEnd, std::vector<VIEWREGEXHIT>* hits) {
  hits->clear();
  vwBeginPatternPass();
  if (gViewSearch.regex || !gViewSearch.nSlots || !pageTop) return 0;
  if (!pageEnd || pageEnd > gViewFile.end) pageEnd = gViewFile.end;
  // A hit that starts a little above the page and runs onto it is coloured too.
  const ULONGLONG top = ULONGLONG(pageTop - gViewFile.start);
  const ULONGLONG end = ULONGLONG(pageEnd - gViewFile.start);
  const int unit = utf16Shown() ? 2 : 1;
  ULONGLONG from = top > kViewHitLookBack ? top - kViewHitLookBack : 0;
  from -= from % ULONGLONG(unit);
  for (ULONGLONG at = from; at < end; ++at) {
    ULONGLONG length = 0;
    if (vwMatchSlotsAt(at, &length) < 0 || !length || at + length <= top) continue;
    hits->push_back({at, length});
  }
  return int(hits->size());
}

int vwCompareJunk(const BYTE* text, size_t available, const BYTE* pattern, int n, int caseSensitive, size_t* used) {
  auto printable = [](BYTE b) { return b >= 32 && b <= 126; };
  auto fold = [caseSensitive](BYTE b) { return caseSensitive ? b : asciiFold()[b]; };
  size_t i = 0;
  *used = 0;
  for (int k = 0; k < n; ++k) {
    if (!printable(pattern[k])) return 1;
    while (i < available && !printable(text[i])) ++i;
    if (i >= available) return n - k;
    if (fold(text[i]) != fold(pattern[k])) return int(fold(text[i])) - int(fold(pattern[k]));
    ++i;
  }
  *used = i;
  return 0;
}

int vwMatchAtCursor(const BYTE* at, ULONGLONG* length) {
  if (gViewSearch.slot < 0) return 0;
  const VIEWSLOT& s = gViewSearch.slots[gViewSearch.slot];
  const ULONGLONG available = ULONGLONG(gViewFile.end - at);
  // A '*' term's pieces stay on one line in every mode, JUNK too.
  if (s.nPieces && s.form != VF_HEX) return matchPieces(s, at, length) ? 1 : 0;
  if (gViewDisplay.modes.mode == VM_JUNK) {
    size_t used = 0;
    if (vwCompareJunk(at, size_t(available), s.bytes, s.length, gfSearchCase || s.form == VF_HEX, &used)) return 0;
    *length = used;
    return 1;
  }
  if (available < ULONGLONG(s.length)) return 0;
  if (compareAt(s, at, 0, s.length)) return 0;
  *length = ULONGLONG(s.length);
  return 1;
}

// ---- Regular expressions ----

namespace {

WCHAR gszRegex[SEARCH_TERM_CHARS];
int gfRegexCase = 0;
struct ViewMatcher {
  REGEXMATCHER* matcher;
  BYTE kind;
};
ViewMatcher gaMatchers[2];
int gnMatchers = 0;
int gnMatcherKey = -1;
// The page the regex hits were collected for.
const BYTE* gpHitsTop = nullptr;
const BYTE* gpHitsEnd = nullptr;

ULONGLONG searchDataBytes() { return ULONGLONG(gViewFile.end - gViewFile.start); }

BYTE eightBitKind() {
  if (gViewDisplay.charset == VCS_UNICODE && gViewDisplay.encoding.unicode == VU_UTF8) return RX_UTF8;
  return gViewDisplay.charset == VCS_OEM ? RX_OEM : RX_ANSI;
}

// The library's own text for the limit it stopped at.
void noteLimit() {
  char text[120] = "";
  if (gPcre8.get_error_message) gPcre8.get_error_message(gnRegexLastError, text, sizeof text);
  snprintf(gViewSearch.regexError, sizeof gViewSearch.regexError, "%s", text);
}

// The code unit at `i` of the viewed data as the matcher reads it.
unsigned unitOf(const REGEXMATCHER* m, size_t i) {
  return m->bKind == RX_UTF16 ? unsigned(gViewFile.start[2 * i] | gViewFile.start[2 * i + 1] << 8) : unsigned(gViewFile.start[i]);
}

// The end of a window's subject: `margin` units past the window, never right after a line end (a
// '^' there would see the end of the text instead of the next line) and never inside a character
// (the library would take a match that runs on into it for no match at all).
size_t subjectEnd(REGEXMATCHER* m, size_t windowEnd, size_t margin, size_t units) {
  size_t end = std::min(units, windowEnd + margin);
  while (end < units && end > 0 &&
         (unitOf(m, end - 1) == '\n' || unitOf(m, end - 1) == '\r' || RegexIncompleteTail(m, gViewFile.start, end)))
    ++end;
  return end;
}

// One matcher: the earliest match starting in [from, bound] (units), as one call over the whole
// text finds it. Each call sees the text from its start (anchors and look-behinds as one call
// sees them) up to a window of gViewSearch.regexWindow bytes and a margin after it; a match that runs
// into the subject's end is partial and makes the next window start at it; a window's hit is
// confirmed by one call over the rest of the text, which stops at the same first match.
int findOneForward(REGEXMATCHER* m, size_t from, size_t bound, size_t* s, size_t* e, VIEWSEARCHPROGRESS progress) {
  const size_t width = m->bKind == RX_UTF16 ? 2 : 1;
  const size_t units = size_t(searchDataBytes() / width);
  const size_t step = std::max<size_t>(1, size_t(gViewSearch.regexWindow / width));
  const size_t margin = size_t(gViewSearch.regexMargin / width);
  const void* subject = gViewFile.start;
  size_t base = from, windowEnd = std::min(units, from + step);
  while (base <= bound && base <= units) {
    const size_t end = subjectEnd(m, windowEnd, margin, units);
    size_t ms = 0, me = 0;
    int rc = MatchRegex(m, subject, end, base, &ms, &me);
    if (rc == 1 && end < units) rc = MatchRegex(m, subject, units, base, &ms, &me);
    if (rc == RX_LIMIT) {
      noteLimit();
      return VR_LIMIT;
    }
    if (rc == 1) {
      if (ms > bound) return 0;
      *s = ms;
      *e = me;
      return 1;
    }
    if (end >= units) return 0;
    // Starts before the window's end are settled; a partial match's start is not.
    base = rc == -1 ? std::max(base, std::min(ms, windowEnd)) : windowEnd;
    // A call that starts between the CR and the LF of a line end sees a line start there, which
    // a call over the whole text never does: the next call starts at the CR (a start settled
    // already, tried again).
    if (base > 0 && unitOf(m, base - 1) == '\r' && base < units && unitOf(m, base) == '\n') --base;
    windowEnd = std::min(units, windowEnd + step);
    if (progress && progress(ULONGLONG(base) * width)) return VR_ABORT;
  }
  return 0;
}

// One matcher: the last match starting at or before `at` (units), windows of 64 KiB back, each
// subject ending 64 KiB past its bound and after any character it would cut.
int findOneBackward(REGEXMATCHER* m, size_t at, size_t* s, size_t* e, VIEWSEARCHPROGRESS progress) {
  const size_t width = m->bKind == RX_UTF16 ? 2 : 1;
  const size_t units = size_t(searchDataBytes() / width);
  const size_t back = 65536 / width;
  const void* subject = gViewFile.start;
  size_t bound = std::min(at, units);
  for (;;) {
    size_t windowStart = bound > back ? (bound - back) & ~size_t(1) : 0;
    size_t limit = std::min(units, bound + back + 1);
    while (limit < units && RegexIncompleteTail(m, gViewFile.start, limit)) ++limit;  // not inside a character
    bool found = false;
    size_t pos = windowStart;
    while (pos <= bound && pos <= units) {
      size_t ms = 0, me = 0;
      int rc = MatchRegex(m, subject, limit, pos, &ms, &me);
      if (rc == -1 && ms <= bound && limit < units) rc = MatchRegex(m, subject, units, ms, &ms, &me);
      if (rc == RX_LIMIT) {
        noteLimit();
        return VR_LIMIT;
      }
      if (rc != 1 || ms > bound) break;
      found = true;
      *s = ms;
      *e = me;
      pos = me > ms ? me : ms + 1;
    }
    if (found) return 1;
    if (windowStart == 0) return 0;
    bound = windowStart - 1;
    if (progress && progress(ULONGLONG(windowStart) * width)) return VR_ABORT;
  }
}

}  // namespace

void vwFreeRegexMatchers() {
  for (int i = 0; i < gnMatchers; ++i) FreeRegexMatcher(gaMatchers[i].matcher);
  gnMatchers = 0;
  gnMatcherKey = -1;
  gpHitsTop = gpHitsEnd = nullptr;
  gViewSearch.nRegexHits = 0;
}

void vwSetRegexSearch(int on, const WCHAR* pattern, int caseSensitive, BYTE kind) {
  vwFreeRegexMatchers();
  gViewSearch.regex = on;
  if (!on) return;
  size_t n = std::min<size_t>(wcsnlen(pattern, SEARCH_TERM_CHARS), SEARCH_TERM_CHARS - 1);
  memcpy(gszRegex, pattern, n * sizeof(WCHAR));
  gszRegex[n] = 0;
  gfRegexCase = caseSensitive;
  gViewDisplay.encoding.regexKind = kind;
}

int vwEnsureRegexMatchers() {
  BYTE kinds[2];
  int count = 0;
  const BYTE rx = gViewDisplay.encoding.regexKind;
  const bool byteModes = gViewDisplay.modes.mode == VM_DUMP || gViewDisplay.modes.mode == VM_HEX;
  if (gViewDisplay.charset == VCS_EBCDIC) {
    count = 0;
  } else if (utf16Shown()) {
    if (rx == SEARCH_TEXT) kinds[count++] = RX_ANSI;
    else if (gViewDisplay.encoding.unicode == VU_UTF16LE) kinds[count++] = RX_UTF16;
  } else if (rx == SEARCH_TEXTUNICODE && byteModes) {
    kinds[count++] = eightBitKind();
    kinds[count++] = RX_UTF16;
  } else if (rx != SEARCH_UNICODE) {
    kinds[count++] = eightBitKind();
  }
  int key = count ? (kinds[0] * 16 | (count > 1 ? kinds[1] * 256 : 0) | count) : 0;
  if (key == gnMatcherKey) return gnMatchers;
  vwFreeRegexMatchers();
  gnMatcherKey = key;
  for (int i = 0; i < count; ++i)
    if (REGEXMATCHER* m = CreateRegexMatcher(gszRegex, gfRegexCase, kinds[i])) gaMatchers[gnMatchers++] = {m, kinds[i]};
  return gnMatchers;
}

int vwRegexFindForward(ULONGLONG from, ULONGLONG to, ULONGLONG* position, ULONGLONG* length,
                       VIEWSEARCHPROGRESS progress) {
  gViewSearch.regexError[0] = 0;
  bool found = false;
  for (int i = 0; i < vwEnsureRegexMatchers(); ++i) {
    REGEXMATCHER* m = gaMatchers[i].matcher;
    const size_t width = m->bKind == RX_UTF16 ? 2 : 1;
    size_t s = 0, e = 0;
    int rc = findOneForward(m, size_t((from + width - 1) / width), size_t(to / width), &s, &e, progress);
    if (rc < 0) return rc;
    if (rc == 1 && (!found || ULONGLONG(s) * width < *position)) {
      found = true;
      *position = ULONGLONG(s) * width;
      *length = ULONGLONG(e - s) * width;
    }
  }
  return found ? 1 : 0;
}

int vwRegexFindBackward(ULONGLONG at, ULONGLONG* position, ULONGLONG* length, VIEWSEARCHPROGRESS progress) {
  gViewSearch.regexError[0] = 0;
  bool found = false;
  for (int i = 0; i < vwEnsureRegexMatchers(); ++i) {
    REGEXMATCHER* m = gaMatchers[i].matcher;
    const size_t width = m->bKind == RX_UTF16 ? 2 : 1;
    size_t s = 0, e = 0;
    int rc = findOneBackward(m, size_t(at / width), &s, &e, progress);
    if (rc < 0) return rc;
    if (rc == 1 && (!found || ULONGLONG(s) * width > *position)) {
      found = true;
      *position = ULONGLONG(s) * width;
      *length = ULONGLONG(e - s) * width;
    }
  }
  return found ? 1 : 0;
}

int vwRegexSearch(int direction, ULONGLONG* length, VIEWSEARCHPROGRESS progress) {
  const ULONGLONG at = ULONGLONG(gViewPage.top - gViewFile.start);
  ULONGLONG position = 0;
  int rc = direction >= 1 ? vwRegexFindForward(at, searchDataBytes(), &position, length, progress)
                          : vwRegexFindBackward(at, &position, length, progress);
  if (rc == 1) gViewPage.top = gViewFile.start + position;
  return rc;
}

int vwCollectRegexHits(const BYTE* pageTop, const BYTE* pageEnd) {
  if (!gViewSearch.regex || !pageTop) return 0;
  if (!pageEnd || pageEnd > gViewFile.end) pageEnd = gViewFile.end;
  if (pageTop == gpHitsTop && pageEnd == gpHitsEnd) return gViewSearch.nRegexHits;
  gpHitsTop = pageTop;
  gpHitsEnd = pageEnd;
  gViewSearch.nRegexHits = 0;
  const ULONGLONG top = ULONGLONG(pageTop - gViewFile.start);
  const ULONGLONG from = top > 4096 ? (top - 4096) & ~1ull : 0;
  const ULONGLONG to = std::min(searchDataBytes(), ULONGLONG(pageEnd - gViewFile.start) + 4096);
  for (int i = 0; i < vwEnsureRegexMatchers(); ++i) {
    REGEXMATCHER* m = gaMatchers[i].matcher;
    const size_t width = m->bKind == RX_UTF16 ? 2 : 1;
    size_t pos = size_t((from + width - 1) / width);
    const size_t end = size_t(to / width);
    while (pos <= end && gViewSearch.nRegexHits < kViewMaxRegexHits) {
      size_t s = 0, e = 0;
      if (MatchRegex(m, gViewFile.start, end, pos, &s, &e) != 1) break;
      if (ULONGLONG(e) * width > top && e > s) gViewSearch.regexHits[gViewSearch.nRegexHits++] = {ULONGLONG(s) * width, ULONGLONG(e - s) * width};
      pos = e > s ? e : s + 1;
    }
  }
  std::sort(gViewSearch.regexHits, gViewSearch.regexHits + gViewSearch.nRegexHits,
            [](const VIEWREGEXHIT& a, const VIEWREGEXHIT& b) { return a.start < b.start; });
  return gViewSearch.nRegexHits;
}

Utf8Step vwUtf8Step(const BYTE* p, const BYTE* end) {
  return utf8FirstStep(std::string_view(reinterpret_cast<const char*>(p), size_t(end - p)));
}

int vwDisplayColumn(const BYTE* lineStart, const BYTE* position) {
  const bool wide = utf16Shown() && gViewDisplay.modes.mode != VM_JUNK;
  const bool utf8 = gViewDisplay.charset == VCS_UNICODE && gViewDisplay.encoding.unicode == VU_UTF8;
  const int tab = std::max<int>(1, gViewDisplay.modes.tabWidth);
  int column = 0;
  const BYTE* end = std::min(position, gViewFile.end);
  for (const BYTE* p = lineStart; p < end;) {
    unsigned u;
    int cells = 1;
    if (wide) {
      if (end - p < 2) break;
      u = gViewDisplay.encoding.unicode == VU_UTF16BE ? unsigned(p[0] << 8 | p[1]) : unsigned(p[0] | p[1] << 8);
      p += 2;
    } else if (utf8 && *p >= 0x80) {
      // A character takes its continuation bytes along (never a byte below 0x80).
      const Utf8Step step = vwUtf8Step(p, gViewFile.end);
      u = *p;
      p += step.bytes;
      cells = step.units;
    } else {
      u = *p++;
    }
    if (gViewDisplay.modes.mode == VM_JUNK) {
      if (u >= 32 && u <= 126) ++column;
    } else if (u == '\t') {
      column += tab - column % tab;
    } else {
      column += cells;
    }
  }
  return column;
}
