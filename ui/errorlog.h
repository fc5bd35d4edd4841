// The error log qdrerr.log of runs over tagged items.
#pragma once

#include "platform/wintypes.h"

constexpr WORD ERRLOG_START = 0;
constexpr WORD ERRLOG_ENTRY = 1;
constexpr WORD ERRLOG_END = 2;

// ERRLOG_START before a run's first item (count, operation name), ERRLOG_ENTRY for each answered
// error (code, answer, error text, path), ERRLOG_END when the run ends (operation name). Every call
// empties gszErrorPath; the end also releases the error box's skip memory. Returns 0.
int ErrorLog(WORD mode, int countOrCode, int answer, const char* text, const WCHAR* path);
