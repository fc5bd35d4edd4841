// Directory commands and the model services they own.
#pragma once

#include "core/model.h"

// Puts a node for a newly created directory into the tree at its sorted place.
SUBDIRINFO* InsertDirNode(SUBDIRINFO* parent, const WCHAR* fullPath);

// The tree browse dialog: the chosen directory node, or null. Type 9 starts at the path given.
SUBDIRINFO* BrowseTreeForDir(int type, const WCHAR* startPath, int flags);
// Rebuilds the drive-picker list that the history window shows for kind 31.
void DrivePickerList(int flag);
// Runs a QLIST command file (logging and tagging commands) for the current pane.
int RunQlistFile(const WCHAR* path);
