/*
 * Makes the files that searches run on: UTF-16 text becomes code page 437, UTF-8 or little-endian
 * UTF-16 bytes, which go into the temporary folder, and the S: path with backslashes comes back
 * for the code under test.
 */
#include "search/search_support.h"

#include <fstream>

#include "platform/codepage.h"

namespace search_test {

namespace {

std::string narrow(UINT page, const std::u16string& text) {
  std::string out(text.size() * 4 + 1, '\0');
  // The call fails for UTF-8 if a default character is given; in code page 437 an unmappable
  // character becomes 0xFA. Empty text returns 0 and so gives an empty string.
  int n = WideCharToMultiByte(page, 0, text.data(), int(text.size()), out.data(), int(out.size()),
                              page == CP_UTF8 ? nullptr : "\xFA", nullptr);
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

}  // namespace

std::string oemBytes(const std::u16string& text) { return narrow(437, text); }
std::string utf8Bytes(const std::u16string& text) { return narrow(CP_UTF8, text); }

std::string utf16leBytes(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += char(c & 0xFF), out += char(c >> 8);
  return out;
}

std::u16string Files::write(const std::string& name, const std::string& bytes) {
  std::ofstream(host(name), std::ios::binary) << bytes;
  std::u16string path = u"S:\\";
  for (char c : name) path += char16_t(c == '/' ? '\\' : c);
  return path;
}

}  // namespace search_test
