/*
 * Grows a pair of parallel arrays, text units and their style slots, and keeps track of the
 * current line so that producers can break, indent and fold lines. stInit comes first, then the
 * writing goes through stAppend, which checks for room and for an abort. The line operations keep
 * lineStart and contentStart in step with what was appended; tab stops and fold records depend on
 * both.
 */
#include "viewer/styledtext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ui/busy.h"

namespace {

constexpr ULONGLONG kFirstGrowth = 65536;
constexpr DWORD kAbortCheckEvery = 65536;

// Adds half the capacity, cut to the limit: 100000 units become 150000. The text pointer is stored
// before the styles are tried, since realloc has already released the old block; if the styles
// then fail, the unchanged capacity still fits both arrays.
bool grow(STYLEDTEXT* st) {
  ULONGLONG want = st->capacity < kFirstGrowth ? kFirstGrowth : st->capacity + st->capacity / 2;
  want = std::min(want, st->limit);
  if (want <= st->capacity) return false;
  auto* text = static_cast<WCHAR*>(realloc(st->text, (want + 2) * sizeof(WCHAR)));
  if (!text) return false;
  st->text = text;
  auto* styles = static_cast<BYTE*>(realloc(st->styles, want + 2));
  if (!styles) return false;
  st->styles = styles;
  st->capacity = want;
  return true;
}

}  // namespace

void stInit(STYLEDTEXT* st, ULONGLONG n) {
  memset(st, 0, sizeof *st);
  const ULONGLONG bounded = std::min(n, kStyledTextMaxUnits);
  // n = 1000 gives a limit of 73536 and a first capacity of 66786. Bounding n first keeps the
  // multiplication from overflowing.
  st->limit = std::min(8 * bounded + 65536, kStyledTextMaxUnits);
  const ULONGLONG capacity = std::min(bounded + bounded / 4 + 65536, st->limit);
  st->text = static_cast<WCHAR*>(malloc((capacity + 2) * sizeof(WCHAR)));
  st->styles = static_cast<BYTE*>(malloc(capacity + 2));
  if (!st->text || !st->styles) {
    free(st->text);
    free(st->styles);
    st->text = nullptr;
    st->styles = nullptr;
    return;
  }
  st->capacity = capacity;
}

void stFree(STYLEDTEXT* st) {
  free(st->text);
  free(st->styles);
  free(st->folds);
  memset(st, 0, sizeof *st);
}

void stRestart(STYLEDTEXT* st) {
  // Unit 0 stays and the arrays are reused. A set failed flag is not cleared, so a restart cannot
  // revive a text that ran out of room.
  st->length = std::min<ULONGLONG>(st->length, 1);
  st->foldCount = 0;
  st->inlineOpen = st->inlineFresh = st->inlinePendingBlank = 0;
  st->lineStart = 1;
  stAppend(st, u' ', 0);
  st->contentStart = st->length;
}

void stAppend(STYLEDTEXT* st, WCHAR unit, BYTE style) {
  if (st->failed) return;
  // Looking at gfAbort once in 65536 appends keeps the check cheap while a long build can still be
  // stopped.
  if (++st->appendsSinceAbortCheck >= kAbortCheckEvery) {
    st->appendsSinceAbortCheck = 0;
    if (gfAbort) {
      st->failed = 1;
      return;
    }
  }
  if (st->length >= st->capacity && !grow(st)) {
    st->failed = 1;
    return;
  }
  st->text[st->length] = unit;
  st->styles[st->length] = style;
  ++st->length;
}

void stNewLine(STYLEDTEXT* st) {
  stAppend(st, u'\r', 0);
  stAppend(st, u'\n', 0);
  st->lineStart = st->length;
  stAppend(st, u' ', 0);
  st->contentStart = st->length;
}

void stIndentLine(STYLEDTEXT* st, ULONGLONG level) {
  // A line with nothing after its marker column is reused, so repeated calls leave no blank lines,
  // but their blanks add up.
  if (st->contentStart < st->length) stNewLine(st);
  for (ULONGLONG i = 0; i < 2 * level && !st->failed; ++i) stAppend(st, u' ', 0);
}

