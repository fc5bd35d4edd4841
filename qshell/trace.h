// qshell's trace: lines on standard error when QSHELL_TRACE is set and standard error is not the
// terminal the menu is drawn on.
#pragma once

void ShellTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
