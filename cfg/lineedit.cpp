// The line editor and its clipboard.
#include "cfg/lineedit.h"

#include <algorithm>
#include <cstring>

#include "cfg/console.h"
#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "platform/heap.h"

// Edits one line of text in place on the screen and exchanges text with the clipboard. cfgEditLine
// copies the caller's text into a Field, then loops: draw, wait for a key, change the Field. The
// caller's string is written on Enter alone, so the other ways out leave it as it was. The insert
// mode flag is shared by typing and pasting and outlives the call.
bool gfCfgInsertMode = true;

namespace {

constexpr int kRow = 32;
constexpr int kCol = 5;
// From column 5, 73 characters end at column 77, and the cursor after the last one stands at
// column 78.
constexpr int kMaxView = 73;

bool isSeparator(char c) { return c == ' ' || c == ',' || c == '.' || c == '\\' || c == '_'; }

// The field being edited: its text (always the field's length), the logical length, the
// cursor and the first character in view.
struct Field {
  // Every insertion drops characters at the end and every removal adds a blank there, so the size
  // stays the field's length.
  std::string text;
  int length = 0, cursor = 0, scroll = 0, view = 0;

  int size() const { return int(text.size()); }
  void draw() const {
    cfgPutText(kRow, kCol, std::string_view(text).substr(size_t(scroll), size_t(view)), gCfgEditAttr);
    cfgSetCursor(kRow, kCol + cursor - scroll);
  }
  // Keeps the cursor in view.
  void follow() {
    if (cursor < scroll) scroll = cursor;
    // Scrolls just far enough to show the cursor: in a field of 100 with 73 in view, cursor 80
    // gives min(8, 27) = 8. The second limit keeps the view from running past the text.
    if (cursor - scroll >= view && view < size()) scroll = std::min(cursor - view + 1, size() - view);
  }
  void removeAt(int at) {
    text.erase(size_t(at), 1);
    text.push_back(' ');
    length = std::max(0, length - 1);
  }
  void type(char c) {
    if (cursor >= size()) {
      cfgBeep();
      return;
    }
    if (gfCfgInsertMode) {
      text.insert(size_t(cursor), 1, c);
      // The last character of the field falls off to make room, even when it is not a blank.
      text.pop_back();
      length = std::min(length + 1, size());
    } else {
      text[size_t(cursor)] = c;
    }
    ++cursor;
    // Matters in overwrite mode, where typing at the end of the text is what lengthens it.
    length = std::max(length, cursor);
    follow();
  }
  void paste() {
    std::string pasted;
    size_t n = cfgClipboard(2, pasted);
    // Cuts the paste to the room left: at cursor 7 in a field of 10, five characters become three.
    n = std::min(n, size_t(size() - cursor));
    if (n == 0) return;
    if (gfCfgInsertMode) {
      text.insert(size_t(cursor), pasted, 0, n);
      // size() already includes the inserted characters here, so taking off n gives the field's
      // old length.
      text.resize(size_t(size()) - n);
      length = std::min(length + int(n), size());
      cursor += int(n);
      follow();
      draw();
      cfgBeep();
    } else {
      text.replace(size_t(cursor), n, pasted, 0, n);
      length = cursor + int(n);
      cursor = length;
      scroll = std::max(0, length - view);
    }
  }
};

}  // namespace

size_t cfgClipboard(int mode, std::string& text) {
  if (!OpenClipboard(nullptr)) return 0;
  size_t result = 0;
  if (mode == 2) {
    text.clear();
    // The handle belongs to the clipboard, so the text is copied out under the lock and the block
    // is not freed.
    if (HANDLE data = GetClipboardData(CF_OEMTEXT)) {
      const char* p = static_cast<const char*>(GlobalLock(data));
      if (p) {
        size_t n = std::strcspn(p, "\r\n");
        text.assign(p, std::min<size_t>(n, 256));
        GlobalUnlock(data);
      }
    }
    result = text.size();
  } else {
    // The clipboard keeps text as UTF-16 and gives the OEM form back from it.
    EmptyClipboard();
    std::u16string wide(text.size() + 1, u'\0');
    int n = MultiByteToWideChar(437, 0, text.data(), int(text.size()), wide.data(), int(wide.size()));
    // Leaves exactly one zero after the converted characters; empty text gives a lone terminator.
    wide.resize(size_t(std::max(n, 0)) + 1, u'\0');
    // The clipboard requires a movable block and owns it once SetClipboardData succeeds, so it is
    // not freed here.
    HANDLE block = GlobalAlloc(GMEM_MOVEABLE, wide.size() * sizeof(WCHAR));
    if (block) {
      std::memcpy(GlobalLock(block), wide.data(), wide.size() * sizeof(WCHAR));
      GlobalUnlock(block);
      (void)SetClipboardData(CF_UNICODETEXT, block);
      result = text.size();
    }
  }
  CloseClipboard();
  return result;
}

