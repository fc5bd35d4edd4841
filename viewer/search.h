// The viewer's search patterns: the prepared terms of the content search (search/terms.h) turned
// into one pattern per term and encoding of the shown text, matching a pattern at a position (the
// display modes' own rules: JUNK skips unprintable bytes, EBCDIC folds case through its table,
// '*' pieces stay on one line), and regular-expression search over the view's data in windows,
// forward and backward, with the page's regex hits for the painter.
//
// Invariant: no routine here reads outside gViewFile.start..gViewFile.end; the scan of a 4 GB mapped file
// walks it in place (nothing is copied), so memory use does not grow with the file.
#pragma once

#include <vector>

#include "platform/wintypes.h"
#include "platform/wstr.h"
#include "search/terms.h"

// ---- Pattern slots (16 terms x 2 kinds) ----
constexpr int kViewMaxSlots = 2 * SEARCH_MAX_TERMS;

// The form of a slot's bytes.
enum VIEWFORM : BYTE { VF_OEM, VF_ANSI, VF_EBCDIC, VF_UTF16LE, VF_UTF16BE, VF_HEX };

struct VIEWSLOT {
  SEARCHTERM term;
  BYTE kind;        // the search kind it was built for
  BYTE form;        // VIEWFORM
  const BYTE* bytes;  // the form matched (inside term)
  int length;       // in bytes
  int unit;         // 1, or 2 for UTF-16
  int found;        // the term's found flag (And/or)
  WCHAR first, firstOther;
  int nPieces;      // '*' pieces, in bytes of the form
  SEARCHPIECE aPieces[SEARCH_MAX_PIECES];
  ULONGLONG state[4];
};

// A hit of the page (start offset, length).
struct VIEWREGEXHIT {
  ULONGLONG start, length;
};
constexpr int kViewMaxRegexHits = 512;

// The search: its options, the pattern slots built from its terms, the regex windows, and the hit
// the painter colours.
struct VIEWSEARCH {
  BYTE kindPrompt = SEARCH_TEXTUNICODE;  // the kind chosen at the prompt
  int backward = 0;
  int regex = 0;
  int hitPercent = 0;  // the row of a placed hit in percent of the page (line mode too)
  VIEWSLOT slots[kViewMaxSlots] = {};
  int nSlots = 0;
  int slot = -1;         // the selected slot, -1 none
  int slotMin = 0;       // the fewest bytes any slot's hit takes
  int patternLength = 0;
  ULONGLONG hitLengthSet = 0;  // the hit length a setup chose (0: the pattern length)
  // The terms of the last And/or search.
  SEARCHEXPR terms = {};
  int nTerms = 0;
  // The bytes one forward regex window covers, and the bytes past it each call sees (tests make
  // them small).
  ULONGLONG regexWindow = 1 << 20;
  ULONGLONG regexMargin = 64 << 10;
  char regexError[160] = "";  // the library's text of a VR_LIMIT
  // The page's regex hits, collected once per page position.
  VIEWREGEXHIT regexHits[kViewMaxRegexHits] = {};
  int nRegexHits = 0;
  // The search hit the painter colours: its first byte (null when there is none) and its length
  // in bytes. The search sets them; a hit that runs past a row's end goes on at the next row's
  // start.
  const BYTE* hit = nullptr;
  ULONGLONG hitLength = 0;
  // Placement by hit: the current hit (the first one painted) is coloured VHITC, else VHITO.
  int byHit = 0;
  // The first hit painted on the page (its first byte), null when the page shows none.
  const BYTE* firstHit = nullptr;
};
extern VIEWSEARCH gViewSearch;

