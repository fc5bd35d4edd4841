/*
 * Prints each message as one prefixed line, having decided at the first call whether to trace at
 * all.
 */
#include "qshell/trace.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void ShellTrace(const char* format, ...) {
  static const bool on = std::getenv("QSHELL_TRACE") && !isatty(STDERR_FILENO);
  if (!on) return;
  va_list args;
  va_start(args, format);
  std::fputs("qshell: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}
