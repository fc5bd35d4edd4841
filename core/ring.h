// The ring of logged volumes (the ring's globals are declared with the model).
#pragma once

#include "core/model.h"

// The logged volume of a drive letter, or null.
DISKINFO* FindVolumeByLetter(WCHAR letter);

// The ring of the last directory paths (at most 10, the first the newest). Operation 7 offers them
// in the history window and returns the chosen path (or 0), 9 removes a path (without case), 13
// copies them into the directory-path history list, 14 takes that list into the ring (with the
// "/QM" start-up option) and empties it.
LONG_PTR DirHistory(int op, LONG_PTR arg, const WCHAR* text);
