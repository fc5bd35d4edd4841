// GRAFT: the current directory with its branch moves under another parent directory, on the
// same volume by one rename with the logged branch transplanted, to another volume by a mirror
// copy and a prune of the old place.
#pragma once

#include "core/model.h"
#include "ui/cmdresult.h"

// The tree window's cursor variables (first shown line, bar row, bar column) follow the move;
// `left` is the tree's left column. Done when the branch was moved and the tree drawn again;
// cancelled at a prompt or question; skipped when refused (the root, the branch onto itself, a
// branch not whole for another volume); failed with the error of a rename the user let stand. After
// a move to another volume that did not complete gfTreeRepaint asks for a redraw.
[[nodiscard]] CmdResult GraftBranchCommand(SUBDIRINFO* node, LONG* pFirst, WORD* pBarRow, WORD* pBarColumn, WORD left);