ULONGLONG stCopyChar(STYLEDTEXT* st, const WCHAR* source, ULONGLONG i, ULONGLONG end, BYTE style) {
  const WCHAR u = source[i];
  if (u == u'\r') {
    stNewLine(st);
    // The second unit of a CR LF pair is consumed here; otherwise the caller's next step would
    // break the line twice.
    return i + 1 < end && source[i + 1] == u'\n' ? i + 1 : i;
  }
  if (u == u'\n') {
    stNewLine(st);
  } else if (u == u'\t') {
    // At least one blank is written: from column 3 one, from column 4 four. The failed test is
    // needed because a refused append no longer moves the length.
    do stAppend(st, u' ', style);
    while (!st->failed && (st->length - st->contentStart) % 4);
  } else {
    stAppend(st, u < 32 ? u' ' : u, style);
  }
  return i;
}

void stCopyRange(STYLEDTEXT* st, const WCHAR* source, ULONGLONG from, ULONGLONG to, BYTE style) {
  for (ULONGLONG i = from; i < to && !st->failed; ++i) i = stCopyChar(st, source, i, to, style);
}

void stShrink(STYLEDTEXT* st) {
  const ULONGLONG want = st->length;
  bool both = true;
  if (auto* text = static_cast<WCHAR*>(realloc(st->text, (want + 2) * sizeof(WCHAR)))) st->text = text;
  else both = false;
  if (auto* styles = static_cast<BYTE*>(realloc(st->styles, want + 2))) st->styles = styles;
  else both = false;
  if (both) st->capacity = want;
}

void stReserve(STYLEDTEXT* st, ULONGLONG units) {
  if (st->failed || units < st->length || units > st->limit || !st->text || !st->styles) return;
  auto* text = static_cast<WCHAR*>(realloc(st->text, (units + 2) * sizeof(WCHAR)));
  if (!text) return;
  st->text = text;
  auto* styles = static_cast<BYTE*>(realloc(st->styles, units + 2));
  if (!styles) {
    // The text block now has the new size and the styles the old one, so the smaller of the two is
    // the room both offer.
    st->capacity = std::min(st->capacity, units);
    return;
  }
  st->styles = styles;
  st->capacity = units;
}

// Must count just as stCopyChar writes, or the reserved room will not fit. "a", TAB, "b", CR LF
// gives 1 + 3 + 1 + 3 = 8.
ULONGLONG stCopiedLength(const WCHAR* source, ULONGLONG n) {
  ULONGLONG total = 0, column = 0;
  for (ULONGLONG i = 0; i < n; ++i) {
    const WCHAR u = source[i];
    if (u == u'\r' || u == u'\n') {
      if (u == u'\r' && i + 1 < n && source[i + 1] == u'\n') ++i;
      total += 3;  // CR, LF and the next line's marker column
      column = 0;
    } else if (u == u'\t') {
      const ULONGLONG blanks = 4 - column % 4;
      total += blanks;
      column += blanks;
    } else {
      ++total;
      ++column;
    }
  }
  return total;
}

void stAddFold(STYLEDTEXT* st, ULONGLONG marker) {
  if (st->failed || marker == st->lineStart || marker >= st->length) return;
  if (st->foldCount == st->foldCapacity) {
    const ULONGLONG want = st->foldCapacity ? 2 * st->foldCapacity : 256;
    auto* folds = static_cast<FOLDREC*>(realloc(st->folds, want * sizeof(FOLDREC)));
    // Without memory the fold is dropped and the text stays whole, its marker column still blank.
    if (!folds) return;
    st->folds = folds;
    st->foldCapacity = want;
  }
  st->folds[st->foldCount++] = FOLDREC{marker, st->lineStart, 0, 0, 0, 0};
  st->text[marker] = u'>';
  st->styles[marker] = kFoldMarkerSlot;
}
