// Directory commands and the model services they own: putting a node for a new directory into
// the tree at its sorted place, and rewriting the paths below a renamed directory.
#pragma once

#include "core/model.h"

// The answer of the last error report of a command (0 after a success).
extern int gnLastAnswer;
// Sets it: a report's answer, or Retry where a command's retry loop begins.
void SetLastAnswer(int answer);
// The step worked: no answer stands.
void ForgetLastAnswer();

// Puts a node for a newly created directory (its full path) among the parent's children at its
// sorted place and threads it; the caller fills attributes, stamps and states. Counts the node in
// the parent and the volume.
SUBDIRINFO* InsertDirNode(SUBDIRINFO* parent, const WCHAR* fullPath);
// Rewrites the full path of every node below `node` from the prefix `oldPath` to `newPath`.
// Returns 1.
int RenameSubtreePaths(const WCHAR* oldPath, const WCHAR* newPath, SUBDIRINFO* node);
