// Filters (file specifications): comma-separated terms of wildcard names, regular expressions and
// comparisons on the written date, the size and the lengths of name and path, each term
// optionally excluding. A filter is a list of FILTERREC records; MatchFilter evaluates it on one
// entry, ApplyFilterToDir applies the current pane's filter to one directory and recounts.
//
// Terms relative to today ("TODAY", "TODAY-n") follow the calendar: the clock thread only posts
// that the date changed (AdvanceTodayFilters); the main thread moves the terms on
// (ApplyTodayAdvance), so no other thread ever writes into filter records.
#pragma once

#include <string>
#include <string_view>

#include "core/model.h"

struct FILTERREC {
  WCHAR szPattern[256];     // name: the part before the last dot; regex: the pattern; else the term
  WCHAR szExtPattern[256];  // name: the extension pattern; comparison: [0] holds the operator
  INT nKind;
  DWORD fExclude;
  DWORD dwDate;      // date terms: packed date
  LONGLONG qwValue;  // size: bytes; length: characters; -1 for '?'; date: -1 relative to today
};
static_assert(sizeof(FILTERREC) == 1048);

// Kinds (nKind).
constexpr INT FK_NAME = 0;       // a name without '*'
constexpr INT FK_NAME_STAR = 1;  // a name with '*'
constexpr INT FK_DATE = 2;
constexpr INT FK_SIZE = 3;
constexpr INT FK_PATH_LENGTH = 'F';
constexpr INT FK_NAME_LENGTH = 'L';
constexpr INT FK_RELATIVE_LENGTH = 'R';
constexpr INT FK_REGEX = 'X';

// Operators (szExtPattern[0] of comparison terms).
constexpr WCHAR FO_EQUAL = 0;
constexpr WCHAR FO_LESS = 1;
constexpr WCHAR FO_LESS_EQUAL = 2;
constexpr WCHAR FO_GREATER = 3;
constexpr WCHAR FO_GREATER_EQUAL = 4;

// The separators of a typed filter made commas: outside double quotes a ';' and a blank that does
// not follow a comma or ';' become ','; an unbalanced quote is closed. *pTerms receives the number
// of terms.
std::u16string NormalizeFilterSeparators(std::u16string_view text, int* pTerms);
// The start of the term after the one at `term` (behind its comma and one blank), or null.
const WCHAR* NextFilterTerm(const WCHAR* term);
// 1 when the first `terms` terms of the text are valid filter terms (error, when given, emptied).
[[nodiscard]] int ValidateFilterSpec(const WCHAR* text, int terms, WCHAR* error);
// 1 when one term is valid; *pfDate says whether it is a date comparison.
[[nodiscard]] int CheckFilterTerm(std::u16string_view term, int* pfDate);
// Parses the term at the start of `term` (up to its comma) into rec and returns its normalised
// text in a buffer shared by all calls; sets *pfNotAll when the term is not simply "*.*".
const WCHAR* ParseFilterTerm(const WCHAR* term, FILTERREC* rec, BOOL* pfNotAll);
// Splits a date text (in place) at its first two of '-', '.', '/' and reads it in the order of
// the configured date format.
void ParseDateString(WORD* pYear, BYTE* pMonth, BYTE* pDay, WCHAR* text);

// Nonzero when the entry (FILEINFO or SUBDIRINFO) passes the list; reversed with invert.
int MatchFilter(const FILTERREC* records, int count, const ENTRYHEAD* entry, int invert);
// 1 when the name fully matches the regular expression (UTF-8, without case).
int MatchFilterRegex(const WCHAR* pattern, const WCHAR* name);
// Frees the compiled regular expressions of the filter cache.
void FreeFilterRegexCache();
// Whether an entry passes a pane's filter (the slot of the pane, with its inversion).
int PassesPaneFilter(const ENTRYHEAD* entry, WORD pane);
// Sets PF_MATCH by the pane's filter and recounts the figures of the directory and its volume,
// for the current pane and, in split screen, the other one.
void ApplyFilterToDir(DISKINFO* pdi, SUBDIRINFO* node);
// The same for one pane. A pane that lists directories as entries recounts the whole branch: each
// node below counts once, as an entry of its parent's list, and the root as an entry of its own.
void ApplyFilterToPane(DISKINFO* pdi, SUBDIRINFO* node, WORD pane);
// The bytes a directory counts with as an entry of a directory-entries list, matching or tagged:
// those of its own files, when it has a file array.
QWORD DirEntryBytes(const SUBDIRINFO* node);

// The date moved by a number of days, through the configured date text as the program writes it.
PACKEDDATE AddDaysToDate(PACKEDDATE date, long days);
PACKEDDATE NextDay(PACKEDDATE date);
// Called by the clock thread when the date changed: posts the change to the main thread.
void AdvanceTodayFilters();
// Main thread: when the clock thread posted a date change, moves every term relative to today in
// the filters of both panes and in the colour rules on to the current date; returns the number of
// days moved (0 when nothing was posted). The command loops call it before each key.
long ApplyTodayAdvance();
// The same without waiting for the post (a new TODAY term is always parsed against the terms
// already in force, so all of them refer to the same day).
long RealignTodayTerms();
// Moves the terms relative to today so that they refer to the given day number.
long MoveTodayTermsTo(long dayNumber);
