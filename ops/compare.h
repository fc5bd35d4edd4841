// The directory-list and branch compares (CompareDirList, CompareBranch in ops/fileops.h): their
// criteria, the summary line and the other root a branch compare leaves for the tagged copies.
#pragma once

#include "platform/wintypes.h"

// The criteria of one compare run, one byte each.
struct COMPAREOPTIONS {
  BYTE bIdentical;   // 0 no, 1 date and size, 2 date, 3 size, 4 name (every partnered entry)
  BYTE fUnique;      // entries without a partner
  BYTE fNewer;       // written later than the partner
  BYTE fOlder;       // written earlier than the partner
  BYTE bSize;        // 0 none, 1 differ, 2 smaller, 3 larger
  BYTE bBinary;      // 0 no, 1 same bytes, 2 different bytes
  BYTE fIgnoreCase;  // names matched without case
};

// The one-line summary of the chosen criteria from column 6 of the second command row (blank when
// nothing is chosen).
void DrawCompareSummary(BYTE bBinary, BYTE bIdentical, BYTE fNewer, BYTE fOlder, BYTE bSize, BYTE fUnique);

// The other root of the last branch compare with a trailing backslash (when the option to copy
// relative after a compare is on): a tagged copy or move to exactly this place takes the
// relative path mode; any other destination empties it, and so does the tree window at any key
// but the ones that open a file window.
extern WCHAR gszLastCompareRoot[PATH_BUFFER_CHARS];
