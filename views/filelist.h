// Building the file list of a pane's view (directory, branch, showall, global; in
// directory-entries mode the subdirectories or the directories of the view); its sort is the
// view's owner's (core/filelist.h).
//
// Every builder sets gView.list anew (null for an empty view), gView.count to the entries stored and the
// view figures gView.files, gView.matching and gView.tagged. A builder that finds more entries
// than the model's counts promised grows the list, stores them all and recounts the volumes it
// walked, so the figures agree with the flags again.
#pragma once

#include <cstddef>

#include "core/filelist.h"

void BuildDirFileList(BOOL fTaggedOnly);
// The branch (view 3), showall (4) and global (5) views; the two debug values are kept for the
// callers' sake and play no part.
void BuildGlobalFileList(BOOL fTaggedOnly, int dbgA, int dbgB);
void BuildGlobalDirList(BOOL fTaggedOnly);
void BuildSubdirList(BOOL fTaggedOnly);
