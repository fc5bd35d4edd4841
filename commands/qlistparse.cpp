// The command file's text: its encoding, its lines and the grammar of one line.
#include "commands/qlist.h"

#include "platform/codepage.h"
#include "platform/wstr.h"
#include "ui/keycodes.h"

namespace {

// Text past this length is dropped, not carried over into a following line.
constexpr size_t kMaxLine = 1024;

// The empty branch for unmarked UTF-16 keeps its bytes so that they reach the 16-bit loop below:
// 4C 00 3D 00 becomes "L=". An odd last byte is lost in the halving.
std::u16string decodeBytes(std::string_view bytes) {
  auto b = [&](size_t i) { return i < bytes.size() ? BYTE(bytes[i]) : BYTE(0); };
  if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) bytes.remove_prefix(2);
  else if (bytes.size() >= 4 && b(0) && !b(1) && b(2) && !b(3)) {
  } else {
    if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) bytes.remove_prefix(3);
    return utf8ToWide(bytes);
  }
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = WCHAR(BYTE(bytes[2 * i]) | BYTE(bytes[2 * i + 1]) << 8);
  return out;
}

// The match is exact and case-sensitive, so "f3" or an empty option gives -1, which the caller
// turns into an Invalid line; 0 stays free to mean no option.
KEYCODE optionKey(std::u16string_view option) {
  if (option == u"F3") return keyF(3);
  if (option == u"ALT_F3") return keyAltF(3);
  if (option == u"SH_F3") return keyShiftF(3);
  return -1;
}

}  // namespace

// "a\r\n\r\nb" gives "a", "" and "b"; a line end that closes the text adds no empty line after it.
std::vector<std::u16string> SplitQlistText(std::string_view bytes) {
  std::u16string text = decodeBytes(bytes);
  std::vector<std::u16string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(u"\r\n", at);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(at, std::min(end - at, kMaxLine));
    // On a line of blanks only, npos + 1 wraps to 0 and the whole line is erased.
    line.erase(line.find_last_not_of(u" \t") + 1);
    lines.push_back(std::move(line));
    // CR LF is one line end.
    at = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
  }
  return lines;
}

QLISTLINE ParseQlistLine(std::u16string_view line) {
  QLISTLINE out;
  if (line.empty() || line[0] == u';' || line[0] == u'[') return out;
  std::u16string work(line);
  // A line of the error log: the character two places before its last ':' becomes '=', so that
  // the full path behind it is the argument of a T line.
  if (work.size() >= 2 && iswdigit(work[0]) && iswdigit(work[1])) {
    size_t colon = work.rfind(u':');
    if (colon == std::u16string::npos || colon < 2) return out;
    out.kind = QlistLineKind::Command;
    out.letter = u'T';
    // Starts at the drive letter: in "12:30 C:\A.TXT" the last ':' is at 7, so the argument is
    // "C:\A.TXT" from 6.
    out.argument = work.substr(colon - 1);
    return out;
  }
  WCHAR letter = towupper(work[0]);
  if (letter != u'L' && letter != u'C' && letter != u'R' && letter != u'T' && letter != u'U') return out;
  size_t at = 1;
  // Only one digit is read; other text before the '=' is skipped, so "L12=C:\" gives level 1.
  if ((letter == u'L' || letter == u'C') && at < work.size() && iswdigit(work[at])) out.levels = work[at++] - u'0';
  if (at < work.size() && work[at] == u',') {
    size_t eq = work.find(u'=', at + 1);
    if (eq == std::u16string::npos) {
      out.kind = QlistLineKind::Invalid;
      return out;
    }
    out.logKey = optionKey(std::u16string_view(work).substr(at + 1, eq - at - 1));
    if (out.logKey < 0) {
      out.kind = QlistLineKind::Invalid;
      return out;
    }
    // Staying on the '=' lets the search below find it again.
    at = eq;
  }
  size_t eq = work.find(u'=', at);
  if (eq == std::u16string::npos) return out;  // no argument: ignored
  out.kind = QlistLineKind::Command;
  out.letter = letter;
  // Only the first '=' separates, so a path may hold more of them.
  out.argument = work.substr(eq + 1);
  return out;
}
