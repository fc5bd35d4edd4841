// Local working copies of files on remote drives, for the programs that open them: the Open
// folder under the run's temporary folder (numbered subfolders "1" to "9" for copies of the
// same name still in use).
#pragma once

#include "platform/wintypes.h"

// Copies `source` into the Open folder: 1 with the copy's path in `target` and its folder in
// `folder` (1,025 characters each), or 0 after the error was reported. A copy another program
// may still be reading (started and not waited for) is never overwritten by a later copy;
// `skipName` (or null) is a target passed over.
int CopyToOpenFolder(const WCHAR* source, WCHAR* target, WCHAR* folder, const WCHAR* skipName);
