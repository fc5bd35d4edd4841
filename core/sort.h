// Sort orders of file lists, directory arrays, directory lists and the tree, their comparators,
// and a few string services that go with them.
//
// Name orders: with a record's fAnsiOrder the names compare through CompareStringW ignoring case
// and non-spacing marks (the platform's documented fold); otherwise by code unit after mapping
// a-z to A-Z, a name part that is a prefix of another sorting first, a word ending at a blank or
// dot before a longer word, and behind a common dot the shorter part first (one total order; the
// reading is written out at compareOem in sort.cpp). A deleted entry sorts after every other
// entry; an empty name before every other.
#pragma once

#include <string_view>

#include "core/model.h"

struct SORTREC {
  BYTE bCriterion;
  BYTE fByPath;      // entries are first grouped by the full path of their directory
  BYTE fDescending;
  BYTE fAnsiOrder;   // locale order ignoring case and marks ("ANSI"), else ASCII upper case ("OEM ")
  BYTE bStampKind;   // stamp of the date criteria: 0 written, 1 created, 2 accessed
  bool operator==(const SORTREC&) const = default;
};
static_assert(sizeof(SORTREC) == 5);

// Criteria (bCriterion).
constexpr BYTE SORT_NAME = 0;
constexpr BYTE SORT_EXTENSION = 1;
constexpr BYTE SORT_DATE = 2;        // the stamp of bStampKind, date then time
constexpr BYTE SORT_SIZE = 3;
constexpr BYTE SORT_UNSORTED = 4;    // order of reading (ordinal)
constexpr BYTE SORT_NAME_DATE = 5;   // name, then written stamp
constexpr BYTE SORT_NAME_DATE_PATH = 6;  // as 5, the directories' paths after the drive first
constexpr BYTE SORT_LENGTH = 7;
constexpr BYTE SORT_TIME = 8;        // written time of day, then as SORT_DATE
constexpr BYTE SORT_NUMBER = 9;      // natural number order of the names
constexpr BYTE SORT_VALUE = 10;      // natural order from each name's first digit
constexpr BYTE SORT_ALPHA = 11;      // from each name's first letter
constexpr BYTE SORT_PATH_LENGTH = 12;
constexpr BYTE SORT_ORDINAL = 13;
constexpr BYTE SORT_CREATED = 14;

// The sort records of a pane: the order of its file lists and of its lists of directory entries,
// and which of the two it uses now. Elements 0 and 1 of gaSort belong to the panes; element 2
// holds the order in which the file arrays of all directories are kept; all five are stored in
// saved volume files. pActive points into its own element (file when the pane lists files, dir
// when it lists directory entries), so an element is copied back only to itself and is reset
// field by field, not with `= {}`.
struct PANESORT {
  SORTREC file{};
  SORTREC dir{};
  SORTREC* pActive = &file;
};
extern PANESORT gaSort[5];
extern BOOL gfTreeSortByNumber;    // tree and directory paths in natural number order
extern BOOL gfSplitSortDifferent;  // the two panes keep separate orders
// The sort prompt, the command line and the volumes file set them through these.
void SetTreeSortByNumber(BOOL byNumber);
void SetSplitSortDifferent(BOOL different);
// The sort records are set through these: an element's file order or directory-entry order, which
// of the two it uses (the directory-entry one when the list shows directory entries), the order
// it uses now, and an element put back whole as it was taken from the same element.
void SetFileSort(int slot, const SORTREC& rec);
void SetDirSort(int slot, const SORTREC& rec);
void UseDirEntriesSort(int slot, BOOL dirEntries);
void SetActiveSort(int slot, const SORTREC& rec);
void RestorePaneSort(int slot, const PANESORT& kept);

// qsort-style comparison of two entries by the current pane's order.
int CompareFileEntries(const ENTRYHEAD* a, const ENTRYHEAD* b);
// The same with explicit records for files and for directory entries.
int CompareFileEntriesBy(const SORTREC& fileRec, const SORTREC& dirRec, const ENTRYHEAD* a, const ENTRYHEAD* b);
// Sorts `count` entries of a file array in place by CompareFileEntriesBy's order, working out
// each entry's name once rather than at every comparison. A caller that holds the entries' names
// (the texts they were made from, in the array's order) passes them as `names`, so that none is
// put together again from the entry.
void SortFileEntries(FILEINFO* files, size_t count, const SORTREC& fileRec, const SORTREC& dirRec,
                     const std::u16string_view* names = nullptr);
// The tree's name order when gfTreeSortByNumber is clear.
int CompareNames(const WCHAR* a, const WCHAR* b);
// The order of sibling nodes: CompareNames, or StrCmpLogicalW by gfTreeSortByNumber. Names that
// are equal in that order but differ in their characters (two directories "A" and "a" side by
// side on a case-sensitive disk) are ordered by code unit, so every name has one place.
int CompareSiblingNames(const WCHAR* a, const WCHAR* b);
// 1 when the current pane's order depends on dates (what 0) or names (what 1).
int NeedResortAfterChange(int what);
// Sorts the file arrays marked for sorting (or holding deleted entries), or all with fAll.
void ResortChangedDirs(int fAll);
void ResortBranchFiles(SUBDIRINFO* node, int fAll);

// The first place in a narrow text where what matches ignoring ASCII case, or null.
const char* FindAnsiTextNoCase(const char* text, const char* what);
// Copies a path; one longer than 1,024 characters is cut to its first 1,025 and then at the last
// backslash within them. dst holds at least 1,026 characters. Returns the length copied.
int CopyPathLimited(WCHAR* dst, const WCHAR* path);
