// GRAFT: the current directory with its branch moves under another parent directory, on the
// same volume by one rename with the logged branch transplanted, to another volume by a mirror
// copy and a prune of the old place.
#pragma once

#include "core/model.h"

// The tree window's cursor variables (first shown line, bar row, bar column) follow the move;
// `left` is the tree's left column. 1 when the branch was moved and the tree drawn again, else 0
// (after a refused or cancelled move to another volume gfTreeRepaint asks for a redraw).
int GraftBranchCommand(SUBDIRINFO* node, LONG* pFirst, WORD* pBarRow, WORD* pBarColumn, WORD left);
