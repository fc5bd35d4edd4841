// The error path and the one question about a path's error that the file layer's callers loop on.
#include <string>
#include <string_view>

#include "platform/wstr.h"
#include "ui/errors.h"

namespace {

// The characters an over-long path keeps of its beginning (its drive and first folders); the rest
// of the room goes to its end, which names the item at fault.
constexpr size_t kShownChars = PATH_BUFFER_CHARS - 1;
constexpr size_t kHeadChars = 256;
constexpr std::u16string_view kCut = u"...";

}  // namespace

std::u16string ErrorPathShown(const WCHAR* path) {
  std::u16string_view p(path ? path : u"");
  if (p.starts_with(u"\\\\?\\")) p.remove_prefix(4);
  if (p.size() <= kShownChars) return std::u16string(p);
  const size_t tail = kShownChars - kHeadChars - kCut.size();
  std::u16string shown;
  shown.reserve(kShownChars);
  shown.append(p.substr(0, kHeadChars)).append(kCut).append(p.substr(p.size() - tail));
  return shown;
}

ErrorReply AskAboutPathError(const WCHAR* path, DWORD error, ErrorAsk how, WCHAR drive) {
  int answer = how == ErrorAsk::Report ? ReportError(drive, int(error), path)
                                       : ErrorBox(drive, int(error), how == ErrorAsk::BoxWithSkip, path);
  ErrorChoice choice = answer == ERR_ANSWER_RETRY                                   ? ErrorChoice::Retry
                       : answer == ERR_ANSWER_SKIP || answer == ERR_ANSWER_IGNORE ? ErrorChoice::Skip
                                                                                  : ErrorChoice::Cancel;
  return {choice, answer};
}
