// The error path and the one question about a path's error that the file layer's callers loop on.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/wstr.h"
#include "ui/errors.h"

void SetErrorPath(const WCHAR* path) {
  std::u16string_view p(path ? path : u"");
  if (p.starts_with(u"\\\\?\\")) p.remove_prefix(4);
  size_t n = std::min(p.size(), std::size(gszErrorPath) - 1);
  std::memcpy(gszErrorPath, p.data(), n * sizeof(WCHAR));
  gszErrorPath[n] = 0;
}

ErrorReply AskAboutPathError(const WCHAR* path, DWORD error, ErrorAsk how, WCHAR drive) {
  SetErrorPath(path);
  int answer = how == ErrorAsk::Report ? ReportError(drive, int(error)) : ErrorBox(drive, int(error), how == ErrorAsk::BoxWithSkip);
  ErrorChoice choice = answer == ERR_ANSWER_RETRY                                   ? ErrorChoice::Retry
                       : answer == ERR_ANSWER_SKIP || answer == ERR_ANSWER_IGNORE ? ErrorChoice::Skip
                                                                                  : ErrorChoice::Cancel;
  return {choice, answer};
}
