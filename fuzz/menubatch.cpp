// The menu script generator on random script lines (directives, words, %-parameters) for a
// directory and folders with random names: the script stays bounded, and a command line of the
// script, split by sh rules, gives every value as one word of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/model.h"
#include "fuzz_support.h"
#include "launch/menubatch.h"
#include "launch/shellwords.h"
#include "platform/codepage.h"
#include "platform/wstr.h"
#include "ui/keycodes.h"
#include "ui/screen.h"

namespace {

// A fuzz text as one drive path's last name (no separators, never "." or "..").
std::u16string asName(std::u16string text) {
  text = text.substr(0, 120);
  for (char16_t& c : text)
    if (c == u'\\' || c == u'/' || c == 0) c = u'_';
  if (text.empty() || text == u"." || text == u"..") text = u"d";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  gScreenState = SCREEN_APP_MENU;
  // Directory name NUL folder name NUL answer NUL script (437 bytes, lines split at line feeds).
  std::u16string text = fuzzing::wideText(data + 1, size - 1);
  std::vector<std::u16string> parts;
  size_t at = 0;
  while (parts.size() < 3) {
    size_t nul = text.find(u'\0', at);
    parts.push_back(text.substr(at, nul == std::u16string::npos ? std::u16string::npos : nul - at));
    if (nul == std::u16string::npos) break;
    at = nul + 1;
  }
  parts.resize(3);
  std::string script = at < text.size() ? lineToHost(text.substr(at)) : std::string();
  // No list of tagged files is written to disk by a fuzz run.
  for (size_t i = 0; i + 3 < script.size(); ++i)
    if (script[i] == '#' && (script[i + 3] == 'T' || script[i + 3] == 't') && (script[i + 1] | 0x20) == 'q' &&
        (script[i + 2] | 0x20) == 't')
      script[i + 3] = 'X';
  std::vector<std::string> held;
  for (size_t from = 0; from <= script.size() && held.size() < 1100;) {
    size_t end = script.find('\n', from);
    if (end == std::string::npos) end = script.size();
    held.push_back(script.substr(from, end - from));
    if (held.back().find('\0') != std::string::npos) held.back().resize(held.back().find('\0'));
    from = end + 1;
  }

  std::u16string dirName = asName(parts[0]), folder = asName(parts[1]);
  SUBDIRINFO* node = NewDirNode(u"C:\\" + dirName);
  node->wLevel = 1;
  node->psiParent = node;
  gView.psi = node;
  MenuBatchRequest rq;
  for (const std::string& l : held) rq.lines.push_back(data[0] & 1 && l.empty() ? nullptr : l.c_str());
  rq.start = MenuScriptStartMode(rq.lines);
  rq.scriptPath = u"C:\\" + folder + u"\\QDR_MENU.BAT";
  rq.words = {folder.substr(0, 1), folder, u"C:\\" + folder, u"C:\\" + folder + u"\\m.qam", u"C:\\" + folder,
              u"C:\\" + folder, u"2.9.12"};
  std::u16string answer = parts[2].substr(0, 1024);
  rq.ask = [&](const std::u16string&, bool) { return MenuPromptAnswer{data[0] & 2 ? KEY_ESC : KEY_ENTER, answer}; };
  MenuBatch b = BuildMenuBatch(rq);
  // Bounded: at most the lines given (and the first and last lines of the script), each one
  // holding its own text with the values.
  size_t budget = 64 + 2 * rq.scriptPath.size();
  for (const std::string& l : held) budget += 1 + 8 * (l.size() + 1) * (2 * (dirName.size() + folder.size()) + 64);
  if (b.text.size() > budget) std::abort();
  if (!b.text.starts_with("#!/bin/sh\n")) std::abort();

  // A command line alone: the values are words of their own.
  MenuBatchRequest line = rq;
  line.start = false;
  std::vector<std::string> check = {"#QTSET V", "p %1 \"%6\" '%1' #QTHOME #QTHOME\\x"};
  line.lines = {check[0].c_str(), check[1].c_str()};
  MenuBatch c = BuildMenuBatch(line);
  if (!c.stopped) {
    // V='answer'; export V: the answer is one word, whatever it holds.
    std::string bytes = lineToHost(answer), quoted = "'";
    for (char ch : bytes) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    quoted += '\'';
    const std::string head = "#!/bin/sh\nV=" + quoted + "; export V\n";
    if (!c.text.starts_with(head)) std::abort();
    std::vector<std::string> value;
    if (SplitCommandWords(quoted, value) == 0 && (value.size() != 1 || value[0] != bytes)) std::abort();
    std::string rest = c.text.substr(head.size());
    rest.pop_back();
    std::vector<std::string> split;
    if (SplitCommandWords(rest, split) != 0 || split.size() != 6 || split[1] != split[3]) std::abort();
  }
  gView.psi = nullptr;
  FreeDirNode(node);
  return 0;
}
