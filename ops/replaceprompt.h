// The target-exists prompt, the new-name dialog behind its rename keys, and the one-line
// description of an entry.
#pragma once

#include <string>

#include "fs/dirrec.h"
#include "fs/packdate.h"
#include "ops/copymove.h"
#include "platform/wintypes.h"

// Answers of AskReplaceExisting besides the letters: the source is renamed by the caller.
constexpr int REPLACE_RENAME_SOURCE = 9931;

// Size ("###,###,###" or thousands of the kilobyte with "K"), attribute letters r a s h, date and
// time, in a static buffer the next call overwrites.
const char* FormatEntryInfo(QWORD size, DWORD attributes, PACKEDDATE date, PACKEDTIME time, int withMs);
// The same for a FILETIME (converted to local time, without milliseconds).
const char* FormatEntryInfoFileTime(QWORD size, DWORD attributes, FILETIME written);
// Asks whether an existing target is replaced. nameColumn 0: writers that show no names.
// Results: 'Y', 'N' (Enter too), 27, 'A' (tagged runs or with allowAppend), 'O' and 'V' (tagged
// runs), 'S' (target path now holds a new name for the new file), 'T' (the existing target was
// renamed out of the way), REPLACE_RENAME_SOURCE (single-file run: the caller asks for a name).
int AskReplaceExisting(int nameColumn, const WCHAR* source, WCHAR* target, LONG listIndex, const DIRFILEREC* targetData,
                       char hint, int allowAppend);
// The target-exists prompt of a copy or move worker whose policy is to ask: AskReplaceExisting with
// the width mode, the two paths and the target's data, and the answers that change the run (All,
// Older and neVer become its policy and the entry is tried again: Retry; Yes outside a tagged run
// becomes the policy 'Y'). Done when the replace goes on, `how` telling by which answer: 'Y'; 'S'
// (`target` now holds a new name for the new file); 'T' (the old target was renamed out of the
// way, the path still names the target). Otherwise the worker's answer: Cancel for Esc,
// AskNewName for a new name for the source, Skip.
[[nodiscard]] StepAnswer AskReplaceInRun(int nameColumn, const std::u16string& source, std::u16string& target, LONG listIndex,
                    const DIRFILEREC& targetData, COPYSTATE& state, int& how);
// The new name for the source (forSource) or for the existing target (renamed on disk at once):
// 1 when a new name was taken, 0 when cancelled or failed. For the source, path now holds the
// new name; for the target it still holds the target's path, where the caller's file goes.
int AskNewNameOnConflict(int move, int forSource, WCHAR* path);
