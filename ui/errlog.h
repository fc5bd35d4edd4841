// The error log qdrerr.log in the run's temporary folder: runs over tagged items log the errors
// answered in the error box, and at their end offer to view the log or save a copy of it.
//
// The file is UTF-16LE with a byte-order mark and CR LF line ends: per run an optional empty line,
// the header "[%s operation on %u files started @ %s %s]", then one line per answered error.
// It is never truncated while the run of the program lasts.
#pragma once

#include "platform/wintypes.h"

constexpr WORD ERRLOG_START = 0;
constexpr WORD ERRLOG_ENTRY = 1;
constexpr WORD ERRLOG_END = 2;

// Mode 0 before a run's first item (count, operation name), 1 for each answered error (code,
// answer, error text, path), 2 at the run's end (operation name): the end box. Returns 0.
int ErrorLog(WORD mode, DWORD countOrCode, DWORD answer, const char* nameOrText, const WCHAR* path);

// The pending header of the current run (8-bit), where the last header begins in the file, the
// entries written since it was set, and the answer of a failed save.
extern char gszErrorLogHeader[300];
extern DWORD gdwErrorLogHeaderPos;
extern DWORD gnErrorsLogged;
extern DWORD gnLogSaveAnswer;

// The log's path in the run's temporary folder (empty without one).
void ErrorLogPath(WCHAR* out, size_t capacity);