CFGKEY cfgEditLine(std::string& caller, bool fixedMode) {
  Field f;
  f.text = caller;
  // An empty field would have no column to type in, so it gets one.
  if (f.text.empty()) f.text = " ";
  f.view = std::min(f.size(), kMaxView);
  std::string trimmed = f.text;
  cfgTrimEnd(trimmed);
  f.length = int(trimmed.size());
  // Opens at the end of the text: with 80 characters in a field of 100, the view starts at 7 and
  // the cursor stands at 80.
  f.scroll = f.length > kMaxView ? f.length - kMaxView : 0;
  f.cursor = f.length;
  for (;;) {
    cfgSetCursorShape(gfCfgInsertMode ? 2 : 1);
    f.draw();
    CFGKEY key = cfgGetKey();
    switch (key) {
      case cfgkey::Enter:
        // The stored text is shorter than the field when blanks were cut, so the caller must pad
        // it again before another edit.
        cfgTrimEnd(f.text);
        caller = f.text;
        cfgSetCursorShape(0);
        return key;
      case cfgkey::Esc:
      case cfgkey::LineFeed:
        cfgSetCursorShape(0);
        return key;
      case cfgkey::Home:
        if (f.cursor == 0 && f.scroll == 0) cfgBeep();
        f.cursor = f.scroll = 0;
        break;
      case cfgkey::End:
        f.scroll = std::max(0, f.length - f.view);
        f.cursor = f.length;
        break;
      case cfgkey::Left:
        if (f.cursor == 0) {
          cfgBeep();
          break;
        }
        --f.cursor;
        f.follow();
        break;
      case cfgkey::Right:
        if (f.cursor >= f.length) break;
        // In a field that fits its view the cursor stops on the last column instead of moving
        // beyond it.
        if (f.cursor - f.scroll == f.view - 1 && f.view == f.size())
          cfgBeep();
        else
          ++f.cursor, f.follow();
        break;
      case cfgkey::Backspace:
        if (f.cursor == 0) {
          cfgBeep();
          break;
        }
        f.removeAt(--f.cursor);
        f.follow();
        break;
      case cfgkey::Delete:
        if (f.cursor < f.length) f.removeAt(f.cursor);
        break;
      case cfgkey::CtrlBackspace:
        f.text.assign(f.text.size(), ' ');
        f.length = f.cursor = f.scroll = 0;
        break;
      case cfgkey::CtrlLeft: {
        // Starting two back skips the separator right before the cursor. In "ab cd", cursor 5 goes
        // to 3, and from there to 0.
        int at = f.cursor - 2;
        while (at >= 0 && !isSeparator(f.text[size_t(at)])) --at;
        f.cursor = std::max(at, -1) + 1;
        f.follow();
        break;
      }
      case cfgkey::CtrlRight: {
        // Lands after the next separator: in "ab cd", cursor 0 goes to 3. With no separator left
        // it goes to the end of the text, unless the text fills the field.
        int at = f.cursor;
        while (at < f.length && !isSeparator(f.text[size_t(at)])) ++at;
        if (at < f.length)
          f.cursor = at + 1;
        else if (at == f.length && at < f.size() && at > f.cursor)
          f.cursor = f.length;
        f.follow();
        break;
      }
      case cfgkey::Insert:
        if (!fixedMode) gfCfgInsertMode = !gfCfgInsertMode;
        break;
      case cfgkey::ShiftInsert:
      case cfgkey::CtrlV:
        f.paste();
        break;
      case cfgkey::CtrlInsert:
      case cfgkey::CtrlC: {
        std::string copy = f.text;
        cfgTrimEnd(copy);
        cfgClipboard(1, copy);
        break;
      }
      default:
        // Control characters without a use here beep; codes above 255 without a case are ignored
        // silently.
        if (key >= 1 && key < 32)
          cfgBeep();
        else if (key >= 32 && key <= 255)
          f.type(char(key));
        break;
    }
  }
}
