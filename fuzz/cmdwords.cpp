// The sh word splitter on any bytes; and values quoted for each state of a line, split again,
// come back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "launch/shellwords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  bool plain = SplitCommandWords(bytes, words) == 0;
  if (plain == LineNeedsShell(bytes)) std::abort();
  if (lineToHost(lineFromHost(bytes)) != bytes) std::abort();

  // Values (NUL-separated) as the arguments of one line, quoted outside, in "..." and in '...'.
  std::vector<std::string> values;
  size_t at = 0;
  while (at <= bytes.size() && values.size() < 8) {
    size_t nul = bytes.find('\0', at);
    if (nul == std::string::npos) nul = bytes.size();
    values.push_back(bytes.substr(at, nul - at));
    at = nul + 1;
  }
  const char* opens[] = {"", "\"", "'"};
  for (const char* open : opens) {
    ShellScanner scanner;
    std::u16string line = u"prog";
    for (char16_t c : line) scanner.put(c);
    std::vector<std::string> wanted{"prog"};
    for (const std::string& v : values) {
      scanner.put(u' ');
      line += u' ';
      if (open[0]) {
        scanner.put(char16_t(open[0]));
        line += char16_t(open[0]);
      }
      std::string piece;
      if (!QuoteShellValue(v, scanner, true, piece)) std::abort();  // these states take any value
      std::u16string wide = lineFromHost(piece);
      scanner.putValue(wide);
      line += wide;
      if (open[0]) {
        scanner.put(char16_t(open[0]));
        line += char16_t(open[0]);
      }
      // Outside quotes an empty value writes nothing, as an empty parameter does.
      if (!v.empty() || open[0]) wanted.push_back(!v.empty() && v[0] == '-' ? "./" + v : v);
    }
    std::vector<std::string> back;
    if (SplitCommandWords(lineToHost(line), back) != 0 || back != wanted) std::abort();
  }
  return 0;
}
