// The steps the operation tests share: a drive logged with its files, the file window's list of a
// logged directory, an entry's place in that list, and the names in a host folder.
#pragma once

#include <set>
#include <string>

#include "ops/copymove.h"
#include "platform/wintypes.h"

struct DISKINFO;

namespace ops_test {

// Adds the drive and logs it with its files (checked).
DISKINFO* logDrive(WCHAR letter);
// Opens pane 0's file window on a logged directory of the current volume: its files, or with
// `dirs` its subdirectories (the volumes recounted, as the switch of a pane's entry kind does).
void openDirList(const char16_t* path, bool dirs = false);
// The list index of the entry shown under `name`, or -1 (a failure).
LONG listSlot(const char16_t* name);
// The names in a host folder.
std::set<std::string> hostNames(const std::string& folder);
// A copy or move worker's result as one number: its error, else the reporter's answer code of its
// answer (0 for done).
inline int codeOf(const CopyResult& r) { return r.error ? int(r.error) : ReporterAnswerOf(r.answer); }

}  // namespace ops_test
