// The path a failed file step found at fault, kept for the report its caller makes.
//
// A step that fails below the code that asks the user (the copy or move of one file, the
// transfer of a folder) keeps here the path the error is about; the report of its error takes
// the path and empties it. Main thread.
#pragma once

#include "platform/wintypes.h"

void qioSetFaultPath(const WCHAR* path);
void qioClearFaultPath();
// The kept path ("" when none).
[[nodiscard]] const WCHAR* qioFaultPath();
// Reports `error` for `drive` (as ReportError does) about the kept path, which is emptied; the
// answer.
[[nodiscard]] int qioReportFault(WORD drive, int error);
