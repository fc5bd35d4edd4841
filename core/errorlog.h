// The error log qdrerr.log in the run's temporary folder: runs over tagged items log the errors
// answered in the error box, and at their end offer to view the log or save a copy of it.
//
// The file is UTF-16LE with a byte-order mark and CR LF line ends: per run an optional empty line,
// the header "[%s operation on %u files started @ %s %s]", then one line per answered error.
// It is never truncated while the run of the program lasts.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

constexpr WORD ERRLOG_START = 0;
constexpr WORD ERRLOG_ENTRY = 1;
constexpr WORD ERRLOG_END = 2;

// ERRLOG_START before a run's first item (count, operation name), ERRLOG_ENTRY for each answered
// error (code, answer, error text, path), ERRLOG_END when the run ends (operation name). Every call
// empties the kept fault path (fs/faultpath.h); the end also releases the error box's skip memory. Returns 0.
int ErrorLog(WORD mode, int countOrCode, int answer, const char* text, const WCHAR* path);

// The pending header of the current run (8-bit), where the last header begins in the file, the
// entries written since it was set, and the answer of a failed save.
extern char gszErrorLogHeader[300];
extern DWORD gdwErrorLogHeaderPos;
extern DWORD gnErrorsLogged;
extern DWORD gnLogSaveAnswer;

// The log's path in the run's temporary folder (empty without one).
void ErrorLogPath(WCHAR* out, size_t capacity);
