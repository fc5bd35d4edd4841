// Menu files: any bytes are a menu or not one, read within their length; a menu written back and
// read again gives the same items.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "launch/menufile.h"

namespace {

// Level, flag, title and lines of every item up to its last line with a text (null texts marked
// apart from empty ones): what the writer keeps.
std::string items(const MENUITEM* first) {
  std::string out;
  for (const MENUITEM* i = first; i; i = i->pNext) {
    // A placeholder is written as an item without a title.
    out += char(i->bLevel);
    out += i->chFlag == '+' ? '+' : ' ';
    if (i->pszTitle) out += i->pszTitle;
    out += '\n';
    std::string lines, kept;
    for (const MENULINE* l = i->pFirstLine; l; l = l->pNext) {
      lines += l->pszText ? "+" : "-";
      if (l->pszText) lines += l->pszText;
      lines += '\n';
      if (l->pszText) kept = lines;
    }
    out += kept;
  }
  return out;
}

void freeList(MENUITEM* first) {
  while (first) {
    MENUITEM* next = first->pNext;
    FreeMenuItem(first);
    first = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that a read past the bytes is caught.
  std::vector<char> bytes(data, data + size);
  MENUITEM* first = nullptr;
  LONG top = 0, row = 0;
  if (!ParseMenuFileBytes(std::string_view(bytes.data(), bytes.size()), &first, &top, &row)) {
    if (first) abort();
    return 0;
  }
  const std::string written = MenuFileBytes(first, top, row);
  MENUITEM* again = nullptr;
  LONG top2 = 0, row2 = 0;
  if (!ParseMenuFileBytes(written, &again, &top2, &row2) || top2 != std::min<LONG>(top, 0xFFFF) ||
      row2 != std::min<LONG>(row, 0xFFFF) || items(first) != items(again) ||
      MenuFileBytes(again, top2, row2) != written)
    abort();
  freeList(first);
  freeList(again);
  return 0;
}
