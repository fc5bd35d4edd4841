// The %-parameter expander on random templates and names: a result fits its buffer or is refused
// with the buffer empty, and on a sh line every value quoted by the template stays one word.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/model.h"
#include "fuzz_support.h"
#include "launch/expand.h"
#include "launch/shellwords.h"
#include "platform/wstr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int quoting = data[0] % 3;
  size_t capacity = 1 + data[1];
  std::u16string text = fuzzing::wideText(data + 2, size - 2);
  // Directory name NUL given path NUL template.
  std::vector<std::u16string> parts;
  size_t at = 0;
  while (parts.size() < 3) {
    size_t nul = text.find(u'\0', at);
    parts.push_back(text.substr(at, nul == std::u16string::npos ? std::u16string::npos : nul - at));
    if (nul == std::u16string::npos) break;
    at = nul + 1;
  }
  parts.resize(3);
  std::u16string dirName = parts[0].substr(0, 200);
  for (char16_t& c : dirName)
    if (c == u'\\') c = u'_';
  if (dirName.empty()) dirName = u"d";
  SUBDIRINFO* node = NewDirNode(u"C:\\" + dirName);
  node->wLevel = 1;
  node->psiParent = node;
  gView.psi = node;
  std::u16string given = parts[1].substr(0, 1024);

  std::vector<WCHAR> buffer(capacity + 1024, u'x');
  std::copy(given.begin(), given.end(), buffer.begin());
  buffer[given.size()] = 0;
  std::u16string templ = parts[2];
  ShellScanner scanner;
  DWORD rc = ExpandCommandParameters(EXPAND_NO_ENTRY, buffer.data(), capacity, templ.c_str(), data[0] & 4, quoting,
                                     &scanner);
  if (rc == 0 && wcslen(buffer.data()) >= capacity) std::abort();
  if (rc != 0 && buffer[0] != 0) std::abort();
  for (size_t i = std::max(capacity, given.size() + 1); i < buffer.size(); ++i)
    if (buffer[i] != u'x') std::abort();  // nothing past the bound

  std::u16string line;
  if (ExpandCommandText(EXPAND_NO_ENTRY, given, u"p \"%1\" '%3' \"%4\" '%6' \"%p\" %n", 0, QUOTE_SHELL, line) == 0) {
    std::vector<std::string> words;
    std::string host = lineToHost(line);
    if (SplitCommandWords(host, words) == 0 && words.size() < 6) std::abort();
  }
  gView.psi = nullptr;
  FreeDirNode(node);
  return 0;
}
