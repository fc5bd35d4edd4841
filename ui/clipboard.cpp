// Clipboard text through the platform's clipboard.
#include "ui/clipboard.h"

#include <cstring>
#include <string>

#include "ui/history.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "platform/clipboard.h"
#include "platform/wstr.h"

namespace {
constexpr int kMaxText = 1024;

// A block of the bytes for the clipboard, or null.
HGLOBAL blockOf(const void* bytes, size_t n) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n);
  if (block) std::memcpy(GlobalLock(block), bytes, n);
  return block;
}

// The length of a file list in characters: its paths, their NULs and the closing empty string.
size_t fileListLength(const WCHAR* list) {
  const WCHAR* p = list;
  while (*p) p += wcslen(p) + 1;
  return size_t(p - list) + 1;
}

// Append: the old text, the line end the new text ends with (repeated by the gap setting), then
// the new text.
std::u16string appended(const WCHAR* text, int length) {
  std::u16string added(text, size_t(length > 0 ? length - 1 : 0));
  added.resize(std::u16string(added.c_str()).size());
  HANDLE old = GetClipboardData(CF_UNICODETEXT);
  if (!old) return added;
  std::u16string lineEnd = u"\n";
  if (added.ends_with(u"\r\n")) lineEnd = u"\r\n";
  else if (added.ends_with(u"\r")) lineEnd = u"\r";
  std::u16string out = static_cast<const WCHAR*>(GlobalLock(old));
  for (int i = 0; i < gHistToggles.bGatherGap; ++i) out += lineEnd;
  return out + added;
}
}  // namespace

int ClipboardText(int operation, const WCHAR* text, int length, int fFirstLine, WCHAR* out, const WCHAR* fileList) {
  if (!OpenClipboard(nullptr)) {
    uiBeep();
    return -1;
  }
  int result = -1;
  if (operation == 3) {
    EmptyClipboard();
    result = 0;
  } else if (operation == 1 || operation == 2) {
    std::u16string combined;
    if (operation == 2 && text) {
      combined = appended(text, length);
      text = combined.c_str();
      length = int(combined.size()) + 1;
    }
    EmptyClipboard();
    result = 0;
    if (text) {
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(length) * sizeof(WCHAR));
      if (block) {
        auto* dest = static_cast<WCHAR*>(GlobalLock(block));
        std::memcpy(dest, text, size_t(length) * sizeof(WCHAR));
        if (length) dest[length - 1] = 0;
        result = SetClipboardData(CF_UNICODETEXT, block) ? length : -1;
      }
    }
    if (fileList && result >= 0) {
      size_t units = fileListLength(fileList);
      std::u16string block(sizeof(DROPFILES) / 2, u'\0');
      DROPFILES head{sizeof(DROPFILES), 0, 0, FALSE, TRUE};
      std::memcpy(block.data(), &head, sizeof head);
      block.append(fileList, units);
      HGLOBAL drop = blockOf(block.data(), block.size() * 2);
      result = drop && SetClipboardData(CF_HDROP, drop) ? int(units * 2) : -1;
    }
  } else {
    out[0] = 0;
    result = 0;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
      const auto* src = static_cast<const WCHAR*>(GlobalLock(block));
      int n = 0;
      bool cut = false;
      while (src[n] && !(fFirstLine && (src[n] == u'\r' || src[n] == u'\n'))) {
        if (n == kMaxText) {
          cut = true;
          break;
        }
        out[n] = src[n];
        ++n;
      }
      out[n] = 0;
      if (cut) uiBeep();
      result = n;
    }
  }
  CloseClipboard();
  if (result < 0) uiBeep();
  return result;
}
