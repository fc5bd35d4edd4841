// The tree browse dialog: a framed copy of the logged tree of a disk, opened by F2 from a prompt
// that waits for a path. The user moves a cursor, logs and expands directories, switches disks
// and jumps by treespec; the highlighted path is echoed into the calling prompt's field, and
// Enter chooses it. The current disk and directory of the pane are the same afterwards.
#pragma once

#include "core/model.h"

// The letter of the disk browsed last, kept across openings.
extern BYTE gbBrowseLetter;

// Kind tells where the calling prompt's path field lies (9: the line editor's F2, echoed at the
// editor's cursor). A start path whose first character is a letter is gone to first (cut at its
// first U+0001, trailing blanks removed). The chosen node (of the browsed disk), or null after Esc.
SUBDIRINFO* BrowseTreeForDir(int kind, const WCHAR* startPath);
