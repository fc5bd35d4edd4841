// The error path and the one question about a path's error that the file layer's callers loop on.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/wstr.h"
#include "ui/errors.h"

namespace {

// The characters an over-long path keeps of its beginning (its drive and first folders); the rest
// of the room goes to its end, which names the item at fault.
constexpr size_t kHeadChars = 256;
constexpr std::u16string_view kCut = u"...";

}  // namespace

void SetErrorPath(const WCHAR* path) {
  std::u16string_view p(path ? path : u"");
  if (p.starts_with(u"\\\\?\\")) p.remove_prefix(4);
  const size_t room = std::size(gszErrorPath) - 1;
  WCHAR* out = gszErrorPath;
  if (p.size() > room) {
    const size_t tail = room - kHeadChars - kCut.size();
    out = std::copy(p.begin(), p.begin() + kHeadChars, out);
    out = std::copy(kCut.begin(), kCut.end(), out);
    p.remove_prefix(p.size() - tail);
  }
  out = std::copy(p.begin(), p.end(), out);
  *out = 0;
}

ErrorReply AskAboutPathError(const WCHAR* path, DWORD error, ErrorAsk how, WCHAR drive) {
  SetErrorPath(path);
  int answer = how == ErrorAsk::Report ? ReportError(drive, int(error)) : ErrorBox(drive, int(error), how == ErrorAsk::BoxWithSkip);
  ErrorChoice choice = answer == ERR_ANSWER_RETRY                                   ? ErrorChoice::Retry
                       : answer == ERR_ANSWER_SKIP || answer == ERR_ANSWER_IGNORE ? ErrorChoice::Skip
                                                                                  : ErrorChoice::Cancel;
  return {choice, answer};
}
