// The test print service of scripts/test-services.sh: its socket, and the bytes of a job once
// its backend has written them.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace search_test {

// Points the print library at the test scheduler (CUPS_SERVER) for this process.
void useTestPrintService();
// Whether the test scheduler answers with its destination "QdrTest".
bool testPrintServiceRunning();
// The bytes of job `id` of `printer`, waiting for its file (inotify, at most 30 s); empty when
// it does not come.
std::string printedJob(const std::string& printer, DWORD id);

}  // namespace search_test
