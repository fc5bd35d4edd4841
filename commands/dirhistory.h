// The directory bookmarks (the last ten directories the user worked in, with a current position)
// and the remembered file-window cursor positions of the branch, showall and global views.
//
// Bookmarks are oldest first; paths match as the model's lookups do (the drive letter without
// case, the rest exactly). A bookmark whose disk is not there is kept (stepping passes over it);
// one whose folder went away is dropped. A path or text longer
// than 1,024 characters makes every operation answer 0 without effect.
#pragma once

#include <string>

#include "platform/wintypes.h"

constexpr int DIR_HISTORY_SLOTS = 10;

extern WCHAR gaszDirHistory[DIR_HISTORY_SLOTS][PATH_BUFFER_CHARS];
extern int gnDirHistory;
extern int gnDirHistoryPos;

// Operations: 0 add (argument nonzero: lower-case drive letter), 1 step (argument's sign bit set:
// back), 2 and 9 remove, 3 clear, 4 count, 5 back possible, 6 forward possible, 7 pick list,
// 8 and 15 current, 10 save (the bookmarks each followed by '|' appended to the std::u16string
// the argument points at; without one, the text in a buffer of the module's own), 11 load,
// 12 refresh, 13 export to the "pn=" ring of the history file, 14 import from it under "/QM".
LONG_PTR DirHistory(int op, LONG_PTR arg, const WCHAR* text);

// The remembered positions: 0 store (key, value), 1 look up (the value or null), 2 free,
// 3 serialise (the count, then per record view, key length and value with its terminator; a
// newly allocated wide buffer from new[] that the caller deletes). B lists files, A directory
// entries; a record belongs to the current pane's view.
const WCHAR* RememberedFilesA(int op, const WCHAR* key, const WCHAR* value);
const WCHAR* RememberedFilesB(int op, const WCHAR* key, const WCHAR* value);
// Stores a record with a given view (a saved volume file's entries), for either list.
void RememberFilePosition(bool dirEntries, WORD view, const WCHAR* key, const WCHAR* value);
