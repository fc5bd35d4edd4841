// Tool command normalisation.
#include "launch/toolcmd.h"

#include <cstring>
#include <string>

#include "fs/pathsvc.h"
#include "launch/expand.h"
#include "launch/shellwords.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"

namespace {

std::string gNormalized;  // the last normalised program word

// The length of a leading "START " with an empty title ("\"\" ") and options ("/x ") after it.
size_t startPrefix(std::string_view text) {
  if (!StartsWithNoCase(text, "START ")) return 0;
  size_t at = 6;
  if (text.substr(at).starts_with("\"\" ")) at += 3;
  while (at < text.size() && text[at] == '/') {
    size_t blank = text.find(' ', at);
    if (blank == std::string_view::npos) break;
    at = blank + 1;
  }
  return at;
}

// Cuts the command at the blank before a marker; whether it was there.
bool cutAtMarker(std::string& command, std::string_view marker) {
  size_t at = command.find(marker);
  if (at == std::string::npos) return false;
  command.erase(at > 0 && command[at - 1] == ' ' ? at - 1 : at);
  return true;
}

bool store(char* command, size_t capacity, const std::string& text) {
  if (text.size() + 1 > capacity) return false;
  std::memcpy(command, text.c_str(), text.size() + 1);
  return true;
}

// A program path (drive form, or a host path) as one sh word of its host path.
std::string programWord(const std::u16string& path) {
  std::string host;
  HostPath mapped;
  if (!path.empty() && path[0] == u'/')
    host = lineToHost(path);
  else if (pathToHost(path.c_str(), mapped) == 0)
    host = mapped.path;
  else
    host = lineToHost(path);
  std::string word;
  (void)QuoteShellValue(host, ShellScanner(), false, word);  // outside quotes every value fits
  return word;
}

// The program word of a command: its first sh word, or, written in drive form ("..\x", "C:\x"),
// the text up to the first blank as it stands, since its backslashes are separators.
bool programOf(std::string_view text, std::string& word, size_t& begin, size_t& end) {
  begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return false;
  end = text.find_first_of(" \t", begin);
  if (end == std::string_view::npos) end = text.size();
  std::string_view raw = text.substr(begin, end - begin);
  if (raw.find('\\') != std::string_view::npos && raw.find_first_of("'\"") == std::string_view::npos) {
    word = raw;
    return true;
  }
  return FirstCommandWord(text, word, begin, end);
}

}  // namespace

char* ShortenCommandProgram(char* command, size_t capacity) {
  std::string text = command;
  size_t prefix = startPrefix(text);
  std::string word;
  size_t begin = 0, end = 0;
  if (!programOf(std::string_view(text).substr(prefix), word, begin, end)) return command;
  std::u16string program = lineFromHost(word);
  if (program.find(u'%') != std::u16string::npos) {
    std::u16string expanded;
    if (ExpandCommandText(EXPAND_NO_ENTRY, u"", program, 0, QUOTE_OFF, expanded) == 0) program = expanded;
  }
  std::string args = text.substr(prefix + end);
  while (!args.empty() && args[0] == ' ') args.erase(0, 1);
  std::string rewritten = text.substr(0, prefix) + programWord(program) + (args.empty() ? "" : " " + args);
  (void)store(command, capacity, rewritten);  // too long for the field: the command stays
  return command;
}

const char* NormalizeToolCommand(char* command, size_t capacity) {
  gNormalized.clear();
  std::string text = command;
  cutAtMarker(text, "[LFN]");
  bool sfn = cutAtMarker(text, "[SFN]");
  auto unfound = [&]() -> const char* {
    (void)store(command, capacity, sfn ? text + " %8" : text);
    return nullptr;
  };
  size_t prefix = StartsWithNoCase(text, "START ") ? 6 : 0;
  std::string word;
  size_t begin = 0, end = 0;
  if (!programOf(std::string_view(text).substr(prefix), word, begin, end)) return unfound();
  std::u16string program = lineFromHost(word);
  if (program.empty()) return unfound();
  if (program.starts_with(u"..\\") || program.starts_with(u"../")) {
    // Beside the program's folder: its parent joined with the rest.
    std::u16string dir = gszProgramDir;
    while (!dir.empty() && dir.back() == u'\\') dir.pop_back();
    size_t cut = dir.rfind(u'\\');
    program = (cut == std::u16string::npos ? dir : dir.substr(0, cut)) + u'\\' + program.substr(3);
  } else if (program[0] == u'/' || program[0] == u'~') {
    if (program[0] == u'~') {
      WCHAR resolved[QDR_MAX_PATH + 1];
      if (ResolveTypedPath(resolved, program.c_str())) program = resolved;
    } else {
      program = hostToDrivePath(lineToHost(program));
    }
  } else if (program[0] == u'\\' || program[0] == u'.' || program.find(u'%') != std::u16string::npos) {
    WCHAR resolved[QDR_MAX_PATH + 1];
    if (ResolveTypedPath(resolved, program.c_str())) program = resolved;
  }
  // The locator reads a command line: a name with blanks goes in quotes.
  if (program.find(u' ') != std::u16string::npos) program = u"\"" + program + u"\"";
  const WCHAR* found = qioLocateProgram(program.c_str());
  if (!found) return unfound();
  std::string args = text.substr(prefix + end);
  std::string word2 = programWord(found);
  std::string rewritten = text.substr(0, prefix) + word2 + args + (sfn ? " %8" : "");
  if (!store(command, capacity, rewritten)) return nullptr;  // too long for the field: unchanged
  gNormalized = word2;
  return gNormalized.c_str();
}
