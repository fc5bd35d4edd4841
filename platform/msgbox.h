// Boxes on the console: MessageBoxW, and the framed box it is drawn with, which programs use for
// their own small menus and notes.
//
// A box is drawn centred on the buffer the console shows, over what is there, and puts those
// cells back when it closes. MessageBoxW draws one only while the console is up (the program has
// switched the terminal to its alternate screen); before that, or after it was given back, the
// text goes to standard error and a yes/no answer is read from /dev/tty.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/wintypes.h"

constexpr UINT MB_YESNO = 0x00000004;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// MB_OK: any key (or a click) gives IDOK. MB_YESNO: 'Y' or Enter IDYES, 'N' or Esc IDNO. The
// text may hold line breaks; lines too wide for the screen are cut. The owner is not used.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// A framed box: the title in its top edge, one row inside for each line. `rect` is the whole box
// with its frame.
struct ConBox {
  HANDLE out = nullptr;
  SMALL_RECT rect{};
  std::vector<CHAR_INFO> saved;
  WORD attr = 0;
  int width() const { return rect.Right - rect.Left + 1; }
};
// Draws the box centred (lines cut to the screen's width, rows beyond its height left out).
ConBox conOpenBox(std::u16string_view title, const std::vector<std::u16string>& lines, WORD attr);
// Writes line `index` of the box again in `attr` (a highlighted menu item).
void conBoxLine(const ConBox& box, int index, std::u16string_view text, WORD attr);
// Puts back what the box covered.
void conCloseBox(ConBox& box);
// The next key press or mouse click of the console's input (other records are dropped).
INPUT_RECORD conReadKeyOrClick();