// The kind the text was typed in (`gSearchKind`) turned into the slot forms for the shown text.
void vwBuildSearchPatterns(int fromPrompt);
// Points gSearchTerm's form in use at the one for the shown file (the one-term search).
void vwSelectPatternVariant();
void vwSelectSlot(int index);
// The fewest bytes a hit of the slot takes: its length, or the bytes of its pieces when a '*'
// stands between them.
int vwSlotMinLength(const VIEWSLOT& s);
int vwPatternLength();
// 1 when the unit at `at` equals the slot's first unit or (without case) its partner.
int vwFirstCharMatches(int slot, const BYTE* at);
void vwGetSlotState(int slot, int keep, ULONGLONG* position, ULONGLONG* a, ULONGLONG* b, ULONGLONG* c);
void vwSetSlotState(int slot, ULONGLONG position, ULONGLONG a, ULONGLONG b, ULONGLONG c);
// 1 when the selected slot matches at `at` (the first unit is already known to match); *length
// gets the bytes the hit covers (a '*' pattern or a JUNK hit covers more than the pattern).
int vwMatchAtCursor(const BYTE* at, ULONGLONG* length);
// Starts a pass of vwMatchSlotsAt over the data (a scan, a page's hits): what an earlier pass
// learnt about lines without a '*' term's pieces is forgotten, as the bytes may have changed.
void vwBeginPatternPass();
// The first slot (in order, found flag set) matching at byte offset `at`, -1 none; *length gets
// the bytes the hit covers. In ALPHA and WRAP no text pattern matches at a line end.
int vwMatchSlotsAt(ULONGLONG at, ULONGLONG* length);
// JUNK: 0 when the printable bytes of text[0, available) start with the n bytes of pattern
// (unprintable bytes skipped); *used gets the text bytes the match covers.
int vwCompareJunk(const BYTE* text, size_t available, const BYTE* pattern, int n, int caseSensitive,
                  size_t* used);

// ---- Regular expressions ----
void vwSetRegexSearch(int on, const WCHAR* pattern, int caseSensitive, BYTE kind);
void vwFreeRegexMatchers();
[[nodiscard]] int vwEnsureRegexMatchers();
// Results of the regex searches besides 1 (found) and 0 (none).
constexpr int VR_LIMIT = -2;  // the library stopped at its limit (its text in gViewSearch.regexError)
constexpr int VR_ABORT = -3;  // the abort flag stopped the search
// What a search calls between windows with the offset reached; true stops the search (VR_ABORT).
// Null: the search runs to its end.
using VIEWSEARCHPROGRESS = bool (*)(ULONGLONG offset);
// The earliest match starting in [from, to] (byte offsets), as one call over the whole text finds it.
[[nodiscard]] int vwRegexFindForward(ULONGLONG from, ULONGLONG to, ULONGLONG* position, ULONGLONG* length,
                       VIEWSEARCHPROGRESS progress = nullptr);
// The last match starting at or before `at`.
[[nodiscard]] int vwRegexFindBackward(ULONGLONG at, ULONGLONG* position, ULONGLONG* length, VIEWSEARCHPROGRESS progress = nullptr);
// direction >= 1 forward from gViewPage.top, else backward; on a hit gViewPage.top is at it.
[[nodiscard]] int vwRegexSearch(int direction, ULONGLONG* length, VIEWSEARCHPROGRESS progress = nullptr);
// The page's regex hits into gViewSearch.regexHits, collected once per page position.
[[nodiscard]] int vwCollectRegexHits(const BYTE* pageTop, const BYTE* pageEnd);
// The page's hits of the pattern slots (no regex): every position in [pageTop, pageEnd) where a
// slot matches, and those starting up to kViewHitLookBack bytes above it that run onto the page;
// in the order of their starts. Overlapping hits are all there.
constexpr ULONGLONG kViewHitLookBack = 4096;
int vwCollectPatternHits(const BYTE* pageTop, const BYTE* pageEnd, std::vector<VIEWREGEXHIT>* hits);
// The UTF-8 sequence at p (before end) as a text row draws it: the bytes it takes and the columns
// it fills (one a UTF-16 unit; one for a sequence that is not UTF-8).
Utf8Step vwUtf8Step(const BYTE* p, const BYTE* end);
// The screen column of `position` in the row that starts at `lineStart`.
int vwDisplayColumn(const BYTE* lineStart, const BYTE* position);
