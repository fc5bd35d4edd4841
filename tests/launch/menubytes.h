// The bytes of a menu file, built by hand for tests: its header, item records and NUL-ended texts.
#pragma once

#include <string>

namespace menu_bytes {

// The header with the first shown row and the cursor row of the state block.
inline std::string header(unsigned top = 0, unsigned row = 0) {
  std::string h = "\x02 QPlotMenu (tm)\x1A";
  h += '\0';
  h += char(top & 0xFF);
  h += char(top >> 8);
  h += char(row & 0xFF);
  h += char(row >> 8);
  h.append(9, '\0');
  h += '\x02';
  return h;
}

// An item record: 00 FF, level, flag, the title and its NUL, then `script` as it stands.
inline std::string record(int level, bool collapsed, const std::string& title, const std::string& script = "") {
  std::string r("\0\xFF", 2);
  r += char(level);
  r += collapsed ? '\x40' : '\0';
  r += title;
  r += '\0';
  return r + script;
}

inline std::string z(const std::string& text) { return text + std::string(1, '\0'); }

}  // namespace menu_bytes
